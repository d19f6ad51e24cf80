#pragma once

namespace morvane {

// Which windows the switcher lists.
enum class WindowSwitcherScope { allWindows, activeAppWindows };

} // namespace morvane
