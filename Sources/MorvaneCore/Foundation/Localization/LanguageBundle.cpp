/*
 * Loads a language folder's JSON files into string tables in memory and finds which folder on disk
 * to load. findLanguageBundle derives candidate paths from the bundle location and hands them in
 * turn to open, which fills a bundle before giving it out as const. Lookups then read only the
 * maps, with no disk access and no lock.
 */
#include "MorvaneCore/Foundation/Localization/LanguageBundle.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>
#include <vector>

namespace morvane {

namespace fs = std::filesystem;

std::shared_ptr<const LanguageBundle> LanguageBundle::open(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return nullptr;
    auto bundle = std::make_shared<LanguageBundle>();
    bundle->path_ = folder;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        // With exceptions off, malformed text or a file that cannot be read parses to a discarded
        // value, which is no object, so it takes the same warning path as a top-level array.
        const nlohmann::json document = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
        if (!document.is_object()) {
            FenroLog::warning("L10n", fmt::format("Ignoring unreadable strings table {}", entry.path().string()));
            continue;
        }
        // The file's stem names the table: "Localizable.json" fills the table "Localizable", which
        // LocalizationManager asks for.
        Table& table = bundle->tables_[entry.path().stem().string()];
        for (const auto& [key, value] : document.items()) {
            // A number or nested object is passed over, so its key reads as missing and yields the
            // caller's default.
            if (value.is_string()) table.emplace(key, value.get<std::string>());
        }
    }
    return bundle;
}

std::string LanguageBundle::localizedString(std::string_view key, std::string_view table,
                                            std::string_view defaultValue) const {
    if (auto t = tables_.find(table); t != tables_.end()) {
        if (auto text = t->second.find(key); text != t->second.end()) return text->second;
    }
    return std::string(defaultValue);
}

ApplicationBundleLocation ApplicationBundleLocation::main() {
    if (auto executable = platform::SystemInfo::executablePath()) return {executable->parent_path(), std::nullopt};
    std::error_code ec;
    return {fs::current_path(ec), std::nullopt};
}

std::shared_ptr<const LanguageBundle> findLanguageBundle(const ApplicationBundleLocation& location,
                                                         std::string_view lprojName) {
    const std::string folderName = std::string(lprojName) + ".lproj";
    std::vector<fs::path> candidates;
    if (location.resourcePath) candidates.push_back(*location.resourcePath / folderName);
    candidates.push_back(location.bundlePath / "Resources" / folderName);
    candidates.push_back(location.bundlePath / "Contents" / "Resources" / folderName);
    candidates.push_back(location.bundlePath / folderName);
    // An installed program sits in "<prefix>/bin" and its data in "<prefix>/share/fenro".
    if (location.bundlePath.filename() == "bin") candidates.push_back(location.bundlePath.parent_path() / "share" / "fenro" / folderName);
    // Folders are not merged: keys missing from the first folder that opens are not sought in the
    // later ones.
    for (const fs::path& candidate : candidates) {
        if (auto bundle = LanguageBundle::open(candidate)) return bundle;
    }
    return nullptr;
}

} // namespace morvane
