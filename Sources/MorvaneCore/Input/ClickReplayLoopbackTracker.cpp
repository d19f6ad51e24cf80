/*
 * Matches synthetic clicks sent out against those that come back, and reports the ones that don't.
 * A registered probe waits in a list under its event number and phase, and leaves it by being
 * returned, timing out, being evicted or replaced, or by a reset. Return and timeout both look the
 * key up under the lock, so whichever removes the entry first settles it and the other finds
 * nothing. Timers are cancelled and misses reported after the lock is released.
 */
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

namespace morvane {

// The tracker has to be owned by a shared_ptr: otherwise weak_from_this() yields an empty pointer
// and timeouts do nothing.
std::shared_ptr<ClickReplayLoopbackTracker> ClickReplayLoopbackTracker::make(Operations operations) {
    return std::make_shared<ClickReplayLoopbackTracker>(std::move(operations));
}

ClickReplayLoopbackTracker::ClickReplayLoopbackTracker(Operations operations) : ops_(std::move(operations)) {
    pending_.reserve(capacity);
}

// A linear search over at most 32 entries. The iterator holds only while the caller keeps the lock
// and until the list changes.
std::vector<ClickReplayLoopbackTracker::Pending>::iterator ClickReplayLoopbackTracker::findLocked(const ProbeKey& key) {
    return std::ranges::find(pending_, key, &Pending::key);
}

void ClickReplayLoopbackTracker::registerProbe(std::int64_t eventNumber, std::uint32_t button, bool isUp) {
    if (eventNumber <= 0 || !ops_.isListening()) return;
    const double t = ops_.now();
    // The phase is part of the key, so a down and an up with the same number are two separate
    // probes.
    const ProbeKey key{eventNumber, isUp};
    // The timeout is set first, so that the probe goes in with it under one lock; it runs on the
    // timer's thread no sooner than its time, by when the probe is in.
    std::weak_ptr<ClickReplayLoopbackTracker> weak = weak_from_this();
    auto timer = ops_.schedule(timeoutSec, [weak, key] {
        if (auto self = weak.lock()) self->handleTimeout(key);
    });
    std::optional<platform::TimerHandle> evicted, replaced;
    {
        std::lock_guard guard(lock_);
        // With 32 probes waiting, the one with the smallest postedAt goes before the new one is
        // added, so the reserved room is never outgrown. An evicted probe counts as neither
        // returned nor missed, so registered can exceed the other counts together.
        if (pending_.size() >= capacity) {
            auto oldest = std::ranges::min_element(pending_, {}, [](const Pending& p) { return p.probe.postedAt; });
            if (oldest->probe.hasTimer) evicted = oldest->probe.timer;
            pending_.erase(oldest);
        }
        if (auto it = findLocked(key); it != pending_.end()) {
            if (it->probe.hasTimer) replaced = it->probe.timer;
            pending_.erase(it);
        }
        pending_.push_back(Pending{key, PendingProbe{button, t, timer, true}});
        ++stats_.registered;
    }
    if (evicted) evicted->cancel();
    if (replaced) replaced->cancel();
}

void ClickReplayLoopbackTracker::note(std::int64_t eventNumber, bool isUp) {
    if (eventNumber < 1) return;
    std::optional<platform::TimerHandle> timer;
    {
        std::lock_guard guard(lock_);
        if (pending_.empty()) return;
        auto it = findLocked(ProbeKey{eventNumber, isUp});
        // An unknown number, a second return or one after the timeout ends here and leaves the
        // counts alone.
        if (it == pending_.end()) return;
        if (it->probe.hasTimer) timer = it->probe.timer;
        pending_.erase(it);
        ++stats_.returned;
        stats_.lastReturnedAt = ops_.now ? std::optional<double>(ops_.now()) : std::nullopt;
    }
    if (timer) timer->cancel();
}

void ClickReplayLoopbackTracker::noteEvent(const platform::InputEvent& event) {
    // Ours only when it carries our tag and our pid: a backend marks its own posts so when they
    // come back (the X11 backend from its ledger of posts), never on the tag of an outside event.
    if (event.sourceUserData() != KeySimulation::syntheticEventTag) return;
    const auto services = platform::services();
    if (!services->workspace || event.sourcePid() != services->workspace->currentProcessID()) return;
    using T = platform::InputEventType;
    bool isUp = false;
    switch (event.type) {
    case T::leftMouseDown:
    case T::rightMouseDown:
    case T::otherMouseDown: isUp = false; break;
    case T::leftMouseUp:
    case T::rightMouseUp:
    case T::otherMouseUp: isUp = true; break;
    // Other event types, such as moves and scrolls, are never registered as clicks.
    default: return;
    }
    note(event.integerField(platform::EventField::mouseEventNumber), isUp);
}

void ClickReplayLoopbackTracker::handleTimeout(ProbeKey key) {
    const double t = ops_.now();
    PendingProbe probe;
    {
        std::lock_guard guard(lock_);
        auto it = findLocked(key);
        if (it == pending_.end()) return;
        probe = it->probe;
        pending_.erase(it);
    }
    // The entry is already gone by now, so a probe that expires while nothing listens is dropped
    // without counting as missed.
    if (!ops_.isListening()) return;
    {
        std::lock_guard guard(lock_);
        ++stats_.missed;
        // After a warning at 100.0, a miss at 103.0 is only counted, while one at 105.0 is
        // reported again. The initial infinity lets the first miss through, and so does a clock
        // value earlier than the last warning. A silenced miss leaves lastMissed as it was.
        if (std::isfinite(lastWarningAt_) && lastWarningAt_ <= t && t - lastWarningAt_ < warningCooldownSec) return;
        lastWarningAt_ = t;
    }
    // Both providers run without the lock, which is why it is taken again below to store the
    // report.
    MissedReport report{key.eventNumber, probe.button, key.isUp, ops_.postEventAccessProvider(), ops_.externalFilterOwnersProvider()};
    {
        std::lock_guard guard(lock_);
        stats_.lastMissed = report;
    }
    ops_.onMissed(report);
}

// The counts in stats_ survive a reset. Clearing the warning time lets the next miss be reported
// at once.
void ClickReplayLoopbackTracker::reset() {
    std::vector<platform::TimerHandle> timers;
    {
        std::lock_guard guard(lock_);
        for (auto& entry : pending_) {
            if (entry.probe.hasTimer) timers.push_back(entry.probe.timer);
        }
        pending_.clear();
        lastWarningAt_ = -std::numeric_limits<double>::infinity();
    }
    for (auto& timer : timers) timer.cancel();
}

ClickReplayLoopbackTracker::Stats ClickReplayLoopbackTracker::stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

std::size_t ClickReplayLoopbackTracker::pendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

std::string ClickReplayLoopbackTracker::diagnosticsLine() const {
    // Each call takes the lock for itself, as std::mutex can't be locked twice by one thread, so
    // pending may be slightly newer than the other counts.
    const auto s = stats();
    const auto pending = pendingCount();
    std::string line = fmt::format("clickReplayLoopback registered={} returned={} missed={} pending={}", s.registered, s.returned,
                                   s.missed, pending);
    if (s.lastMissed) {
        line += fmt::format(" lastMissed=(phase={} button={} eventNumber={})", s.lastMissed->isUp ? "up" : "down",
                            s.lastMissed->button, s.lastMissed->eventNumber);
    }
    return line;
}

std::string ClickReplayLoopbackTracker::missedLine(const MissedReport& report) {
    const std::string owners = report.externalMouseFilterOwners.empty() ? "none" : fmt::format("{}", fmt::join(report.externalMouseFilterOwners, ","));
    return fmt::format("合成点击未回环到达 Fenro 会话层 Tap（疑似被系统权限或上游过滤拦截）phase={} button={} eventNumber={} "
                       "postEventAccess={} externalMouseFilters=[{}]",
                       report.isUp ? "up" : "down", report.button, report.eventNumber, report.postEventAccess ? "true" : "false",
                       owners);
}

} // namespace morvane
