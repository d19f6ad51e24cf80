#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
    ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundlePath;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // Wall-clock seconds; empty when the system has none for the process.
    std::optional<double> launchDate;
    ProcessID parentPid = 0;
    bool isHidden = false;
    bool isTerminated = false;
    bool isActive = false;
    bool operator==(const RunningApplication&) const = default;
};

struct WorkspaceNotification {
    enum class Kind {
        didLaunchApplication,
        didTerminateApplication,
        didActivateApplication,
        didDeactivateApplication,
        didHideApplication,
        didUnhideApplication,
        activeSpaceDidChange,
        willSleep,
        didWake,
        screensDidSleep,
        screensDidWake,
        sessionDidResignActive,
        sessionDidBecomeActive,
    };
    Kind kind;
    // The application the notification is about, for the application kinds.
    std::optional<RunningApplication> application;
    bool operator==(const WorkspaceNotification&) const = default;
};

// A notification between processes (Platform/DistributedNotification.hpp).
struct DistributedNotification;

enum class WorkspaceError { applicationNotFound, launchFailed };

// Running applications, activation, launching, opening addresses and the notifications of the
// workspace. Thread-safe; notifications are delivered on the main loop.
class Workspace {
public:
    using NotificationHandler = std::function<void(const WorkspaceNotification&)>;
    using DistributedHandler = std::function<void(const DistributedNotification&)>;
    using OpenCompletion = std::function<void(std::optional<RunningApplication>, std::optional<WorkspaceError>)>;

    virtual ~Workspace() = default;

    virtual ProcessID currentProcessID() const = 0;
    // Running applications in launch order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> application(ProcessID pid) const = 0;
    virtual std::vector<RunningApplication> applications(const std::string& bundleIdentifier) const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;

    // Brings the application to the front; false for a missing or terminated process.
    virtual bool activate(ProcessID pid) = 0;
    virtual bool hide(ProcessID pid) = 0;
    virtual bool unhide(ProcessID pid) = 0;

    // The bundle path of the installed application with that identifier.
    virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const = 0;
    // What urlForApplication looks for here, best first, for a failed launch to name: this
    // default, the identifier itself.
    virtual std::vector<std::string> namesLookedForApplication(const std::string& bundleIdentifier) const { return {bundleIdentifier}; }
    // Opens (launching when needed) the application at `bundlePath`; `completion` runs on the
    // main loop. Without `activates` it comes up behind the window in front, which keeps the focus.
    virtual void openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) = 0;
    // Opens an address with the application that handles its scheme; false when none does or the
    // address is malformed.
    virtual bool openURL(const std::string& url) = 0;
    // Opens the address as openURL does and answers on the main loop whether the opener said it
    // succeeded: false when the address could not be handed over or the opener exited with a
    // failure (a handler that is missing or failed). An opener that stays, as one running a
    // browser in its foreground does, answers when it ends. Never blocks. This default answers
    // what openURL gives.
    virtual void openURLAndAnswer(const std::string& url, std::function<void(bool opened)> answer);

    virtual ObserverID observe(NotificationHandler handler) = 0;
    // `name` and `object` filter when given.
    virtual ObserverID observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                          DistributedHandler handler) = 0;
    // Posts with an empty `userInfo` object.
    void postDistributed(const std::string& name, std::optional<std::string> object);
    virtual void postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) = 0;
    virtual void removeObserver(ObserverID id) = 0;
};

} // namespace morvane::platform
