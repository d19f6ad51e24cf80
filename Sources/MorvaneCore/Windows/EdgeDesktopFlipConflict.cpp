/*
 * Finds out whether openbox would carry a window dragged to the screen edge over to another
 * desktop, and words the warning about it. The live check narrows down from the snapping setting
 * to the window manager's facts and then its configuration text. The decision on the text depends
 * on its arguments alone; the live check adds the file paths that the messages and the log line
 * name.
 */
#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"

#include "MorvaneCore/Windows/OpenboxConfiguration.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <mutex>
#include <vector>

namespace morvane {
namespace {

// openbox's own value when its configuration does not set one.
constexpr int openboxDefaultWarpMilliseconds = 400;

// Reads the leading integer and ignores what follows, so "250ms" gives 250. Text that does not
// start with a number, or a number too large for int, gives none, which the caller treats like a
// missing setting.
std::optional<int> warpTime(std::string_view text) {
    const auto value = OpenboxConfiguration::element(text, "screenEdgeWarpTime");
    if (!value) return std::nullopt;
    int warp = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), warp);
    if (error != std::errc() || end == value->data()) return std::nullopt;
    return warp;
}

} // namespace

std::optional<EdgeDesktopFlipConflict> EdgeDesktopFlipConflict::fromOpenboxConfiguration(std::string_view text, std::uint32_t desktops) {
    if (desktops < 2) return std::nullopt;
    const int warp = warpTime(text).value_or(openboxDefaultWarpMilliseconds);
    // With two desktops, a missing setting gives a conflict at 400 ms, while 0 or a negative value
    // means the edge is free. The path fields stay empty here.
    if (warp <= 0) return std::nullopt;
    EdgeDesktopFlipConflict conflict;
    conflict.warpMilliseconds = warp;
    return conflict;
}

std::optional<EdgeDesktopFlipConflict> EdgeDesktopFlipConflict::live(const GeneralSettings& general) {
    if (!general.enableWindowSnapping) return std::nullopt;
    const auto services = platform::services();
    if (!services || !services->windowServer) return std::nullopt;
    const auto facts = services->windowServer->windowManagerFacts();
    // One desktop leaves nothing to flip to, so the configuration is not even read then.
    if (!facts || facts->name != "openbox" || facts->desktops < 2) return std::nullopt;
    const OpenboxConfiguration configuration = OpenboxConfiguration::read(*facts);
    auto conflict = fromOpenboxConfiguration(configuration.text, facts->desktops);
    if (!conflict) return std::nullopt;
    // When no file was found to name, the messages point to the person's own file.
    conflict->configFile = configuration.file.empty() ? configuration.userFile : configuration.file;
    conflict->systemFile = configuration.systemFile;
    conflict->userConfigFile = configuration.userFile;
    return conflict;
}

void EdgeDesktopFlipConflict::logOnce(const std::optional<EdgeDesktopFlipConflict>& conflict) {
    static std::mutex mutex;
    // Remembers only the last conflict logged and compares every field, so a changed delay or path
    // logs again. An empty argument leaves it as it was.
    static std::optional<EdgeDesktopFlipConflict> logged;
    if (!conflict) return;
    {
        std::lock_guard lock(mutex);
        if (conflict == logged) return;
        logged = conflict;
    }
    FenroLog::warning("WindowSnap", fmt::format("the window manager (openbox) takes a window dragged to the screen edge to the next desktop "
                                                "after {} ms (screenEdgeWarpTime in {}), so edge snapping cannot work; setting it to 0 "
                                                "frees the edge",
                                                conflict->warpMilliseconds, conflict->configFile));
}

std::string EdgeDesktopFlipConflict::titleText() const { return L10n::tr("snap.edge_flip.title"); }

std::string EdgeDesktopFlipConflict::detailText() const {
    if (systemFile) return L10n::tr("snap.edge_flip.detail_system_fmt", configFile, userConfigFile);
    return L10n::tr("snap.edge_flip.detail_fmt", configFile);
}

std::string EdgeDesktopFlipConflict::stripText() const { return L10n::tr("status_bar.edge_flip"); }

} // namespace morvane
