#pragma once

#include "MorvaneCore/Configuration/CornerScrollPreferences.hpp"
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The four screen corners, in the order every corner algorithm visits them.
enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<ScreenCorner, 4> allScreenCorners{ScreenCorner::topLeft, ScreenCorner::topRight,
                                                              ScreenCorner::bottomLeft, ScreenCorner::bottomRight};

std::string_view toString(ScreenCorner corner);
// Exactly one of the four raw values (letter case counts).
std::optional<ScreenCorner> screenCornerFromRawValue(std::string_view raw);

// The Dock's preference keys for the corner's action and its modifier mask.
std::string_view dockCornerPreferenceKey(ScreenCorner corner);
std::string_view dockModifierPreferenceKey(ScreenCorner corner);
EdgeScrollManager::ScreenEdgeRegion edgeRegion(ScreenCorner corner);
std::string_view displayNameKey(ScreenCorner corner);
// In the current interface language.
std::string displayName(ScreenCorner corner);

// The corner-scroll action of a corner; replacing it leaves the other fields as they are.
EdgeScrollAction action(const CornerScrollPreferences& preferences, ScreenCorner corner);
void setAction(CornerScrollPreferences& preferences, EdgeScrollAction action, ScreenCorner corner);

} // namespace morvane
