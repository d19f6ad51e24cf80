#pragma once

#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/DefaultApplications.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The desktop entry that starts what a configuration identifier stands for on this desktop: for a
// purpose (mail, music, folders) the application the desktop has chosen for it, else the first of
// the row's programs that is installed, one meant for this desktop before one that is not (the
// settings application of GNOME is not started on Xfce while Xfce's own is there).
struct ApplicationLaunchLookup {
    const ApplicationIdentityTable& table;
    std::vector<DesktopEntryIndex::Entry> installed;
    DefaultApplications::Folders folders;
    // The names of the current desktop (XDG_CURRENT_DESKTOP's).
    std::vector<std::string> desktops;

    // The entries tried, best first.
    std::vector<std::string> candidates(std::string_view identifier) const;
    std::optional<std::filesystem::path> find(std::string_view identifier) const;
};

} // namespace morvane::platform
