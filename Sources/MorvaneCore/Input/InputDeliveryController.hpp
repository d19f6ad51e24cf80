#pragma once

#include <mutex>

namespace morvane {

// Input delivery, as far as others read whether it runs.
class InputDeliveryController {
public:
    static InputDeliveryController& shared();

    bool isActive() const;
    void setActive(bool active);

private:
    mutable std::mutex lock_;
    bool active_ = false;
};

} // namespace morvane
