#include "MorvaneCore/Foundation/Compatibility/CoResidentToolTables.hpp"

#include <array>

namespace morvane::CoResidentToolTables {

namespace {

// This desktop's tools, by the words their desktop entries, programs and windows are known by
// (lower case): those that sit beside the pointer's road without competing for the trigger
// button, which the conflict detector names instead.

// Panels, docks and trays: they take clicks at the screen's edges and keep windows of their own
// above every other.
constexpr std::array<ToolPattern, 10> menuTools{{
    {"plank", "Plank"},
    {"cairo-dock", "Cairo-Dock"},
    {"docky", "Docky"},
    {"latte-dock", "Latte Dock"},
    {"tint2", "tint2"},
    {"polybar", "Polybar"},
    {"xfce4-panel", "Xfce Panel"},
    {"lxpanel", "LXPanel"},
    {"stalonetray", "stalonetray"},
    {"trayer", "trayer"},
}};

// Colour, brightness and compositing tools: they change what the overlays look like and when
// they show.
constexpr std::array<ToolPattern, 11> displayTools{{
    {"redshift", "Redshift"},
    {"gammastep", "Gammastep"},
    {"xflux", "f.lux"},
    {"clight", "Clight"},
    {"ddcutil", "ddcutil"},
    {"ddccontrol", "ddccontrol"},
    {"brightness-controller", "Brightness Controller"},
    {"picom", "picom"},
    {"compton", "compton"},
    {"xcompmgr", "xcompmgr"},
    {"compiz", "Compiz"},
}};

// Window, input and launcher tools: they grab keys, move windows or post input of their own.
constexpr std::array<ToolPattern, 12> windowTools{{
    {"rofi", "rofi"},
    {"ulauncher", "Ulauncher"},
    {"albert", "Albert"},
    {"kupfer", "Kupfer"},
    {"sxhkd", "sxhkd"},
    {"autokey", "AutoKey"},
    {"espanso", "espanso"},
    {"devilspie", "Devil's Pie"},
    {"keynav", "keynav"},
    {"xcape", "xcape"},
    {"unclutter", "unclutter"},
    {"xdotool", "xdotool"},
}};

constexpr std::array<ToolTable, 3> allTables{{
    {"menu:", menuTools},
    {"display:", displayTools},
    {"win:", windowTools},
}};

} // namespace

std::span<const ToolTable> tables() { return allTables; }

} // namespace morvane::CoResidentToolTables
