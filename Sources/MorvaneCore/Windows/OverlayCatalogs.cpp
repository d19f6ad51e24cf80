/*
 * Decides from an application's identifier or window owner name whether it is a known display
 * overlay, pass-through overlay or screenshot tool. The public checks hand their own pair of
 * constant tables to one shared matcher, which normalizes the input and looks for an equal entry.
 * Screenshot tools have a further set of identifiers, compared exactly as given. The tables are
 * constant and no call changes them, so the order of calls does not matter.
 */
#include "MorvaneCore/Windows/OverlayCatalogs.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace morvane {
namespace {

// Either key is enough: an unknown identifier does not rule out a match by name. Entries are
// compared as they are written, so each must already be in the form that normalization gives, or
// it can't match. The whole string must be equal: "lunar" does not match "lunar helper".
template <std::size_t N, std::size_t M>
bool matches(const std::array<std::string_view, N>& ids, const std::array<std::string_view, M>& names,
             std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName) {
    if (bundleIdentifier) {
        const std::string id = ConflictText::normalized(*bundleIdentifier);
        // An array declared longer than its list is padded with empty views. The empty test keeps
        // an input that normalizes to nothing from matching such padding.
        if (!id.empty() && std::ranges::find(ids, id) != ids.end()) return true;
    }
    if (ownerName) {
        const std::string name = ConflictText::normalized(*ownerName);
        if (!name.empty() && std::ranges::find(names, name) != names.end()) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 12> displayOverlayIDs{
    "pro.betterdisplay.betterdisplay", "waydabber.betterdummy", "com.opendisplay.app", "io.github.opendisplay",
    "fyi.lunar.lunar", "me.guillaumeb.monitorcontrol", "org.herf.flux", "com.pointum.hazeover",
    "com.goodsnooze.vivid", "ca.michelf.gammacontrol", "com.charcoaldesign.shady", "com.augustin.quickshade"};
// As matching is by equality, each spelling needs its own entry, such as "f.lux" and "flux". The
// declared size must grow with the list, or the extra entry does not compile.
constexpr std::array<std::string_view, 12> displayOverlayNames{
    "betterdisplay", "betterdummy", "opendisplay", "lunar", "monitorcontrol", "f.lux",
    "flux", "hazeover", "vivid", "gamma control", "shady", "quickshade"};
constexpr std::array<std::string_view, 13> passThroughIDs{
    "app.vibeisland.macos", "com.lo.notchnook", "theboredteam.boringnotch", "com.theboredteam.boringnotch",
    "com.avishai.dynamiclakepro", "com.avishai.dynamiclake", "com.henrikruscon.alcove", "com.celve.peninsula",
    "com.wouter01.mediamate", "app.fif7y.pelmet", "com.notchbox.app", "com.atoll.notch", "com.dynamicnotch.app"};
constexpr std::array<std::string_view, 13> passThroughNames{
    "vibe island", "vibeisland", "notchnook", "boringnotch", "boring.notch", "dynamiclake", "dynamiclake pro",
    "alcove", "peninsula", "mediamate", "pelmet", "notchbox", "atoll"};

// This desktop's screenshot tools, by desktop entry id and by WM_CLASS: their region selection is
// a window over the whole screen (the selection of maim, slop's, bypasses the window manager).
constexpr std::array<std::string_view, 13> screenshotToolIDs{
    "org.flameshot.flameshot", "flameshot", "org.kde.spectacle", "spectacle", "org.gnome.screenshot", "gnome-screenshot",
    "org.xfce.screenshooter", "xfce4-screenshooter", "org.ksnip.ksnip", "ksnip", "shutter", "slop", "scrot"};
// Names are not looked up in the identifier table, so an identifier that may also arrive as a
// name, such as "org.ksnip.ksnip", has to stand in both.
constexpr std::array<std::string_view, 9> screenshotToolNames{
    "flameshot", "spectacle", "gnome-screenshot", "xfce4-screenshooter", "ksnip", "shutter", "slop", "scrot", "org.ksnip.ksnip"};

} // namespace

bool DisplayOverlayCatalog::isKnownDisplayOverlayApp(std::optional<std::string_view> bundleIdentifier,
                                                     std::optional<std::string_view> ownerName) {
    return matches(displayOverlayIDs, displayOverlayNames, bundleIdentifier, ownerName);
}

bool PassThroughOverlayCatalog::isKnownPassThroughOverlayApp(std::optional<std::string_view> bundleIdentifier,
                                                             std::optional<std::string_view> ownerName) {
    return matches(passThroughIDs, passThroughNames, bundleIdentifier, ownerName);
}

// For a caller that has the owner name alone: the identifier table is then not consulted.
bool DisplayOverlayCatalog::isOwnerName(std::string_view ownerName) {
    return matches(displayOverlayIDs, displayOverlayNames, std::nullopt, ownerName);
}

bool PassThroughOverlayCatalog::isOwnerName(std::string_view ownerName) {
    return matches(passThroughIDs, passThroughNames, std::nullopt, ownerName);
}

// Built once, on the first call, and kept until exit, so the reference can be held. Some entries
// contain capitals, so look them up with the identifier unchanged, not normalized.
const std::unordered_set<std::string>& ScreenshotToolCatalog::bundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers{
        "com.apple.screencaptureui", "com.depthpicture.PixPin",  "com.snipaste.Snipaste",
        "com.Snipaste",              "cc.ffitch.shottr",         "pl.maketheweb.cleanshotx",
        "pl.maketheweb.cleanshotx-setapp", "com.xnipapp.xnip",   "cn.better365.ishot",
        "cn.better365.iShotPro"};
    return identifiers;
}

bool ScreenshotToolCatalog::isScreenshotTool(std::optional<std::string_view> bundleIdentifier,
                                             std::optional<std::string_view> ownerName) {
    // The raw identifier is tried first, because normalizing could lose the capitals that this set
    // relies on. Its applications are recognized by identifier alone, as the name table below has
    // no entries for them.
    if (bundleIdentifier && bundleIdentifiers().contains(std::string(*bundleIdentifier))) return true;
    return matches(screenshotToolIDs, screenshotToolNames, bundleIdentifier, ownerName);
}

} // namespace morvane
