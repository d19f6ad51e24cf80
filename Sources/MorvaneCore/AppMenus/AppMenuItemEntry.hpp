#pragma once

#include <string>
#include <string_view>

namespace morvane {

// One item of an application's menu bar. So far only the clean-up of its title exists.
struct AppMenuItemEntry {
    // The display form of a menu item title: white space trimmed at both ends, then trailing
    // ellipses ("…" or "...") removed repeatedly, trimming again each time. When nothing is left,
    // the trimmed title itself. Letter case is kept.
    static std::string cleanDisplayTitle(std::string_view title);
};

} // namespace morvane
