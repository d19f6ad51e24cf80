#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The whole persisted configuration as one value. A default-constructed value is what an empty
// JSON object reads as: catalog version 0, the records' defaults and no profiles.
struct AppConfig {
    // The factory-catalog version the stored rules have been migrated to; 0: never stamped.
    std::int64_t defaultCatalogVersion = 0;
    GeneralSettings general;
    WindowSwitcherConfig windowSwitcher;
    AIConfig ai;
    VoiceControlSettings voice;
    // The global profile ("*") and the application profiles; the order matters.
    std::vector<AppProfile> profiles;
    SideButtonMappingConfig sideButtons;

    // Below this stored version the loader merges the factory catalog into the profiles.
    static constexpr std::int64_t factoryCatalogMergeVersion = 3;
    // The version of the factory catalog; stamped after the due migrations have run.
    static constexpr std::int64_t currentDefaultCatalogVersion = 10;

    // The factory configuration, with new identifiers on every call.
    static AppConfig makeFactoryDefault();
    static AppConfig defaultConfig() { return makeFactoryDefault(); }
    // The code-editor profile that a migration adds to older configurations.
    static AppProfile antigravityIDEFactoryProfile();

    // Every top-level key optional (missing or null takes the default), a present key that cannot
    // be read fails the whole configuration.
    static std::expected<AppConfig, ConfigurationCodingError> decode(const nlohmann::json& json);
    // The same from JSON text; text that is not JSON fails as data-corrupted.
    static std::expected<AppConfig, ConfigurationCodingError> decodeText(std::string_view text);
    // All seven keys, also at their defaults. Fails, naming the field, for a value the stored form
    // cannot hold (a non-finite number).
    std::expected<nlohmann::json, ConfigurationCodingError> encode() const;
    // The same as compact JSON text; a text field that is not valid UTF-8 also fails.
    std::expected<std::string, ConfigurationCodingError> encodeText() const;

    // Finds or creates the profile of an application; gives its index.
    std::size_t upsertAppProfile(std::string_view bundleIdentifier, std::string_view appName);
    // Removes the profile at `index` unless it is the global one.
    bool removeAppProfile(std::ptrdiff_t index);

    // Legacy-default predicates of the catalog migrations.
    static bool isLegacyFinderQuickLookDefault(const GestureRule& rule);
    static bool isLegacyWindowSwitchShortcutDefault(const GestureRule& rule);
    static bool isLegacyWindowSwitchDUDefault(const GestureRule& rule);
    static bool isLegacyWindowSwitchForV10Default(const GestureRule& rule);
    static bool isLegacyMinimizeDownDefault(const GestureRule& rule);

    // Catalog migrations of the profile list; each returns whether it changed anything.
    static bool migrateLegacyWindowSwitchShortcut(std::vector<AppProfile>& profiles);
    static bool migrateAntigravityIDEProfileIfNeeded(std::vector<AppProfile>& profiles);
    static bool migrateDefaultWindowSwitchStrokeToUpLeft(std::vector<AppProfile>& profiles,
                                                         const std::vector<std::string>& suppressedDefaultPatterns);
    static bool migrateDefaultWindowSwitchDownAndMinimizeUpLeft(std::vector<AppProfile>& profiles,
                                                                const std::vector<std::string>& suppressedDefaultPatterns);

    bool operator==(const AppConfig&) const = default;
};

void to_json(nlohmann::json& json, const AppConfig& value);
void from_json(const nlohmann::json& json, AppConfig& value);

} // namespace morvane

template <>
struct std::hash<morvane::AppConfig> {
    std::size_t operator()(const morvane::AppConfig& config) const noexcept;
};
