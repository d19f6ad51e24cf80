#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The store of observed clicks. So far only its title clean-up for display exists.
struct ClickCoachStore {
    // No-break spaces and tabs become spaces, the text is trimmed, then trailing count badges
    // ("Inbox (3)", "Changes - 2 files") are stripped until nothing more changes. When nothing
    // would be left, `title` comes back unchanged.
    static std::string cleanDisplayTitle(std::string_view title);
};

} // namespace morvane
