#pragma once

// The C library's own macros (__GLIBC__) come from <features.h>, which the check below needs
// whatever was included before this header: without it, a file that includes this header first
// sees no glibc, and the tuning below was compiled out of ProcessMemory.cpp altogether.
#if __has_include(<features.h>)
#include <features.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVANE_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define MORVANE_SANITIZER_ALLOCATOR 1
#endif

namespace morvane::platform::ProcessMemory {

// Whether glibc's allocator serves the process's blocks. A sanitizer's build brings an allocator
// of its own, under which glibc's heaps are never set up: its tuning calls have nothing to act on,
// and malloc_trim follows a null heap there.
#if defined(__GLIBC__) && !defined(MORVANE_SANITIZER_ALLOCATOR)
inline constexpr bool glibcAllocator = true;
#else
inline constexpr bool glibcAllocator = false;
#endif

// The allocator's arenas the program lets the C library make. Threads of this program come and
// go (a pool's workers end after a few idle seconds, the next work starts another): glibc gives a
// new thread an arena of its own while there are fewer than eight per core, and each arena keeps
// the pages it once held, so the resident size crept up with every new worker. The threads that
// allocate much are few; four arenas serve them without contention.
inline constexpr int arenaLimit = 4;
// Blocks this large or larger are mapped on their own and given back whole when freed. glibc
// raises this threshold each time such a block is freed (up to 32 MB), after which a window's
// pictures (the switcher's thumbnails, a backing store) come from the heap and leave holes there
// that it keeps; a fixed threshold stops that.
inline constexpr int mapOwnThreshold = 256 * 1024;

// Bounds the arenas and fixes the threshold; called first thing in main, before any thread starts.
void boundAllocatorArenas();
// Gives the allocator's free pages back to the system: after a burst of work (a pool's worker
// retiring after its idle seconds), what the burst freed does not stay resident.
void releaseFreePages();
// How many arenas the allocator has now (tests and diagnostics); 0 where it cannot tell.
int allocatorArenas();
// How many blocks the allocator has mapped on their own now (tests); -1 where it cannot tell.
int separatelyMappedBlocks();

} // namespace morvane::platform::ProcessMemory
