#pragma once

namespace morvane {

// Refocuses a window after another one closed or minimised.
class AutoWindowFocusManager {
public:
    static AutoWindowFocusManager& shared();
    // Cancels a scheduled refocus; nothing to do while the service is not running.
    void cancelPendingRecovery() {}
};

} // namespace morvane
