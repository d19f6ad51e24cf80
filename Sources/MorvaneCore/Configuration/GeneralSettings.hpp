#pragma once

#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"
#include "MorvaneCore/Configuration/CornerScrollPreferences.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/WindowDragModifier.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The program's general options. A default-constructed value holds the factory defaults; the
// declaration order is the order of reading, writing and hashing.
struct GeneralSettings {
    AppLanguage appLanguage = AppLanguage::system;
    TriggerButtonType triggerButton = TriggerButtonType::rightMouse;
    double minStrokeDistance = 25;
    std::string trailColorHex = "#0A84FF";
    double trailWidth = 4.5;
    bool showGestureTrail = true;
    bool showActionHUD = true;
    bool enableWindowSnapping = true;
    bool enableWindowShortcuts = true;
    bool launchAtLogin = false;
    bool soundFeedback = false;
    // The user's entries naming excluded applications: bundle identifiers, names or paths.
    std::vector<std::string> ignoredBundleIdentifiers;
    // Which features stay off for an entry of ignoredBundleIdentifiers; an entry without one is
    // excluded completely.
    std::map<std::string, AppExclusionPolicy> ignoredAppPolicies;
    bool enableBuiltInGameAndCADProtection = true;
    bool enableBehaviorJournal = true;
    bool enablePassiveClickCoach = true;
    bool showClickCoachHints = true;
    bool enableShortcutDiscoveryCoach = true;
    std::int64_t shortcutDiscoveryThreshold = 3;
    std::string windowSnapPreset = "Magnet";
    bool enableAutoFocusOnWindowClose = true;
    bool enableTrackpadGestures = false;
    // Patterns of factory rules the user deleted, which merges and migrations must not bring back.
    std::vector<std::string> suppressedDefaultPatterns;
    bool invertMouseScrollDirection = true;
    bool enableSmoothMouseScrolling = true;
    double smoothScrollSpeed = 1.0;
    bool hudInstantDismiss = true;
    bool enableEdgeScrollControl = true;
    CornerScrollPreferences cornerScroll;
    // Kept within 0.25 to 3 when read (clampedPointerSpeed).
    double externalMousePointerSpeed = 1.0;
    bool disableMouseAcceleration = false;
    bool enableSmoothTrail = true;
    // As stored; users read effectiveWindowSnapPadding.
    double windowSnapGap = 0;
    bool enableKeyboardShortcutLearning = false;
    std::vector<std::string> keyboardLearningExcludedBundleIdentifiers;
    bool showInDock = false;
    bool enableAnywhereWindowDrag = false;
    bool enableAnywhereWindowResize = false;
    WindowDragModifier anywhereWindowDragModifier = WindowDragModifier::option;
    bool enableAnywhereDoubleClickMaximize = true;
    bool showAnywhereResizeIndicator = false;
    bool enableWebCanvasSmartBypass = true;
    std::vector<std::string> webCanvasBypassKeywords = WebCanvasBypassCatalog::defaultKeywords();
    bool enableGlobalEmergencyShortcuts = true;
    bool holdRightClickForImmediateMenu = false;
    WindowShortcutScope windowShortcutScope = WindowShortcutScope::fullPreset;
    bool autoYieldWindowShortcutsInIDEs = true;

    // The pointer-speed factor kept within 0.25 to 3; a value that is not a number gives 0.25.
    static double clampedPointerSpeed(double speed);

    // The gap applied to snapped windows: 0 to 32, 0 when not finite.
    double effectiveWindowSnapPadding() const;
    bool hasAnyAppExclusions() const;
    bool clickCoachHintsEnabled() const;
    bool hasAnywhereDragGestureTriggerConflict() const;

    // Exclusions of one running application, known by any of its bundle identifier, process name
    // and executable name. No value: the application is not excluded at all.
    std::optional<AppExclusionPolicy> exclusionPolicy(std::optional<std::string_view> bundleId,
                                                      std::optional<std::string_view> processName = std::nullopt,
                                                      std::optional<std::string_view> executableName = std::nullopt) const;
    // The stored policy of one entry of ignoredBundleIdentifiers (exact key first, then a key equal
    // ignoring case, the first in key order), else blockAll.
    AppExclusionPolicy policyForIgnoredIdentifier(std::string_view entry) const;
    bool isBundleIgnored(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName = std::nullopt,
                         std::optional<std::string_view> executableName = std::nullopt) const;
    bool isFeatureIgnored(AppExclusionFeature feature, std::optional<std::string_view> bundleId,
                          std::optional<std::string_view> processName = std::nullopt,
                          std::optional<std::string_view> executableName = std::nullopt) const;
    bool isBundleIgnoredForShortcutLearning(std::optional<std::string_view> bundleId,
                                            std::optional<std::string_view> processName = std::nullopt,
                                            std::optional<std::string_view> executableName = std::nullopt) const;

    // Every key optional, every present key strict; the pointer speed is clamped. Throws
    // ConfigurationCodingError.
    static GeneralSettings decode(const nlohmann::json& json);
    // All 47 keys, values unchanged. Throws ConfigurationCodingError for a non-finite number.
    nlohmann::json encode() const;

    bool operator==(const GeneralSettings&) const = default;
};

void to_json(nlohmann::json& json, const GeneralSettings& value);
void from_json(const nlohmann::json& json, GeneralSettings& value);

} // namespace morvane

template <>
struct std::hash<morvane::GeneralSettings> {
    std::size_t operator()(const morvane::GeneralSettings& value) const noexcept;
};
