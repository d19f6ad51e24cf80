/*
 * Checks how a pointer speed multiplier becomes acceleration values on external mice and how the
 * devices' own values come back. syncRuntimePointerSpeed() records a baseline per device, writes
 * baseline times multiplier, and restores the baselines when the speed, the listening state or the
 * context no longer calls for an override. While no device carries an override, normalize() scales
 * the move events instead. Most tests run device work inline, so results can be read right after
 * the call; the last one leaves it on the manager's queue to block it, and the one before kills a
 * child process to check what is persisted.
 */
#include "MorvaneCore/Input/MousePointerManager.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "Platform/Host/Files.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

// External mice whose acceleration lives in memory, with a log of every write.
class FakeHID final : public PointerHIDSpeedControlling {
public:
    std::map<std::uint64_t, std::int64_t> devices;
    std::vector<std::pair<std::uint64_t, std::int64_t>> writes;
    int enumerations = 0;
    bool refuse = false;

    // Reports the current values, overridden ones included, as a real device would. The manager
    // therefore has to remember its baselines rather than read them again. The counter shows when
    // it probed.
    std::vector<PointerExternalHIDDevice> externalDevices() override {
        ++enumerations;
        std::vector<PointerExternalHIDDevice> out;
        for (const auto& [id, value] : devices) out.push_back({id, value});
        return out;
    }
    // Only successful writes are logged, so the size of writes equals the number of values that
    // reached a device.
    bool setAcceleration(std::int64_t value, std::uint64_t registryID) override {
        if (refuse || !devices.contains(registryID)) return false;
        devices[registryID] = value;
        writes.emplace_back(registryID, value);
        return true;
    }
};

GeneralSettings speed(double multiplier) {
    GeneralSettings g;
    g.externalMousePointerSpeed = multiplier;
    return g;
}

// A manager wired to the fake devices and a clock set by hand. The callbacks capture this object,
// so it has to stay where it was built for as long as the manager lives.
struct Inline {
    double now = 100;
    std::shared_ptr<FakeHID> hid = std::make_shared<FakeHID>();
    bool external = true;
    std::shared_ptr<MousePointerManager> manager;

    explicit Inline(std::shared_ptr<PointerBaselineStore> store = nullptr) {
        MousePointerManager::Options o;
        o.isExternalMouse = [this](const platform::InputEvent&) { return external; };
        o.hidController = hid;
        // Device work finishes before the manager's call returns; without this the assertions
        // would race its queue.
        o.runHIDInline = true;
        o.now = [this] { return now; };
        o.emptyDeviceRetryInterval = 2.0;
        o.baselineStore = std::move(store);
        manager = MousePointerManager::make(std::move(o));
    }
};

TEST(MousePointerManagerTest, TargetAccelerationTable) {
    struct Case {
        std::int64_t baseline;
        double multiplier;
        std::int64_t expected;
    };
    for (const auto& c : {Case{45056, 1.5, 67584}, Case{4096, 2.0, 16384}, Case{200000, 3.0, 262144},
                          Case{-5, 1.0, 0}, Case{300000, 1.0, 262144}, Case{45056, 1.0005, 45056},
                          Case{45056, NAN, 45056}, Case{45056, 0.1, 11264}, Case{45056, 9.0, 135168}}) {
        // The multiplier is cleaned up first: NaN counts as 1.0, 0.1 rises to 0.25 (45056 × 0.25 =
        // 11264) and 9.0 falls to 3.0 (135168). The result stays within 0 to 262144, so 200000 ×
        // 3.0 is cut off. A baseline of 4096 at 2.0 gives 16384, as if scaled from 8192, while at
        // 1.0 a baseline is only clamped: -5 becomes 0.
        EXPECT_EQ(MousePointerManager::targetAccelerationFixed(c.baseline, c.multiplier), c.expected)
            << c.baseline << " × " << c.multiplier;
    }
}

TEST(MousePointerManagerTest, MultipliersAreClampedAndQuantized) {
    struct Case {
        double setting;
        int q;
    };
    // Multipliers are kept in thousandths between 250 and 3000, and infinity counts as 1000.
    // 1.0005 also lands on 1000, which means system speed, so the mouse is not written to at all.
    for (const auto& c : {Case{1.0005, 1000}, Case{0.1, 250}, Case{5.0, 3000}, Case{1.5, 1500}, Case{INFINITY, 1000}}) {
        Inline t;
        t.hid->devices = {{1, 45056}};
        t.manager->syncRuntimePointerSpeed(speed(c.setting), true, false);
        EXPECT_EQ(t.manager->lastAppliedQuantizedMultiplier(), c.q) << c.setting;
        EXPECT_EQ(t.hid->writes.empty(), c.q == 1000) << c.setting;
    }
}

