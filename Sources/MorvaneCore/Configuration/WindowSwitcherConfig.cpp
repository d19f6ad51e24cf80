/*
 * Converts the window switcher's settings to and from JSON, supplies the names, symbols and flag
 * bits of their enumerations, and decides which layout applies for a number of items. Three
 * catalogs tie each enumeration value to its stored string and its localization key, and the
 * string, parsing and display functions all read them. Decoding begins with the defaults and
 * replaces the fields whose keys are present; encoding writes every field it reads. The layout
 * decision is computed on request and does not alter the stored choice.
 */
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"


#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

// In these three catalogs the rows name no enumerator, so a row's position decides which value it
// belongs to. Changing a first string would stop stored configurations that use it from being
// read.
constexpr RawStringCatalog<WindowSwitcherPrimaryModifier, 3> primaryModifiers{
    {{{"option", "switcher.mod.option"}, {"command", "switcher.mod.command"}, {"control", "switcher.mod.control"}}}};
constexpr RawStringCatalog<WindowSwitcherLayoutStyle, 3> layoutStyles{
    {{{"cards", "switcher.layout.cards"}, {"compactList", "switcher.layout.compact_list"}, {"autoSmart", "switcher.layout.auto_smart"}}}};
constexpr RawStringCatalog<WindowSwitcherScreenFilter, 3> screenFilters{
    {{{"allScreens", "switcher.screens.all"}, {"cursorScreen", "switcher.screens.cursor"}, {"activeWindowScreen", "switcher.screens.active"}}}};

} // namespace

std::string_view toString(WindowSwitcherPrimaryModifier value) { return primaryModifiers.raw(value); }
std::string_view toString(WindowSwitcherLayoutStyle value) { return layoutStyles.raw(value); }
std::string_view toString(WindowSwitcherScreenFilter value) { return screenFilters.raw(value); }

// Looked up on every read, so a language change shows at once.
std::string displayName(WindowSwitcherPrimaryModifier value) { return LocalizationManager::shared().tr(primaryModifiers.displayKey(value)); }
std::string displayName(WindowSwitcherLayoutStyle value) { return LocalizationManager::shared().tr(layoutStyles.displayKey(value)); }
std::string displayName(WindowSwitcherScreenFilter value) { return LocalizationManager::shared().tr(screenFilters.displayKey(value)); }

std::string_view symbol(WindowSwitcherPrimaryModifier value) {
    switch (value) {
    case WindowSwitcherPrimaryModifier::option: return "\u2325";
    case WindowSwitcherPrimaryModifier::command: return "\u2318";
    case WindowSwitcherPrimaryModifier::control: return "\u2303";
    }
    return "\u2325";
}

// The labels do not follow the value names: command reads "Ctrl" and control reads "Super". They
// are fixed text and do not pass through localization.
std::string_view desktopName(WindowSwitcherPrimaryModifier value) {
    switch (value) {
    case WindowSwitcherPrimaryModifier::option: return "Alt";
    case WindowSwitcherPrimaryModifier::command: return "Ctrl";
    case WindowSwitcherPrimaryModifier::control: return "Super";
    }
    return "Alt";
}

// The same bits as optionFlag, commandFlag and controlFlag in WindowDragModifier, written out
// again here; the two sets must stay equal.
std::uint64_t cgEventFlag(WindowSwitcherPrimaryModifier value) {
    switch (value) {
    case WindowSwitcherPrimaryModifier::option: return 0x80000;
    case WindowSwitcherPrimaryModifier::command: return 0x100000;
    case WindowSwitcherPrimaryModifier::control: return 0x40000;
    }
    return 0x80000;
}

WindowSwitcherLayoutStyle WindowSwitcherConfig::resolvedLayoutStyle(std::int64_t forItemCount) const {
    // An explicit autoSmart holds for any count, whether or not automatic splitting is switched
    // on.
    if (layoutStyle == WindowSwitcherLayoutStyle::autoSmart) return WindowSwitcherLayoutStyle::autoSmart;
    // Only cards can switch by count, and the threshold itself counts: with splitting on, exactly
    // defaultSmartSplitThreshold items give autoSmart, one fewer keeps cards. A compactList choice
    // is never overridden.
    if (layoutStyle == WindowSwitcherLayoutStyle::cards && autoSmartSplitForManyWindows && forItemCount >= defaultSmartSplitThreshold) {
        return WindowSwitcherLayoutStyle::autoSmart;
    }
    return layoutStyle;
}

