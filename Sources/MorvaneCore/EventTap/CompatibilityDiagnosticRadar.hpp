#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Foundation/Diagnostics/DiagnosticsExportEnvironment.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"
#include "Platform/WindowServer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// A running application as the radar names it.
struct RadarCandidate {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    bool operator==(const RadarCandidate&) const = default;
};

// Privacy-safe texts about what shares the input path with the program: co-resident tools, the
// holders of event taps, the displays, the engine's state and the main switches. Bundle
// identifiers, names, process ids and geometry only — never window titles, paths or settings
// contents. It never logs by itself. Any thread; fullest on the main thread.
class CompatibilityDiagnosticRadar {
public:
    CompatibilityDiagnosticRadar() = delete;

    // The one-line summary logged at launch.
    static std::string compactSessionSummary();

    // A none takes the value from the running system.
    static std::string coResidentUtilitiesSummary();
    static std::string coResidentUtilitiesSummary(const std::vector<LiveEventTapDescriptor>& liveTaps,
                                                  const std::optional<std::vector<RadarCandidate>>& candidates,
                                                  std::optional<TriggerButtonType> triggerButton,
                                                  std::optional<bool> scrollEnhancementEnabled,
                                                  std::optional<bool> sideButtonsEnabled, std::int32_t ownPID);

    static std::string activeEventTapHoldersSummary(std::size_t maxEntries);
    static std::string activeEventTapHoldersSummary(const std::vector<LiveEventTapDescriptor>& liveTaps,
                                                    std::size_t maxEntries,
                                                    const std::optional<std::vector<RadarCandidate>>& candidates,
                                                    std::int32_t ownPID);

    static std::string captureSanitizedReport(bool includeElevatedSurfaces);
    // What the log and diagnostics exports a person asks for are made with: the system's folders
    // and archiver, and this report (elevated surfaces included) in each snapshot and summary.
    static DiagnosticsExportEnvironment exportEnvironment();
    static std::string captureSanitizedReport(bool includeElevatedSurfaces, const LiveEventTapSnapshot& tapSnapshot,
                                              const std::vector<RadarCandidate>& candidates, bool postEventAccess,
                                              bool listenEventAccess, std::int32_t ownPID);

    // The running applications: from the main-thread snapshot cache once filled, else from the
    // workspace on the main thread, else none.
    static std::vector<RadarCandidate> runningApplicationCandidates();

    // The lines of the windows above the normal layer (at most 20), from a window list.
    static std::vector<std::string> elevatedSurfaceLines(const std::vector<platform::WindowRow>& windows,
                                                         const std::vector<RadarCandidate>& candidates,
                                                         std::int32_t ownPID);
    // How a process is named where an identity is needed.
    static std::string processIdentity(std::int32_t pid, const std::vector<RadarCandidate>& candidates,
                                       std::int32_t ownPID);
};

} // namespace morvane
