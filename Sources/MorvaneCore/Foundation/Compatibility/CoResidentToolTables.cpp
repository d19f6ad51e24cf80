#include "MorvaneCore/Foundation/Compatibility/CoResidentToolTables.hpp"

#include <array>

namespace morvane::CoResidentToolTables {

namespace {

constexpr std::array<ToolPattern, 14> menuTools{{
    {"com.falconmenu", "FalconMenu"},
    {"falconmenu", "FalconMenu"},
    {"xtrafinder", "XtraFinder"},
    {"com.trankynam.xtrafinder", "XtraFinder"},
    {"com.pilotmoon.popclip", "PopClip"},
    {"menudrop", "MenuDrop"},
    {"irightmouse", "iRightMouse"},
    {"cn.better365.irightmouse", "iRightMouse"},
    {"com.jinghaoshe.qspace", "QSpace"},
    {"qspace", "QSpace"},
    {"me.damir.dropover", "Dropover"},
    {"com.surteesstudios.bartender", "Bartender"},
    {"com.jordanbaird.ice", "Ice"},
    {finderSyncPattern, "FinderSyncExt"},
}};

constexpr std::array<ToolPattern, 11> displayTools{{
    {"betterdisplay", "BetterDisplay"},
    {"betterdummy", "BetterDummy"},
    {"opendisplay", "OpenDisplay"},
    {"fyi.lunar", "Lunar"},
    {"monitorcontrol", "MonitorControl"},
    {"hazeover", "HazeOver"},
    {"org.herf.flux", "f.lux"},
    {"com.goodsnooze.vivid", "Vivid"},
    {"phosphene", "Phosphene"},
    {"gammacontrol", "GammaControl"},
    {"quickshade", "QuickShade"},
}};

constexpr std::array<ToolPattern, 13> windowTools{{
    {"click2minimize", "Click2Minimize"},
    {"com.knollsoft.rectangle", "Rectangle"},
    {"com.crowdcafe.windowmagnet", "Magnet"},
    {"com.raycast.macos", "Raycast"},
    {"com.lwouis.alt-tab-macos", "AltTab"},
    {"bobko.aerospace", "AeroSpace"},
    {"com.mrkai77.loop", "Loop"},
    {"co.highlyopinionated.swish", "Swish"},
    {"org.pqrs.karabiner", "Karabiner"},
    {"org.hammerspoon", "Hammerspoon"},
    {"com.pilotmoon.scroll-reverser", "ScrollReverser"},
    {"com.vorssaint.utils", "Vorssaint"},
    {"vorssaint", "Vorssaint"},
}};

constexpr std::array<ToolTable, 3> allTables{{
    {"menu:", menuTools},
    {"display:", displayTools},
    {"win:", windowTools},
}};

} // namespace

std::span<const ToolTable> tables() { return allTables; }

} // namespace morvane::CoResidentToolTables
