#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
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

// The application's windows as the interface layer offers them (named by window number); the
// interface installs it, main thread only.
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

// The interface layer's own windows: the environment and which own window an action at a point
// (or, without one, the key window) targets. Until installed, no own window is ever targeted.
using TargetAt = std::function<std::optional<platform::WindowID>(std::optional<platform::Point>)>;
void installLive(OwnWindowEnvironment environment, TargetAt targetAt);
std::optional<platform::WindowID> liveTarget(std::optional<platform::Point> point);
Outcome runLive(platform::WindowID window, WindowActionType action, WindowMutationControl& control, double padding);

} // namespace OwnWindowOperations

} // namespace morvane
