#include "MorvaneCore/Windows/TabCloseRouting.hpp"

namespace morvane::TabCloseRouting {

bool shouldRedirectCmdWToWindowClose(platform::Point, std::optional<platform::ProcessID>) { return false; }

bool focusHoveredWindowForTabClose(std::optional<platform::Point>, std::optional<platform::ProcessID>,
                                   std::optional<std::uint32_t>) {
    return false;
}

} // namespace morvane::TabCloseRouting
