#include "Platform/X11/X11PostLedger.hpp"

#include <algorithm>

namespace morvane::platform::x11 {

void X11PostLedger::expect(Entry entry) {
    std::lock_guard lock(mutex_);
    expire(entry.postedAt);
    entries_.push_back(std::move(entry));
    noteCount();
}

void X11PostLedger::expire(double now) {
    const auto kept = std::ranges::find_if(entries_, [&](const Entry& entry) { return !(now - entry.postedAt > expiry); });
    entries_.erase(entries_.begin(), kept);
    noteCount();
}

std::optional<X11PostLedger::Match> X11PostLedger::matchRaw(EchoKind kind, std::uint32_t detail, double now) {
    if (looksEmpty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    expire(now);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return !entry.rawSeen && entry.kind == kind && entry.detail == detail;
    });
    if (it == entries_.end()) return std::nullopt;
    Match match{it->delivered, it->expectsGrabEcho, std::move(it->event), it->location, it->answeredBy};
    if (it->expectsGrabEcho) {
        it->rawSeen = true;
    } else {
        entries_.erase(it);
        noteCount();
    }
    return match;
}

std::optional<X11PostLedger::Match> X11PostLedger::matchGrab(EchoKind kind, std::uint32_t detail, double now) {
    if (looksEmpty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    expire(now);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.expectsGrabEcho && entry.kind == kind && entry.detail == detail;
    });
    if (it == entries_.end()) return std::nullopt;
    // The grab echo may come first when the server reorders: the raw echo is then still owed.
    Match match{it->delivered && !it->rawSeen, true, it->rawSeen ? InputEvent{} : std::move(it->event), it->location, it->answeredBy};
    if (it->rawSeen) {
        entries_.erase(it);
        noteCount();
    } else {
        it->expectsGrabEcho = false;
        it->delivered = false;
    }
    return match;
}

bool X11PostLedger::awaitsGrabEcho(EchoKind kind) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(entries_, [&](const Entry& entry) { return entry.expectsGrabEcho && entry.kind == kind; });
}

void X11PostLedger::noteAnswer(EchoKind kind, std::uint32_t detail, std::uint32_t sequence) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& entry) {
        return entry.expectsGrabEcho && entry.kind == kind && entry.detail == detail && !entry.answeredBy;
    });
    if (it != entries_.rend()) it->answeredBy = sequence;
}

std::size_t X11PostLedger::pendingCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace morvane::platform::x11
