#include "Platform/Host/FileDescriptor.hpp"

#include <unistd.h>

namespace morvane::platform {

void FileDescriptor::reset(int fd) {
    int old = std::exchange(fd_, fd);
    // close() is not retried on EINTR: on Linux the descriptor is released either way.
    if (old >= 0) ::close(old);
}

} // namespace morvane::platform
