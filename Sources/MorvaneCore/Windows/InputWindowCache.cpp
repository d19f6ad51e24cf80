#include "MorvaneCore/Windows/InputWindowCache.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <limits>
#include <utility>

namespace morvane {
namespace {

constexpr double idleHoldLimit = 30.0;
constexpr double throttle = 0.016;
constexpr double slowReadLimit = 1.5;

// The rows a read at any point shares while the window server tells of no change: read and
// parsed once, then kept. A stroke reads at every pointer move it makes; the list is as long as
// the desktop is full, and only what lies under the point depends on where the pointer is.
struct SharedRead {
    std::uint64_t generation = 0;
    std::set<platform::WindowID> ignored;
    std::set<platform::ProcessID> known;
    CachedInputWindows::Rows rows;
};

// The kept reads, one per set of left-out windows (a handful at most: the input-window thread's,
// the window lookups'); the lock guards them against reads on other threads (readNow, a lookup).
constexpr std::size_t keptReadLimit = 4;
struct KeptReads {
    std::mutex lock;
    std::vector<SharedRead> reads;
};
// Never destroyed: a read on a worker may still be under way as the process exits, and would
// touch the list after the exit's destructors had freed it.
KeptReads& keptReads() {
    static auto* kept = new KeptReads;
    return *kept;
}

std::set<platform::ProcessID> knownPassThroughPIDs() {
    auto& mirror = MainThreadUISnapshotCache::shared();
    std::set<platform::ProcessID> known;
    if (mirror.hasInitializedSnapshot()) {
        const auto pids = mirror.snapshotPassThroughOverlayPIDs();
        known.insert(pids.begin(), pids.end());
    }
    return known;
}

std::optional<CachedInputWindows::Rows> interactiveRows(const std::set<platform::WindowID>& ignored, const std::set<platform::ProcessID>& known,
                                                        platform::ProcessID own) {
    const auto services = platform::services();
    const auto generation = services->windowServer ? services->windowServer->windowsGeneration() : std::nullopt;
    const std::uint64_t readAt = generation.value_or(0);
    const auto sameKey = [&](const SharedRead& kept) { return kept.ignored == ignored && kept.known == known; };
    auto& kept = keptReads();
    if (generation) {
        std::lock_guard guard(kept.lock);
        if (const auto it = std::ranges::find_if(kept.reads, sameKey); it != kept.reads.end() && it->generation == readAt) return it->rows;
    }
    auto rows = PointerWindowIdentity::onScreenRows();
    if (!rows) return std::nullopt;
    if (!ignored.empty()) {
        std::erase_if(*rows, [&](const platform::WindowRow& row) {
            const auto number = WindowRowRead::windowNumber(row);
            const auto pid = WindowRowRead::ownerPID(row);
            return number && pid && *pid == own && ignored.contains(*number);
        });
    }
    auto parsed = CachedInputWindows::parse(std::move(*rows));
    // Kept only when nothing changed while it was read: a change meanwhile may be half in it.
    const auto after = services->windowServer ? services->windowServer->windowsGeneration() : std::nullopt;
    const bool unchanged = generation.has_value() && after.has_value() && after.value_or(0) == readAt;
    std::lock_guard guard(kept.lock);
    std::erase_if(kept.reads, sameKey);
    if (unchanged) {
        if (kept.reads.size() >= keptReadLimit) kept.reads.erase(kept.reads.begin());
        kept.reads.push_back(SharedRead{readAt, ignored, known, parsed});
    }
    return parsed;
}

std::optional<CachedInputWindows> liveRead(const InputWindowRead& input) {
    if (!isInputWindowTrackingEnabled()) return std::nullopt;
    const auto services = platform::services();
    const platform::ProcessID own = services->workspace ? services->workspace->currentProcessID() : 0;
    auto known = knownPassThroughPIDs();
    auto rows = interactiveRows(input.ignored, known, own);
    if (!rows) return std::nullopt;
    std::set<platform::WindowID> confirmed;
    for (const auto& [id, pid] : confirmedPassThroughWindows()) confirmed.insert(id);
    const auto front = PointerWindowIdentity::resolveFrontSurface(rows->rows, rows->parsed, input.displays, known, confirmed, input.point);
    const auto hit = front.lookedThrough ? front.hit : std::nullopt;
    auto confirmedNow = confirmPassThroughOverlays(input.point, rows->rows, rows->parsed, input.displays, hit);
    return CachedInputWindows::sharing(*rows, input.displays, input.point, hit, std::move(known), std::move(confirmedNow));
}

} // namespace

std::optional<CachedInputWindows::Rows> InputWindowCache::keptInteractiveRows(const std::set<platform::WindowID>& ignored) {
    const auto services = platform::services();
    const platform::ProcessID own = services->workspace ? services->workspace->currentProcessID() : 0;
    return interactiveRows(ignored, knownPassThroughPIDs(), own);
}

void InputWindowCache::forgetKeptRows() {
    auto& kept = keptReads();
    std::lock_guard guard(kept.lock);
    kept.reads.clear();
}

InputWindowCache::Operations InputWindowCache::liveOperations() {
    return Operations{
        .now = [] { return platform::clock().uptime(); },
        .read = liveRead,
        .enqueue =
            [](std::function<void()> work) {
                // Where the window server's notices are read, a read costs no thread of its own.
                const auto services = platform::services();
                if (services->windowServer && services->windowServer->offerToNoticeReader(std::move(work))) return;
                static auto* queue = new platform::SerialQueue("fenro.input.windows");
                queue->async(std::move(work));
            },
        .generation = []() -> std::optional<std::uint64_t> {
            const auto services = platform::services();
            return services->windowServer ? services->windowServer->windowsGeneration() : std::nullopt;
        },
    };
}

InputWindowCache& InputWindowCache::shared() {
    static auto* instance = new InputWindowCache(liveOperations());
    return *instance;
}

InputWindowCache::InputWindowCache(Operations operations)
    : ops_(std::move(operations)), self_(std::make_shared<InputWindowCache*>(this)) {}

InputWindowCache::~InputWindowCache() {
    std::lock_guard guard(lock_);
    self_.reset();
}

std::shared_ptr<const InputWindowCache::Stored> InputWindowCache::loadStored() const {
    return stored_.load();
}

void InputWindowCache::publish(std::shared_ptr<const Stored> stored) {
    // The old snapshot, when this was its last holder, is released after the exchange.
    const auto previous = stored_.exchange(std::move(stored));
}

CachedInputWindowsPtr InputWindowCache::cachedSnapshot(bool allowIdleHold, double maxAge) const {
    const double t = ops_.now();
    const auto stored = loadStored();
    if (!stored) return nullptr;
    const double at = stored->time.load(std::memory_order_acquire);
    if (at > t) return nullptr;
    const double age = t - at;
    if (age <= maxAge) return stored->value;
    // Nothing changed on screen since it was read: as good as a read now, however old.
    if (stored->value && stored->generation && ops_.generation && ops_.generation() == stored->generation) return stored->value;
    if (allowIdleHold && idleHold_.load(std::memory_order_acquire)) {
        if (age <= idleHoldLimit) return stored->value;
        idleHold_.store(false, std::memory_order_release);
    }
    return nullptr;
}

CachedInputWindowsPtr InputWindowCache::lastGoodSnapshotDuringRefresh(double maxAge) const {
    {
        std::lock_guard guard(lock_);
        if (!inFlight_ && !pending_) return nullptr;
    }
    const double t = ops_.now();
    const auto stored = loadStored();
    if (!stored) return nullptr;
    const double at = stored->time.load(std::memory_order_acquire);
    if (at > t || t - at > maxAge) return nullptr;
    return stored->value;
}

CachedInputWindowsPtr InputWindowCache::currentOrHeldSnapshot(double maxAge, double holdLimit) const {
    if (auto fresh = cachedSnapshot(true, maxAge)) return fresh;
    if (auto held = lastGoodSnapshotDuringRefresh(holdLimit)) return held;
    // A read publishes its answer before it stops being outstanding: one that was outstanding at
    // the first look and no longer is at the second has published by now.
    return cachedSnapshot(true, maxAge);
}

void InputWindowCache::requestRead(platform::Point point, const std::vector<platform::Rect>& displays,
                                   const std::set<platform::WindowID>& ignored, bool force) {
    const double t = ops_.now();
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    std::uint64_t generation = 0;
    std::weak_ptr<InputWindowCache*> weak;
    {
        std::lock_guard guard(lock_);
        if (inFlight_) {
            const bool wasForced = pending_ && pending_->force;
            // Assigned in place: the pending request's containers are reused when there is one.
            if (!pending_) pending_.emplace();
            pending_->read.point = point;
            pending_->read.displays = displays;
            pending_->read.ignored = ignored;
            pending_->force = force || wasForced;
            return;
        }
        if (!(force || t < lastStarted_ || t - lastStarted_ >= throttle)) return;
        lastStarted_ = t;
        ++readsStarted_;
        if (const auto kept = unchangedFor(point, displays, ignored)) {
            // The pointer is where the snapshot was read and the window server told of no change
            // since (a click where the pointer rests): it stands, as young as a new read, without
            // waking the reading thread. The request equals what the snapshot was read for, so
            // only its time moves on.
            kept->time.store(ops_.now(), std::memory_order_release);
            idleHold_.store(false);
            return;
        }
        inFlight_ = true;
        generation = generation_;
        weak = self_;
    }
    ops_.enqueue([weak, generation, read = InputWindowRead{point, displays, ignored}] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->completeRead(generation, read);
    });
}

