/*
 * Loads a table of chord replacements from JSON compiled into the program and applies it to
 * shortcut actions. Parsing checks the rows one by one and gives up at the first bad one, so a
 * table is either complete or refused. The shared instance turns a refusal into an empty table,
 * with which lookups return their action unchanged. Row order matters, because the first match
 * decides.
 */
#include "MorvaneCore/Actions/FactoryChordTable.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

namespace morvane {

namespace resources {
// Resources/Linux/FactoryChords.json, compiled in.
extern const std::string_view factoryChordsJson;
} // namespace resources

const FactoryChordTable& FactoryChordTable::shared() {
    // Built once on first use, with initialization guarded by the language against concurrent
    // callers. The object is deliberately never deleted, so references to it stay valid during
    // static destruction at exit.
    static const FactoryChordTable* table = [] {
        auto parsed = parse(resources::factoryChordsJson);
        if (!parsed) {
            // The build checks the file is JSON; this guards a row of the wrong shape.
            std::fprintf(stderr, "fenro: the factory chord table is broken (%s); factory rules keep their chords\n", parsed.error().c_str());
            return new FactoryChordTable();
        }
        return new FactoryChordTable(std::move(*parsed));
    }();
    return *table;
}

std::expected<FactoryChordTable, std::string> FactoryChordTable::parse(std::string_view text) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line must test before anything else.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("chords") || !document.at("chords").is_array()) {
        return std::unexpected("no list of chords");
    }
    FactoryChordTable table;
    std::size_t index = 0;
    for (const auto& entry : document.at("chords")) {
        // Numbering starts at 0, so \"chord 2\" in an error is the third entry of the list.
        const std::string where = "chord " + std::to_string(index++);
        if (!entry.is_object()) return std::unexpected(where + " is not an object");
        Row row;
        // The meaning is optional and must be read first, since the errors below quote it.
        if (entry.contains("meaning") && entry.at("meaning").is_string()) row.meaning = entry.at("meaning").get<std::string>();
        if (!entry.contains("applications") || !entry.at("applications").is_array() || entry.at("applications").empty()) {
            return std::unexpected(where + " (" + row.meaning + ") names no application");
        }
        for (const auto& app : entry.at("applications")) {
            if (!app.is_string()) return std::unexpected(where + " (" + row.meaning + ") has an application that is not a text");
            row.applications.push_back(app.get<std::string>());
        }
        // Both chords take the same path through pointers into the row; the key names the faulty
        // side in the error.
        for (auto [key, chord] : {std::pair{"from", &row.from}, std::pair{"to", &row.to}}) {
            if (!entry.contains(key)) return std::unexpected(where + " (" + row.meaning + ") has no '" + key + "'");
            auto decoded = ShortcutAction::decode(entry.at(key));
            if (!decoded) return std::unexpected(where + " (" + row.meaning + "): '" + key + "' is not a stored chord");
            *chord = std::move(*decoded);
        }
        table.rows_.push_back(std::move(row));
    }
    return table;
}

bool FactoryChordTable::sameKeys(const ShortcutAction& a, const ShortcutAction& b) {
    // Sets ignore order and repeats, so command, shift equals shift, command, shift.
    return a.keyCode == b.keyCode && std::set(a.modifiers.begin(), a.modifiers.end()) == std::set(b.modifiers.begin(), b.modifiers.end());
}

ActionModel FactoryChordTable::linuxForm(const ActionModel& action, std::string_view bundleIdentifier) const {
    const auto* shortcut = action.as<ActionModel::Shortcut>();
    if (!shortcut) return action;
    // The first fitting row wins, so a row for one application must stand before a \"*\" row with
    // the same chord to have effect. The replacement is not looked up again, so rows do not chain.
    for (const Row& row : rows_) {
        const bool applies = std::ranges::any_of(row.applications, [&](const std::string& app) { return app == "*" || app == bundleIdentifier; });
        if (applies && sameKeys(row.from, shortcut->shortcut)) return ActionModel::shortcut(row.to);
    }
    return action;
}

} // namespace morvane
