#pragma once

namespace morvane::platform::ProcessMemory {

// The allocator's arenas the program lets the C library make. Threads of this program come and
// go (a pool's workers end after a few idle seconds, the next work starts another): glibc gives a
// new thread an arena of its own while there are fewer than eight per core, and each arena keeps
// the pages it once held, so the resident size crept up with every new worker. The threads that
// allocate much are few; four arenas serve them without contention.
inline constexpr int arenaLimit = 4;

// Bounds the arenas; called first thing in main, before any thread starts.
void boundAllocatorArenas();
// Gives the allocator's free pages back to the system: after a burst of work (a pool's worker
// retiring after its idle seconds), what the burst freed does not stay resident.
void releaseFreePages();
// How many arenas the allocator has now (tests and diagnostics); 0 where it cannot tell.
int allocatorArenas();

} // namespace morvane::platform::ProcessMemory
