#include "MorvaneCore/EventTap/TapPressRules.hpp"

#include <cmath>

namespace morvane::TapPressRules {

bool isInMenuBarBand(platform::Point p, std::span<const platform::Rect> displayFrames) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    for (const auto& f : displayFrames) {
        const platform::Rect grown{{f.origin.x - 2, f.origin.y - 2}, {f.size.width + 4, f.size.height + 4}};
        if (grown.contains(p)) return p.y <= f.minY() + menuBarBandHeight;
    }
    return p.y >= 0 && p.y <= menuBarBandHeight;
}

bool leftTriggerMatches(TriggerButtonType trigger, platform::EventFlags flags) {
    const auto mods = flags & mainModifiers;
    switch (trigger) {
    case TriggerButtonType::leftMouseWithOption: return mods == platform::EventFlag::alternate;
    case TriggerButtonType::leftMouseWithCommand: return mods == platform::EventFlag::command;
    case TriggerButtonType::leftMouseWithControl: return mods == platform::EventFlag::control;
    default: return false;
    }
}

bool anyMainModifier(platform::EventFlags flags) { return (flags & mainModifiers) != 0; }

bool isInCloseButtonArea(platform::Point p, const platform::Rect& frame) {
    const platform::Rect area{frame.origin, closeButtonArea};
    return area.contains(p);
}

} // namespace morvane::TapPressRules
