#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"

namespace morvane {

AutoWindowFocusManager& AutoWindowFocusManager::shared() {
    static AutoWindowFocusManager* manager = new AutoWindowFocusManager();
    return *manager;
}

} // namespace morvane
