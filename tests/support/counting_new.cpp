/*
 * Replaces the global operator new and delete with forms built on malloc and free that keep count
 * and can refuse one chosen allocation. The forms of new end in allocate, the throwing ones by way
 * of allocateOrThrow, and the forms of delete end in release. FailingAllocation arms the refusal
 * through counters shared by the whole process, which have no lock.
 */
#include "tests/support/counting_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long allocationCount = 0;  // asked for, granted or not
long liveCount = 0;        // granted and not yet released
long failingAt = 0;        // the allocation that fails, by allocationCount; 0 for none
bool failedOne = false;    // whether the armed failure was reached

void* allocate(std::size_t size, std::size_t alignment) {
    // Counted before the comparison, so the first allocation is number 1 and a failingAt of 0
    // never matches. The count then moves past failingAt, so just one allocation is refused.
    if (++allocationCount == failingAt) {
        failedOne = true;
        return nullptr;
    }
    // operator new must give a non-null pointer even for zero bytes, while malloc(0) may return
    // null, which would look like a failure.
    if (size == 0) size = 1;
    void* block = nullptr;
    // Forms without an alignment pass 0 and land here. posix_memalign takes only powers of two
    // that are multiples of the pointer size, which larger alignments are. Blocks from both go
    // back through free.
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    if (block != nullptr) ++liveCount;
    return block;
}

void release(void* block) {
    // Deleting null is allowed and must not lower the count, since no block was handed out for it.
    if (block != nullptr) {
        --liveCount;
        std::free(block);
    }
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* block = allocate(size, alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

namespace test_support {

long allocations() { return allocationCount; }
long liveBlocks() { return liveCount; }

FailingAllocation::FailingAllocation(long n) : startedAt_(allocationCount) {
    // With 40 allocations so far, n = 1 sets 41, the very next one. Keep one of these alive at a
    // time: a second would overwrite the same failingAt.
    failingAt = allocationCount + n;
    failedOne = false;
}
FailingAllocation::~FailingAllocation() { failingAt = 0; }
long FailingAllocation::asked() const { return allocationCount - startedAt_; }
bool FailingAllocation::failed() const { return failedOne; }

}  // namespace test_support

// clang-format off
void* operator new(std::size_t size)                                                { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size)                                              { return allocateOrThrow(size, 0); }
// The nothrow forms hand the null on; an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept                { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept              { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a)                            { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a)                          { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate(size, static_cast<std::size_t>(a)); }
void operator delete(void* block) noexcept                                          { release(block); }
void operator delete[](void* block) noexcept                                        { release(block); }
// Size and alignment are ignored in these forms, because free needs neither.
void operator delete(void* block, std::size_t) noexcept                             { release(block); }
void operator delete[](void* block, std::size_t) noexcept                           { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept                   { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept                 { release(block); }
void operator delete(void* block, std::align_val_t) noexcept                        { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept                      { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept           { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept         { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept   { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
// clang-format on
