#pragma once

#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "Platform/Host/PublishedPointer.hpp"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace morvane {

// What one window-list read is asked to look at.
struct InputWindowRead {
    platform::Point point;
    std::vector<platform::Rect> displays;
    // The own windows that ignore mouse events; their rows are dropped.
    std::set<platform::WindowID> ignored;
    bool operator==(const InputWindowRead&) const = default;
};

using CachedInputWindowsPtr = std::shared_ptr<const CachedInputWindows>;

// The most recent window-list snapshot, read on a background queue and handed to any thread that
// asks while it is young enough. Readers (the tap thread above all) share an immutable snapshot:
// the only lock they take guards nothing but the pointer to it and is held for the pointer copy
// alone, so no reader, however slow with its snapshot, and no read in progress ever holds it. The
// request side keeps its small state under its own plain mutex, never held while the clock, the
// read or the queue run.
class InputWindowCache {
public:
    struct Operations {
        // Seconds of system uptime.
        std::function<double()> now;
        std::function<std::optional<CachedInputWindows>(const InputWindowRead&)> read;
        // Runs a callback later on another thread.
        std::function<void(std::function<void()>)> enqueue;
        // The window server's generation of its windows (nothing, or unset: it cannot tell).
        std::function<std::optional<std::uint64_t>()> generation;
    };

    // The shared cache: system uptime, the live window-list read, the "fenro.input.windows" queue.
    static InputWindowCache& shared();
    static Operations liveOperations();
    // The live interactive rows without the own windows `ignored`, parsed once and kept with the
    // window server's generation: every caller (the input-window thread, a window lookup) shares
    // them while the server tells of no change, and the first ask after a change reads afresh.
    // None when the list cannot be read.
    static std::optional<CachedInputWindows::Rows> keptInteractiveRows(const std::set<platform::WindowID>& ignored);
    // Forgets the kept rows (a test's new desktop may tell the generation an old one told).
    static void forgetKeptRows();

    explicit InputWindowCache(Operations operations);
    ~InputWindowCache();
    InputWindowCache(const InputWindowCache&) = delete;
    InputWindowCache& operator=(const InputWindowCache&) = delete;

    // The stored snapshot when at most `maxAge` seconds old, or read while the window server's
    // generation was what it is now (nothing changed on screen since), or, with `allowIdleHold`
    // and the idle hold set, at most 30 s old (an older one then clears the hold; so does a change
    // the window server tells of, see windowsChanged). Never blocks.
    CachedInputWindowsPtr cachedSnapshot(bool allowIdleHold, double maxAge) const;
    // The stored snapshot at most `maxAge` old while a fresh read has been asked for and has not
    // completed: the last good answer for a press that arrives in between (a window notification
    // cleared the idle hold, the pointer did not move). None otherwise.
    CachedInputWindowsPtr lastGoodSnapshotDuringRefresh(double maxAge) const;
    // The two above as one answer: the snapshot `cachedSnapshot(true, maxAge)` gives, else, while
    // a read is outstanding, the last good one at most `holdLimit` old. A read that lands between
    // the two looks leaves neither the old snapshot held nor the new one seen, so a third look
    // takes the one that landed.
    CachedInputWindowsPtr currentOrHeldSnapshot(double maxAge, double holdLimit) const;

    // Asks for a fresh read; returns at once; callable from any thread. Unforced read starts are
    // at least 16 ms apart; requests while a read is in flight collapse into one pending request.
    // The displays and the ignored windows are copied only when a read is queued or kept pending:
    // a request the throttle turns away, or one the stored snapshot stands for, copies nothing.
    void requestRead(platform::Point point, const std::vector<platform::Rect>& displays, const std::set<platform::WindowID>& ignored,
                     bool force);
    // The window server told of a change: the idle hold ends, and the stored snapshot, unless the
    // server's generation is still the one it was read at, is read again for what it was read for
    // (where the pointer rests), forced, in the background. What a press asks about next is then
    // what is on screen, not what was there before the change. Any thread; never blocks.
    void windowsChanged();
    // Forgets the stored and pending snapshot; a read in flight is discarded when it completes.
    void invalidate();
    // Stores a snapshot read elsewhere as of now (tests, tools); clears the idle hold.
    void store(CachedInputWindows value);
    // Reads at once on the calling thread and stores the answer: for a press that finds no
    // snapshot young enough, after the pointer rested longer than the idle hold lasts (the moves
    // that would have refreshed it on the way are not read on every desktop), and for a pointer
    // come to rest with none to hold. Nothing when the read fails.
    CachedInputWindowsPtr readNow(const InputWindowRead& read);

    bool idleHold() const { return idleHold_.load(std::memory_order_acquire); }
    void setIdleHold(bool hold) { idleHold_.store(hold, std::memory_order_release); }

    // Test and diagnostics views.
    bool isReadInFlight() const;
    std::optional<InputWindowRead> pendingRead() const;
    bool isPendingForced() const;
    std::uint64_t readsStarted() const;

private:
    struct Stored {
        // When it was read, or last found to stand for a new read: moved on in place then, the
        // rest being the same (a click where the pointer rests would otherwise cost a new copy).
        mutable std::atomic<double> time = 0;
        CachedInputWindowsPtr value;
        // What it was read for, and the window server's generation then (none: unknown).
        std::optional<InputWindowRead> read;
        std::optional<std::uint64_t> generation;

        Stored(double at, CachedInputWindowsPtr value, std::optional<InputWindowRead> read = std::nullopt,
               std::optional<std::uint64_t> generation = std::nullopt)
            : time(at), value(std::move(value)), read(std::move(read)), generation(generation) {}
    };
    // The stored snapshot when it was read for `read` and the window server tells of no change
    // since: it stands for a new read.
    std::shared_ptr<const Stored> unchangedFor(const InputWindowRead& read) const;
    std::shared_ptr<const Stored> unchangedFor(platform::Point point, const std::vector<platform::Rect>& displays,
                                               const std::set<platform::WindowID>& ignored) const;
    void completeRead(std::uint64_t generation, const InputWindowRead& input);

    const Operations ops_;
    // The reader side: the published snapshot, taken and swapped without a mutex round (the tap
    // reads it several times a click).
    std::shared_ptr<const Stored> loadStored() const;
    void publish(std::shared_ptr<const Stored> stored);
    platform::PublishedPointer<const Stored> stored_;
    mutable std::atomic<bool> idleHold_{false};

    mutable std::mutex lock_;
    std::uint64_t generation_ = 0;
    bool inFlight_ = false;
    struct Pending {
        InputWindowRead read;
        bool force = false;
    };
    std::optional<Pending> pending_;
    // The window server told of a change while a read was under way: it is read once more.
    bool rereadAfterFlight_ = false;
    double lastStarted_ = -std::numeric_limits<double>::infinity();
    std::uint64_t readsStarted_ = 0;
    // Lets queued callbacks see that the cache is gone.
    std::shared_ptr<InputWindowCache*> self_;
};

} // namespace morvane
