#include "Platform/Host/ProcessMemory.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace morvane::platform {
namespace {

using ProcessMemory::glibcAllocator;

// Told here, after the C library's headers, rather than by the header under test: a header that
// decides on __GLIBC__ before anything defined it compiled the tuning out where glibc serves.
#if defined(__GLIBC__) && !defined(MORVANE_SANITIZER_ALLOCATOR)
constexpr bool servedByGlibc = true;
#else
constexpr bool servedByGlibc = false;
#endif

// Where glibc's allocator serves the process, the tuning is compiled in: the header and the
// library see the same C library as this file, and the allocator answers what it holds.
TEST(ProcessMemory, TheTuningIsCompiledInWhereGlibcServes) {
    EXPECT_EQ(glibcAllocator, servedByGlibc);
    if (!servedByGlibc) GTEST_SKIP() << "a sanitizer's allocator serves this build";
    EXPECT_GE(ProcessMemory::allocatorArenas(), 1) << "the library was built without the tuning";
    EXPECT_GE(ProcessMemory::separatelyMappedBlocks(), 0) << "the library was built without the tuning";
}

// In a child of its own: the arenas before, then `threads` threads, all alive at once, each
// allocating, and the arenas after; bounded first when told.
std::pair<int, int> arenasAroundThreads(bool bounded, int threads) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {-1, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const int before = ProcessMemory::allocatorArenas();
        if (bounded) ProcessMemory::boundAllocatorArenas();
        std::atomic<int> started{0};
        std::atomic<bool> release{false};
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                void* block = std::malloc(4096);
                ++started;
                while (!release) std::this_thread::yield();
                std::free(block);
            });
        }
        while (started < threads) std::this_thread::yield();
        release = true;
        for (auto& worker : workers) worker.join();
        const int counts[2] = {before, ProcessMemory::allocatorArenas()};
        const bool written = ::write(pipeFds[1], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    int counts[2] = {-1, -1};
    const bool read = ::read(pipeFds[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return read ? std::pair{counts[0], counts[1]} : std::pair{-1, -1};
}

// Threads that come and go share the bounded arenas, so that each new worker does not add a heap
// that keeps what it once held; unbounded, sixteen threads alive at once make arenas of their own.
TEST(ProcessMemory, ThreadsShareTheBoundedArenas) {
    if (!glibcAllocator) GTEST_SKIP() << "a sanitizer's allocator serves this build";
    const auto [before, bounded] = arenasAroundThreads(true, 16);
    ASSERT_GE(before, 1);
    EXPECT_LE(bounded, std::max(before, ProcessMemory::arenaLimit)) << "no arena beyond the bound";
    // Where this process made no arenas yet (a test run on its own), the unbounded threads show
    // what the bound prevents. On a loaded machine glibc now and then hands a new thread an arena
    // already made; the most of three tries shows what it does unbounded.
    if (before < ProcessMemory::arenaLimit) {
        int unbounded = 0;
        for (int attempt = 0; attempt < 3 && unbounded <= ProcessMemory::arenaLimit; ++attempt)
            unbounded = std::max(unbounded, arenasAroundThreads(false, 16).second);
        EXPECT_GT(unbounded, ProcessMemory::arenaLimit) << "the bound is what keeps them few";
    }
    // Giving free pages back leaves what is held intact.
    auto* held = static_cast<char*>(std::malloc(1 << 20));
    held[0] = 1;
    ProcessMemory::releaseFreePages();
    EXPECT_EQ(held[0], 1);
    std::free(held);
}

// A large block freed does not move the threshold: the next one of that size is again mapped on
// its own (and given back whole when freed), not carved out of the heap where its hole would stay.
// Each case runs in a fresh process (this program started again for it alone): in a process that
// ran other tests first, a free chunk they left in the heap could serve the block.
TEST(ProcessMemory, LargeBlocksStayMappedOnTheirOwnAfterOneIsFreed) {
    if (!glibcAllocator) GTEST_SKIP() << "a sanitizer's allocator serves this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto reportMappedAfterAFree = [](bool bounded) {
        if (bounded) ProcessMemory::boundAllocatorArenas();
        // Kept where the compiler cannot see through, so that the blocks are really taken.
        static void* volatile block = nullptr;
        block = std::malloc(4 << 20);
        std::free(block);
        block = std::malloc(4 << 20);
        const int mapped = ProcessMemory::separatelyMappedBlocks();
        std::free(block);
        std::fprintf(stderr, "mapped=%d\n", mapped);
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(reportMappedAfterAFree(true), ::testing::ExitedWithCode(0), "mapped=[1-9]");
    EXPECT_EXIT(reportMappedAfterAFree(false), ::testing::ExitedWithCode(0), "mapped=0")
        << "unbounded, the freed block raised the threshold";
}

} // namespace
} // namespace morvane::platform
