#ifndef MARSBASE_SIM_RANDOM_SOURCE_H
#define MARSBASE_SIM_RANDOM_SOURCE_H

#include <cstdint>
#include <cstdlib>
#include <optional>

// The C library's rand() sequence from a state of its own: after seed s it
// draws exactly what rand() draws after srand(s) (glibc's additive feedback
// generator, x[i] = x[i-3] + x[i-31], the lowest bit dropped). Runs side by
// side in one process each keep one, and no run disturbs another's draws.
class RandSequence {
  public:
    explicit RandSequence(unsigned seed);
    // The next number, 0 .. RAND_MAX.
    int next();

  private:
    static constexpr int DEGREE = 31;     // words of state
    static constexpr int SEPARATION = 3;  // between the two taps
    std::int32_t state[DEGREE];
    int front = SEPARATION;  // the tap that is added to and read
    int rear = 0;
};

// Where the farm draws its random numbers from. The game's is rand() itself,
// seeded once at start-up; a station that must not share rand() with others in
// the same process (the simulator's) is given a sequence of its own.
class RandomSource {
  public:
    int draw() { return own ? own->next() : std::rand(); }
    // From now on, the sequence that srand(seed) would start, kept here.
    void useOwnSequence(unsigned seed) { own.emplace(seed); }

  private:
    std::optional<RandSequence> own;  // none: rand()
};

#endif
