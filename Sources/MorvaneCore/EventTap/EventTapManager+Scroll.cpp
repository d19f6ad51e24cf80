// Corner scroll: the wheel in a configured screen corner steps the volume or the brightness.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"

namespace morvane {

bool EventTapManager::handleCornerScroll(platform::InputEvent& event, const GeneralSettings& settings) {
    return EdgeScrollManager::shared().handleEdgeScroll(event, settings);
}

void EventTapManager::resetCornerScroll() { EdgeScrollManager::shared().reset(); }

} // namespace morvane
