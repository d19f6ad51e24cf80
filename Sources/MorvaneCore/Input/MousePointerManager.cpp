#include "MorvaneCore/Input/MousePointerManager.hpp"

namespace morvane {

MousePointerManager& MousePointerManager::shared() {
    static auto* instance = new MousePointerManager();
    return *instance;
}

} // namespace morvane
