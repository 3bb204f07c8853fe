// Preloaded into the game (LD_PRELOAD) by tests/e2e/robustness_e2e_test.py:
// memory runs out while a new-handler is installed. Every allocation through
// operator new then fails and calls the handler, as the library's operator new
// does, until the handler ends the process; with none installed, allocations
// succeed as usual.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
    for (;;) {
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            if (void* memory = std::malloc(size == 0 ? 1 : size)) {
                return memory;
            }
            std::abort();  // the real shortage, which this stand-in does not play
        }
        handler();
    }
}
