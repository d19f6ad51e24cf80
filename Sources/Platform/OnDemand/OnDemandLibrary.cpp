#include "Platform/OnDemand/OnDemandLibrary.hpp"

#include "Platform/Host/SystemLog.hpp"

#include <fmt/format.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace morvane::platform {
namespace {

// The lock and the table are never destroyed: a destructor that runs while the program ends (a
// service releasing its handle, a static of another file) may still look a function up.
std::mutex& libraryMutex() {
    static auto* const mutex = new std::mutex();
    return *mutex;
}

// Under the mutex: the library's handle, opened on first call; none (and said once) when it
// cannot be opened.
void* openLibrary(const char* library) {
    static auto* const opened = new std::map<std::string, void*>();
    auto [entry, first] = opened->try_emplace(library, nullptr);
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
