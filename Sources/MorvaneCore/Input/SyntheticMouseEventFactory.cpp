/*
 * Builds the down and up events that replay a click, and works out the values they carry.
 * recordPhysicalClickHint notes the click count of a physical click; resolveReplayClickState uses
 * up such a hint or counts on from the last replayed click. Release delay and modifier flags are
 * pure choices by button, trigger and application. createClickEvents takes these values as
 * arguments, limits them and returns nothing if the position, button or time is unusable. Hints
 * and last click share one lock, while the event number has its own.
 */
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace morvane::SyntheticMouseEventFactory {
namespace {

// Never freed, so the mutex remains usable while static objects are being destroyed at exit;
// memory() does the same.
std::mutex& eventNumberLock() {
    static auto* m = new std::mutex();
    return *m;
}
std::int64_t eventNumberCounter = 0;

// The last click resolved for replay, with the count it was given.
struct LastClick {
    std::uint32_t button = 0;
    platform::Point point;
    double time = 0;
    std::int64_t clickState = 0;
};
struct ClickMemory {
    std::mutex lock;
    std::optional<LastClick> last;
    std::vector<PendingPhysicalClickHint> hints;
};
ClickMemory& memory() {
    static auto* m = new ClickMemory();
    return *m;
}


// A byte no trimming removes at an identifier's edge: printable ASCII other than the space.
bool isPlainEdge(char c) { return c > ' ' && c < 0x7f; }

// Asked at every replayed right click: the usual identifier needs no trimmed copy, and its
// normalized forms are looked up without being built.
bool contextMenuIsSlow(const std::optional<std::string>& bundleIdentifier) {
    // Doubt counts as slow: no identifier, or one that is empty after trimming, gets the longer
    // wait.
    if (!bundleIdentifier) return true;
    const std::string& id = *bundleIdentifier;
    std::string trimmedCopy;
    // Views either id or trimmedCopy, so the copy is declared outside the block below and outlives
    // its use.
    std::string_view trimmed = id;
    if (id.empty() || !isPlainEdge(id.front()) || !isPlainEdge(id.back())) {
        trimmedCopy = ConflictText::trimmed(id);
        trimmed = trimmedCopy;
    }
    if (trimmed.empty()) return true;
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(trimmed))) return true;
    const auto& slow = slowContextMenuBundleIdentifiers();
    if (ConflictText::normalizedIn(ProcessRelationship::canonicalBundleId(trimmed), slow)) return true;
    return ConflictText::normalizedIn(trimmed, slow);
}

} // namespace

// The transparent comparator std::less<> allows lookups by string_view without building a string.
const std::set<std::string, std::less<>>& slowContextMenuBundleIdentifiers() {
    static const std::set<std::string, std::less<>> ids{"com.apple.finder", "com.tencent.xinwechat", "com.tencent.qq",
                                                        "com.tencent.weworkmac"};
    return ids;
}

std::int64_t allocateEventNumber() {
    std::lock_guard guard(eventNumberLock());
    // Numbers run from 1 and return to 1 after the maximum, where adding would overflow; 0 and
    // negative numbers are not handed out.
    eventNumberCounter = eventNumberCounter == std::numeric_limits<std::int64_t>::max() ? 1 : eventNumberCounter + 1;
    return eventNumberCounter;
}

// The first matching rule decides. A left click depends on the application only with the control
// trigger, because a control-click opens a context menu on macOS just as a right click does. A
// right click in "com.apple.finder" gets releaseDelaySec; a middle click gets fastReleaseDelaySec
// unless another mouse filter is present.
double recommendedReleaseDelay(const std::optional<std::string>& bundleIdentifier, std::uint32_t button,
                               bool hasCoResidentMouseFilter, bool isInMenuBar, TriggerButtonType triggerButton) {
    if (hasCoResidentMouseFilter) return releaseDelaySec;
    if (button == 1) {
        if (!bundleIdentifier || isInMenuBar) return releaseDelaySec;
        return contextMenuIsSlow(bundleIdentifier) ? releaseDelaySec : fastReleaseDelaySec;
    }
    if (button != 0) return fastReleaseDelaySec;
    if (triggerButton != TriggerButtonType::leftMouseWithControl) return fastReleaseDelaySec;
    if (isInMenuBar || !bundleIdentifier) return releaseDelaySec;
    return contextMenuIsSlow(bundleIdentifier) ? releaseDelaySec : fastReleaseDelaySec;
}

platform::EventFlags intentionalModifierFlags(std::uint32_t button, TriggerButtonType triggerButton,
                                              platform::EventFlags liveFlags) {
    if (button != 0) return 0;
    // A trigger with its own modifier yields that modifier alone, whatever else is held: with the
    // option trigger, a live command key is dropped. Only the default case looks at the live
    // flags.
    switch (triggerButton) {
    case TriggerButtonType::leftMouseWithOption: return platform::EventFlag::alternate;
    case TriggerButtonType::leftMouseWithCommand: return platform::EventFlag::command;
    case TriggerButtonType::leftMouseWithControl: return platform::EventFlag::control;
    default: return liveFlags & intentionalModifierMask;
    }
}