// Overloads cannot differ by return type alone, so each parser has its own name where toString
// shares one. Each is also handed to decodeRawValue as the parser for its field.
std::optional<WindowSwitcherPrimaryModifier> windowSwitcherPrimaryModifierFromString(std::string_view raw) {
    return primaryModifiers.parse(raw);
}
std::optional<WindowSwitcherLayoutStyle> windowSwitcherLayoutStyleFromString(std::string_view raw) { return layoutStyles.parse(raw); }
std::optional<WindowSwitcherScreenFilter> windowSwitcherScreenFilterFromString(std::string_view raw) { return screenFilters.parse(raw); }

WindowSwitcherConfig WindowSwitcherConfig::decode(const nlohmann::json& json) {
    requireObject(json);
    WindowSwitcherConfig c;
    // Builds a reader bound to one flag. The captured reference names the member of c itself, not
    // the parameter, so it stays valid after this lambda returns; c must outlive the reader, which
    // it does here.
    const auto boolean = [](bool& field) { return [&field](const Json& j) { field = decodeBool(j); }; };
    readIfPresent(json, "enabled", boolean(c.enabled));
    readIfPresent(json, "primaryModifier", [&](const Json& j) {
        c.primaryModifier = decodeRawValue<WindowSwitcherPrimaryModifier>(j, windowSwitcherPrimaryModifierFromString);
    });
    readIfPresent(json, "enableTabShortcut", boolean(c.enableTabShortcut));
    readIfPresent(json, "enableSameAppBackquoteShortcut", boolean(c.enableSameAppBackquoteShortcut));
    readIfPresent(json, "showThumbnails", boolean(c.showThumbnails));
    readIfPresent(json, "layoutStyle",
                  [&](const Json& j) { c.layoutStyle = decodeRawValue<WindowSwitcherLayoutStyle>(j, windowSwitcherLayoutStyleFromString); });
    readIfPresent(json, "autoSmartSplitForManyWindows", boolean(c.autoSmartSplitForManyWindows));
    readIfPresent(json, "anchorNearCursorOnGesture", boolean(c.anchorNearCursorOnGesture));
    readIfPresent(json, "screenFilter", [&](const Json& j) {
        c.screenFilter = decodeRawValue<WindowSwitcherScreenFilter>(j, windowSwitcherScreenFilterFromString);
    });
    readIfPresent(json, "includeMinimizedWindows", boolean(c.includeMinimizedWindows));
    readIfPresent(json, "includeHiddenAppWindows", boolean(c.includeHiddenAppWindows));
    readIfPresent(json, "showWindowlessApps", boolean(c.showWindowlessApps));
    return c;
}

// Writes all twelve keys, defaults included, so a stored configuration keeps its values if a
// default changes later. The key names must match decode.
nlohmann::json WindowSwitcherConfig::encode() const {
    Json j = Json::object();
    j["enabled"] = enabled;
    j["primaryModifier"] = toString(primaryModifier);
    j["enableTabShortcut"] = enableTabShortcut;
    j["enableSameAppBackquoteShortcut"] = enableSameAppBackquoteShortcut;
    j["showThumbnails"] = showThumbnails;
    // Stores the user's choice, not the result of resolvedLayoutStyle, which depends on the item
    // count of the moment.
    j["layoutStyle"] = toString(layoutStyle);
    j["autoSmartSplitForManyWindows"] = autoSmartSplitForManyWindows;
    j["anchorNearCursorOnGesture"] = anchorNearCursorOnGesture;
    j["screenFilter"] = toString(screenFilter);
    j["includeMinimizedWindows"] = includeMinimizedWindows;
    j["includeHiddenAppWindows"] = includeHiddenAppWindows;
    j["showWindowlessApps"] = showWindowlessApps;
    return j;
}

void to_json(nlohmann::json& json, const WindowSwitcherConfig& value) { json = value.encode(); }
// The JSON library finds these two functions through the namespace of WindowSwitcherConfig, so
// they must stay in it. A throw from decode leaves the target unchanged.
void from_json(const nlohmann::json& json, WindowSwitcherConfig& value) { value = WindowSwitcherConfig::decode(json); }

} // namespace morvane

std::size_t std::hash<morvane::WindowSwitcherConfig>::operator()(const morvane::WindowSwitcherConfig& c) const noexcept {
    morvane::HashCombine h;
    // Adds the twelve fields that encode writes. A field that equality ignores must not be added,
    // or equal values could hash differently.
    h.add(c.enabled).add(c.primaryModifier).add(c.enableTabShortcut).add(c.enableSameAppBackquoteShortcut).add(c.showThumbnails);
    h.add(c.layoutStyle).add(c.autoSmartSplitForManyWindows).add(c.anchorNearCursorOnGesture).add(c.screenFilter);
    h.add(c.includeMinimizedWindows).add(c.includeHiddenAppWindows).add(c.showWindowlessApps);
    return h.value;
}
