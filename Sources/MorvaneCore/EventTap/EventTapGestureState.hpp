#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/EventTap/AnywhereWindowSession.hpp"
#include "MorvaneCore/EventTap/PassiveClickReadOperation.hpp"
#include "MorvaneCore/Input/InputDeliveryTarget.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"
#include "MorvaneCore/Windows/WindowFocusTimer.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The per-gesture state of the tap manager: presses, strokes, window-anywhere sessions, snapping,
// click teaching and passive clicks. Guarded by the manager's tapStateLock; the dispatcher frame
// reads `trackingButton`, `activeSideGestureButton`, `hasMovedPastThreshold`, `anywhereSession`,
// `activeScrollWindowID` and `windowSwitcherMomentumSuppressionUntil`. (`isTracking` lives on the
// manager as an atomic: the main thread's notification steps read it without the lock.)
struct EventTapGestureState {
    bool didNotifyUnconfiguredSideButton = false;

    GestureRecognizer recognizer{25, false, true};
    GestureRecognizer diagonalRecognizer{25, true, true};

    std::optional<std::int64_t> activeSideGestureButton;
    bool hasMovedPastThreshold = false;
    // The main thread was told of the start. It is told only once the gesture needs it: where it
    // shows the trail or the action badge, at the stroke's first record or once the button was
    // held still for the presentation delay (`presentationTimer`); otherwise, and for a stroke
    // that got neither, at the release of one that runs a rule. A plain click handed back wakes
    // it not at all.
    bool startPosted = false;
    platform::Point startPoint;
    double gestureStartTime = 0;
    double gestureStartUptime = 0;
    std::int64_t gestureStartClickState = 1;
    std::optional<std::uint32_t> activeScrollWindowID;
    std::optional<std::uint32_t> trackingButton;
    std::vector<platform::Point> preThresholdPoints;
    std::shared_ptr<const AppConfig> gestureConfiguration;
    std::optional<ActionModel> gestureSideAction;
    // The rules in force for the gesture's target under its configuration: both are fixed for the
    // gesture, so the preview and the release resolve against one vocabulary taken at the press
    // (shared with the configuration manager's cache, never copied per gesture).
    std::shared_ptr<const StrokeRuleVocabulary> gestureRules;

    platform::Point clickTeachStartPoint;
    bool clickTeachHasMoved = false;
    std::optional<platform::Point> passiveClickStartPoint;
    bool passiveClickHasMoved = false;
    bool passiveClickStartedInMenuBar = false;
    bool passiveClickAllowedForCoach = false;
    bool menuBarDropdownSessionActive = false;
    bool leftClickStartedOnPopUpMenu = false;
    bool passiveClickLandedOnSystemShellChrome = false;
    std::optional<platform::Rect> passiveClickWindowFrame;
    double lastUpdateDispatchTime = 0;
    platform::Point lastUpdatePoint;
    // The preview's last lookup of the stroke: when, after how many directions, and what it found
    // (the rule points into gestureRules).
    double lastPreviewResolveTime = 0;
    std::size_t lastPreviewTokenCount = 0;
    std::string lastPreviewPattern;
    const GestureRule* lastPreviewRule = nullptr;
    std::int64_t sideButtonDownLogCount = 0;
    std::int64_t triggerDownLogCount = 0;

    WindowFocusTimer gestureTimeoutTimer;
    WindowFocusTimer rightClickHoldMenuTimer;
    // Armed at a press whose gesture shows something and not yet told to the main thread; its
    // firing tells it (on the main loop, where the presentation runs).
    WindowFocusTimer presentationTimer;
    // Escape cancels a stroke, and is taken from the window in front for it, once the gesture is
    // no longer a click: its first move past the threshold, or the button held still for
    // `escapeGrabDelay` (`escapeTimer`, armed at the press). A plain click takes no key at all,
    // and its press and release change no grab at the server.
    bool escapeTaken = false;
    WindowFocusTimer escapeTimer;

    std::uint64_t teachInspectToken = 0;
    std::optional<CapturedClickAction> teachInspectResult;
    bool teachInspectReady = false;
    bool deliverTeachWhenReady = false;
    bool teachFallbackDelivered = false;
    std::uint64_t passiveInspectToken = 0;

    std::optional<platform::Screen> pendingSnapScreen;
    WindowFocusTimer snapCommitTimer;
    bool dragResized = false;
    std::optional<std::uint32_t> initialDraggedWindowID;
    std::optional<platform::Rect> initialDraggedWindowFrame;
    bool isWindowDragActive = false;
    double lastDragInspectionTime = 0;
    std::optional<platform::Rect> cachedDraggedWindowFrame;
    std::uint64_t draggedWindowLookupToken = 0;
    std::uint64_t windowCloseLookupToken = 0;

    // Seconds on the io.now clock until which momentum scroll events are swallowed.
    double windowSwitcherMomentumSuppressionUntil = 0;

    // Targets captured for the press (gesture, watched click, click teaching, window drag).
    std::optional<InputDeliveryTarget> gestureTarget;
    std::optional<InputDeliveryTarget> passiveTarget;
    std::optional<InputDeliveryTarget> teachTarget;
    std::optional<InputDeliveryTarget> dragTarget;

    // The outcome of the last right press's own-window test (for rate-limited logging).
    struct RightMouseRoute {
        std::string source;
        bool isOwn = false;
        bool practiceBypass = false;
        bool operator==(const RightMouseRoute&) const = default;
    };
    std::optional<RightMouseRoute> lastRightMouseRoute;
    double lastPostEventDeniedLogUptime = -std::numeric_limits<double>::infinity();

    // Passive inspection and click teaching.
    std::shared_ptr<PassiveInspectOperation> activePassiveOp;
    std::vector<std::shared_ptr<PassiveInspectOperation>> completingPassiveOps;
    std::shared_ptr<InputCaptureLease> teachReadLease;

    std::optional<AnywhereWindowSession> anywhereSession;
    double lastAnywhereStationaryClickTime = -100;
    platform::Point lastAnywhereStationaryClickPoint;
    std::optional<std::uint32_t> lastAnywhereStationaryClickWindowID;
};

} // namespace morvane
