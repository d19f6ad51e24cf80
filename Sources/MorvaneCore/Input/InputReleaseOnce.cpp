#include "MorvaneCore/Input/InputReleaseOnce.hpp"

namespace morvane {

void InputReleaseOnce::fire(const std::function<void()>& release, const std::function<void()>& completion) {
    {
        std::lock_guard guard(lock_);
        if (used_) return;
        used_ = true;
    }
    if (release) release();
    if (completion) completion();
}

bool InputReleaseOnce::used() const {
    std::lock_guard guard(lock_);
    return used_;
}

} // namespace morvane
