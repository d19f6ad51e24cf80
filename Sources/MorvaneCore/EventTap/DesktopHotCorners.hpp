#pragma once

#include "MorvaneCore/EventTap/HotCornerConflictDetector.hpp"
#include "MorvaneCore/EventTap/ScreenCorner.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace morvane {

// The hot corners of this desktop, in the numbers the conflict detector reads: KDE's screen-edge
// actions in kwinrc, GNOME's one hot corner (top left, the activities overview) when
// enable-hot-corners is on, none on any other desktop. Desktop hot corners need no modifier key.
namespace DesktopHotCorners {

// The corners kwinrc gives an action: [ElectricBorders] TopLeft=… (anything but None), and the
// overview's [Effect-overview] BorderActivate=<edge number>. Show Desktop and Lock Screen keep
// their own action; every other action counts as the overview.
std::map<ScreenCorner, std::int64_t> parseKWinConfiguration(std::string_view kwinrc);
// The output of `gsettings get org.gnome.desktop.interface enable-hot-corners`.
std::optional<bool> parseGSettingsBoolean(std::string_view output);

// A detector over the running desktop. Reading kwinrc is a small file read; GNOME's setting is
// asked of gsettings off the main thread, and the answer serves the next refresh.
HotCornerConflictDetector detector();

} // namespace DesktopHotCorners

} // namespace morvane
