#pragma once

#include "Platform/InputEvents.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace morvane::platform {

// A backend's contested-grabs handler (InputEvents::setContestedKeyGrabsHandler) and what it was
// last told: `tell`, given the backend's answer now, runs the handler when that answer changed.
// Neither holds a lock while the handler runs.
class ContestedKeyGrabsWatch {
public:
    void set(std::function<void()> changed, std::vector<DeclaredKeyGrab> now) {
        std::lock_guard lock(mutex_);
        handler_ = changed ? std::make_shared<std::function<void()>>(std::move(changed)) : nullptr;
        told_ = std::move(now);
    }
    void tell(std::vector<DeclaredKeyGrab> now) {
        std::shared_ptr<std::function<void()>> handler;
        {
            std::lock_guard lock(mutex_);
            if (now == told_) return;
            told_ = std::move(now);
            handler = handler_;
        }
        if (handler) (*handler)();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<std::function<void()>> handler_;
    std::vector<DeclaredKeyGrab> told_;
};

} // namespace morvane::platform
