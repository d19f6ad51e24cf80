#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane::app {

// The checked edits of a configuration value that the pages share. Each checks that what the user
// acted on is still what the configuration holds, changes the value in place and gives no error,
// or gives the refusal. The caller commits the value afterwards and discards it on a refusal.
namespace ConfigurationRuleEdits {

// Inserts `rule` into the profile `profileID` (no `expected`), or replaces `expected`, which must
// still be stored exactly as given and carry the new rule's id. A stroke is stored normalized;
// another rule of the profile with the same stroke (or the same other trigger) refuses, except
// unavailable AI rules, which the edit removes. On a refusal the value may already lack those.
std::optional<ConfigurationEditError> applyRuleEdit(const GestureRule& rule, const UUID& profileID,
                                                    const std::optional<GestureRule>& expected, AppConfig& config);

// The ignored list's entry for an application, compared ignoring letter case (an import may have
// left another spelling beside the one the page added); none when it is not listed.
std::optional<std::string> ignoredEntry(const GeneralSettings& general, std::string_view bundleIdentifier);
// Adds (true) an application to the ignored list unless a spelling of it is there, or removes
// (false) every spelling of it with its policies (identifiers and keys compared ignoring case).
std::optional<ConfigurationEditError> setApplicationIgnored(std::string_view bundleIdentifier, bool ignored, AppConfig& config);
// The policy of an ignored application; a block-everything policy is stored as no entry.
std::optional<ConfigurationEditError> setIgnoredAppPolicy(std::string_view bundleIdentifier, const AppExclusionPolicy& policy,
                                                          AppConfig& config);
// Makes sure the application has a profile.
std::optional<ConfigurationEditError> ensureAppProfile(std::string_view bundleIdentifier, std::string_view appName, AppConfig& config);
// Sets or clears the action of mouse button 2 to 5 while it still holds `expected`.
std::optional<ConfigurationEditError> setSideButtonAction(const std::optional<ActionModel>& action, int buttonNumber,
                                                          const std::optional<ActionModel>& expected, AppConfig& config);

// The factory configuration, keeping the AI credential reference and key; `apiKey` stands in for
// the key only when the old configuration had neither.
void resetToDefaults(AppConfig& config, const std::optional<std::string>& apiKey);
// Stores a rule into the validated application's profile (created when missing) or, for an
// absent or empty identifier or "*", into the global profile.
std::optional<ConfigurationEditError> addRuleToApplicationProfile(const GestureRule& rule, std::optional<std::string_view> bundleIdentifier,
                                                                  std::optional<std::string_view> appName, AppConfig& config);
// Deletes rules the user saw as `seen`.
std::optional<ConfigurationEditError> deleteRules(const UUID& profileID, const std::vector<GestureRule>& seen, AppConfig& config);
// Enables or disables rules; `seen`, when given, must be exactly the requested rules as stored.
std::optional<ConfigurationEditError> setRulesEnabled(bool enabled, const UUID& profileID, const std::unordered_set<UUID>& ruleIDs,
                                                      const std::optional<std::vector<GestureRule>>& seen, AppConfig& config);
// Deletes a profile the user saw as `seen`; never the global one.
std::optional<ConfigurationEditError> deleteProfile(const AppProfile& seen, AppConfig& config);
// Imports mouse-stroke rules into a profile whose rules the user saw as `seenRules`; an imported
// stroke replaces the profile's rules with the same stroke. All or nothing.
std::optional<ConfigurationEditError> importRules(const std::vector<GestureRule>& rules, const UUID& profileID,
                                                  const std::vector<GestureRule>& seenRules, AppConfig& config);

struct CopyResult {
    std::size_t copied = 0;
    std::size_t skipped = 0;
    std::optional<ConfigurationEditError> error;
    bool operator==(const CopyResult&) const = default;
};
// Copies mouse-stroke rules into the global profile under new ids; strokes it already uses are
// skipped, or replaced with `replace`. On an error nothing is kept (the counts say how far it got).
CopyResult copyRuleToProfile(const std::vector<GestureRule>& rules, bool replace, AppConfig& config);

} // namespace ConfigurationRuleEdits

} // namespace morvane::app
