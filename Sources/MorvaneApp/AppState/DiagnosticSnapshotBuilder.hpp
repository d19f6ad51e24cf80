#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
class ActivationLatencyTracker;
}

namespace morvane::app {

class ListeningSupervisor;

// What the snapshot reads beyond the application state.
struct DiagnosticSnapshotSources {
    std::function<std::string()> shortVersion;
    std::function<std::string()> buildNumber;
    std::string architecture;
    // The distribution's name and version ("Debian GNU/Linux 12 (bookworm)").
    std::function<std::string()> osVersion;
    // The kernel's release ("6.1.0-13-amd64"), given apart from the distribution.
    std::function<std::string()> kernelRelease;
    std::function<int()> displayCount;
    // One of DiagnosticSnapshotBuilder::installLocation's answers.
    std::function<std::string()> installLocation;
    // "on", "off: " and why, or "unknown": whether other applications' elements can be read over
    // the accessibility bus.
    std::function<std::string()> accessibilityBus;
    // "xinput2" while the input tap reads the X server's input, "lost" when that connection is
    // gone, "unknown" without an input service.
    std::function<std::string()> inputSource;
    // Whether a password prompt holds the keyboard; none when the desktop does not say.
    std::function<std::optional<bool>()> passwordPromptGrab;
    std::function<bool()> tapActive;
    std::function<int()> tapRecoveries;
    // "running", "off", or "unavailable: " and why trackpad contacts cannot be read.
    std::function<std::string()> trackpad;
    std::function<bool()> activePopUpMenu;
    // Captured once; it serves the tap count, the holders and the co-resident tools.
    std::function<LiveEventTapSnapshot()> liveTaps;
    std::function<std::string(const std::vector<LiveEventTapDescriptor>&)> eventTapHolders;
    std::function<std::string(const std::vector<LiveEventTapDescriptor>&)> coResidentTools;
    std::function<std::string()> userName;
    std::function<std::string()> homeDirectory;

    static DiagnosticSnapshotSources live();
};

// The short, redacted text attached to a problem report: thirteen key=value lines about the
// program, where it is installed, the accessibility bus and the input source, the tap, the
// trackpad, other tools on the input path and recent listening changes, with the user's home
// folder and account name removed.
struct DiagnosticSnapshotBuilder {
    DiagnosticSnapshotBuilder() = delete;

    // `latencySummary` gives the switcher's activation latency for at most that many applications;
    // `coResidentSummaryProvider` replaces the co-resident tools line when given.
    static std::string buildSanitizedSnapshot(const ListeningSupervisor& state, const AppConfig& config,
                                              const std::function<std::string(int maxApplications)>& latencySummary,
                                              const std::function<std::string()>& coResidentSummaryProvider,
                                              const DiagnosticSnapshotSources& sources);
    // The running program's: the live sources, and the switcher's latency from `latencyTracker`
    // (ActivationLatencyTracker::shared() where support info is copied or sent).
    static std::string buildSanitizedSnapshot(const ListeningSupervisor& state, const AppConfig& config,
                                              const ActivationLatencyTracker& latencyTracker,
                                              const std::function<std::string()>& coResidentSummaryProvider = {});

    // The home folder becomes "~" (where it ends a path component) and the account name "<user>",
    // as a whole word, case-insensitively; a name used as a key ("ann = 3") stays.
    static std::string redactUsername(std::string_view text, std::string_view username, std::string_view homeDirectory);

    static std::string mouseToolConflictHint(std::string_view coResidentSummary, const GeneralSettings& general);

    // Where the running program lives: "updatable_tree" (<tree>/bin/ of a release tree whose
    // identity names this program, as the installer makes in ~/.local/opt/fenro), "system_prefix"
    // (under /usr or /opt), "build_tree" (a CMake build folder), "custom_folder" (anywhere else) or
    // "unknown" (no path).
    static std::string installLocation(const std::optional<std::filesystem::path>& executable,
                                       const std::function<bool(const std::filesystem::path& tree)>& isOwnReleaseTree,
                                       const std::function<bool(const std::filesystem::path&)>& exists);
};

} // namespace morvane::app
