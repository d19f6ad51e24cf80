#include "Platform/Host/PosixError.hpp"

#include <cstring>

namespace morvane::platform {

std::string PosixError::description() const {
    std::string text = operation;
    if (!path.empty()) text += " " + path;
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    text += ": ";
    text += message;
    return text;
}

PosixError PosixError::fromErrno(const char* operation, const std::filesystem::path& path) {
    int saved = errno;
    return PosixError{saved, operation, path.string()};
}

} // namespace morvane::platform
