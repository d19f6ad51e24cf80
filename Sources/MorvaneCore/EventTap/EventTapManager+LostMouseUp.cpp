// Lost mouse-up recovery. Least form: nothing to make up for.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {

void EventTapManager::recoverLostMouseUp(std::optional<std::uint32_t> button) { (void)button; }

} // namespace morvane
