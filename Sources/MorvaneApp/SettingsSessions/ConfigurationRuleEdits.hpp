#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <expected>
#include <optional>
#include <string_view>

namespace morvane::app {

// Pure rule edits of a configuration. On an error the configuration is unchanged.
namespace ConfigurationRuleEdits {

// Inserts `rule` into the profile `profileID` (or replaces `expected`, which must still be stored
// as it was): `targetRemoved` when the profile or the expected rule is gone, `conflict` when the
// expected rule changed, `duplicateTrigger` when another enabled rule of the profile has the same
// trigger.
std::expected<void, ConfigurationEditError> applyRuleEdit(const GestureRule& rule, const UUID& profileID,
                                                          const std::optional<GestureRule>& expected, AppConfig& config);

// Stores a rule taught by click: into the validated application's profile (created when missing)
// or, for an empty identifier or "*", into the global profile.
std::expected<void, ConfigurationEditError> addTaughtRule(const GestureRule& rule, std::string_view bundleIdentifier,
                                                          std::string_view appName, AppConfig& config);

} // namespace ConfigurationRuleEdits

} // namespace morvane::app
