#pragma once

#include "Platform/Host/TimerHandle.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane {

// Expects every posted synthetic click event to come back through the program's own tap within
// 0.12 s and reports the ones that do not (at most one warning per 5 s). Its counts are part of
// the diagnostics, so a replay that never came back is visible there too.
class ClickReplayLoopbackTracker : public std::enable_shared_from_this<ClickReplayLoopbackTracker> {
public:
    struct ProbeKey {
        std::int64_t eventNumber = 0;
        bool isUp = false;
        bool operator==(const ProbeKey&) const = default;
    };
    struct MissedReport {
        std::int64_t eventNumber = 0;
        std::uint32_t button = 0;
        bool isUp = false;
        bool postEventAccess = false;
        std::vector<std::string> externalMouseFilterOwners;
        bool operator==(const MissedReport&) const = default;
    };
    // What the diagnostics show.
    struct Stats {
        std::uint64_t registered = 0;
        std::uint64_t returned = 0;
        std::uint64_t missed = 0;
        std::optional<MissedReport> lastMissed;
        // Clock value of the last probe that came back.
        std::optional<double> lastReturnedAt;
        bool operator==(const Stats&) const = default;
    };
    struct Operations {
        std::function<double()> now;
        std::function<platform::TimerHandle(double, std::function<void()>)> schedule;
        std::function<bool()> isListening;
        std::function<bool()> postEventAccessProvider;
        std::function<std::vector<std::string>()> externalFilterOwnersProvider;
        std::function<void(const MissedReport&)> onMissed;
    };

    static ClickReplayLoopbackTracker& shared();
    static Operations liveOperations();
    static std::shared_ptr<ClickReplayLoopbackTracker> make(Operations operations);
    explicit ClickReplayLoopbackTracker(Operations operations);

    // Right after a synthetic down or up is stamped and before it is posted.
    void registerProbe(std::int64_t eventNumber, std::uint32_t button, bool isUp);
    // The event dispatcher, for an event of the program's own that came back with a positive
    // event number. `noteEvent` reads number and phase from the event itself.
    void note(std::int64_t eventNumber, bool isUp);
    void noteEvent(const platform::InputEvent& event);
    // When the engine stops, the system sleeps or the tap recovers.
    void reset();

    Stats stats() const;
    std::size_t pendingCount() const;
    // The one-line summary of the diagnostics.
    std::string diagnosticsLine() const;
    // The warning for a replayed click that never came back.
    static std::string missedLine(const MissedReport& report);

    static constexpr double timeoutSec = 0.12;
    static constexpr double warningCooldownSec = 5.0;
    static constexpr std::size_t capacity = 32;

private:
    struct PendingProbe {
        std::uint32_t button = 0;
        double postedAt = 0;
        platform::TimerHandle timer;
        bool hasTimer = false;
    };
    void handleTimeout(ProbeKey key);
    struct Pending {
        ProbeKey key;
        PendingProbe probe;
    };
    // Under `lock_`.
    std::vector<Pending>::iterator findLocked(const ProbeKey& key);

    const Operations ops_;
    mutable std::mutex lock_;
    // At most `capacity` probes wait, mostly one or two: a flat list, its room made once, so a
    // click's probes cost no allocation.
    std::vector<Pending> pending_;
    double lastWarningAt_ = -std::numeric_limits<double>::infinity();
    Stats stats_;
};

} // namespace morvane
