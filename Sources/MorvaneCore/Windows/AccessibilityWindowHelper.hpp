#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/AXWindowMutationEnvironment.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "MorvaneCore/Windows/WindowMutationScope.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace morvane {

struct WindowLookupEnvironment;

// The descriptive attributes of a window element, read in one request.
struct AXWindowTraits {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<bool> modal;
    bool operator==(const AXWindowTraits&) const = default;
};

// The literal refusal of every window mutation inside a test process.
inline constexpr std::string_view testProcessWindowRefusal = EngineFailureTexts::testProcessWindowRefusal;

// The accessibility window layer: finding, reading and changing other applications' windows. All
// operations are static, keep no state and run on the caller's thread, blocking at most for the
// messaging time-outs they set.
class AccessibilityWindowHelper {
public:
    AccessibilityWindowHelper() = delete;

    // ---- Window ids
    // The window number behind an element: its own answer, else its "AXWindow", else a walk up to
    // `maxParentDepth` parents bounded by 3 × `timeout` (0.12 to 0.35 s).
    static std::optional<platform::WindowID> resolveWindowId(const platform::AccessibilityElement& element,
                                                             int maxParentDepth, double timeout);
    static std::optional<platform::WindowID> getWindowId(const platform::AccessibilityElement& element) {
        return resolveWindowId(element, 32, 0.12);
    }
    static std::optional<platform::WindowID> fastTokenWindowId(const platform::AccessibilityElement& element);
    // (code, element): the copy's code and the element when the value is one (0 and none for
    // another value).
    static std::pair<platform::AccessibilityError, std::optional<platform::AccessibilityElement>> copyElementAttribute(
        const platform::AccessibilityElement& element, std::string_view attribute, double timeout);

    // ---- Identity and lookup
    static std::optional<platform::AccessibilityElement> getAppElement(const platform::AccessibilityElement& element);
    static std::optional<bool> readBooleanAttribute(const platform::AccessibilityElement& element, std::string_view attribute,
                                                    double timeout);
    static AXWindowTraits readWindowTraits(const platform::AccessibilityElement& element);
    static std::optional<platform::AccessibilityElement> findWindowElement(const platform::AccessibilityElement& element);
    // The walk up from an element to its window over an environment, checking the control (a
    // stand-alone one when none is given) at every step.
    static std::optional<platform::AccessibilityElement> findWindowElementWalk(const platform::AccessibilityElement& element,
                                                                               const WindowLookupEnvironment& environment,
                                                                               WindowMutationControlPtr control, int maxDepth);
    // The application's window element with this window number.
    static std::optional<platform::AccessibilityElement> findWindow(const platform::AccessibilityElement& application,
                                                                    platform::WindowID id);
    // The same, also while the window is minimized (to restore it).
    static std::optional<platform::AccessibilityElement> findWindowIncludingMinimized(const platform::AccessibilityElement& application,
                                                                                      platform::WindowID id);
    static std::optional<platform::AccessibilityElement> getWindow(const platform::AccessibilityElement& application,
                                                                   const std::set<platform::WindowID>& excludingWindowIds);
    static std::optional<platform::AccessibilityElement> getWindow(const platform::AccessibilityElement& application,
                                                                   std::optional<platform::WindowID> excludingWindowId = std::nullopt);
    static bool hasStandardWindow(const platform::AccessibilityElement& application,
                                  const std::set<platform::WindowID>& excludingWindowIds) {
        return getWindow(application, excludingWindowIds).has_value();
    }
    static bool hasStandardWindow(const platform::AccessibilityElement& application,
                                  std::optional<platform::WindowID> excludingWindowId = std::nullopt) {
        return getWindow(application, excludingWindowId).has_value();
    }
    static bool isStandardUsableWindow(const platform::AccessibilityElement& element);
    // The window element under the point (the frontmost application's focused window without
    // one), seen past the program's own click-through windows; none when nothing suitable is there.
    static std::optional<platform::AccessibilityElement> getFocusedWindow(std::optional<platform::Point> point);

    // ---- Screens (window-server coordinates in, the screen list's order decides ties)
    static std::optional<platform::Screen> screenForMouseLocation(platform::Point point);
    static std::optional<platform::Screen> screenForWindowFrame(const platform::Rect& frame);
    // The same rules over a given main-display top (interface coordinates) and screen list.
    static std::optional<platform::Screen> screenForMouseLocation(platform::Point point, double mainDisplayTop,
                                                                  const std::vector<platform::Screen>& screens);
    static std::optional<platform::Screen> screenForWindowFrame(const platform::Rect& frame, double mainDisplayTop,
                                                                const std::vector<platform::Screen>& screens);

    // ---- Guarded mutations
    // A control scoped to the element (its pid, no permit, a deadline `seconds` from now); none in
    // a test process, without a pid or without a scope.
    static WindowMutationControlPtr makeElementMutationControl(
        const platform::AccessibilityElement& element, bool applicationTarget, double seconds,
        const WindowMutationScopeEnvironment& environment = WindowMutationScopeEnvironment::live());

    static ActionExecutionResult closeWindow(const platform::AccessibilityElement& window);
    static ActionExecutionResult minimizeWindow(const platform::AccessibilityElement& window);
    // How many windows accepted the close.
    static int closeAllWindows(const platform::AccessibilityElement& application);
    static ActionExecutionResult setFullScreen(const platform::AccessibilityElement& window, bool enabled);
    static ActionExecutionResult toggleFullScreen(const platform::AccessibilityElement& window);

    static ActionExecutionResult performClose(const platform::AccessibilityElement& window,
                                              const AXWindowMutationEnvironment& environment, WindowMutationControlPtr control);
    static ActionExecutionResult performMinimize(const platform::AccessibilityElement& window,
                                                 const AXWindowMutationEnvironment& environment,
                                                 WindowMutationControlPtr control);
    static WindowCloseAllOutcome performCloseAll(const platform::AccessibilityElement& application,
                                                 const AXWindowMutationEnvironment& environment,
                                                 WindowMutationControlPtr control);
    static ActionExecutionResult performSetFullScreen(const platform::AccessibilityElement& window, bool enabled,
                                                      WindowMutationControlPtr control);

    // ---- Plain state reads
    static bool isWindowMinimized(const platform::AccessibilityElement& window);
    static std::optional<bool> readMinimized(const platform::AccessibilityElement& window);
    static bool isWindowInNativeFullScreen(const platform::AccessibilityElement& window);
    static std::optional<bool> hasNoAttachedSheets(const platform::AccessibilityElement& window);

    // ---- Frames
    static std::optional<platform::Rect> getWindowFrame(const platform::AccessibilityElement& window);
    static AXWindowAttribute<platform::Rect> readFrameAttribute(const platform::AccessibilityElement& window);
    static std::optional<std::string> bundleIdentifierForPID(platform::ProcessID pid);

    // ---- Decisions of the live mutation environments
    static bool isEffectiveFocusedWindow(const platform::AccessibilityElement& window, platform::ProcessID pid);
    static bool isMinimizeButtonDisabled(const platform::AccessibilityElement& window);
};

} // namespace morvane