TEST(MousePointerManagerTest, WritesOnceAndRestoresTheDevicesOwnValues) {
    Inline t;
    t.hid->devices = {{1, 45056}, {2, 30000}};
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false);
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false);
    EXPECT_EQ(t.hid->writes.size(), 2u) << "an unchanged multiplier writes nothing again";
    // Forcing writes both devices again although the multiplier is the same, which brings the log
    // from 2 to 4.
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false, /*forceReapply*/ true);
    EXPECT_EQ(t.hid->writes.size(), 4u);
    // 45056 × 1.5. A reapply that started from the device's current value would have compounded it
    // to 101376.
    EXPECT_EQ(t.hid->devices[1], 67584);
    EXPECT_EQ(t.manager->baselineAccelerations(), (std::map<std::uint64_t, std::int64_t>{{1, 45056}, {2, 30000}}));

    // Back to system speed: the stored baselines return, not the default.
    t.manager->syncRuntimePointerSpeed(speed(1.0), true, false);
    EXPECT_EQ(t.hid->devices, (std::map<std::uint64_t, std::int64_t>{{1, 45056}, {2, 30000}}));
    EXPECT_FALSE(t.manager->hasActiveHIDOverrides());
    // Forgetting the baselines after the restore lets the next override take the devices' values
    // afresh.
    EXPECT_TRUE(t.manager->baselineAccelerations().empty());

    // Listening off or an ignored context restores too, whatever the setting.
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    EXPECT_EQ(t.hid->devices[1], 90112);
    // The third argument marks an ignored context; further down, the second argument turns
    // listening off. The speed stays 2.0 in both, so the restore cannot come from the setting.
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, true);
    EXPECT_EQ(t.hid->devices[1], 45056);
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    t.manager->syncRuntimePointerSpeed(speed(2.0), false, false);
    EXPECT_EQ(t.hid->devices[1], 45056);

    // After an asynchronous restore the same speed applies again.
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    t.manager->restoreSystemPointerSpeedAsync();
    EXPECT_EQ(t.hid->devices[1], 45056);
    // The restore also has to forget the last applied multiplier, or this call would look
    // unchanged and leave the mouse at system speed.
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    EXPECT_EQ(t.hid->devices[1], 90112);
}

TEST(MousePointerManagerTest, WithoutAMouseItProbesAgainOnlyAfterTheCooldownOrAPlugIn) {
    Inline t;
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false);
    EXPECT_EQ(t.hid->enumerations, 1);
    EXPECT_TRUE(t.manager->needsTopologyRefresh());
    // 1.5 s after the empty probe is still inside the 2.0 s retry interval; the next step makes it
    // 2.1 s.
    t.now += 1.5;
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false);
    EXPECT_EQ(t.hid->enumerations, 1);
    t.now += 0.6;
    t.manager->syncRuntimePointerSpeed(speed(1.5), true, false);
    EXPECT_EQ(t.hid->enumerations, 2);

    // A mouse plugged in gets the stored multiplier at once.
    t.hid->devices = {{5, 45056}};
    // A topology change ignores the cooldown, which began again with the probe just made, and
    // needs no new sync: the 1.5 from the last one gives 45056 × 1.5 = 67584.
    t.manager->handlePointerTopologyChange();
    EXPECT_EQ(t.hid->devices[5], 67584);
    EXPECT_TRUE(t.manager->hasActiveHIDOverrides());
}

TEST(MousePointerManagerTest, TheFallbackScalesOnlyExternalMouseMovesWhileNoDeviceCarriesAValue) {
    Inline t;
    const auto move = [](double dx, double dy) {
        auto e = platform::InputEvent::mouse(platform::InputEventType::mouseMoved, {10, 10});
        e.setDoubleField(platform::EventField::mouseEventDeltaX, dx);
        e.setDoubleField(platform::EventField::mouseEventDeltaY, dy);
        return e;
    };
    // No sync has run yet, so no device is overridden and the fallback is in charge: (3, 4) at 2.0
    // becomes (6, 8).
    auto e = move(3, 4);
    EXPECT_TRUE(t.manager->normalize(e, speed(2.0)));
    EXPECT_DOUBLE_EQ(e.doubleField(platform::EventField::mouseEventDeltaX), 6);
    EXPECT_DOUBLE_EQ(e.doubleField(platform::EventField::mouseEventDeltaY), 8);

    // The length counts, not the single deltas: (0.5, 0.5) is about 0.71 points long.
    auto tiny = move(0.5, 0.5);
    EXPECT_FALSE(t.manager->normalize(tiny, speed(2.0))) << "shorter than one point";
    auto own = move(3, 4);
    // Events carrying our own tag are left alone, so a move that was posted by us is not scaled.
    own.setIntegerField(platform::EventField::eventSourceUserData, KeySimulation::syntheticEventTag);
    EXPECT_FALSE(t.manager->normalize(own, speed(2.0)));
    auto same = move(3, 4);
    EXPECT_FALSE(t.manager->normalize(same, speed(1.0)));
    t.external = false;
    auto trackpad = move(3, 4);
    EXPECT_FALSE(t.manager->normalize(trackpad, speed(2.0)));

    t.external = true;
    t.hid->devices = {{1, 45056}};
    t.manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    // The mouse already moves at double speed here; scaling its events too would make it four
    // times.
    auto whileOverridden = move(3, 4);
    EXPECT_FALSE(t.manager->normalize(whileOverridden, speed(2.0))) << "the device itself carries the speed";
}

