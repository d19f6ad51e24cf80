/*
 * Turns the running desktop's hot-corner settings into the two callbacks of a
 * HotCornerConflictDetector. A refresh picks the desktop by XDG_CURRENT_DESKTOP, builds a corner
 * map from kwinrc or from the last gsettings answer, and moves it into a snapshot that both
 * callbacks share. Reads answer from that snapshot alone, so they find no corner before the first
 * refresh, and on GNOME none until a background query has finished and a refresh has picked up its
 * answer.
 */
#include "MorvaneCore/EventTap/DesktopHotCorners.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace morvane::DesktopHotCorners {

namespace {

constexpr std::int64_t missionControl = 2, showDesktop = 4, lockScreen = 13;

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

std::optional<ScreenCorner> cornerOfKey(std::string_view key) {
    if (key == "TopLeft") return ScreenCorner::topLeft;
    if (key == "TopRight") return ScreenCorner::topRight;
    if (key == "BottomLeft") return ScreenCorner::bottomLeft;
    if (key == "BottomRight") return ScreenCorner::bottomRight;
    return std::nullopt;
}

// KWin's edge numbers: 1 top right, 3 bottom right, 5 bottom left, 7 top left (the others are edges).
std::optional<ScreenCorner> cornerOfEdge(std::string_view number) {
    if (number == "1") return ScreenCorner::topRight;
    if (number == "3") return ScreenCorner::bottomRight;
    if (number == "5") return ScreenCorner::bottomLeft;
    if (number == "7") return ScreenCorner::topLeft;
    return std::nullopt;
}

struct GnomeAnswer {
    std::atomic<int> enabled{-1}; // -1 unknown, 0 off, 1 on
    // True while a query is under way, so refreshes in the meantime start no second gsettings
    // process.
    std::atomic<bool> asking{false};
};

GnomeAnswer& gnome() {
    static GnomeAnswer answer;
    return answer;
}

// The variable is a colon-separated list and each part is compared whole, case included:
// "ubuntu:GNOME" matches GNOME at its second part, "GNOME-Classic" does not.
bool isDesktop(std::string_view name) {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current) return false;
    const std::string_view desktops(current);
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const auto end = desktops.find(':', start);
        const auto part = desktops.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == name) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

void askGnome() {
    if (gnome().asking.exchange(true)) return;
    platform::GlobalPool::userInitiated().async([] {
        platform::ProcessRequest request;
        request.executable = "gsettings";
        request.arguments = {"get", "org.gnome.desktop.interface", "enable-hot-corners"};
        request.timeoutSeconds = 3;
        const auto result = platform::ProcessRunner::run(request);
        if (result && result->succeeded()) {
            // A failed run or an output that is neither true nor false keeps the earlier answer.
            if (auto on = parseGSettingsBoolean(result->standardOutput)) gnome().enabled = *on ? 1 : 0;
        }
        // Reached after a failed run too, so a later refresh can ask again.
        gnome().asking = false;
    });
}

struct Snapshot {
    std::mutex lock;
    // A corner without an action has no entry; the lock guards this map between refreshes and
    // reads.
    std::map<ScreenCorner, std::int64_t> corners;
};

} // namespace

std::map<ScreenCorner, std::int64_t> parseKWinConfiguration(std::string_view kwinrc) {
    std::map<ScreenCorner, std::int64_t> corners;
    // Keeps its brackets and points into the caller's text, so it stays valid while kwinrc is cut
    // down line by line.
    std::string_view group;
    while (!kwinrc.empty()) {
        const auto end = kwinrc.find('\n');
        const auto line = trimmed(kwinrc.substr(0, end));
        // Without a final newline the last line is still parsed, and the emptied view then ends
        // the loop.
        kwinrc = end == std::string_view::npos ? std::string_view() : kwinrc.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            group = line;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trimmed(line.substr(0, equals));
        const auto value = trimmed(line.substr(equals + 1));
        if (group == "[ElectricBorders]") {
            const auto corner = cornerOfKey(key);
            if (!corner) continue;
            if (value.empty() || value == "None") {
                corners.erase(*corner);
            } else {
                // ShowDesktop gives 4, LockScreen 13, and any other named action 2.
                corners[*corner] = value == "ShowDesktop" ? showDesktop : value == "LockScreen" ? lockScreen : missionControl;
            }
        } else if (group == "[Effect-overview]" && key == "BorderActivate") {
            // Only fills a corner that has no entry yet, so an action from [ElectricBorders] wins
            // whichever group comes first. BorderActivate=7 gives the top left corner action 2.
            if (auto corner = cornerOfEdge(value)) corners.try_emplace(*corner, missionControl);
        }
    }
    return corners;
}

std::optional<bool> parseGSettingsBoolean(std::string_view output) {
    const auto value = trimmed(output);
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

HotCornerConflictDetector detector() {
    // Both callbacks own the snapshot jointly, so it lives as long as either of them; each call of
    // detector() makes a separate one.
    auto snapshot = std::make_shared<Snapshot>();
    HotCornerConflictDetector d;
    d.synchronizePreferences = [snapshot] {
        std::map<ScreenCorner, std::int64_t> corners;
        if (isDesktop("KDE")) {
            // The desktop's own file: never waited on as a FIFO, read only as a plain file within its bound.
            const auto text = platform::Files::readRegular(platform::SystemInfo::configHome() / "kwinrc", 1u << 20);
            if (text) corners = parseKWinConfiguration(*text);
        } else if (isDesktop("GNOME")) {
            askGnome();
            // Does not wait for the query just started: this normally sees the answer of an
            // earlier one, and unknown (-1) counts as off.
            if (gnome().enabled == 1) corners[ScreenCorner::topLeft] = missionControl;
        }
        // Locked only for the move, so readers never wait for the file read.
        std::scoped_lock guard(snapshot->lock);
        snapshot->corners = std::move(corners);
    };
    d.readPreference = [snapshot](std::string_view key) -> std::optional<std::int64_t> {
        std::scoped_lock guard(snapshot->lock);
        for (ScreenCorner corner : allScreenCorners) {
            // A corner with an action reports modifier 0, and one without reports nothing, so the
            // two keys of a corner always agree on whether it is set.
            if (key == dockModifierPreferenceKey(corner)) return snapshot->corners.contains(corner) ? std::optional<std::int64_t>(0) : std::nullopt;
            if (key == dockCornerPreferenceKey(corner)) {
                const auto found = snapshot->corners.find(corner);
                return found == snapshot->corners.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
            }
        }
        return std::nullopt;
    };
    return d;
}

} // namespace morvane::DesktopHotCorners