// A count of 2 or more, passed in or taken from a hint, is used up to 16. With 1 or none, time and
// distance to the last replayed click decide. After a click at 10.0 s with count 1 and a window of
// 0.5 s, one at 10.3 s in the same place gets 2, one at 10.6 s gets 1.
std::int64_t resolveReplayClickState(std::uint32_t button, platform::Point point, std::optional<std::int64_t> physicalClickState,
                                     double now, double doubleClickInterval) {
    const double window = std::isfinite(doubleClickInterval) ? std::clamp(doubleClickInterval, 0.15, 1.5) : 0.5;
    auto& m = memory();
    std::lock_guard guard(m.lock);
    std::int64_t value = physicalClickState.value_or(0);
    if (value < 1) {
        auto it = std::ranges::find_if(m.hints, [&](const PendingPhysicalClickHint& h) {
            return h.button == button && distance(h.point, point) <= 2.0;
        });
        if (it != m.hints.end()) {
            value = it->clickState;
            // Removed so that one physical click supplies its count to one replay only.
            m.hints.erase(it);
        }
    }
    std::int64_t result = 1;
    if (value >= 2) {
        result = std::min<std::int64_t>(value, 16);
    } else if (m.last && m.last->button == button && now >= m.last->time && now - m.last->time <= window &&
               distance(m.last->point, point) <= 6.0) {
        result = std::min<std::int64_t>(m.last->clickState + 1, 16);
    }
    // Stored for single clicks too, so that the next can count on from it: three quick clicks in
    // one place give 1, 2, 3.
    m.last = LastClick{button, point, now, result};
    return result;
}

void recordPhysicalClickHint(std::uint32_t button, std::int64_t clickState, platform::Point point, double uptime) {
    if (clickState < 1) return;
    auto& m = memory();
    std::lock_guard guard(m.lock);
    // Hints older than 2 s go, and so do those stamped later than now, which would otherwise
    // outlast the limit.
    std::erase_if(m.hints, [&](const PendingPhysicalClickHint& h) {
        return h.recordedAt > uptime || uptime - h.recordedAt > 2.0;
    });
    // New hints go to the end, so the first is the oldest; dropping it keeps the list at 8 at
    // most.
    if (m.hints.size() > 7) m.hints.erase(m.hints.begin());
    m.hints.push_back({button, point, clickState, uptime});
}

std::optional<std::pair<platform::InputEvent, platform::InputEvent>> createClickEvents(std::uint32_t button, platform::Point point,
                                                                                     double uptimeSec, double releaseDelaySec,
                                                                                     platform::EventFlags modifierFlags,
                                                                                     std::int64_t clickState) {
    std::uint64_t spacing = releaseDelayNano;
    if (std::isfinite(releaseDelaySec)) {
        // Held between 1 ms and 1 s: a delay of 0 gives 1,000,000 ns, one of 5 gives 1,000,000,000
        // ns. Testing the upper bound first keeps llround within its range. The parameter hides
        // the namespace constant of the same name, and a delay that is not finite leaves the
        // default spacing.
        spacing = releaseDelaySec > 1.0 ? 1'000'000'000ull
                                        : static_cast<std::uint64_t>(std::llround(std::max(releaseDelaySec, 0.001) * 1e9));
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || button >= 32) return std::nullopt;
    if (!std::isfinite(uptimeSec) || uptimeSec < 0) return std::nullopt;
    const double downNanos = uptimeSec * 1e9;
    // As a double this literal rounds to 2^64, so a sum that does not fit the 64-bit timestamp is
    // refused before the cast, which would be undefined for it.
    if (downNanos + static_cast<double>(spacing) >= 18446744073709551615.0) return std::nullopt;
    using T = platform::InputEventType;
    const T downType = button == 0 ? T::leftMouseDown : button == 1 ? T::rightMouseDown : T::otherMouseDown;
    const T upType = button == 0 ? T::leftMouseUp : button == 1 ? T::rightMouseUp : T::otherMouseUp;
    auto down = platform::InputEvent::mouse(downType, point, button);
    auto up = platform::InputEvent::mouse(upType, point, button);
    down.timestamp = static_cast<std::uint64_t>(downNanos);
    up.timestamp = down.timestamp + spacing;
    const auto flags = modifierFlags & intentionalModifierMask;
    const auto state = std::clamp<std::int64_t>(clickState, 1, 16);
    // Taken after the checks, so a refused click uses up no number. Both events carry the same
    // one, which ties the release to its press.
    const auto number = allocateEventNumber();
    for (auto* event : {&down, &up}) {
        event->flags = flags;
        // The tag lets these events be told from physical ones.
        event->setIntegerField(platform::EventField::eventSourceUserData, KeySimulation::syntheticEventTag);
        event->setIntegerField(platform::EventField::mouseEventNumber, number);
        event->setIntegerField(platform::EventField::mouseEventButtonNumber, button);
        event->setIntegerField(platform::EventField::mouseEventClickState, state);
    }
    return std::pair{std::move(down), std::move(up)};
}

// Forgets the click history only; the event number keeps counting.
void resetClickStateForTesting() {
    auto& m = memory();
    std::lock_guard guard(m.lock);
    m.last.reset();
    m.hints.clear();
}

// Counts hints as stored, including expired ones that the next recordPhysicalClickHint would
// remove.
std::size_t pendingHintCountForTesting() {
    auto& m = memory();
    std::lock_guard guard(m.lock);
    return m.hints.size();
}

} // namespace morvane::SyntheticMouseEventFactory
