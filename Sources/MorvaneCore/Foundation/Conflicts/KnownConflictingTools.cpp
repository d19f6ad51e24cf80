#include "MorvaneCore/Foundation/Conflicts/KnownConflictingTools.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include <algorithm>
#include <array>

namespace morvane::KnownConflictingTools {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::ranges::find(set, value) != set.end();
}

constexpr std::array<IdentifierPrefix, 15> prefixes{{
    {"com.nuebling.mac-mouse-fix", "Mac Mouse Fix"},
    {"com.noah-nuebling.mac-mouse-fix", "Mac Mouse Fix"},
    {"com.nuebling.macmousefix", "Mac Mouse Fix"},
    {"mac mouse fix", "Mac Mouse Fix"},
    {"jp.plentycom.boa.steermouse", "SteerMouse"},
    {"jp.plentycom.steermouse", "SteerMouse"},
    {"steermouse", "SteerMouse"},
    {"org.pqrs.karabiner", "Karabiner-Elements"},
    {"karabiner", "Karabiner-Elements"},
    {"com.logi.optionsplus", "Logi Options+"},
    {"com.knollsoft.rectangle", "Rectangle"},
    {"com.crowdcafe.windowmagnet", "Magnet"},
    {"co.highlyopinionated.swish", "Swish"},
    {"com.vorssaint.utils", "Vorssaint"},
    {"vorssaint", "Vorssaint"},
}};

constexpr std::array<std::string_view, 9> scrollTools{
    "Mos", "LinearMouse", "Mac Mouse Fix", "SteerMouse", "BetterMouse", "Logi Options+", "Scroll Reverser",
    "BetterAndBetter", "Vorssaint"};

constexpr std::array<std::string_view, 5> windowManagers{"Rectangle", "Magnet", "Swish", "BetterTouchTool", "Vorssaint"};

constexpr std::array<std::string_view, 15> systemOwners{
    "universalaccessd", "windowserver",       "loginwindow",        "dock",         "systemuiserver",
    "controlcenter",    "viewbridgeauxiliary", "coreservicesuiagent", "textinputmenuagent", "textinputswitcher",
    "screencaptureui",  "osdserver",          "spotlight",          "notificationcenter", "accessibilityvisualsagent"};

constexpr std::array<std::string_view, 12> genericWords{"com",   "org",    "net",   "io",     "co",    "app",
                                                         "mac",   "macos",  "utils", "helper", "agent", "daemon"};

} // namespace

const std::vector<ConflictingApplication>& applications() {
    static const std::vector<ConflictingApplication> rows{
        {"com.codefalling.MacGesture", "MacGesture", "conflict.app.macgesture"},
        {"com.MacGesture", "MacGesture", "conflict.app.macgesture"},
        {"com.hegenberg.BetterTouchTool", "BetterTouchTool", "conflict.app.bettertouchtool"},
        {"com.caldis.Mos", "Mos", "conflict.app.mos"},
        {"com.lujjjh.LinearMouse", "LinearMouse", "conflict.app.linearmouse"},
        {"com.nuebling.mac-mouse-fix", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"com.nuebling.mac-mouse-fix.helper", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"com.nuebling.macmousefix", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"com.nuebling.macmousefix.helper", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"com.noah-nuebling.mac-mouse-fix", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"com.noah-nuebling.mac-mouse-fix.helper", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"Mac Mouse Fix Helper", "Mac Mouse Fix", "conflict.app.macmousefix"},
        {"cn.better365.BetterAndBetter", "BetterAndBetter", "conflict.app.betterandbetter"},
        {"com.better365.BetterAndBetter", "BetterAndBetter", "conflict.app.betterandbetter"},
        {"BetterAndBetter", "BetterAndBetter", "conflict.app.betterandbetter"},
        {"com.strokemouse", "StrokeMouse", "conflict.app.strokemouse"},
        {"com.strokemouse.StrokeMouse", "StrokeMouse", "conflict.app.strokemouse"},
        {"StrokeMouse", "StrokeMouse", "conflict.app.strokemouse"},
        {"jp.plentycom.boa.SteerMouse", "SteerMouse", "conflict.app.steermouse"},
        {"jp.plentycom.SteerMouse", "SteerMouse", "conflict.app.steermouse"},
        {"jp.plentycom.SteerMousePre", "SteerMouse", "conflict.app.steermouse"},
        {"SteerMouse", "SteerMouse", "conflict.app.steermouse"},
        {"com.better-mouse.BetterMouse", "BetterMouse", "conflict.app.bettermouse"},
        {"BetterMouse", "BetterMouse", "conflict.app.bettermouse"},
        {"com.logi.optionsplus", "Logi Options+", "conflict.app.logioptions"},
        {"com.logi.optionsplus.agent", "Logi Options+", "conflict.app.logioptions"},
        {"com.pilotmoon.scroll-reverser", "Scroll Reverser", "conflict.app.scrollreverser"},
        {"net.archagon.sensible-side-buttons", "SensibleSideButtons", "conflict.app.sensiblesidebuttons"},
        {"org.pqrs.Karabiner-Elements.Settings", "Karabiner-Elements", "conflict.app.karabiner"},
        {"org.pqrs.Karabiner-EventViewer", "Karabiner-Elements", "conflict.app.karabiner"},
        {"org.pqrs.Karabiner-Menu", "Karabiner-Elements", "conflict.app.karabiner"},
        {"karabiner_grabber", "Karabiner-Elements", "conflict.app.karabiner"},
        {"com.knollsoft.Rectangle", "Rectangle", "conflict.app.rectangle"},
        {"com.knollsoft.Rectangle-Pro", "Rectangle", "conflict.app.rectangle"},
        {"com.knollsoft.Hookshot", "Rectangle", "conflict.app.rectangle"},
        {"com.crowdcafe.windowmagnet", "Magnet", "conflict.app.magnet"},
        {"co.highlyopinionated.swish", "Swish", "conflict.app.swish"},
        {"com.vorssaint.utils", "Vorssaint", "conflict.app.vorssaint"},
        {"Vorssaint", "Vorssaint", "conflict.app.vorssaint"},
    };
    return rows;
}

const std::vector<std::string>& normalizedIdentifiers() {
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> result;
        for (const auto& row : applications()) result.push_back(ConflictText::normalized(row.bundleIdentifier));
        return result;
    }();
    return identifiers;
}

std::span<const IdentifierPrefix> identifierPrefixes() { return prefixes; }

bool isScrollToolName(std::string_view displayName) { return contains(scrollTools, displayName); }
bool isWindowManagerName(std::string_view displayName) { return contains(windowManagers, displayName); }
bool isSystemOwnerName(std::string_view lowercaseName) { return contains(systemOwners, lowercaseName); }
bool isGenericIdentifierWord(std::string_view lowercaseWord) { return contains(genericWords, lowercaseWord); }

} // namespace morvane::KnownConflictingTools
