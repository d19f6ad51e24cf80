#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace morvane {

// The building blocks of replayed and synthesised clicks: release delays, intentional modifier
// flags, the click-state memory and the tagged event pair. Process-wide state (event numbers,
// the last replayed click, the hints) lives behind two small locks, never held together.
namespace SyntheticMouseEventFactory {

inline constexpr double releaseDelaySec = 0.06;
inline constexpr double fastReleaseDelaySec = 0.012;
inline constexpr std::uint64_t releaseDelayNano = 60'000'000;
inline constexpr platform::EventFlags intentionalModifierMask = 0x1E0000;

// Applications whose context clicks need the slow release.
const std::set<std::string, std::less<>>& slowContextMenuBundleIdentifiers();

// The click state the system gave a swallowed physical press, remembered briefly.
struct PendingPhysicalClickHint {
    std::uint32_t button = 0;
    platform::Point point;
    std::int64_t clickState = 0;
    double recordedAt = 0;
    bool operator==(const PendingPhysicalClickHint&) const = default;
};

// Positive, wrapping to 1 after Int64 max.
std::int64_t allocateEventNumber();

double recommendedReleaseDelay(const std::optional<std::string>& bundleIdentifier, std::uint32_t button,
                               bool hasCoResidentMouseFilter, bool isInMenuBar, TriggerButtonType triggerButton);

platform::EventFlags intentionalModifierFlags(std::uint32_t button, TriggerButtonType triggerButton,
                                              platform::EventFlags liveFlags);

// The click state of a replayed click: the physical one (>= 1), else a matching hint's, else a
// continuation of the previous replay within the double-click window and 6 pt; 1..16.
std::int64_t resolveReplayClickState(std::uint32_t button, platform::Point point, std::optional<std::int64_t> physicalClickState,
                                     double now, double doubleClickInterval);

// Called by the gesture end just before it submits a click payload, with the click state the press
// had and the system uptime. A click state below 1 is ignored; hints live 2 s, at most 8.
void recordPhysicalClickHint(std::uint32_t button, std::int64_t clickState, platform::Point point, double uptime);

// Builds the down/up pair stamped uptime·1e9 and uptime·1e9 + spacing, tagged with the program's
// synthetic-event tag, with event number, button number, click state (clamped 1..16) and the flags
// masked to the four modifiers. Nothing for a non-finite point, button >= 32 or a bad uptime.
std::optional<std::pair<platform::InputEvent, platform::InputEvent>> createClickEvents(std::uint32_t button, platform::Point point,
                                                                                     double uptimeSec, double releaseDelaySec,
                                                                                     platform::EventFlags modifierFlags,
                                                                                     std::int64_t clickState);

// Tests only: forgets the last replayed click and the hints.
void resetClickStateForTesting();
std::size_t pendingHintCountForTesting();

} // namespace SyntheticMouseEventFactory

} // namespace morvane
