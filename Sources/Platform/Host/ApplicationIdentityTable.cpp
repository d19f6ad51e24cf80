#include "Platform/Host/ApplicationIdentityTable.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace morvane::platform {

namespace resources {
// Resources/Linux/ApplicationIdentities.json, compiled in.
extern const std::string_view applicationIdentitiesJson;
} // namespace resources

namespace {

std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::expected<std::vector<std::string>, std::string> names(const nlohmann::json& row, const char* key) {
    std::vector<std::string> out;
    if (!row.contains(key)) return out;
    const auto& list = row.at(key);
    if (!list.is_array()) return std::unexpected(std::string(key) + " is not a list");
    for (const auto& name : list) {
        if (!name.is_string() || name.get<std::string>().empty()) return std::unexpected(std::string(key) + " holds a name that is not a text");
        out.push_back(name.get<std::string>());
    }
    return out;
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

const ApplicationIdentityTable& ApplicationIdentityTable::shared() {
    static const ApplicationIdentityTable* table = [] {
        auto parsed = parse(resources::applicationIdentitiesJson);
        if (!parsed) {
            // The build checks the file; this only guards a hand edit that slipped through.
            std::fprintf(stderr, "fenro: the application identity table is broken (%s); applications are known by their desktop entries\n",
                         parsed.error().c_str());
            return new ApplicationIdentityTable();
        }
        return new ApplicationIdentityTable(std::move(*parsed));
    }();
    return *table;
}

std::expected<ApplicationIdentityTable, std::string> ApplicationIdentityTable::parse(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
    if (!document.contains("applications") || !document.at("applications").is_array()) return std::unexpected("no list of applications");
    ApplicationIdentityTable table;
    std::size_t index = 0;
    for (const auto& entry : document.at("applications")) {
        const std::string where = "application " + std::to_string(index++);
        if (!entry.is_object() || !entry.contains("identifier") || !entry.at("identifier").is_string() ||
            entry.at("identifier").get<std::string>().empty()) {
            return std::unexpected(where + " has no identifier");
        }
        Row row;
        row.identifier = entry.at("identifier").get<std::string>();
        if (entry.contains("name") && entry.at("name").is_string()) row.name = entry.at("name").get<std::string>();
        for (auto [key, field] : {std::pair{"desktopEntries", &row.desktopEntries}, std::pair{"wmClasses", &row.wmClasses},
                                  std::pair{"executables", &row.executables}, std::pair{"launches", &row.launches},
                                  std::pair{"defaultFor", &row.defaultFor}}) {
            auto list = names(entry, key);
            if (!list) return std::unexpected(where + " (" + row.identifier + "): " + list.error());
            *field = std::move(*list);
        }
        if (row.desktopEntries.empty() && row.wmClasses.empty() && row.executables.empty() && row.launches.empty() &&
            row.defaultFor.empty()) {
            return std::unexpected(where + " (" + row.identifier + ") names no application");
        }
        table.rows_.push_back(std::move(row));
    }
    return table;
}

std::optional<std::string> ApplicationIdentityTable::configurationIdentifier(const LinuxApplicationTraits& traits) const {
    const std::string executable = traits.executable.empty() ? std::string() : baseName(traits.executable);
    for (const Row& row : rows_) {
        const auto listed = [](const std::vector<std::string>& list, auto&& same) { return std::ranges::any_of(list, same); };
        if (!traits.desktopEntryId.empty() &&
            listed(row.desktopEntries, [&](const std::string& id) { return id == traits.desktopEntryId; }))
            return row.identifier;
        if (listed(row.wmClasses, [&](const std::string& name) {
                return (!traits.wmClass.empty() && equalIgnoringCase(name, traits.wmClass)) ||
                       (!traits.wmClassInstance.empty() && equalIgnoringCase(name, traits.wmClassInstance));
            }))
            return row.identifier;
        if (!executable.empty() && listed(row.executables, [&](const std::string& name) { return name == executable; }))
            return row.identifier;
    }
    return std::nullopt;
}

std::string ApplicationIdentityTable::bundleIdentifier(const LinuxApplicationTraits& traits) const {
    if (auto identifier = configurationIdentifier(traits)) return *identifier;
    if (!traits.desktopEntryId.empty()) return traits.desktopEntryId;
    if (!traits.wmClass.empty()) return traits.wmClass;
    return traits.wmClassInstance;
}

const ApplicationIdentityTable::Row* ApplicationIdentityTable::row(std::string_view identifier) const {
    if (identifier.empty()) return nullptr;
    for (const Row& row : rows_) {
        if (row.identifier == identifier) return &row;
    }
    // A configuration may spell an identifier in another case ("com.apple.Finder").
    for (const Row& row : rows_) {
        if (equalIgnoringCase(row.identifier, identifier)) return &row;
    }
    return nullptr;
}

std::vector<std::string> ApplicationIdentityTable::desktopEntries(std::string_view identifier) const {
    if (const Row* found = row(identifier)) return found->desktopEntries;
    return {std::string(identifier)};
}

std::vector<std::string> ApplicationIdentityTable::launchEntries(
    std::string_view identifier, const std::function<std::vector<std::string>(const std::string& mime)>& applicationsFor) const {
    const Row* found = row(identifier);
    if (!found) return {std::string(identifier)};
    std::vector<std::string> out;
    if (applicationsFor) {
        for (const auto& mime : found->defaultFor) {
            auto handlers = applicationsFor(mime);
            out.insert(out.end(), std::make_move_iterator(handlers.begin()), std::make_move_iterator(handlers.end()));
        }
    }
    out.insert(out.end(), found->desktopEntries.begin(), found->desktopEntries.end());
    out.insert(out.end(), found->launches.begin(), found->launches.end());
    return out;
}

} // namespace morvane::platform
