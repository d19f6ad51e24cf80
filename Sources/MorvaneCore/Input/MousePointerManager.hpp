#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/InputEvent.hpp"

namespace morvane {

// The pointer speed applied to external mice while listening. Until it arrives the system's own
// speed stays as it is and pointer moves pass unchanged.
class MousePointerManager {
public:
    static MousePointerManager& shared();

    void syncRuntimePointerSpeed(const GeneralSettings& settings, bool isListeningActive, bool isIgnoredInCurrentContext,
                                 bool forceReapply) {
        (void)settings;
        (void)isListeningActive;
        (void)isIgnoredInCurrentContext;
        (void)forceReapply;
    }
    // Adjusts a pointer move in place.
    void normalize(platform::InputEvent& event, const GeneralSettings& settings) {
        (void)event;
        (void)settings;
    }
    void restoreSystemPointerSpeedAsync() {}
};

} // namespace morvane
