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

// The tools of a Linux desktop that catch the same strokes, buttons, keys or window moves. A running
// program is known by its identity-table identifier, else its desktop entry id, WM_CLASS or
// executable; each row below is one of those names of the tool.
constexpr std::array<IdentifierPrefix, 6> prefixes{{
    {"input-remapper", "Input Remapper"},
    {"libinput-gestures", "libinput-gestures"},
    {"com.github.joseexposito.touche", "Touchégg"},
    {"easystroke", "Easystroke"},
    {"kmonad", "KMonad"},
    {"solaar", "Solaar"},
}};

constexpr std::array<std::string_view, 18> windowlessTools{
    "imwheel", "keyd",    "keyd-application-mapper", "logid",     "fusuma",   "libinput-gestures", "input-remapper-service",
    "input-remapper-reader-service",   "xbindkeys", "kmonad",   "xremap",            "ratbagd",
    "touchegg", "gebaard", "easystroke",              "solaar",    "alttab",   "skippy-xd"};

constexpr std::array<std::string_view, 4> scrollTools{"IMWheel", "Input Remapper", "Solaar", "logiops"};

constexpr std::array<std::string_view, 3> windowManagers{"QuickTile", "X Tile", "Touchégg"};

// The X server, window managers, shells and input methods: their grabs are the desktop's own.
constexpr std::array<std::string_view, 18> systemOwners{
    "xorg",     "xwayland",  "gnome-shell", "mutter", "kwin_x11", "plasmashell", "xfwm4",       "xfce4-panel",       "openbox",
    "marco",    "muffin",    "cinnamon",    "ibus-daemon", "ibus-x11", "fcitx5",  "fcitx", "gsd-media-keys", "at-spi2-registryd"};

constexpr std::array<std::string_view, 15> genericWords{"com",    "org",    "net",    "io",         "co",     "app",   "github", "gitlab",
                                                         "gnome",  "kde",    "utils",  "helper",     "agent",  "daemon", "service"};

} // namespace

const std::vector<ConflictingApplication>& applications() {
    static const std::vector<ConflictingApplication> rows{
        {"easystroke", "Easystroke", "conflict.app.easystroke"},
        {"touchegg", "Touchégg", "conflict.app.touchegg"},
        {"com.github.joseexposito.touche", "Touchégg", "conflict.app.touchegg"},
        {"touche", "Touchégg", "conflict.app.touchegg"},
        {"fusuma", "Fusuma", "conflict.app.fusuma"},
        {"libinput-gestures", "libinput-gestures", "conflict.app.libinputgestures"},
        {"gebaard", "Gebaar", "conflict.app.gebaar"},
        {"input-remapper-gtk", "Input Remapper", "conflict.app.inputremapper"},
        {"input-remapper-service", "Input Remapper", "conflict.app.inputremapper"},
        {"input-remapper-reader-service", "Input Remapper", "conflict.app.inputremapper"},
        {"input-remapper-control", "Input Remapper", "conflict.app.inputremapper"},
        {"org.freedesktop.piper", "Piper", "conflict.app.piper"},
        {"piper", "Piper", "conflict.app.piper"},
        {"ratbagd", "Piper", "conflict.app.piper"},
        {"solaar", "Solaar", "conflict.app.solaar"},
        {"logid", "logiops", "conflict.app.logiops"},
        {"imwheel", "IMWheel", "conflict.app.imwheel"},
        {"xbindkeys", "xbindkeys", "conflict.app.xbindkeys"},
        {"xbindkeys_config", "xbindkeys", "conflict.app.xbindkeys"},
        {"keyd", "keyd", "conflict.app.keyd"},
        {"keyd-application-mapper", "keyd", "conflict.app.keyd"},
        {"kmonad", "KMonad", "conflict.app.kmonad"},
        {"xremap", "xremap", "conflict.app.xremap"},
        {"quicktile", "QuickTile", "conflict.app.quicktile"},
        {"x-tile", "X Tile", "conflict.app.xtile"},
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

bool isWindowlessToolName(std::string_view lowercaseProcessName) { return contains(windowlessTools, lowercaseProcessName); }
bool isScrollToolName(std::string_view displayName) { return contains(scrollTools, displayName); }
bool isWindowManagerName(std::string_view displayName) { return contains(windowManagers, displayName); }
bool isSystemOwnerName(std::string_view lowercaseName) { return contains(systemOwners, lowercaseName); }
bool isGenericIdentifierWord(std::string_view lowercaseWord) { return contains(genericWords, lowercaseWord); }

} // namespace morvane::KnownConflictingTools
