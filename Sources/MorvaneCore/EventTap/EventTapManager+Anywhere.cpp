// Window-anywhere move and resize. Least form: no session ever starts; the handlers pass.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

TapDecision EventTapManager::dragAnywhereSession(platform::InputEvent& event) {
    (void)event;
    return TapDecision::pass;
}

TapDecision EventTapManager::endAnywhereSession(platform::InputEvent& event) {
    (void)event;
    return TapDecision::pass;
}

void EventTapManager::cancelAnywhereSession() {}

} // namespace morvane
