#include "MorvaneCore/Input/MousePointerManager.hpp"

namespace morvane {

MousePointerManager& MousePointerManager::shared() {
    static MousePointerManager* manager = new MousePointerManager();
    return *manager;
}

void MousePointerManager::syncRuntimePointerSpeed(const GeneralSettings&, bool, bool, bool) {}
void MousePointerManager::restoreSystemPointerSpeedAsync() {}
void MousePointerManager::restoreSystemPointerSpeedSynchronously() {}
void MousePointerManager::invalidateDeviceIdentity() {}

} // namespace morvane
