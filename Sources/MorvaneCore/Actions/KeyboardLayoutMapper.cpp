/*
 * Maps characters to key codes and key codes to display text for the installed keyboard layout.
 * Lookups share one immutable snapshot, read from the layout service on the main loop and read
 * again when that service reports a change or a lookup finds another service installed. A lookup
 * on another thread does not query the layout: without a matching snapshot it posts a rebuild,
 * works on an empty one meanwhile and falls back to ShortcutParser.
 */
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/KeyboardLayout.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace morvane::KeyboardLayoutMapper {

namespace {

using platform::KeyboardLayout;
using platform::MainLoop;

// Compares ownership, not addresses, so it works on an expired pointer without locking it. An
// empty weak pointer equals a null service, which is why callers also test a flag or `snapshot_`
// before they trust a match.
bool sameService(const std::weak_ptr<KeyboardLayout>& a, const std::shared_ptr<KeyboardLayout>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

std::optional<std::string> translate(const KeyboardLayout& layout, std::uint16_t keyCode, bool shift) {
    const auto text = layout.text(keyCode, shift);
    if (!text) return std::nullopt;
    std::string trimmed = UnicodeText::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

bool isCharacterKey(std::uint16_t keyCode) { return std::ranges::find(characterKeys, keyCode) != characterKeys.end(); }

std::shared_ptr<KeyboardLayout> installedLayout() { return platform::services()->keyboardLayout; }

// The one snapshot of the process and the observation of the layout service it was read from.
// A new backend (a test's fresh desktop) brings a new service: its snapshot is read again and
// its changes observed instead.
class SnapshotCache : public std::enable_shared_from_this<SnapshotCache> {
public:
    ~SnapshotCache() {
        if (const auto layout = observedLayout_.lock(); layout && observer_ != 0) layout->removeObserver(observer_);
    }

    // The request is recorded under the lock before anything is installed, so callers racing here
    // for one service install once. The lock is let go first because `installObservers` takes it
    // again.
    void installObserversIfNeeded(const std::shared_ptr<KeyboardLayout>& layout) {
        {
            std::lock_guard guard(lock_);
            if (observersRequested_ && sameService(observersRequestedFor_, layout)) return;
            observersRequested_ = true;
            observersRequestedFor_ = layout;
        }
        if (MainLoop::isMainThread()) {
            installObservers(layout);
            return;
        }
        MainLoop::shared().post([weak = weak_from_this(), target = std::weak_ptr(layout)] {
            const auto self = weak.lock();
            const auto layout = target.lock();
            if (self && layout) self->installObservers(layout);
        });
    }

    // Main loop only.
    std::shared_ptr<const Snapshot> rebuild() {
        // The layout is read outside the lock, so other threads wait only for the pointer swap. A
        // reader still holding the former snapshot keeps it intact.
        const auto layout = installedLayout();
        auto snapshot = std::make_shared<const Snapshot>(buildSnapshot(layout.get()));
        std::lock_guard guard(lock_);
        snapshot_ = snapshot;
        snapshotSource_ = layout;
        // Lets the next `scheduleWarmUp` post again; until here, repeated requests for the same
        // service share one posted rebuild.
        warmupScheduled_ = false;
        return snapshot;
    }

    void scheduleWarmUp(const std::shared_ptr<KeyboardLayout>& layout) {
        {
            std::lock_guard guard(lock_);
            if (warmupScheduled_ && sameService(warmupScheduledFor_, layout)) return;
            warmupScheduled_ = true;
            warmupScheduledFor_ = layout;
        }
        MainLoop::shared().post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->rebuild();
        });
    }

    std::shared_ptr<const Snapshot> current() {
        const auto layout = installedLayout();
        bool observed = false;
        {
            std::lock_guard guard(lock_);
            observed = observersRequested_ && sameService(observersRequestedFor_, layout);
            // The usual path: one lock and no work, taken only when both the observation and the
            // snapshot belong to the installed service.
            if (observed && snapshot_ && sameService(snapshotSource_, layout)) return snapshot_;
        }
        // Observation comes before the snapshot is built, so on the main loop a layout change
        // after the build is not missed.
        if (!observed) installObserversIfNeeded(layout);
        {
            std::lock_guard guard(lock_);
            if (snapshot_ && sameService(snapshotSource_, layout)) return snapshot_;
        }
        if (MainLoop::isMainThread()) return rebuild();
        scheduleWarmUp(layout);
        // The placeholder is not stored in `snapshot_`, so later calls keep looking and get the
        // real snapshot once the posted rebuild has run.
        static const auto placeholder = std::make_shared<const Snapshot>();
        return placeholder;
    }

private:
    // Main loop only.
    void installObservers(const std::shared_ptr<KeyboardLayout>& layout) {
        std::shared_ptr<KeyboardLayout> previous;
        platform::ObserverID previousObserver = 0;
        {
            std::lock_guard guard(lock_);
            // A later request for another service has taken over.
            if (!sameService(observersRequestedFor_, layout) || sameService(observedLayout_, layout)) return;
            // The old observation is taken out of the fields under the lock, but the service is
            // called after it is released: a notice delivered during such a call runs `rebuild`,
            // which needs the same lock.
            previous = observedLayout_.lock();
            previousObserver = observer_;
            observedLayout_.reset();
            observer_ = 0;
        }
        if (previous && previousObserver != 0) previous->removeObserver(previousObserver);
        if (!layout) return;
        const platform::ObserverID observer = layout->observeLayoutChanges([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->rebuild();
        });
        std::lock_guard guard(lock_);
        observedLayout_ = layout;
        observer_ = observer;
    }

    // Guards all the fields below.
    std::mutex lock_;
    std::shared_ptr<const Snapshot> snapshot_;
    // Weak, like the other service references here, so the cache does not keep a replaced service
    // alive.
    std::weak_ptr<KeyboardLayout> snapshotSource_;
    bool warmupScheduled_ = false;
    std::weak_ptr<KeyboardLayout> warmupScheduledFor_;
    bool observersRequested_ = false;
    // Set as soon as an observation is asked for, on any thread; `observedLayout_` follows only
    // when the main loop has installed it.
    std::weak_ptr<KeyboardLayout> observersRequestedFor_;
    std::weak_ptr<KeyboardLayout> observedLayout_;
    platform::ObserverID observer_ = 0;
};

SnapshotCache& cache() {
    // Held by a shared_ptr because `weak_from_this` needs an owner, and never destroyed, so
    // lookups late in process exit still work.
    static auto* const instance = new std::shared_ptr<SnapshotCache>(std::make_shared<SnapshotCache>());
    return **instance;
}

} // namespace

Snapshot buildSnapshot(const KeyboardLayout* layout) {
    Snapshot snapshot;
    if (!layout) return snapshot;
    if (auto identifier = layout->currentLayoutIdentifier(); !identifier.empty()) snapshot.layoutID = std::move(identifier);
    // Unshifted meanings win over shifted ones, earlier keys over later ones.
    for (const std::uint16_t key : characterKeys) {
        const auto text = translate(*layout, key, false);
        if (!text) continue;
        snapshot.keyCodeToDisplay[key] = UnicodeText::uppercased(*text);
        snapshot.charToKeyCode.try_emplace(ExclusionText::lowercased(*text), key);
    }
    // A second pass rather than one loop: if an early key types "/" with shift and a later one
    // without, the later key is already entered and try_emplace leaves it. A shifted "A"
    // lowercases to "a" and so usually adds nothing.
    for (const std::uint16_t key : characterKeys) {
        if (const auto text = translate(*layout, key, true)) snapshot.charToKeyCode.try_emplace(ExclusionText::lowercased(*text), key);
    }
    return snapshot;
}

void warmUp() {
    auto& snapshots = cache();
    const auto layout = installedLayout();
    snapshots.installObserversIfNeeded(layout);
    if (MainLoop::isMainThread()) snapshots.rebuild();
    else snapshots.scheduleWarmUp(layout);
}

void refreshSnapshot() {
    auto& snapshots = cache();
    // Off the main loop this returns before the new snapshot exists; lookups get the former one
    // until the posted rebuild runs.
    if (MainLoop::isMainThread()) {
        snapshots.rebuild();
        return;
    }
    const auto layout = installedLayout();
    snapshots.installObserversIfNeeded(layout);
    snapshots.scheduleWarmUp(layout);
}

Snapshot currentSnapshot() { return *cache().current(); }

std::string currentLayoutIdentifier() { return cache().current()->layoutID; }

std::optional<std::uint16_t> keyCodeForCommandCharacters(std::string_view characters) {
    // Matched before trimming, which would leave nothing of a space, a tab or a line end.
    if (characters == " ") return 49;
    if (characters == "\t") return 48;
    if (characters == "\r" || characters == "\n") return 36;
    if (characters == "\b" || characters == "\x7F") return 51;
    const std::string trimmed = UnicodeText::trimmed(characters);
    if (trimmed.empty()) return std::nullopt;
    {
        // The local pointer keeps the map alive while the iterator is used, even if a rebuild
        // replaces the snapshot meanwhile.
        const auto snapshot = cache().current();
        if (const auto it = snapshot->charToKeyCode.find(ExclusionText::lowercased(trimmed)); it != snapshot->charToKeyCode.end())
            return it->second;
    }
    // The prefix only turns the text into a shortcut the parser can read: "K" missing from the
    // snapshot is parsed as "cmd+K", and just its key code is returned.
    if (const auto parsed = ShortcutParser::parse("cmd+" + trimmed)) return parsed->shortcut.keyCode;
    return std::nullopt;
}

std::optional<std::string> displayStringForKeyCode(std::uint16_t keyCode) {
    if (isCharacterKey(keyCode)) {
        const auto snapshot = cache().current();
        if (const auto it = snapshot->keyCodeToDisplay.find(keyCode); it != snapshot->keyCodeToDisplay.end() && !it->second.empty())
            return it->second;
        // The snapshot may predate the key; asking the layout itself is for the main loop only.
        if (MainLoop::isMainThread()) {
            if (const auto layout = installedLayout()) {
                if (const auto text = translate(*layout, keyCode, false)) {
                    if (auto upper = UnicodeText::uppercased(*text); !upper.empty()) return upper;
                }
            }
        }
    }
    // Reached by keys outside `characterKeys`, and by character keys for which the layout gave no
    // text.
    return ShortcutParser::displayString(keyCode);
}

} // namespace morvane::KeyboardLayoutMapper
