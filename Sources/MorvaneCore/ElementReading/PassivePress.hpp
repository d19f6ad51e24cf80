#pragma once

#include <functional>
#include <optional>

namespace morvane {

// When an ordinary click was pressed (seconds on the clock of the press events) and, once it
// came, released: what lay under it is taken as it was at the press, however late the read runs.
struct PassivePress {
    double pressedAt = 0;
    // The release's time once it came; nothing while the button is down.
    std::function<std::optional<double>()> releasedAt;
    // The window list the press was first classified with put a pop-up menu under it.
    bool overPopUpMenu = false;
};

} // namespace morvane
