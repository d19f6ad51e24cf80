#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane {

EventTapManager& EventTapManager::shared() {
    static auto* instance = new EventTapManager();
    return *instance;
}

const std::set<std::string, std::less<>>& EventTapManager::screenshotToolBundleIdentifiers() {
    static const std::set<std::string, std::less<>> ids{
        "com.apple.screencaptureui", "com.depthpicture.PixPin",  "com.snipaste.Snipaste",
        "com.Snipaste",              "cc.ffitch.shottr",         "pl.maketheweb.cleanshotx",
        "pl.maketheweb.cleanshotx-setapp", "com.xnipapp.xnip",   "cn.better365.ishot",
        "cn.better365.iShotPro"};
    return ids;
}

EventTapManager::RecoveryState EventTapManager::recoveryState() const {
    std::lock_guard guard(stateLock_);
    return recovery_;
}

bool EventTapManager::popUpMenuActive() const {
    std::function<bool()> provider;
    {
        std::lock_guard guard(stateLock_);
        provider = popUpMenuActive_;
    }
    return provider ? provider() : false;
}

void EventTapManager::stop() {
    InputDeliveryController::shared().stop();
    auto tearDown = [this] {
        std::function<void()> work;
        {
            std::lock_guard guard(stateLock_);
            work = tearDown_;
        }
        setReceivingEvents(false);
        if (work) work();
    };
    if (platform::MainLoop::isMainThread()) {
        tearDown();
    } else {
        platform::MainLoop::shared().post(std::move(tearDown));
    }
}

void EventTapManager::setRecoveryState(RecoveryState state) {
    std::lock_guard guard(stateLock_);
    recovery_ = state;
}

void EventTapManager::setPopUpMenuActiveProvider(std::function<bool()> provider) {
    std::lock_guard guard(stateLock_);
    popUpMenuActive_ = std::move(provider);
}

void EventTapManager::setTearDown(std::function<void()> tearDown) {
    std::lock_guard guard(stateLock_);
    tearDown_ = std::move(tearDown);
}

} // namespace morvane
