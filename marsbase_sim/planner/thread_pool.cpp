#include "marsbase_sim/planner/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

int parallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::vector<char> done(count, 0);  // by job; each written by its own thread
    // What a job threw (memory that ran out): the first one is thrown again
    // here once every thread has stopped, instead of ending the process.
    std::exception_ptr thrown;
    bool outOfMemory = false;
    std::mutex thrownLock;
    const auto work = [&] {
        try {
            for (std::size_t i; (i = next++) < count;) {
                job(i);
                done[i] = 1;
            }
        } catch (...) {
            next = count;  // the other threads take no new job
            const std::lock_guard<std::mutex> hold(thrownLock);
            if (!thrown) {
                thrown = std::current_exception();
                try {
                    throw;
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;
                } catch (...) {
                }
            }
        }
    };
    const std::size_t threads =
        std::max<std::size_t>(1, std::min(static_cast<std::size_t>(std::max(1, jobs)), count));
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        // A thread the system will not make (a limit on processes or on
        // memory): the threads made do the jobs, this one at least.
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
    if (thrown && outOfMemory && !pool.empty()) {
        // The other threads' stacks may have taken the memory the jobs needed:
        // this thread alone does the jobs not done, and throws if it cannot.
        for (std::size_t i = 0; i < count; ++i) {
            if (!done[i]) job(i);
        }
        return 1;
    }
    if (thrown) std::rethrow_exception(thrown);
    return static_cast<int>(pool.size()) + 1;
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
