/*
 * Tunes and inspects glibc's malloc. Under another C library or a sanitizer's allocator the tuning
 * calls do nothing and the queries return their fixed "cannot tell" values.
 */
#include "Platform/Host/ProcessMemory.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvane::platform::ProcessMemory {

void boundAllocatorArenas() {
#if defined(__GLIBC__)
    if (!glibcAllocator) return;
    (void)mallopt(M_ARENA_MAX, arenaLimit);
    (void)mallopt(M_MMAP_THRESHOLD, mapOwnThreshold);
#endif
}

int separatelyMappedBlocks() {
#if defined(__GLIBC__)
    if (!glibcAllocator) return -1;
    return static_cast<int>(mallinfo2().hblks);
#else
    return -1;
#endif
}

void releaseFreePages() {
#if defined(__GLIBC__)
    if (!glibcAllocator) return;
    (void)malloc_trim(0);
#endif
}

int allocatorArenas() {
#if defined(__GLIBC__)
    if (!glibcAllocator) return 0;
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return 0;
    const bool told = malloc_info(0, out) == 0;
    // A memory stream's buffer and size are valid only after a flush or close, so closing comes
    // before reading; the buffer then has to be freed here.
    std::fclose(out);
    int heaps = 0;
    if (told && text) {
        const std::string xml(text, size);
        // malloc_info writes one such element per arena, so counting the openings counts the
        // arenas.
        for (auto at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1)) ++heaps;
    }
    std::free(text);
    return heaps;
#else
    return 0;
#endif
}

} // namespace morvane::platform::ProcessMemory
