// Mouse-button presses and left-button clicks. Least form: every press and click passes.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

TapDecision EventTapManager::handleMouseDown(platform::InputEventType type, platform::InputEvent& event, const AppConfig& config) {
    (void)type;
    (void)event;
    (void)config;
    return TapDecision::pass;
}

TapDecision EventTapManager::handleLeftMouseUp(platform::InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    return TapDecision::pass;
}

TapDecision EventTapManager::handleLeftMouseDragged(platform::InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    return TapDecision::pass;
}

TapDecision EventTapManager::handleClickTeachRelease(platform::InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    return TapDecision::pass;
}

TapDecision EventTapManager::handleClickTeachDrag(platform::InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    return TapDecision::pass;
}

void EventTapManager::noteWatchedClickMovement(const platform::InputEvent& event) { (void)event; }

} // namespace morvane
