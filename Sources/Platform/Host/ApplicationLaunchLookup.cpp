/*
 * Ranks desktop entries for an identifier through the table, then has the index pick among them by
 * what is installed.
 */
#include "Platform/Host/ApplicationLaunchLookup.hpp"

namespace morvane::platform {

std::vector<std::string> ApplicationLaunchLookup::candidates(std::string_view identifier) const {
    // Empty identifiers and ones holding a slash get no candidates.
    if (identifier.empty() || identifier.find('/') != std::string_view::npos) return {};
    return table.launchEntries(identifier, [this](const std::string& mime) { return DefaultApplications::applicationsFor(mime, folders); });
}

std::optional<std::filesystem::path> ApplicationLaunchLookup::find(std::string_view identifier) const {
    return DesktopEntryIndex::firstInstalled(candidates(identifier), installed, desktops);
}

} // namespace morvane::platform
