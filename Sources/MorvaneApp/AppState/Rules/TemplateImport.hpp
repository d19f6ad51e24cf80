#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// One template of the import list, as the list shows it when it opens.
struct TemplateImportRow {
    enum class Situation { fresh, exists, replaces, overridesGlobal };
    GestureRule rule;
    Situation situation = Situation::fresh;
    // The rule it would replace (replaces) or shadow (overridesGlobal), by the name it shows.
    std::string otherRuleName;
    bool startsTicked = true;
    bool canChange = true;
    bool operator==(const TemplateImportRow&) const = default;

    // Arrows, " (", the pattern, ")  ", the name, "  →  ", the action and the suffix.
    std::string title() const;
    std::string suffix() const;
};

// The last bulk addition of rules to one profile, kept for undo while the page lives.
struct BatchImportRecord {
    UUID profileID;
    std::vector<GestureRule> before;
    std::vector<GestureRule> after;
    bool operator==(const BatchImportRecord&) const = default;
};

namespace TemplateImport {

// The catalog's templates for the profile ("*" for the global profile), none for an unknown app.
std::vector<GestureRule> templatesFor(const AppProfile& profile);
// Each template against the shown profile (same stroke normalized: exists or replaces) and the
// global profile (an enabled rule with exactly the same stroke text: overrides).
std::vector<TemplateImportRow> analyze(const std::vector<GestureRule>& templates, const AppProfile& profile,
                                       const std::vector<AppProfile>& profiles);
// Puts the record's rules back while the profile still holds exactly what the import left.
std::optional<ConfigurationEditError> undo(const BatchImportRecord& record, AppConfig& config);
// The record an import into `profileID` leaves, when that profile is still stored.
std::optional<BatchImportRecord> recordAfterImport(const UUID& profileID, const std::vector<GestureRule>& before, const AppConfig& stored);

} // namespace TemplateImport

} // namespace morvane::app
