#ifndef MARSBASE_TESTS_SUPPORT_COUNTING_NEW_H
#define MARSBASE_TESTS_SUPPORT_COUNTING_NEW_H

// A test binary that links counting_new.cpp (the CMake target
// marsbase_counting_new) has every form of the global operator new and
// delete replaced: its allocations are counted, the blocks still live too,
// and a test can make one allocation fail. The sanitizers' own forms are
// replaced alike, so that allocation and release always pair up. For tests
// that run on one thread.

namespace test_support {

// Allocations asked for since the process started, refused ones included.
long allocations();
// Blocks handed out and not yet released.
long liveBlocks();

// Makes the n-th allocation from its construction on fail (counted from 1),
// until it goes.
class FailingAllocation {
  public:
    explicit FailingAllocation(long n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations asked for since its construction.
    long asked() const;
    // Whether the n-th was reached, and refused.
    bool failed() const;

  private:
    long startedAt_;
};

}  // namespace test_support

#endif
