#include "MorvaneCore/Voice/LiveApplicationCatalogSource.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Platform.hpp"

namespace morvane {

using Application = VoiceApplicationCatalog::Application;

std::vector<Application> LiveApplicationCatalogSource::catalogApplications(const std::vector<platform::RunningApplication>& running) {
    std::vector<Application> apps;
    for (const auto& app : running) {
        if (app.activationPolicy != platform::ActivationPolicy::regular || app.isTerminated) continue;
        if (!app.bundleIdentifier || app.bundleIdentifier->empty() || !app.localizedName || app.localizedName->empty()) continue;
        apps.push_back({*app.bundleIdentifier, *app.localizedName});
    }
    return apps;
}

std::optional<Application> LiveApplicationCatalogSource::findInstalled(const std::string& spokenName,
                                                                     const std::vector<platform::DesktopEntryIndex::Entry>& entries) {
    if (spokenName.empty() || spokenName.find('/') != std::string::npos || spokenName.find(':') != std::string::npos) {
        return std::nullopt;
    }
    std::string id = spokenName;
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    for (const auto& entry : entries) {
        if (entry.id == id) return Application{entry.id, spokenName};
    }
    for (const auto& entry : entries) {
        if (ExclusionText::equalsIgnoringCase(entry.id, id)) return Application{entry.id, spokenName};
    }
    for (const auto& entry : entries) {
        for (const auto& name : entry.names) {
            if (ExclusionText::equalsIgnoringCase(name, spokenName)) return Application{entry.id, spokenName};
        }
    }
    return std::nullopt;
}

LiveApplicationCatalogSource LiveApplicationCatalogSource::live() {
    static auto index = std::make_shared<platform::DesktopEntryIndex>();
    return {
        .runningApplications =
            [] {
                const auto workspace = platform::services()->workspace;
                return workspace ? workspace->runningApplications() : std::vector<platform::RunningApplication>{};
            },
        .installedEntries = [] { return index->entries(); },
    };
}

VoiceApplicationCatalog LiveApplicationCatalogSource::makeCatalog(const std::map<std::string, std::string>& customAliases) const {
    auto entries = installedEntries;
    return VoiceApplicationCatalog(catalogApplications(runningApplications ? runningApplications() : std::vector<platform::RunningApplication>{}),
                                   VoiceCommandParser::defaultAppAliases(), customAliases,
                                   [entries](const std::string& name) -> std::optional<Application> {
                                       // A path or a scheme is never a name: answered without touching the disk.
                                       if (!entries || name.find_first_of("/:") != std::string::npos) return std::nullopt;
                                       return findInstalled(name, entries());
                                   });
}

VoiceApplicationCatalog LiveApplicationCatalogSource::catalog(const std::map<std::string, std::string>& customAliases) {
    return live().makeCatalog(customAliases);
}

} // namespace morvane