std::shared_ptr<const InputWindowCache::Stored> InputWindowCache::unchangedFor(const InputWindowRead& read) const {
    return unchangedFor(read.point, read.displays, read.ignored);
}

std::shared_ptr<const InputWindowCache::Stored> InputWindowCache::unchangedFor(platform::Point point, const std::vector<platform::Rect>& displays,
                                                                            const std::set<platform::WindowID>& ignored) const {
    const auto generation = ops_.generation ? ops_.generation() : std::nullopt;
    if (!generation) return nullptr;
    auto stored = loadStored();
    if (!stored || !stored->value || stored->generation != generation || !stored->read) return nullptr;
    const auto& read = *stored->read;
    if (read.point != point || read.displays != displays || read.ignored != ignored) return nullptr;
    return stored;
}

void InputWindowCache::completeRead(std::uint64_t generation, const InputWindowRead& input) {
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation) return;
    }
    std::shared_ptr<const Stored> fresh;
    if (const auto kept = unchangedFor(input)) {
        // The pointer rests and the window server told of no change: the snapshot stands, as
        // young as a new read.
        fresh = std::make_shared<const Stored>(ops_.now(), kept->value, kept->read, kept->generation);
    } else {
        const auto before = ops_.generation ? ops_.generation() : std::nullopt;
        const double t0 = ops_.now();
        auto result = ops_.read(input);
        const double t1 = ops_.now();
        if (result && t1 >= t0 && t1 - t0 <= slowReadLimit) {
            const auto after = ops_.generation ? ops_.generation() : std::nullopt;
            fresh = std::make_shared<const Stored>(t1, std::make_shared<const CachedInputWindows>(std::move(*result)), input,
                                                          before && after == before ? before : std::nullopt);
        }
    }
    std::optional<Pending> next;
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation) return;
        publish(std::move(fresh));
        idleHold_.store(false);
        inFlight_ = false;
        next = std::move(pending_);
        pending_.reset();
        if (!next && rereadAfterFlight_) next = Pending{input, true};
        rereadAfterFlight_ = false;
    }
    if (next) requestRead(next->read.point, next->read.displays, next->read.ignored, next->force);
}

