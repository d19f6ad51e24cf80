#pragma once

#include "Platform/Virtual/VirtualDesktop.hpp"

namespace morvane::platform {

// The scenario sections of the accessibility trees, preference domains and sound output:
//
//   applications[i].accessibility: { "latency": 0.05, "hung": false, "error": -25204,
//       "batchError": -25200, "menuBar": [ menu… ], "elements": [ element… ],
//       "focusedElement": "identifier of the element with keyboard focus" }
//   applications[i].windows[j].accessibility: { "role": "AXWindow", "subrole": "AXStandardWindow",
//       "buttons": ["close", "minimize", "zoom", "fullScreen"], "disabledButtons": ["minimize"],
//       "document": "file:///…", "minimumSize": {"width", "height"}, "latency": …, "hung": …,
//       "error": …, "batchError": …, "elements": [ element… ] }
//     (the window is found by its "id", else by its title, which must then be unique)
//   menu: { "title": "File", "items": [ item… ] }
//   item: { "title": "Save", "shortcut": "S", "modifiers": 0, "virtualKey": 1, "glyph": 23,
//           "enabled": true, "items": [ item… ] (a submenu) }
//   element: { "role": "AXButton", "subrole", "title", "identifier", "description", "help",
//              "value": value, "attributes": { "AXName": value }, "settable": ["AXValue"],
//              "actions": ["AXPress"], "frame": {"x", "y", "width", "height"} (relative to the
//              window), "latency", "hung", "error", "batchError", "children": [ element… ] }
//   value: a Boolean, number, string, null or array; {"x","y"} a point; {"width","height"} a size;
//          both a rectangle; {"location","length"} a range; {"error": code} an error value.
//   preferences: { "com.apple.dock": { "wvous-tl-corner": 2, … } } (Booleans, integers, reals,
//          strings, arrays and objects keep their kinds)
//   audio: { "volume": 0.5, "muted": false }
class VirtualAccessibilityScenario {
public:
    static ScenarioExtension extension();
};

} // namespace morvane::platform
