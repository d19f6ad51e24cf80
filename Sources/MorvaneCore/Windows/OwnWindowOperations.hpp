#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Windows/OwnWindowCloseLedger.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace morvane {

// What one of this application's own windows shows of itself.
struct OwnWindowState {
    platform::ProcessID pid = 0;
    // Window-server coordinates.
    platform::Rect frame;
    bool visible = false;
    bool closed = false;
    bool standard = false;
    bool interactive = false;
    bool minimized = false;
    bool fullscreen = false;
    bool canClose = false;
    bool canMinimize = false;
    bool canFullscreen = false;
    bool operator==(const OwnWindowState&) const = default;
};

// The operations one own-window action runs on (named by window number), main thread only. The
// live record is built for each execution over what the interface layer installed.
struct OwnWindowEnvironment {
    using Window = platform::WindowID;
    std::function<std::vector<Window>()> windows;
    std::function<std::optional<OwnWindowState>(Window)> read;
    // The frame an action gives the window, window-server coordinates.
    std::function<std::optional<platform::Rect>(Window, WindowActionType, double padding)> target;
    std::function<ActionExecutionResult(Window, const platform::Rect&)> frame;
    std::function<ActionExecutionResult(Window)> close;
    std::function<ActionExecutionResult(Window)> minimize;
    std::function<ActionExecutionResult(Window)> fullscreen;
};

// What an own-window action gives the window manager: its result, what must disappear from the
// screen for focus to move on, a reader of the own windows to check that against, and the step
// that ends the execution's observation. The receiver calls `cleanup` once, after its last
// `snapshot`.
struct NativeOwnWindowOutcome {
    ActionExecutionResult result;
    WindowFocusProof proof = WindowFocusProof::none();
    std::function<WindowFocusSnapshot()> snapshot;
    std::function<void()> cleanup;
};

// The screens an own window's frame targets are computed over: the usable frames in display order
// (window-server coordinates) and the index of the window's screen, none when it is on none.
struct OwnWindowScreens {
    std::vector<platform::Rect> visibleFrames;
    std::optional<std::size_t> windowScreen;
};

// What the interface layer offers of its own windows; it installs one at start. Main thread only.
struct OwnWindowPlatform {
    using Window = platform::WindowID;
    // The application's windows in window-list order.
    std::function<std::vector<Window>()> windows;
    // A window's state (`closed` is the execution's to fill in); none for a window that is gone.
    std::function<std::optional<OwnWindowState>(Window)> read;
    // Sets the frame at once, without animation (window-server coordinates).
    std::function<void(Window, const platform::Rect&)> setFrame;
    // Asks the window to close as its close button would (it may ask to save first).
    std::function<void(Window)> performClose;
    std::function<void(Window)> miniaturize;
    std::function<void(Window)> toggleFullScreen;
    // Calls the handler with each own window about to close; the result removes the handler.
    OwnWindowCloseLedger::Subscribe observeWillClose;
    // The own window an action at the point (window-server coordinates), or without one (the key
    // window of the active application), targets.
    std::function<std::optional<Window>(std::optional<platform::Point>)> targetAt;
};

namespace OwnWindowOperations {

struct Outcome {
    ActionExecutionResult result;
    // The windows the action acted on (closed, minimized).
    std::vector<platform::WindowID> actedOn;
};

// Runs one action on an own window under the control (once per control).
Outcome run(platform::WindowID window, WindowActionType action, const OwnWindowEnvironment& io, WindowMutationControl& control,
            double padding);

// The frame targets of own windows over the screens' usable areas (window-server coordinates, in
// display order), the index of the window's screen, and the remembered frames (the first frame
// before a snap; restore takes it out).
std::optional<platform::Rect> targetFrame(platform::WindowID window, const platform::Rect& current, WindowActionType action,
                                          double padding, const std::vector<platform::Rect>& screens, std::size_t screenIndex,
                                          std::map<platform::WindowID, platform::Rect>& originalFrames);

// What must disappear from the screen after the action: the acted-on windows closed (all of this
// process's for close-all) or the first one minimized; none for other actions or an empty set.
WindowFocusProof proof(WindowActionType action, platform::ProcessID pid, const std::vector<platform::WindowID>& actedOn);

// The frame an own window ends up with must match the target (size tolerance 6), read back after
// the write; a target that is not a valid window frame is refused.
inline constexpr std::string_view frameNotAcceptedMessage = EngineFailureTexts::frameNotAccepted;

// Runs the action on an own window over the platform record, as the window manager asks for it:
// refused off the main thread; otherwise with the application's windows captured, a close ledger
// observing until `cleanup`, the proof of the acted-on windows and the snapshot reader.
NativeOwnWindowOutcome execute(platform::WindowID window, WindowActionType action, double padding, WindowMutationControl& control,
                               const std::shared_ptr<const OwnWindowPlatform>& platform, platform::ProcessID pid,
                               const std::function<OwnWindowScreens(const platform::Rect&)>& screensFor);

// The window a click at a point reaches below this application's click-through windows: the
// first of the windows at the point (front to back) that is not one of the overlays; none after
// the eighth overlay, for an id of 0, or when the list runs out.
std::optional<platform::WindowID> windowNumberBelowOwnOverlays(const std::vector<platform::WindowID>& frontToBack,
                                                               const std::set<platform::WindowID>& overlays);
// The own window an action at a point targets: the candidate (visible, interactive, standard and
// holding the point) that the window server has on top there; none when another application's
// window covers the point.
std::optional<platform::WindowID> ownWindowAtPoint(const std::vector<platform::WindowID>& candidates,
                                                   const std::vector<platform::WindowID>& frontToBack,
                                                   const std::set<platform::WindowID>& overlays);

// The frame each own window had before its first snap-zone or almost-maximize action (main thread).
std::map<platform::WindowID, platform::Rect>& originalFrames();

// The interface layer's own windows, installed once it has them. Until then no own window is
// ever targeted.
void installLive(OwnWindowPlatform platform);
std::shared_ptr<const OwnWindowPlatform> livePlatform();
std::optional<platform::WindowID> liveTarget(std::optional<platform::Point> point);
NativeOwnWindowOutcome executeLive(platform::WindowID window, WindowActionType action, double padding, WindowMutationControl& control,
                                   const std::function<OwnWindowScreens(const platform::Rect&)>& screensFor);

} // namespace OwnWindowOperations

} // namespace morvane
