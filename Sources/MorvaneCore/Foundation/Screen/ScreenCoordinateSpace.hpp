#pragma once

#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <vector>

namespace morvane {

// The two global coordinate systems: window-server ("Quartz") coordinates put the origin at the
// top-left of the main display with y growing downward; interface ("AppKit") coordinates put it at
// the bottom-left with y growing upward. One flip around the main display's top edge converts
// either way. Every operation may be called from any thread; the ones that take a screen belong
// with the screen list, on the main thread.
namespace ScreenCoordinateSpace {

platform::Point appKitPoint(platform::Point quartz);
platform::Point quartzPoint(platform::Point appKit);
platform::Rect appKitRect(const platform::Rect& quartz);
platform::Rect quartzRect(const platform::Rect& appKit);
platform::Rect appKitRect(const platform::Rect& quartz, double mainDisplayTop);
platform::Rect quartzRect(const platform::Rect& appKit, double mainDisplayTop);

// The Quartz point relative to the screen's top-left corner, y downward.
platform::Point quartzPointToFlippedView(platform::Point quartz, const platform::Screen& screen);

// The interface y of the main display's top edge. Off the main thread this is one locked read of
// the main-thread snapshot cache (the display bounds of the window server when the cache is not
// filled); on the main thread it is worked out from the screen list.
double mainDisplayTopInAppKit();
// The screen-list rule behind it: the screen showing the main display, else the one at the
// origin, else the first, else the main screen; 0 when none has a finite top.
double mainDisplayTop(platform::DisplayID mainDisplayID, const std::vector<platform::Screen>& screens,
                      const std::optional<platform::Screen>& mainScreen);

// The part of the screen clear of the menu bar, the dock and the safe-area insets (the camera
// housing), in interface coordinates.
platform::Rect effectiveVisibleFrame(const platform::Screen& screen);
platform::Rect effectiveVisibleFrame(const platform::Rect& frame, const platform::Rect& visibleFrame,
                                     const platform::EdgeInsets& safeAreaInsets);

} // namespace ScreenCoordinateSpace
} // namespace morvane
