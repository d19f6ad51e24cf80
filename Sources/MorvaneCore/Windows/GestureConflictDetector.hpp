#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictingApplication.hpp"
#include "MorvaneCore/Foundation/Conflicts/ExternalEventTapConflict.hpp"
#include "MorvaneCore/Foundation/Conflicts/GestureConflictEnvironment.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"
#include "Platform/InputEvents.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Finds other tools that compete for input: known tools among the running applications and tap
// owners, and foreign processes whose active taps would intercept the trigger button, the scroll
// wheel or the side buttons. It never changes anything on the system.
class GestureConflictDetector {
public:
    // Bit n stands for event type n.
    static constexpr std::uint64_t leftMouseDownMask = 0x2;
    static constexpr std::uint64_t leftMouseUpMask = 0x4;
    static constexpr std::uint64_t rightMouseDownMask = 0x8;
    static constexpr std::uint64_t rightMouseUpMask = 0x10;
    static constexpr std::uint64_t leftMouseDraggedMask = 0x40;
    static constexpr std::uint64_t rightMouseDraggedMask = 0x80;
    static constexpr std::uint64_t scrollWheelMask = 0x400000;
    static constexpr std::uint64_t otherMouseDownMask = 0x2000000;
    static constexpr std::uint64_t otherMouseUpMask = 0x4000000;
    static constexpr std::uint64_t otherMouseDraggedMask = 0x8000000;
    static constexpr double liveTapCacheTTL = 3.0;
    // The most taps one listing describes.
    static constexpr std::size_t maxDescribedTaps = 256;

    explicit GestureConflictDetector(GestureConflictEnvironment environment);

    // The detector over the live environment, for the life of the process.
    static GestureConflictDetector& shared();
    static const std::vector<ConflictingApplication>& defaultKnownConflictingApps();

    const std::vector<ConflictingApplication>& knownConflictingApps() const { return knownConflictingApps_; }
    const GestureConflictEnvironment& environment() const { return environment_; }

    // With the configured trigger button and the own process.
    std::vector<ConflictingApplication> detectRunningConflicts() const;
    // Known tools that run, then unknown processes whose taps filter the trigger button's clicks.
    std::vector<ConflictingApplication> detectRunningConflicts(TriggerButtonType triggerButton, std::int32_t ownPID) const;
    std::vector<ConflictingApplication> detectScrollConflicts() const;
    std::vector<ConflictingApplication> detectWindowManagerConflicts() const;
    bool isExternalAltTabRunning() const;
    // The name of the other window switcher that runs (as its program is called), none when none does.
    std::optional<std::string> runningExternalSwitcher() const;
    std::vector<ExternalEventTapConflict> detectDynamicEventTapConflicts(TriggerButtonType triggerButton,
                                                                         bool scrollEnhancementEnabled,
                                                                         bool sideButtonsEnabled, std::int32_t ownPID) const;
    std::vector<std::string> activeExternalMouseFilterOwnerNames(TriggerButtonType triggerButton, std::int32_t ownPID) const;
    // The display names, in order, joined by the interface language's list separator.
    static std::string formattedAppNames(const std::vector<ConflictingApplication>& apps);

    // Over the shared detector; empty (false) in a test run.
    static std::vector<std::string> activeExternalMouseFilterOwnerNames();
    static bool hasActiveExternalMouseFilterTap();

    static std::vector<ExternalEventTapConflict> classifyExternalMouseFilterTaps(
        const std::vector<LiveEventTapDescriptor>& taps, std::int32_t ownPID, TriggerButtonType triggerButton,
        bool scrollEnhancementEnabled, bool sideButtonsEnabled);
    static bool isAppleSystemTapOwner(const std::optional<std::string>& bundleIdentifier,
                                      const std::optional<std::string>& displayName);
    // The known tool's name for an owner known by either value, if it is one.
    static std::optional<std::string> knownDisplayName(const std::optional<std::string>& bundleIdentifier,
                                                       const std::optional<std::string>& name);
    // The most telling component of a bundle identifier ("com.acme.Widget.helper" → "Widget").
    static std::string readableName(std::string_view bundleIdentifier);

    // The session's taps listed now (total 0, no taps in a test run).
    static LiveEventTapSnapshot captureLiveEventTapSnapshot(bool updateCache);
    // The taps of a platform listing, described with their owners named.
    static LiveEventTapSnapshot describeEventTaps(const std::vector<platform::EventTapInfo>& list, std::int32_t ownPID);
    static std::vector<LiveEventTapDescriptor> cachedLiveEventTaps(double maxAge);
    static void invalidateLiveTapCache();
    static std::vector<std::string> liveActiveEventTapOwnerIdentifiers();
    // The known windowless tools among the person's processes that work on this session's display
    // (empty in a test run): what the status card warns of and support info lists, from one reading.
    static std::vector<std::string> liveWindowlessToolProcesses();

    // The configured trigger button (right mouse in a test run) and this process's id.
    static TriggerButtonType configuredTriggerButton();
    static std::int32_t ownPID();

private:
    std::vector<std::string> runningSet(std::int32_t ownPID) const;

    std::vector<ConflictingApplication> knownConflictingApps_;
    GestureConflictEnvironment environment_;
};

} // namespace morvane
