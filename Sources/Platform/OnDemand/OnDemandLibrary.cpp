#include "Platform/OnDemand/OnDemandLibrary.hpp"

#include "Platform/Host/SystemLog.hpp"

#include <fmt/format.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace morvane::platform {
namespace {

std::mutex& libraryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Under the mutex: the library's handle, opened on first call; none (and said once) when it
// cannot be opened.
void* openLibrary(const char* library) {
    static std::map<std::string, void*> opened;
    auto [entry, first] = opened.try_emplace(library, nullptr);
    if (!first) return entry->second;
    // Local: its symbols serve only the lookups made here, never the program's own resolution.
    entry->second = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!entry->second) {
        const char* why = ::dlerror();
        SystemLog::write(SystemLog::Level::error, "OnDemand", fmt::format("{} cannot be opened: {}", library, why ? why : "unknown"));
    }
    return entry->second;
}

} // namespace

void* onDemandSymbol(const char* library, const char* symbol) {
    std::lock_guard lock(libraryMutex());
    void* handle = openLibrary(library);
    if (!handle) return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (!address) SystemLog::write(SystemLog::Level::error, "OnDemand", fmt::format("{} has no {}", library, symbol));
    return address;
}

bool onDemandLibraryAvailable(const char* library) {
    std::lock_guard lock(libraryMutex());
    return openLibrary(library) != nullptr;
}

} // namespace morvane::platform
