#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/InputEvent.hpp"

namespace morvane {

// The pointer speed of external mice while listening, and the user's own speed restored when
// listening stops. Until per-device speed control exists no speed is ever changed, so there is
// nothing to apply or restore, every operation returns at once and pointer moves pass unchanged.
class MousePointerManager {
public:
    static MousePointerManager& shared();

    // Applies the configured speed while listening runs (and the context is not ignored).
    void syncRuntimePointerSpeed(const GeneralSettings& general, bool listeningActive, bool ignoredInContext,
                                 bool forceReapply);
    // Puts the user's speed back on the pointer queue.
    void restoreSystemPointerSpeedAsync();
    // Puts the user's speed back before returning (sleep, relaunch, quit).
    void restoreSystemPointerSpeedSynchronously();
    // Forgets which devices are external mice; the next event reads them again.
    void invalidateDeviceIdentity();
    // Adjusts a pointer move in place.
    void normalize(platform::InputEvent& event, const GeneralSettings& settings) {
        (void)event;
        (void)settings;
    }

private:
    MousePointerManager() = default;
};

} // namespace morvane
