#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// A small fixed set of mouse strokes for one everyday scene. A pack carries strokes only: the
// rules that enabling it creates take their names and actions from the factory configuration.
struct StarterScenePack {
    std::string id;
    std::string symbolName;
    std::string titleKey;
    std::string descKey;
    std::vector<std::string> patterns;
    bool operator==(const StarterScenePack&) const = default;

    // Browsing, window tidying and quick switching, in this order.
    static const std::vector<StarterScenePack>& all();
    static const StarterScenePack* find(std::string_view id);

    struct Counts {
        std::size_t enabled = 0;
        std::size_t total = 0;
        bool isAllEnabled() const { return total > 0 && enabled >= total; }
        bool operator==(const Counts&) const = default;
    };
    // A stroke is active when an enabled, available mouse-stroke rule of the profile has it.
    Counts activeCounts(const AppProfile& profile) const;

    // Enables the pack in the profile: re-enables the profile and the existing rules of its
    // strokes, takes them off the user's removed-defaults list, and adds the missing ones from the
    // application's factory rules, else the global ones (a stroke with neither is left out).
    std::optional<ConfigurationEditError> apply(const UUID& profileID, const std::vector<GestureRule>& appDefaults,
                                                const std::vector<GestureRule>& globalDefaults, AppConfig& config) const;
    // The factory rules `apply` takes for a profile of this application ("*": none of its own).
    static std::vector<GestureRule> factoryAppRules(const AppConfig& factory, std::string_view bundleIdentifier);
    static std::vector<GestureRule> factoryGlobalRules(const AppConfig& factory);

    // The rule to practise: the first enabled rule of the pack's strokes, in pack order, else none.
    std::optional<GestureRule> practiceRule(const AppProfile& profile) const;
};

} // namespace morvane::app
