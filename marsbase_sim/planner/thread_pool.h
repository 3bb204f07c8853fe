#ifndef MARSBASE_MARSBASE_SIM_PLANNER_THREAD_POOL_H
#define MARSBASE_MARSBASE_SIM_PLANNER_THREAD_POOL_H

#include <cstddef>
#include <functional>

// Runs `job(i)` for every i below `count` on `jobs` threads (no more than
// `count`, the caller's among them); returns when all are done, with the
// number of threads that ran them: fewer when the system would not make them
// all. A job that throws stops the others from taking new jobs, and what it
// threw is thrown here once every thread has stopped; but memory that ran out
// with other threads about has the jobs not done run again on the caller's
// alone (then 1 is returned), and thrown only if they run out of it there too.
int parallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)>& job);

// The cores this process may run on.
int availableCores();

#endif
