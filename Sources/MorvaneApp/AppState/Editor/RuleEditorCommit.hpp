#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane::app {

class AppState;

// How the rule editor stores what it made: the rule goes into one profile through the checked
// rule edit, committed by the application state against the configuration it read (a conflicting
// write is rebuilt and retried), and the answer comes back on the main loop.
namespace RuleEditorCommit {

using Completion = std::function<void(ConfigurationCommitResult)>;
using Commit = std::function<void(const GestureRule&, Completion)>;

// Inserts the rule into the profile, or replaces `replacing` (the rule as the editor opened it).
// With the state gone the completion hears targetRemoved.
Commit into(std::weak_ptr<AppState> state, UUID profileID, std::optional<GestureRule> replacing);

// The profile's rules as stored now (empty when the state or the profile is gone).
std::function<std::vector<GestureRule>()> rulesOf(std::weak_ptr<AppState> state, UUID profileID);

// The profile with that id; else the global profile; else the first; none without profiles.
std::optional<AppProfile> resolveProfile(const AppConfig& config, const std::optional<UUID>& profileID);

} // namespace RuleEditorCommit
} // namespace morvane::app
