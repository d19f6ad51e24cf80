#pragma once

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "Platform/ObserverID.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane::app {

// What the frontmost tracker reads of the workspace.
struct FrontmostApplicationEnvironment {
    // Registers a workspace observer (delivered on the main loop); answers its registration.
    std::function<platform::ObserverID(platform::Workspace::NotificationHandler)> observe;
    std::function<void(platform::ObserverID)> removeObserver;
    std::function<std::optional<RunningApplicationIdentity>()> current;
    std::function<std::optional<RunningApplicationIdentity>(std::int32_t)> running;
    std::int32_t ownProcessID = 0;
    std::optional<std::string> ownBundleIdentifier;

    // Over the installed workspace.
    static FrontmostApplicationEnvironment live();
    // The identity of a running application (its selection validated).
    static RunningApplicationIdentity identity(const platform::RunningApplication& application);
};

// Remembers the last frontmost application that is not this program, forgets it when it quits,
// follows its display name, and says when the remembered application changes. Main loop only.
class FrontmostApplicationTracker {
public:
    explicit FrontmostApplicationTracker(FrontmostApplicationEnvironment environment);
    ~FrontmostApplicationTracker();
    FrontmostApplicationTracker(const FrontmostApplicationTracker&) = delete;
    FrontmostApplicationTracker& operator=(const FrontmostApplicationTracker&) = delete;

    // Called when the remembered application changes.
    std::function<void()> onChange;

    void refresh();
    // (bundle identifier, display name) of the remembered application, after a refresh.
    std::optional<ApplicationSelection> lastExternalApplication();
    const std::optional<RunningApplicationIdentity>& last() const { return last_; }

private:
    bool isEligible(const RunningApplicationIdentity& identity) const;

    FrontmostApplicationEnvironment environment_;
    std::vector<platform::ObserverID> observers_;
    std::optional<RunningApplicationIdentity> last_;
    bool refreshing_ = false;
    std::shared_ptr<FrontmostApplicationTracker*> lifetime_;
};

} // namespace morvane::app
