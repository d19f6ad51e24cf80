#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <unordered_set>
#include <vector>

namespace morvane {

// Pure edits of a configuration's profile list. Each changes the value in place and reports
// whether it changed anything; when it did not, the value is left as it was. Profiles are found
// by id (the first one with that id), rules by id within that profile.
namespace GestureConfigMutation {

// Deleting factory strokes from the global profile also records them in
// general.suppressedDefaultPatterns, so that merges and migrations do not bring them back.
bool deleteRules(const UUID& profileID, const std::unordered_set<UUID>& ruleIDs, AppConfig& config);
// The global profile is never deleted.
bool deleteProfile(const UUID& id, AppConfig& config);
bool setEnabled(bool enabled, const UUID& profileID, const std::unordered_set<UUID>& ruleIDs, AppConfig& config);
// Compare-and-swap of one profile's rule list.
bool replaceRules(const UUID& profileID, const std::vector<GestureRule>& expected, const std::vector<GestureRule>& replacement,
                  AppConfig& config);

} // namespace GestureConfigMutation

} // namespace morvane
