#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where the window manager draws a window's title-bar buttons, as the desktop says it: GNOME's
// button-layout ("appmenu:minimize,maximize,close") or openbox's titleLayout ("NLIMC"), at the
// sizes its decorations give them. A click the application shows nothing under is read as one of
// the buttons only where the desktop says where they are.
struct WindowButtonLayout {
    // What sits in one place of the title bar; `other` is a menu, an icon, a spacer, a shade or
    // all-desktops button: no window command this program runs.
    enum class Button { close, minimize, maximize, other };
    // From the left edge rightwards.
    std::vector<Button> left;
    // From the right edge leftwards (the rightmost first).
    std::vector<Button> right;

    // Who draws the buttons, which decides their sizes: the window server's fixed ones at the top
    // left of the window itself, openbox's theme, or GNOME's decorations.
    enum class Drawer { fixedTopLeft, openbox, gnome };
    Drawer drawer = Drawer::fixedTopLeft;

    // The fixed buttons: a band at the top of the frame, each button `buttonWidth` wide, the first
    // starting `firstButton` in from the edge; nearer the edge than `edgeMargin` is the border.
    static constexpr double titleBand = 44;
    static constexpr double buttonWidth = 24;
    static constexpr double firstButton = 4;
    static constexpr double edgeMargin = 6;

    // openbox's theme figures that place its buttons (themerc): the frame's border width and the
    // padding across and down. openbox makes a button square, two pixels less than the label's
    // height, and spaces them by the button, the padding across and one pixel; the title bar's
    // height (the frame's top extent) is the label's height, the padding down twice and two borders.
    struct OpenboxTheme {
        double borderWidth = 1;
        double paddingX = 3;
        double paddingY = 2;
        bool operator==(const OpenboxTheme&) const = default;
        // The figures a themerc sets; openbox's own defaults where it sets none.
        static OpenboxTheme fromThemerc(std::string_view text);
        // The theme named in the configuration text (<theme><name>), looked up where openbox
        // looks for themes; Debian's stock theme (border 1, padding 3 × 2) where none is found.
        static OpenboxTheme fromConfiguration(std::string_view configurationText);
    };
    OpenboxTheme openboxTheme;

    // Where the buttons of one window's title bar lie, in pixels from the frame's outer edges:
    // each a square of `size` from `top` down, the first `inset` in from its side, the next one
    // `pitch` further in.
    struct Places {
        double size = 0, pitch = 0, inset = 0, top = 0;
        bool operator==(const Places&) const = default;
    };
    // The places in the title bar the window manager reports; none where it reports none (no
    // title bar: a panel, an undecorated window) or the drawer's sizes are not known.
    std::optional<Places> placesIn(const platform::WindowServer::WindowDecoration& decoration) const;

    // GNOME's button-layout: two comma lists around a colon (the value may come quoted, as
    // gsettings prints it); none when there is no colon.
    static std::optional<WindowButtonLayout> fromGnomeButtonLayout(std::string_view text);
    // openbox's titleLayout letters: N window menu, L the title, I iconify, M maximize, C close,
    // S shade, D all desktops; what comes after L sits at the right.
    static WindowButtonLayout fromOpenboxTitleLayout(std::string_view letters);
    // openbox's layout from its configuration text, its stock NLIMC where the text sets none, with
    // the figures of its theme.
    static WindowButtonLayout fromOpenboxConfiguration(std::string_view text);

    // The window command of the button at `point` in a window of `frame` (window-server
    // coordinates); none off the buttons or on a button that is no window command. Buttons a
    // window manager draws are only inside the title bar of `decoration` (the frame of the
    // window at the point), never without one.
    std::optional<WindowActionType> commandAt(platform::Rect frame, platform::Point point,
                                              const std::optional<platform::WindowServer::WindowDecoration>& decoration = std::nullopt) const;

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
