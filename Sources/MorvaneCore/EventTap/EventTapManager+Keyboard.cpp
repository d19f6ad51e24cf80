// Keyboard, modifier and window-switcher routing. Least form: every key passes, the switcher's
// pointer is not tracked, a scroll during a session passes.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

TapDecision EventTapManager::handleKeyEvent(platform::InputEventType type, platform::InputEvent& event, const AppConfig& config) {
    (void)type;
    (void)event;
    (void)config;
    return TapDecision::pass;
}

void EventTapManager::trackSwitcherPointer(const platform::InputEvent& event) { (void)event; }

TapDecision EventTapManager::handleSwitcherScroll(platform::InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    return TapDecision::pass;
}

} // namespace morvane
