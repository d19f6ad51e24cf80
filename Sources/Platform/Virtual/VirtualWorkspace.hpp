#pragma once

#include "Platform/Virtual/VirtualObserverList.hpp"
#include "Platform/Workspace.hpp"

#include <memory>

namespace morvane::platform {

class VirtualDesktop;
struct VirtualApplication;

// The workspace of the virtual desktop. Changes of the model become workspace notifications on
// the main loop; screen lock and unlock arrive as the system's distributed notifications.
class VirtualWorkspace final : public Workspace {
public:
    static constexpr const char* screenLockedNotification = "com.apple.screenIsLocked";
    static constexpr const char* screenUnlockedNotification = "com.apple.screenIsUnlocked";

    explicit VirtualWorkspace(std::weak_ptr<VirtualDesktop> desktop);

    ProcessID currentProcessID() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> application(ProcessID pid) const override;
    std::vector<RunningApplication> applications(const std::string& bundleIdentifier) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(ProcessID pid) override;
    bool hide(ProcessID pid) override;
    bool unhide(ProcessID pid) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    void openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) override;
    bool openURL(const std::string& url) override;
    ObserverID observe(NotificationHandler handler) override;
    ObserverID observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                  DistributedHandler handler) override;
    using Workspace::postDistributed;
    void postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) override;
    void removeObserver(ObserverID id) override;
    // How many workspace and distributed observers are registered.
    std::size_t observerCount() const { return observers_->workspace.size() + observers_->distributed.size(); }

    // Delivers a distributed notification as if `notification.senderPid` had posted it.
    void deliverDistributed(DistributedNotification notification);

private:
    // Marks ids of distributed observers, which are numbered apart from workspace observers.
    static constexpr ObserverID distributedBit = ObserverID{1} << 63;

    struct DistributedObserver {
        std::optional<std::string> name;
        std::optional<std::string> object;
        DistributedHandler handler;
    };
    struct Observers {
        VirtualObserverList<NotificationHandler> workspace;
        VirtualObserverList<DistributedObserver> distributed;
    };

    RunningApplication running(const VirtualApplication& application, std::optional<ProcessID> frontmost) const;
    void announce(WorkspaceNotification notification);

    std::weak_ptr<VirtualDesktop> desktop_;
    std::shared_ptr<Observers> observers_;
};

} // namespace morvane::platform