// The system keeps a changed acceleration after the process dies. A child that changes it and is
// killed right after its first write must leave enough behind for the next start to undo it.
TEST(MousePointerManagerTest, TheNextStartUndoesWhatAKilledRunLeftChanged) {
    testing::TemporaryDirectory dir;
    const auto deviceFile = dir / "device.json";
    const auto store = std::make_shared<PointerBaselineStore>(dir / "state" / "pointer-baselines.json");

    // The "system": one mouse whose acceleration is kept in a file, as a device keeps it.
    class FileHID final : public PointerHIDSpeedControlling {
    public:
        explicit FileHID(std::filesystem::path file, bool dieAfterWrite) : file_(std::move(file)), die_(dieAfterWrite) {}
        std::vector<PointerExternalHIDDevice> externalDevices() override { return {{42, read()}}; }
        bool setAcceleration(std::int64_t value, std::uint64_t registryID) override {
            if (registryID != 42) return false;
            // The temporary stream is closed at the end of this statement, so the value is in the
            // file before the kill on the next line.
            std::ofstream(file_, std::ios::trunc) << value;
            // SIGKILL runs no destructor or exit handler. Only what was stored before this write
            // survives, so the baseline has to be saved before the device is changed.
            if (die_) ::kill(::getpid(), SIGKILL);
            return true;
        }
        std::int64_t read() const {
            std::ifstream in(file_);
            std::int64_t v = 0;
            in >> v;
            return v;
        }

    private:
        std::filesystem::path file_;
        bool die_;
    };
    std::ofstream(deviceFile) << 45056;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner. Dying by signal, or leaving through _exit,
    // also skips the destructor of the temporary directory, which the parent still needs.
    if (child == 0) {
        MousePointerManager::Options o;
        o.hidController = std::make_shared<FileHID>(deviceFile, true);
        o.runHIDInline = true;
        o.isExternalMouse = [](const platform::InputEvent&) { return true; };
        o.baselineStore = store;
        auto manager = MousePointerManager::make(std::move(o));
        manager->syncRuntimePointerSpeed(speed(2.0), true, false);
        ::_exit(0); // not reached: the first write kills the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves the child died in its first write; a normal exit would mean that no write was made.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    auto hid = std::make_shared<FileHID>(deviceFile, false);
    ASSERT_EQ(hid->read(), 90112) << "the killed run left its value on the device";

    MousePointerManager::Options o;
    o.hidController = hid;
    o.runHIDInline = true;
    o.baselineStore = store;
    auto next = MousePointerManager::make(std::move(o));
    EXPECT_EQ(next->restorePersistedBaselines(), 1u);
    EXPECT_EQ(hid->read(), 45056);
    // A store left behind would make a later start put these values back once more.
    EXPECT_FALSE(std::filesystem::exists(store->file()));
    // And the device's own value is what this run now takes as its baseline.
    next->syncRuntimePointerSpeed(speed(2.0), true, false);
    // Had the leftover 90112 been taken as the baseline, the speed of 2.0 would now double it
    // again to 180224.
    EXPECT_EQ(next->baselineAccelerations().at(42), 45056);
}

TEST(MousePointerManagerTest, TheSynchronousRestoreWaitsABoundedTimeForAStuckQueue) {
    // A controller whose first write blocks until the test lets it go.
    class StuckHID final : public PointerHIDSpeedControlling {
    public:
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        // Atomic because the manager's queue counts here while the test thread polls for the first
        // call.
        std::atomic<int> calls{0};
        std::vector<PointerExternalHIDDevice> externalDevices() override { return {{1, 45056}}; }
        bool setAcceleration(std::int64_t, std::uint64_t) override {
            // Only the first write blocks, so later ones, such as the restore's, go through once
            // it is released.
            if (calls++ == 0) {
                std::unique_lock l(m);
                cv.wait(l, [this] { return release; });
            }
            return true;
        }
    };
    auto hid = std::make_shared<StuckHID>();
    MousePointerManager::Options o;
    o.hidController = hid;
    o.isExternalMouse = [](const platform::InputEvent&) { return true; };
    // Inline running is not asked for, so the sync below returns while its write is stuck on the
    // queue.
    auto manager = MousePointerManager::make(std::move(o));
    manager->syncRuntimePointerSpeed(speed(2.0), true, false);
    while (hid->calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto start = std::chrono::steady_clock::now();
    manager->restoreSystemPointerSpeedSynchronously();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the restore really waited for the queue, the upper one that it
    // gave up. The full second of slack above is for a loaded machine.
    EXPECT_GE(waited, MousePointerManager::synchronousRestoreTimeoutSeconds - 0.1);
    EXPECT_LT(waited, MousePointerManager::synchronousRestoreTimeoutSeconds + 1.0);
    {
        // The flag changes under the mutex, so the blocked thread cannot check it, miss the
        // notification and then sleep for good.
        std::lock_guard l(hid->m);
        hid->release = true;
    }
    hid->cv.notify_all();
}

} // namespace
} // namespace morvane
