#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/InputEvent.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/Learning/BehaviorEvent.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::app {

class AppState;

// The engine services the application state wires itself into at construction and calls while
// it runs, as replaceable operations. live() binds them to the shared engine services; a test
// replaces them (a recording fake shows the order of the wiring).
struct AppStateEngineEnvironment {
    using Rects = std::vector<platform::Rect>;
    using UsageSummaries = std::unordered_map<UUID, GestureUsageSummary>;

    // ---- Wiring, in the order construction calls them --------------------------------------
    std::function<void()> warmUpKeyboardLayout;
    // The state as (weakly held) delegate of the event tap manager; null clears it.
    std::function<void(AppState*)> setEventTapDelegate;
    std::function<void(std::function<Rects()> practiceRects, std::function<Rects(std::optional<std::uint32_t>)> excluding)>
        setPracticeRectProviders;
    std::function<void()> refreshProcessTableNow;
    std::function<void()> refreshGeometryAndFrontmostNow;
    std::function<void(std::function<bool()> isPracticePanelActive, std::function<bool(platform::Point)> shouldBypass)>
        setTapPracticeAndBypass;
    std::function<void(bool)> setKeyboardLearningEnabled;
    std::function<void(AppState*)> setMultitouchDelegate;
    std::function<void(AppState*)> setDispatcherHooks;
    std::function<void()> startWindowRecency;
    std::function<void(AppState*)> bindClickTeach;
    std::function<void(AppState*)> setEmergencyShortcutHook;
    // The chords' monitor beside the tap, for the state (weakly held): their grabs while
    // `enabled`, none otherwise.
    std::function<void(AppState*, bool enabled)> setEmergencyKeyMonitor;

    // ---- Reads and records while running -----------------------------------------------------
    // The captured gesture target's bundle identifier.
    std::function<std::optional<std::string>()> activeTargetBundleId;
    std::function<std::optional<std::string>()> frontmostBundleId;
    // The name a running application with the identifier shows (its desktop entry's), if any.
    std::function<std::optional<std::string>(const std::string& bundleId)> applicationName;
    // The screen frame (window-server coordinates) a gesture starting at the point belongs to.
    std::function<std::optional<platform::Rect>(platform::Point)> screenForPoint;
    std::function<UsageSummaries(const std::vector<UUID>& ruleIDs, int recentDays)> usageSummaries;
    // Cheap on any thread: the usage store writes on its own queue.
    // `stillAllowed` is asked again when the use is written.
    using StillAllowed = std::function<bool()>;
    std::function<void(UUID ruleID, bool assisted, double duration, double at, StillAllowed)> recordSuccess;
    std::function<void(double at, StillAllowed)> recordUnrecognized;
    // The behaviour journal's consent-checked front door (the lease is checked again at the write).
    std::function<void(const BehaviorEvent&, const std::optional<RuntimePrivacy::RecordingLease>&,
                       std::shared_ptr<const RuntimePrivacy>)>
        journal;

    // Counts an observed click in the click coach store, off the main thread; `threshold` is the
    // discovery threshold (at least 1). `done`, when given, runs on the main loop with the store's
    // answer.
    std::function<void(const PassiveClickAction&, int threshold, bool allowDiscoveryNotification,
                       std::function<void(const ClickMiningRecordResult&)> done)>
        recordPassiveClick;
    // A discovery notification for the mined element was shown (written off the main thread).
    std::function<void(const std::string& identityKey)> markShortcutNotified;
    // Whether the stroke reminder of `cooldownKey` is due (not shown in the last week); `done` runs
    // on the main loop. The reminder was shown (written off the main thread).
    std::function<void(const std::string& cooldownKey, std::function<void(bool due)> done)> isClickHintDue;
    std::function<void(const std::string& cooldownKey)> markClickHintShown;
    // The event tap is drawing a gesture now.
    std::function<bool()> isGestureTracking;

    // Trackpad dispatch: the combined session's modifier flags, the frontmost application (bundle
    // identifier, name, executable file name), an action through the dispatcher and a window
    // operation on the focused window with a padding.
    struct FrontmostApplication {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> name;
        std::optional<std::string> executableName;
    };
    std::function<platform::EventFlags()> modifierFlags;
    std::function<std::optional<FrontmostApplication>()> frontmostApplication;
    std::function<void(const ActionModel&)> dispatchAction;
    std::function<void(WindowActionType, double padding)> executeWindowAction;

    // The engine's one-shot capture of the next click for teaching, and its disarming.
    std::function<void()> beginClickTeachCapture;
    std::function<void()> cancelClickTeachCapture;
    // Whether that capture is armed now (a click is awaited).
    std::function<bool()> isClickTeachArmed;
    // Whether an application with the identifier, or one related to it (a helper, a variant),
    // is in front or still running: a coach toast for a click in an application that has quit
    // since is not shown.
    std::function<bool(const std::string& bundleId)> isApplicationRunning;

    // Gives up the engine's switcher session (none: whatever runs).
    std::function<void(std::optional<UUID> sessionID)> deactivateSwitcherSession;

    static AppStateEngineEnvironment live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
    // Every operation present and doing nothing (tests replace what they watch).
    static AppStateEngineEnvironment inert();
};

} // namespace morvane::app
