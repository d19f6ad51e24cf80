#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"

namespace morvane {

MouseScrollEnhancer& MouseScrollEnhancer::shared() {
    static auto* instance = new MouseScrollEnhancer();
    return *instance;
}

bool MouseScrollEnhancer::handleScrollWheel(platform::InputEvent& event, const GeneralSettings& general, bool ignoreInvert,
                                            bool ignoreSmooth) {
    (void)event;
    (void)general;
    (void)ignoreInvert;
    (void)ignoreSmooth;
    return true;
}

} // namespace morvane
