#pragma once

#include <cerrno>
#include <expected>
#include <filesystem>
#include <string>

namespace morvane::platform {

// A failed operating-system call: the errno it left, the call that failed and what it acted on.
struct PosixError {
    int code = 0;
    std::string operation; // e.g. "open", "rename", "posix_spawn"
    std::string path;      // the file or program concerned; may be empty

    // "open /x/y: No such file or directory"
    std::string description() const;

    // Captures errno as the call left it (read before anything else can change it).
    static PosixError fromErrno(const char* operation, const std::filesystem::path& path = {});

    bool operator==(const PosixError&) const = default;
};

template <class T>
using PosixResult = std::expected<T, PosixError>;

} // namespace morvane::platform
