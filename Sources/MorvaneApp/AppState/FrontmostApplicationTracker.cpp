/*
 * Keeps the last frontmost application other than this program and drops it once it ends or its
 * process id belongs to something else. An activation or termination notice only triggers
 * refresh(), which asks the environment who is in front now and then checks the remembered process
 * again. lastExternalApplication() runs the same refresh before it answers, so it does not depend
 * on a notice having arrived. The tracker reaches the workspace through the environment's function
 * fields and tests each one for being empty before calling it.
 */
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"

#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "Platform/Platform.hpp"

namespace morvane::app {

RunningApplicationIdentity FrontmostApplicationEnvironment::identity(const platform::RunningApplication& application) {
    return {.processID = application.pid,
            .selection = ApplicationSelection::validated(application.bundleIdentifier, application.localizedName),
            .terminated = application.isTerminated};
}

// The lambdas look the workspace up on each call, so they follow a later change of the installed
// services. The own process id is read once, here, and stays 0 if there is no workspace yet.
FrontmostApplicationEnvironment FrontmostApplicationEnvironment::live() {
    const auto workspace = [] { return platform::services()->workspace; };
    const auto service = workspace();
    return {
        .observe = [workspace](platform::Workspace::NotificationHandler handler) -> platform::ObserverID {
            const auto w = workspace();
            // Zero means no registration; the tracker's constructor does not keep it, so it is
            // never passed to removeObserver.
            return w ? w->observe(std::move(handler)) : 0;
        },
        .removeObserver =
            [workspace](platform::ObserverID id) {
                if (const auto w = workspace()) w->removeObserver(id);
            },
        .current = [workspace]() -> std::optional<RunningApplicationIdentity> {
            const auto w = workspace();
            if (!w) return std::nullopt;
            const auto app = w->frontmostApplication();
            return app ? std::optional(identity(*app)) : std::nullopt;
        },
        .running = [workspace](std::int32_t pid) -> std::optional<RunningApplicationIdentity> {
            const auto w = workspace();
            if (!w) return std::nullopt;
            const auto app = w->application(pid);
            return app ? std::optional(identity(*app)) : std::nullopt;
        },
        .ownProcessID = service ? service->currentProcessID() : 0,
        .ownBundleIdentifier = std::string(ApplicationIdentity::bundleIdentifier),
    };
}

FrontmostApplicationTracker::FrontmostApplicationTracker(FrontmostApplicationEnvironment environment)
    : environment_(std::move(environment)), lifetime_(std::make_shared<FrontmostApplicationTracker*>(this)) {
    if (environment_.observe) {
        // The handler holds only a weak pointer, so a notice still queued when the tracker is
        // destroyed finds nothing to lock and does nothing.
        std::weak_ptr<FrontmostApplicationTracker*> weak = lifetime_;
        const auto handler = [weak](const platform::WorkspaceNotification& notification) {
            using Kind = platform::WorkspaceNotification::Kind;
            if (notification.kind != Kind::didActivateApplication && notification.kind != Kind::didTerminateApplication) return;
            MainActorSafety::perform([weak] {
                if (auto self = weak.lock()) (*self)->refresh();
            });
        };
        // One registration serves both the activation and the termination notices.
        if (const auto id = environment_.observe(handler)) observers_.push_back(id);
    }
    // Picks up the application already in front. onChange cannot be set yet, so this first result
    // is not announced.
    refresh();
}

FrontmostApplicationTracker::~FrontmostApplicationTracker() {
    lifetime_.reset();
    if (environment_.removeObserver) {
        for (auto id : observers_) environment_.removeObserver(id);
    }
}

bool FrontmostApplicationTracker::isEligible(const RunningApplicationIdentity& identity) const {
    if (identity.terminated) return false;
    if (identity.processID <= 0 || identity.processID == environment_.ownProcessID) return false;
    // Reads through the selection, so the empty test above has to come first.
    if (!identity.selection) return false;
    // This program under its current or earlier identifier, or the one the running build carries.
    return !FenroBundleIdentity::isSelfBundleIdentifier(identity.selection->bundleIdentifier, environment_.ownBundleIdentifier);
}

void FrontmostApplicationTracker::refresh() {
    // A refresh started from inside onChange ends here, which stops recursion; last_ already has
    // its new value by then.
    if (refreshing_) return;
    refreshing_ = true;
    const auto previous = last_;
    if (environment_.current) {
        // When this program comes to the front, the test fails and last_ keeps the earlier
        // application.
        if (const auto current = environment_.current(); current && isEligible(*current)) {
            last_ = RunningApplicationIdentity{current->processID, current->selection, false};
        }
    }
    if (last_) {
        const auto answer = environment_.running ? environment_.running(last_->processID) : std::nullopt;
        // Process ids are reused: if 500 was an editor and now answers with another bundle
        // identifier, the entry is dropped. With the same identifier, the fresh selection brings
        // in a changed display name.
        if (answer && isEligible(*answer) && answer->processID == last_->processID &&
            answer->selection->bundleIdentifier == last_->selection->bundleIdentifier) {
            last_ = RunningApplicationIdentity{answer->processID, answer->selection, false};
        } else {
            last_.reset();
        }
    }
    if (last_ != previous && onChange) onChange();
    refreshing_ = false;
}

std::optional<ApplicationSelection> FrontmostApplicationTracker::lastExternalApplication() {
    refresh();
    return last_ ? last_->selection : std::nullopt;
}

} // namespace morvane::app
