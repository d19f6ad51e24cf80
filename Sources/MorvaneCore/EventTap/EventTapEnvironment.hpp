#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/EventTap/EventTapConnection.hpp"
#include "MorvaneCore/EventTap/WindowSnapLayout.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Input/InputDeliveryTarget.hpp"
#include "MorvaneCore/Input/InputEventOrigin.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/ElementReading/PassivePress.hpp"
#include "MorvaneCore/ElementReading/WindowClickHint.hpp"
#include "MorvaneCore/Learning/ObservedShortcutEvent.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"
#include "MorvaneCore/Windows/TitleBarSafePointFinder.hpp"
#include "MorvaneCore/Windows/WindowDragWorker.hpp"
#include "MorvaneCore/Windows/WindowFocusTimer.hpp"
#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/InputEvents.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The names a process goes by.
struct EventTapProcessInfo {
    std::optional<std::string> bundleId;
    std::optional<std::string> processName;
    std::optional<std::string> executableName;
    bool operator==(const EventTapProcessInfo&) const = default;
};

// The window a press lands on, as the window list sees it.
struct EventTapWindowAt {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    platform::Rect frame;
    bool operator==(const EventTapWindowAt&) const = default;
};

// What a title-bar or border probe starts from.
struct EventTapWindowProbe {
    platform::Point start;
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    platform::Rect windowFrame;
    std::vector<platform::Rect> displayFrames;
};

