#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A window manager that takes a window dragged to the screen edge to the next desktop (openbox
// does by its stock configuration, <screenEdgeWarpTime> above 0 with more than one desktop): the
// drag never stays at the edge, so edge snapping cannot work there. Told the way the switcher's
// chord held by the window manager is told: on the card's warning strip, in its alert with the way
// to free the edge, and once in the log.
struct EdgeDesktopFlipConflict {
    // The openbox configuration file that sets the delay (the one openbox read).
    std::string configFile;
    // The file is the system-wide one: the person's own copy goes to `userConfigFile`.
    bool systemFile = false;
    std::string userConfigFile;
    int warpMilliseconds = 0;

    // From openbox's configuration text and its number of desktops; none when the edge does not
    // flip desktops. A file without the setting flips after openbox's default of 400 ms.
    static std::optional<EdgeDesktopFlipConflict> fromOpenboxConfiguration(std::string_view text, std::uint32_t desktops);
    // Over the installed window server and the configuration files; none while edge snapping is off.
    static std::optional<EdgeDesktopFlipConflict> live(const GeneralSettings& general);
    // Writes the log line once for each conflict.
    static void logOnce(const std::optional<EdgeDesktopFlipConflict>& conflict);

    std::string titleText() const;
    std::string detailText() const;
    std::string stripText() const;

    bool operator==(const EdgeDesktopFlipConflict&) const = default;
};

} // namespace morvane
