#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The key held to open and keep a keyboard switcher session.
enum class WindowSwitcherPrimaryModifier { option, command, control };
// The panel layout chosen by the user.
enum class WindowSwitcherLayoutStyle { cards, compactList, autoSmart };
// Which displays' windows are listed.
enum class WindowSwitcherScreenFilter { allScreens, cursorScreen, activeWindowScreen };

inline constexpr std::array<WindowSwitcherPrimaryModifier, 3> allWindowSwitcherPrimaryModifiers{
    WindowSwitcherPrimaryModifier::option, WindowSwitcherPrimaryModifier::command, WindowSwitcherPrimaryModifier::control};
inline constexpr std::array<WindowSwitcherLayoutStyle, 3> allWindowSwitcherLayoutStyles{
    WindowSwitcherLayoutStyle::cards, WindowSwitcherLayoutStyle::compactList, WindowSwitcherLayoutStyle::autoSmart};
inline constexpr std::array<WindowSwitcherScreenFilter, 3> allWindowSwitcherScreenFilters{
    WindowSwitcherScreenFilter::allScreens, WindowSwitcherScreenFilter::cursorScreen, WindowSwitcherScreenFilter::activeWindowScreen};

// Raw values are the case names; reading is exact and case-sensitive.
std::string_view toString(WindowSwitcherPrimaryModifier value);
std::string_view toString(WindowSwitcherLayoutStyle value);
std::string_view toString(WindowSwitcherScreenFilter value);
std::optional<WindowSwitcherPrimaryModifier> windowSwitcherPrimaryModifierFromString(std::string_view raw);
// The localized names the settings page lists.
std::string displayName(WindowSwitcherPrimaryModifier value);
std::string displayName(WindowSwitcherLayoutStyle value);
std::string displayName(WindowSwitcherScreenFilter value);
std::string_view symbol(WindowSwitcherPrimaryModifier value);
// The key as this desktop's keyboards and the rest of the interface name it: "Alt", "Ctrl" (the
// stored command key) or "Super" (the stored control key).
std::string_view desktopName(WindowSwitcherPrimaryModifier value);
// The event flag mask of the key (Option 0x80000, Command 0x100000, Control 0x40000).
std::uint64_t cgEventFlag(WindowSwitcherPrimaryModifier value);
std::optional<WindowSwitcherLayoutStyle> windowSwitcherLayoutStyleFromString(std::string_view raw);
std::optional<WindowSwitcherScreenFilter> windowSwitcherScreenFilterFromString(std::string_view raw);

// The user's window-switcher options. A default-constructed value holds the defaults.
struct WindowSwitcherConfig {
    bool enabled = true;
    WindowSwitcherPrimaryModifier primaryModifier = WindowSwitcherPrimaryModifier::option;
    bool enableTabShortcut = true;
    bool enableSameAppBackquoteShortcut = true;
    bool showThumbnails = false;
    WindowSwitcherLayoutStyle layoutStyle = WindowSwitcherLayoutStyle::cards;
    bool autoSmartSplitForManyWindows = true;
    bool anchorNearCursorOnGesture = true;
    WindowSwitcherScreenFilter screenFilter = WindowSwitcherScreenFilter::allScreens;
    bool includeMinimizedWindows = true;
    bool includeHiddenAppWindows = true;
    bool showWindowlessApps = false;

    // From this many items the card layout turns into the split layout (with the option on).
    static constexpr std::int64_t defaultSmartSplitThreshold = 9;
    WindowSwitcherLayoutStyle resolvedLayoutStyle(std::int64_t forItemCount) const;

    // Every key optional, every present key strict. Throws ConfigurationCodingError.
    static WindowSwitcherConfig decode(const nlohmann::json& json);
    nlohmann::json encode() const;

    bool operator==(const WindowSwitcherConfig&) const = default;
};

void to_json(nlohmann::json& json, const WindowSwitcherConfig& value);
void from_json(const nlohmann::json& json, WindowSwitcherConfig& value);

} // namespace morvane

template <>
struct std::hash<morvane::WindowSwitcherConfig> {
    std::size_t operator()(const morvane::WindowSwitcherConfig& value) const noexcept;
};