// Everything the tap manager reaches outside itself. The manager and its dispatcher never call the
// platform for these purposes directly, so a test hands the manager a record of its own. Points
// are in window-server coordinates. Operations the tap thread calls per event answer from caches
// and never wait for the main thread. An empty optional operation counts as absent.
struct EventTapEnvironment {
    // Seconds of system uptime.
    std::function<double()> now;
    std::function<InputEventOrigin(const platform::InputEvent&)> eventOrigin;
    std::function<bool()> captureReady;
    std::function<void()> healthChanged;
    // The current configuration; never null. A shared snapshot, so reading it costs no copy.
    std::function<std::shared_ptr<const AppConfig>()> config;
    // The stroke rules in force for an application (none: the global profile) under a snapshot of
    // `config`, their patterns normalised once per configuration; never null. Absent: the manager
    // builds them itself at each press.
    std::function<std::shared_ptr<const StrokeRuleVocabulary>(const std::shared_ptr<const AppConfig>&, std::optional<std::string_view>)>
        strokeRules;
    std::function<std::optional<CapturedClickAction>(platform::Point, const std::optional<WindowClickHint>&)> teach;
    std::function<std::optional<PassiveClickAction>(platform::Point, const std::optional<WindowClickHint>&, const PassivePress&)> passive;
    // A left press whose element will be read (its time, on the clock of the press events): the
    // open menus are watched from then on, so that the read takes what the press met. Absent:
    // nothing is watched.
    std::function<void(double)> notePassivePress;
    // The frame the window manager drew around the window at the point at a press at the time
    // given (seconds, the clock of the press events), from what is already known (never waiting
    // on the server): a window button changes its window at the release, and on a loaded machine
    // before the press is handled. Absent: the read takes the frame as it finds it.
    std::function<std::optional<platform::WindowServer::WindowDecoration>(platform::Point, double)> decorationAtPress;
    std::function<std::optional<std::uint32_t>(std::optional<platform::Point>)> focusedID;
    std::function<void()> cancelFocusRecovery;
    std::function<std::optional<std::string>()> frontBundle;
    std::function<EventTapProcessInfo()> frontProcessInfo;
    // Runs the block on the main loop later (never inline).
    std::function<void(std::function<void()>)> ui;
    // Runs the block on the serial input-inspection queue.
    std::function<void(std::function<void()>)> background;
    // A one-shot main-loop timer after max(0, delay) seconds.
    std::function<WindowFocusTimer(double, std::function<void()>)> later;
    // Any thread, after cancelling a timer of `later`: its deadline then wakes nothing (a timer
    // armed at a press and cancelled at its release would otherwise wake the main thread for
    // nothing). Absent: the cancelled deadline may wake it once.
    std::function<void()> timersCancelled;
    std::function<bool()> permitted;
    // Whether the input source is gone for good (the X server went away).
    std::function<bool()> inputSourceLost;
    std::function<std::optional<EventTapConnection>(EventTapHandler)> connect;
    // A repeating 3-second main-loop timer.
    std::function<WindowFocusTimer(std::function<void()>)> watchdog;
    // Re-resolves a captured target at the window's current place.
    std::function<std::optional<InputDeliveryTarget>(const InputDeliveryTarget&)> retarget;
    std::function<std::optional<platform::Rect>(std::uint32_t)> windowFrame;
    std::function<std::optional<platform::Rect>(std::uint32_t)> liveSingleWindowFrame;
    std::function<std::optional<EventTapWindowAt>(platform::Point)> liveTopStandardWindowAt;
    // The window under the point for a fresh drag start (pid left 0).
    std::function<std::optional<EventTapWindowAt>(platform::Point)> initialWindowAt;
    std::function<std::optional<EventTapProcessInfo>(platform::Point)> hoveredProcessAt;
    std::function<std::optional<std::string>(platform::Point)> hoveredWindowTitleAt;
    std::function<void(platform::Point)> warmHoveredWindowTitle;
    std::function<bool(std::uint32_t)> isButtonPressed;
    std::function<bool(std::uint32_t)> isHardwareButtonPressed;
    std::function<bool(const platform::InputEvent&)> ownWindow;
    std::function<bool(platform::Point)> switcherHUDWindow;
    std::function<bool(platform::Point)> screenshotOverlayAt;
    std::function<bool()> popUpMenuActive;
    std::function<bool(platform::Point)> popUpMenuAt;
    // One of the program's own pop-up menus (the tray's), its tray icon or the card's pop-up at
    // the point: they bypass the window manager or live in the tray host's panel, and the snapshot
    // cache's own windows are the managed ones.
    std::function<bool(platform::Point)> ownPopUpAt;
    std::function<void(std::optional<std::uint32_t>, std::optional<std::int32_t>)> focusNext;
    std::function<void()> checkFocus;
    std::function<WindowSnapLayout()> snapLayout;
    std::function<std::optional<platform::Screen>(platform::Point)> snapPreviewScreen;
    bool lazyDragCapture = true;
    double snapCommitDelay = 0.045;
    std::function<void(platform::Point)> refreshWindowSnapshot;
    std::function<bool()> isSecureInputEnabled;
    std::function<std::int32_t()> frontPID;
    // The front application's menu commands as already read (never a menu bar read here): whether
    // its menus close tabs and windows with different keys. Absent or empty: none are known.
    std::function<std::vector<AppMenuCommand>(std::int32_t, const std::optional<std::string>&)> frontMenuCommands;
    std::function<void(const ObservedShortcutEvent&, const GeneralSettings&)> observeShortcut;
    std::function<std::vector<platform::Rect>()> visibleDisplayFrames;
    std::function<std::optional<TitleBarSafePointFinder::ProbeResult>(const EventTapWindowProbe&)> probeTitleBarSafePoint;
    std::function<std::optional<TitleBarSafePointFinder::ProbeResult>(WindowResizeAnchor, const EventTapWindowProbe&)>
        probeResizeBorderPoint;
    std::function<void(const WindowDragWorker::FrameRequest&)> submitAnywhereWindowFrame;
    std::function<void(const UUID&)> finishAnywhereWindowSession;
    std::function<void(std::uint32_t button, platform::Point)> postSyntheticMouseUp;
    std::function<void(platform::Point)> postSyntheticMouseMoved;
    std::function<void(platform::Point, platform::EventFlags)> postSyntheticCommandClick;
    std::function<void(std::uint32_t button, platform::Point, platform::EventFlags)> postSyntheticModifiedClick;
    // Our process id as the backend numbers it (the source pid of the events we post).
    std::function<std::int64_t()> ownProcessID;
    // Whether a tagged mouse button event from our own pid is one we posted (the backend's ledger).
    std::function<bool(const platform::InputEvent&)> isOwnPostedEvent;
    // Pointer activity for the input-window tracker (a press, whether no window can handle the
    // event, whether cached window lists must not be held any more, the event location).
    std::function<void(bool pointerDown, bool noHandlingWindow, bool invalidateNow, platform::Point)> notePointerActivity;
    // A button's release, after its pointer activity: the pointer's rest may start here.
    std::function<void()> notePointerRelease;
    // Our own replayed click came back through the tap (event number, whether a release).
    std::function<void(std::int64_t, bool)> noteOwnClickLoopback;
    // Tells the backend what the engine may swallow (see platform::DeclaredGrabs).
    std::function<void(const platform::DeclaredGrabs&)> declareGrabs;
    // Waits at most so many seconds until the backend holds the grabs declared last (never on
    // the tap thread).
    std::function<void(double seconds)> awaitDeclaredGrabs;
    // Holds the declared key presses the tap passes until called with false (see
    // platform::InputEvents::holdPassedKeys).
    std::function<void(bool hold)> holdPassedKeys;
    // A one-shot timer kept on the tap's side (the thread that hands clicks back), not the main
    // loop's: the deadline of the hold of keys for an opening window. Absent: only the hold's
    // owner ends it.
    std::function<WindowFocusTimer(double, std::function<void()>)> holdDeadline;
    // Lets go, at the session, of a button the person holds and a tap swallowed, so that a click
    // of it handed back now reaches the window (see platform::InputEvents::letGoOfHeldButton).
    std::function<void(std::uint32_t button)> letGoOfHeldButton;
    // The declared key bindings another client holds too or instead (see
    // platform::InputEvents::contestedKeyGrabs), and the watch on their changes: `changed` runs
    // on a thread of the backend each time they change.
    std::function<std::vector<platform::DeclaredKeyGrab>()> contestedKeyGrabs;
    std::function<void(std::function<void()> changed)> watchContestedKeyGrabs;

    // Every operation over the installed platform and the engine's shared services.
    static EventTapEnvironment live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

} // namespace morvane
