#pragma once

#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The live source of the voice application catalog: the running applications a user would name,
// and the installed applications (desktop entries, their id standing for the bundle identifier)
// as the lookup for names the catalog does not hold. Nothing is cached between catalogs.
struct LiveApplicationCatalogSource {
    std::function<std::vector<platform::RunningApplication>()> runningApplications;
    std::function<std::vector<platform::DesktopEntryIndex::Entry>()> installedEntries;

    static LiveApplicationCatalogSource live();
    // A catalog over the live source with the parser's built-in aliases.
    static VoiceApplicationCatalog catalog(const std::map<std::string, std::string>& customAliases);

    VoiceApplicationCatalog makeCatalog(const std::map<std::string, std::string>& customAliases) const;

    // Regular applications with an identifier and a name, in the platform's order.
    static std::vector<VoiceApplicationCatalog::Application> catalogApplications(
        const std::vector<platform::RunningApplication>& running);
    // The entry whose id is the name (exactly, then ignoring case, a trailing ".desktop" allowed),
    // else the first whose name is the name ignoring case; answers with the name as asked.
    static std::optional<VoiceApplicationCatalog::Application> findInstalled(
        const std::string& spokenName, const std::vector<platform::DesktopEntryIndex::Entry>& entries);
};

} // namespace morvane
