#pragma once

// A counting global operator new, armed only on the thread and for the span being measured.
// Replacement operators may be defined once in a program: include this header from exactly one
// source file of a test executable.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace morvane::testing {

inline thread_local bool countingAllocations = false;
inline std::atomic<std::size_t> countedAllocations{0};

// The heap blocks `work` asks for on the calling thread.
template <class Work>
std::size_t allocationsDuring(Work&& work) {
    countedAllocations = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return countedAllocations.load();
}

} // namespace morvane::testing

// The replacement pair allocates with malloc and frees with free, which GCC cannot see match
// across the replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (morvane::testing::countingAllocations) morvane::testing::countedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
