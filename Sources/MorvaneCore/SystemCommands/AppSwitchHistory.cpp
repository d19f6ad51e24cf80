#include "MorvaneCore/SystemCommands/AppSwitchHistory.hpp"

#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Storage/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace morvane {

namespace {

platform::ProcessID ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

bool qualifies(bool terminated, platform::ActivationPolicy policy, bool allowAccessory) {
    if (terminated) return false;
    return policy == platform::ActivationPolicy::regular || (allowAccessory && policy == platform::ActivationPolicy::accessory);
}

} // namespace

AppSwitchHistory& AppSwitchHistory::shared() {
    static auto* history = new AppSwitchHistory();
    return *history;
}

void AppSwitchHistory::note(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    std::erase(order_, pid);
    order_.insert(order_.begin(), pid);
    if (order_.size() > maximumEntries) order_.resize(maximumEntries);
}

void AppSwitchHistory::remove(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    std::erase(order_, pid);
}

std::vector<platform::ProcessID> AppSwitchHistory::recent() const {
    std::lock_guard guard(lock_);
    return order_;
}

void AppSwitchHistory::resetForTesting() {
    std::lock_guard guard(lock_);
    order_.clear();
}

void AppSwitchHistory::recordActive(platform::ProcessID pid, bool allowAccessory) {
    if (pid < 1 || pid == ownPid()) return;
    if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        const auto app = services->workspace ? services->workspace->application(pid) : std::nullopt;
        if (app && qualifies(app->isTerminated, app->activationPolicy, allowAccessory)) note(pid);
        return;
    }
    if (const auto cached = MainThreadUISnapshotCache::shared().snapshotProcess(pid)) {
        if (qualifies(cached->isTerminated, cached->activationPolicy, allowAccessory)) note(pid);
        return;
    }
    platform::MainLoop::shared().post([this, pid, allowAccessory] { recordActive(pid, allowAccessory); });
}

void AppSwitchHistory::startObserving() {
    if (RuntimeStorage::isTestProcess()) return;
    {
        std::lock_guard guard(lock_);
        if (observing_) return;
        observing_ = true;
    }
    auto begin = [this] {
        const auto services = platform::services();
        if (!services->workspace) return;
        if (const auto front = services->workspace->frontmostApplication()) recordActive(front->pid, false);
        observer_ = services->workspace->observe([this](const platform::WorkspaceNotification& n) {
            if (!n.application) return;
            using Kind = platform::WorkspaceNotification::Kind;
            if (n.kind == Kind::didActivateApplication) recordActive(n.application->pid, false);
            else if (n.kind == Kind::didTerminateApplication) remove(n.application->pid);
        });
    };
    if (platform::MainLoop::isMainThread()) begin();
    else platform::MainLoop::shared().post(begin);
}

} // namespace morvane
