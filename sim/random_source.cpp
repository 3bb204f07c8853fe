#include "sim/random_source.h"

namespace {

// The seeding of glibc's srandom_r: the words of a minimal standard generator
// (16807 x mod 2^31 - 1, by Schrage's method so that nothing overflows), then
// ten rounds of draws thrown away.
constexpr std::int64_t MULTIPLIER = 16807;
constexpr std::int64_t MODULUS = 2147483647;  // 2^31 - 1
constexpr std::int64_t QUOTIENT = 127773;     // MODULUS / MULTIPLIER
constexpr std::int64_t REMAINDER = 2836;      // MODULUS % MULTIPLIER
constexpr int DISCARD_ROUNDS = 10;

}  // namespace

RandSequence::RandSequence(unsigned seed) : state{} {
    if (seed == 0) {
        seed = 1;  // as srand(0) does
    }
    // The seed's bits as a signed word, as the C library stores it.
    std::int32_t word = static_cast<std::int32_t>(seed);
    state[0] = word;
    for (int i = 1; i < DEGREE; ++i) {
        const std::int64_t hi = word / QUOTIENT;
        const std::int64_t lo = word % QUOTIENT;
        word = static_cast<std::int32_t>(MULTIPLIER * lo - REMAINDER * hi);
        if (word < 0) {
            word += static_cast<std::int32_t>(MODULUS);
        }
        state[i] = word;
    }
    for (int i = 0; i < DISCARD_ROUNDS * DEGREE; ++i) {
        next();
    }
}

int RandSequence::next() {
    // Unsigned: the sum wraps around as the C library's does.
    const std::uint32_t sum =
        static_cast<std::uint32_t>(state[front]) + static_cast<std::uint32_t>(state[rear]);
    state[front] = static_cast<std::int32_t>(sum);
    front = front + 1 == DEGREE ? 0 : front + 1;
    rear = rear + 1 == DEGREE ? 0 : rear + 1;
    return static_cast<int>(sum >> 1);
}
