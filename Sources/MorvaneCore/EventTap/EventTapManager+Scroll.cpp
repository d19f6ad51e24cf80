// Corner scroll. Least form: the wheel is never taken in a corner.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

bool EventTapManager::handleCornerScroll(platform::InputEvent& event, const GeneralSettings& settings) {
    (void)event;
    (void)settings;
    return false;
}

void EventTapManager::resetCornerScroll() {}

} // namespace morvane
