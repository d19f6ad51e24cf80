#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// openbox's own value when its configuration does not set one.
constexpr int openboxDefaultWarpMilliseconds = 400;
// A configuration file is small; a larger one is not openbox's.
constexpr std::size_t maximumConfigurationBytes = 1u << 20;

std::string withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("<!--", at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        const auto close = text.find("-->", open + 4);
        if (close == std::string_view::npos) break;
        at = close + 3;
    }
    return out;
}

std::optional<int> warpTime(std::string_view text) {
    const std::string plain = withoutComments(text);
    constexpr std::string_view open = "<screenEdgeWarpTime>";
    const auto start = plain.find(open);
    if (start == std::string::npos) return std::nullopt;
    std::size_t at = start + open.size();
    while (at < plain.size() && (plain[at] == ' ' || plain[at] == '\t' || plain[at] == '\n' || plain[at] == '\r')) ++at;
    int value = 0;
    const auto [end, error] = std::from_chars(plain.data() + at, plain.data() + plain.size(), value);
    if (error != std::errc() || end == plain.data() + at) return std::nullopt;
    return value;
}

std::vector<std::string> splitPaths(const char* value, std::string_view fallback) {
    std::vector<std::string> out;
    const std::string_view all = value && *value ? std::string_view(value) : fallback;
    std::size_t at = 0;
    while (at <= all.size()) {
        const auto colon = all.find(':', at);
        const auto part = all.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        if (!part.empty() && part.front() == '/') out.emplace_back(part);
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    return out;
}

} // namespace

std::optional<EdgeDesktopFlipConflict> EdgeDesktopFlipConflict::fromOpenboxConfiguration(std::string_view text, std::uint32_t desktops) {
    if (desktops < 2) return std::nullopt;
    const int warp = warpTime(text).value_or(openboxDefaultWarpMilliseconds);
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
    if (!facts || facts->name != "openbox" || facts->desktops < 2) return std::nullopt;
    // The file openbox read: the one it names, else the person's own, else the first system one.
    const fs::path user = platform::SystemInfo::configHome() / "openbox" / "rc.xml";
    fs::path file = facts->configFile;
    bool system = false;
    std::error_code error;
    if (file.empty() && fs::exists(user, error)) file = user;
    if (file.empty()) {
        for (const auto& folder : splitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) {
            if (fs::exists(fs::path(folder) / "openbox" / "rc.xml", error)) {
                file = fs::path(folder) / "openbox" / "rc.xml";
                system = true;
                break;
            }
        }
    }
    // Without a file openbox runs on its built-in values, which flip at the edge.
    std::string text;
    if (!file.empty()) {
        if (auto read = platform::Files::readRegular(file, maximumConfigurationBytes)) text = std::move(*read);
    }
    auto conflict = fromOpenboxConfiguration(text, facts->desktops);
    if (!conflict) return std::nullopt;
    conflict->configFile = file.empty() ? user.string() : file.string();
    conflict->systemFile = system;
    conflict->userConfigFile = user.string();
    return conflict;
}

void EdgeDesktopFlipConflict::logOnce(const std::optional<EdgeDesktopFlipConflict>& conflict) {
    static std::mutex mutex;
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