void InputWindowCache::windowsChanged() {
    idleHold_.store(false, std::memory_order_release);
    const auto stored = loadStored();
    if (!stored || !stored->value || !stored->read) return;
    if (stored->generation && ops_.generation && ops_.generation() == stored->generation) return;
    {
        std::lock_guard guard(lock_);
        // A read asked for already is where the pointer is now: it goes ahead, forced. One under
        // way may have looked before the change: the same is read once more after it.
        if (pending_) {
            pending_->force = true;
            return;
        }
        if (inFlight_) {
            rereadAfterFlight_ = true;
            return;
        }
    }
    const InputWindowRead read = *stored->read;
    requestRead(read.point, read.displays, read.ignored, true);
}

void InputWindowCache::invalidate() {
    std::lock_guard guard(lock_);
    ++generation_;
    publish(nullptr);
    pending_.reset();
    inFlight_ = false;
    rereadAfterFlight_ = false;
    idleHold_.store(false, std::memory_order_release);
    lastStarted_ = -std::numeric_limits<double>::infinity();
}

void InputWindowCache::store(CachedInputWindows value) {
    const double t = ops_.now();
    std::lock_guard guard(lock_);
    publish(std::make_shared<const Stored>(t, std::make_shared<const CachedInputWindows>(std::move(value))));
    idleHold_.store(false);
}

CachedInputWindowsPtr InputWindowCache::readNow(const InputWindowRead& read) {
    if (const auto kept = unchangedFor(read)) {
        publish(std::make_shared<const Stored>(ops_.now(), kept->value, kept->read, kept->generation));
        return kept->value;
    }
    // Kept with what it was read for and the window server's generation, as a background read's
    // answer is, so that it stands for later reads while nothing changes on screen.
    const auto before = ops_.generation ? ops_.generation() : std::nullopt;
    auto value = ops_.read ? ops_.read(read) : std::nullopt;
    if (!value) return nullptr;
    const auto after = ops_.generation ? ops_.generation() : std::nullopt;
    auto stored = std::make_shared<const Stored>(ops_.now(), std::make_shared<const CachedInputWindows>(std::move(*value)), read,
                                                        before && after == before ? before : std::nullopt);
    auto snapshot = stored->value;
    {
        std::lock_guard guard(lock_);
        publish(std::move(stored));
        idleHold_.store(false);
    }
    return snapshot;
}

bool InputWindowCache::isReadInFlight() const {
    std::lock_guard guard(lock_);
    return inFlight_;
}

std::optional<InputWindowRead> InputWindowCache::pendingRead() const {
    std::lock_guard guard(lock_);
    if (!pending_) return std::nullopt;
    return pending_->read;
}

bool InputWindowCache::isPendingForced() const {
    std::lock_guard guard(lock_);
    return pending_ && pending_->force;
}

std::uint64_t InputWindowCache::readsStarted() const {
    std::lock_guard guard(lock_);
    return readsStarted_;
}

} // namespace morvane
