#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where the window manager draws a window's title-bar buttons, as the desktop says it: GNOME's
// button-layout ("appmenu:minimize,maximize,close") or openbox's titleLayout ("NLIMC"). A click
// the application shows nothing under is read as one of the buttons only where the desktop says
// where they are.
struct WindowButtonLayout {
    // What sits in one place of the title bar; `other` is a menu, an icon, a spacer, a shade or
    // all-desktops button: no window command this program runs.
    enum class Button { close, minimize, maximize, other };
    // From the left edge rightwards.
    std::vector<Button> left;
    // From the right edge leftwards (the rightmost first).
    std::vector<Button> right;

    // The height of the band at the top of the frame the buttons sit in; the width each takes,
    // the first starting `firstButton` in from the edge; nearer the edge than `edgeMargin` is the
    // frame's border.
    static constexpr double titleBand = 44;
    static constexpr double buttonWidth = 24;
    static constexpr double firstButton = 4;
    static constexpr double edgeMargin = 6;

    // GNOME's button-layout: two comma lists around a colon (the value may come quoted, as
    // gsettings prints it); none when there is no colon.
    static std::optional<WindowButtonLayout> fromGnomeButtonLayout(std::string_view text);
    // openbox's titleLayout letters: N window menu, L the title, I iconify, M maximize, C close,
    // S shade, D all desktops; what comes after L sits at the right.
    static WindowButtonLayout fromOpenboxTitleLayout(std::string_view letters);
    // openbox's layout from its configuration text, its stock NLIMC where the text sets none.
    static WindowButtonLayout fromOpenboxConfiguration(std::string_view text);

    // The window command of the button at `point` in a window of `frame` (window-server
    // coordinates); none off the buttons or on a button that is no window command.
    std::optional<WindowActionType> commandAt(platform::Rect frame, platform::Point point) const;

    // Close, minimize and maximize at the top left, where the window server puts them there.
    static WindowButtonLayout fixedTopLeft();
    // The running desktop's layout: the window server's own fixed one, openbox's when openbox
    // runs, else GNOME's as the desktop's settings portal last told it; none where the desktop
    // says nothing.
    static std::optional<WindowButtonLayout> live();
    // GNOME's button-layout as the desktop's settings told it (none: it said nothing).
    static void setDesktopButtonLayout(std::optional<std::string> text);

    bool operator==(const WindowButtonLayout&) const = default;
};

} // namespace morvane
