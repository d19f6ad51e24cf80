/*
 * Turns desktop changes into session state and notices. The change callback updates the lock and
 * active flags under the mutex first and only then posts the notice to the main loop, so a handler
 * that asks for the state finds that change already applied. Sleep and wake touch no flag and only
 * produce a notice.
 */
#include "Platform/Virtual/VirtualSession.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <optional>

namespace morvane::platform {

namespace {

std::optional<SessionNotice::Kind> noticeKind(DesktopChange::Kind kind) {
    using K = DesktopChange::Kind;
    using N = SessionNotice::Kind;
    switch (kind) {
    case K::systemWillSleep: return N::willSleep;
    case K::systemDidWake: return N::didWake;
    case K::screenLocked: return N::locked;
    case K::screenUnlocked: return N::unlocked;
    case K::sessionDidBecomeActive: return N::becameActive;
    case K::sessionDidResignActive: return N::resignedActive;
    // Changes that do not concern the session have no notice, and the callback drops them.
    default: return std::nullopt;
    }
}

} // namespace

VirtualSession::VirtualSession(std::weak_ptr<VirtualDesktop> desktop) : observers_(std::make_shared<Observers>()) {
    auto strong = desktop.lock();
    // Without a desktop nothing is registered: the state keeps its initial values and no notice
    // arrives, though observers can still be added and removed.
    if (!strong) return;
    // Registered for the desktop's lifetime; the desktop owns this service, so `this` outlives it.
    strong->observeChanges([this](const DesktopChange& change) {
        const auto kind = noticeKind(change.kind);
        if (!kind) return;
        {
            std::lock_guard lock(mutex_);
            if (*kind == SessionNotice::Kind::locked) state_.isLocked = true;
            if (*kind == SessionNotice::Kind::unlocked) state_.isLocked = false;
            if (*kind == SessionNotice::Kind::becameActive) state_.isActive = true;
            if (*kind == SessionNotice::Kind::resignedActive) state_.isActive = false;
        }
        announce({*kind});
    });
}

SessionState VirtualSession::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

ObserverID VirtualSession::observe(NoticeHandler handler) { return observers_->add(std::move(handler)); }

void VirtualSession::removeObserver(ObserverID id) { observers_->remove(id); }

void VirtualSession::announce(SessionNotice notice) {
    // The queued task holds the list weakly, so a notice still waiting when the session is
    // destroyed is dropped and does not keep the list alive.
    std::weak_ptr<Observers> weakObservers = observers_;
    MainLoop::shared().post([weakObservers, notice] {
        auto observers = weakObservers.lock();
        if (!observers) return;
        for (const auto& [id, handler] : observers->entries()) {
            // A handler removed by an earlier one in this round is skipped.
            if (observers->contains(id)) (*handler)(notice);
        }
    });
}

} // namespace morvane::platform
