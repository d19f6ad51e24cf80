#pragma once

#include <type_traits>
#include <utility>

namespace morvane::platform {

// Libraries that only a later feature needs (speech, the sound server, the network transfers,
// release archives, property lists) are not linked into the program: each is opened the first
// time one of its functions is called, so a start that never uses the feature never maps them.
//
// The address of `symbol` in `library` (a file name the loader finds, such as "libpulse.so.0"),
// opening the library on the first call; none when the library or the symbol is missing (said
// once on the system log). Thread-safe; a library stays open until the program ends.
void* onDemandSymbol(const char* library, const char* symbol);

// Whether `library` could be opened (opening it when it is not yet).
bool onDemandLibraryAvailable(const char* library);

template <typename Result> Result onDemandFallback() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

// Calls a function found on demand. Without the library there is no function, and the call
// answers the empty value of its result (a null handle, zero): the functions that make a handle
// then fail as callers already expect, and those that take one are never reached.
template <typename Result, typename... Parameters, typename... Arguments>
Result callOnDemand(Result (*function)(Parameters...), Arguments&&... arguments) {
    if (!function) return onDemandFallback<Result>();
    return function(std::forward<Arguments>(arguments)...);
}
template <typename Result, typename... Parameters, typename... Arguments>
Result callOnDemand(Result (*function)(Parameters..., ...), Arguments&&... arguments) {
    if (!function) return onDemandFallback<Result>();
    return function(std::forward<Arguments>(arguments)...);
}

} // namespace morvane::platform

// The function `name` of `library` as a pointer of its declared type, looked up once per place
// of call.
#define FENRO_ON_DEMAND_FUNCTION(library, name)                                                             \
    ([]() {                                                                                                \
        static const auto resolved = reinterpret_cast<decltype(&::name)>(::morvane::platform::onDemandSymbol(library, #name)); \
        return resolved;                                                                                   \
    }())

// A call of `name` (declared by the library's own header, included before) through the library
// opened on demand; a function-like macro of the function's own name expands to this.
#define FENRO_CALL_ON_DEMAND(library, name, ...) \
    ::morvane::platform::callOnDemand(FENRO_ON_DEMAND_FUNCTION(library, name) __VA_OPT__(, ) __VA_ARGS__)
