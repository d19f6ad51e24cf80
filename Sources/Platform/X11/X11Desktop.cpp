#include "Platform/X11/X11Desktop.hpp"

namespace morvane::platform::x11 {

std::expected<Services, std::string> openX11Desktop(const std::string&) {
    return std::unexpected(std::string("this build has no X11 backend"));
}

bool isX11Reachable(const std::string&) { return false; }

} // namespace morvane::platform::x11
