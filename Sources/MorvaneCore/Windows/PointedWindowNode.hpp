#pragma once

#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace morvane {

using PointedWindowResult = WindowLookupResult<platform::AccessibilityElement>;

// The accessibility element of exactly the window the user sees under the point (or of its
// application, or, without a point, the frontmost application's focused window): the window
// server's window there is the hint; the element comes from the hit test, the window number or a
// sibling at the same place, and is verified against a fresh hint before it is returned. Absent
// when nothing suitable is there; failed with the control's failure or the outcome text otherwise.
PointedWindowResult resolvePointedWindowNode(std::optional<platform::Point> point, bool applicationTarget,
                                             const WindowLookupEnvironment& environment, const WindowMutationControlPtr& control);
// The same under a stand-alone control when none is given; a control that ran out meanwhile turns
// any result into its refusal outcome.
PointedWindowResult resolvePointedWindowNodeGuarded(std::optional<platform::Point> point, bool applicationTarget,
                                                    const WindowLookupEnvironment& environment, WindowMutationControlPtr control);

PointedWindowResult resolveHitWindow(const WindowLookupEnvironment& environment, const WindowServerWindow& hint,
                                     const WindowMutationControlPtr& control, const platform::AccessibilityElement& application,
                                     platform::Point point);
// The one window of the hinted process that sits at the hint's place under another window number
// (tabbed windows); none when there is none or more than one.
std::optional<platform::AccessibilityElement> reconcileSiblingWindow(const WindowServerWindow& hint,
                                                                    const platform::AccessibilityElement& application,
                                                                    const WindowLookupEnvironment& environment,
                                                                    const WindowMutationControlPtr& control);

// The window element a window action at a point would target, none when the window is one of
// `ignoredWindows` (the own mouse-transparent windows) or nothing suitable answers.
std::optional<platform::AccessibilityElement> resolvePointedWindowNode(platform::Point point,
                                                                      const std::vector<std::uint32_t>& ignoredWindows);

} // namespace morvane
