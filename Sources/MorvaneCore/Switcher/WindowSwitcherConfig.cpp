/*
 * Translates the switcher's settings between a C++ struct and JSON, and hashes them. Enumerations
 * travel as text: toString holds the spellings, and parsing searches the known cases for one that
 * toString spells the same way, so both directions rest on one table. decode starts from the
 * defaults and overwrites fields through callbacks, while encode writes the full set. The key
 * names are spelled out separately in decode and encode and must agree, and a new setting has to
 * be added to decode, encode and the hash together.
 */
#include "MorvaneCore/Switcher/WindowSwitcherConfig.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/HashCombine.hpp"

namespace morvane {

using namespace ConfigurationCoding;

namespace {

// The match is exact and case-sensitive: "command" gives the command modifier, "Command" gives
// nullopt. A case left out of the `cases` array can be written by toString but never read back.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const std::array<Enum, N>& cases) {
    for (const Enum value : cases) {
        if (toString(value) == raw) return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(WindowSwitcherPrimaryModifier value) {
    switch (value) {
    case WindowSwitcherPrimaryModifier::option: return "option";
    case WindowSwitcherPrimaryModifier::command: return "command";
    case WindowSwitcherPrimaryModifier::control: return "control";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast. The switch
    // has no default label, so compilers that check enum switches can report a newly added case.
    return "option";
}

std::string_view toString(WindowSwitcherLayoutStyle value) {
    switch (value) {
    case WindowSwitcherLayoutStyle::cards: return "cards";
    case WindowSwitcherLayoutStyle::compactList: return "compactList";
    case WindowSwitcherLayoutStyle::autoSmart: return "autoSmart";
    }
    return "cards";
}

std::string_view toString(WindowSwitcherScreenFilter value) {
    switch (value) {
    case WindowSwitcherScreenFilter::allScreens: return "allScreens";
    case WindowSwitcherScreenFilter::cursorScreen: return "cursorScreen";
    case WindowSwitcherScreenFilter::activeWindowScreen: return "activeWindowScreen";
    }
    return "allScreens";
}

std::optional<WindowSwitcherPrimaryModifier> windowSwitcherPrimaryModifierFromString(std::string_view raw) {
    return fromRaw(raw, allWindowSwitcherPrimaryModifiers);
}
std::optional<WindowSwitcherLayoutStyle> windowSwitcherLayoutStyleFromString(std::string_view raw) {
    return fromRaw(raw, allWindowSwitcherLayoutStyles);
}
std::optional<WindowSwitcherScreenFilter> windowSwitcherScreenFilterFromString(std::string_view raw) {
    return fromRaw(raw, allWindowSwitcherScreenFilters);
}

WindowSwitcherConfig WindowSwitcherConfig::decode(const nlohmann::json& json) {
    requireObject(json);
    WindowSwitcherConfig c;
    // The inner lambda's reference binds to the member of `c` itself, not to the outer parameter
    // that is gone by then, so it stays valid as long as `c` lives.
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

nlohmann::json WindowSwitcherConfig::encode() const {
    // Values equal to their defaults are written too, so stored settings keep their meaning if a
    // default changes later.
    Json j = Json::object();
    j["enabled"] = enabled;
    j["primaryModifier"] = toString(primaryModifier);
    j["enableTabShortcut"] = enableTabShortcut;
    j["enableSameAppBackquoteShortcut"] = enableSameAppBackquoteShortcut;
    j["showThumbnails"] = showThumbnails;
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
// decode builds a complete new config before the assignment, so an exception thrown on the way
// leaves `value` as it was.
void from_json(const nlohmann::json& json, WindowSwitcherConfig& value) { value = WindowSwitcherConfig::decode(json); }

} // namespace morvane

// Equal configs must hash alike, so only state that equality also compares may be fed in here.
// Leaving a field out would merely cause more collisions. The operator is noexcept, so an
// exception escaping from it would end the process.
std::size_t std::hash<morvane::WindowSwitcherConfig>::operator()(const morvane::WindowSwitcherConfig& c) const noexcept {
    morvane::HashCombine h;
    h.add(c.enabled).add(c.primaryModifier).add(c.enableTabShortcut).add(c.enableSameAppBackquoteShortcut).add(c.showThumbnails);
    h.add(c.layoutStyle).add(c.autoSmartSplitForManyWindows).add(c.anchorNearCursorOnGesture).add(c.screenFilter);
    h.add(c.includeMinimizedWindows).add(c.includeHiddenAppWindows).add(c.showWindowlessApps);
    return h.value;
}
