// Gesture drag tracking, gesture end and cancellation. Least form: no gesture is ever tracked, so
// these are reached only through a test that marks one; they end it without a rule.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

TapDecision EventTapManager::dragGesture(platform::InputEvent& event) {
    (void)event;
    return TapDecision::pass;
}

TapDecision EventTapManager::endGesture(platform::InputEvent& event, bool isRightButton) {
    (void)event;
    (void)isRightButton;
    return TapDecision::pass;
}

void EventTapManager::cancelGesture() {}

} // namespace morvane
