/*
 * Provides the fake surroundings in which the listening supervisor is tested without real input
 * devices or real time. `FakeListening` hands out the environment and the hooks, whose callbacks
 * read its fields and append to its `calls`, so a test sets the answers first and reads the order
 * of steps afterwards. `ListeningTest` wires that fake, a private notification center and the
 * virtual clock into the options, and `make` brings a supervisor to its starting state.
 * Notifications collect in `posted`, apart from the call log.
 */
#pragma once

#include "MorvaneApp/AppState/ListeningSupervisor.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TestSupport.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace morvane::app::testing {

// A listening environment whose answers a test sets, recording every operation in one log that the
// supervisor's hooks write to as well, so the order of steps across both shows.
struct FakeListening {
    bool accessibility = true;
    bool inputMonitoring = true;
    bool postEvent = true;
    // Shared by several callbacks: starting, stopping, reconnecting and suspending change it, and
    // the running, recovering and snapshot queries read it back.
    EventTapHealthSnapshot health{.isRunning = true, .isEventTapLive = true};
    // What startGestures and reconnectGestures make of the tap.
    bool tapComesUpOnStart = true;
    // Off by default, so a reconnect leaves a dead tap dead unless the test asks otherwise.
    bool tapComesUpOnReconnect = false;
    // Set by the test alone: `startTrackpad` and `stopTrackpad` are logged but do not change it.
    bool trackpadRunning = false;
    std::vector<std::string> calls;

    // Compares whole names, so "suspendVoice(true)" and "suspendVoice(false)" are counted apart.
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    bool called(const std::string& call) const { return count(call) > 0; }
    // Moves both flags together and leaves the recovering and suspended flags as they were.
    void setTapLive(bool live) {
        health.isRunning = live;
        health.isEventTapLive = live;
    }

    // `self` must be the pointer that owns this object. The callbacks keep a weak pointer, so a
    // supervisor holding them does not keep the fake alive.
    AppListeningEnvironment environment(const std::shared_ptr<FakeListening>& self) {
        std::weak_ptr<FakeListening> weak = self;
        // For steps that need no answer; once the fake is gone, calling one does nothing.
        auto log = [weak](std::string name) {
            return [weak, name] {
                if (auto s = weak.lock()) s->calls.push_back(name);
            };
        };
        // For callbacks that answer from or change the fake's state, with the caller's arguments
        // passed on after it. An answer needs the fake, so it must still exist whenever one of
        // these is called; the local pointer then holds it for the length of the call.
        auto with = [weak](auto body) {
            return [weak, body](auto&&... args) {
                auto s = weak.lock();
                return body(*s, std::forward<decltype(args)>(args)...);
            };
        };
        return {
            .defaults = []() -> platform::UserDefaults& { return platform::UserDefaults::standard(); },
            .accessibilityGranted = with([](FakeListening& s) { return s.accessibility; }),
            .startGestures = with([](FakeListening& s) {
                s.calls.push_back("startGestures");
                // A false flag leaves the tap as it was; it does not take a live one down.
                if (s.tapComesUpOnStart) s.setTapLive(true);
            }),
            .stopGestures = with([](FakeListening& s) {
                s.calls.push_back("stopGestures");
                s.setTapLive(false);
            }),
            .startTrackpad = log("startTrackpad"),
            .stopTrackpad = log("stopTrackpad"),
            .startAutoFocus = log("startAutoFocus"),
            .stopAutoFocus = log("stopAutoFocus"),
            .configureVoice = with([](FakeListening& s, const VoiceControlSettings&) { s.calls.push_back("configureVoice"); }),
            .refreshVoicePermissions = log("refreshVoicePermissions"),
            .suspendVoice = with([](FakeListening& s, bool flag) { s.calls.push_back(flag ? "suspendVoice(true)" : "suspendVoice(false)"); }),
            .gesturesRunning = with([](FakeListening& s) { return s.health.isEventTapLive; }),
            .gesturesRecovering = with([](FakeListening& s) { return s.health.isRecovering; }),
            .healthSnapshot = with([](FakeListening& s) { return s.health; }),
            .reconnectGestures = with([](FakeListening& s) {
                s.calls.push_back("reconnectGestures");
                if (s.tapComesUpOnReconnect) s.setTapLive(true);
                // Reports the state after the attempt, so a tap that was already live gives true
                // even with the flag off.
                return s.health.isEventTapLive;
            }),
            .setSystemSuspended = with([](FakeListening& s, bool flag) {
                // The flag goes into the logged name, so a test can tell suspending from resuming
                // in the order of calls.
                s.calls.push_back(flag ? "setSystemSuspended(true)" : "setSystemSuspended(false)");
                s.health.isSystemSuspended = flag;
            }),
            .inputMonitoringGranted = with([](FakeListening& s) { return s.inputMonitoring; }),
            .postEventGranted = with([](FakeListening& s) { return s.postEvent; }),
            .trackpadRunning = with([](FakeListening& s) { return s.trackpadRunning; }),
            .startWindowSwitcherObservation = log("startWindowSwitcherObservation"),
            .stopWindowSwitcherObservation = log("stopWindowSwitcherObservation"),
            .cancelWindowSwitcher = log("cancelWindowSwitcher"),
        };
    }

    // These write to the same `calls` as the environment, which is what lets one list show the
    // order across both.
    ListeningSupervisorHooks hooks(const std::shared_ptr<FakeListening>& self) {
        std::weak_ptr<FakeListening> weak = self;
        auto log = [weak](std::string name) {
            return [weak, name] {
                if (auto s = weak.lock()) s->calls.push_back(name);
            };
        };
        return {
            .restoreSystemPointerSpeedAsync = log("restorePointerSpeedAsync"),
            .restoreSystemPointerSpeedSynchronously = log("restorePointerSpeedSynchronously"),
            .syncRuntimePointerSpeed =
                [weak](const GeneralSettings&) {
                    // Written out because this hook takes the settings as an argument, which the
                    // callables from `log` do not accept; the settings are not recorded.
                    if (auto s = weak.lock()) s->calls.push_back("syncPointerSpeed");
                },
            .invalidatePointerDeviceIdentity = log("invalidateDeviceIdentity"),
            .stopScrollInterpolation = log("stopScrollInterpolation"),
            .rebindTrackpadDevicesIfRunning = log("rebindTrackpad"),
            .refreshInterfaceSnapshots = log("refreshSnapshots"),
            .dismissGestureTrail = log("dismissTrail"),
            .updateStatusMenu = log("updateStatusMenu"),
            .screenTopologySignature = {},
        };
    }
};

// A supervisor over a fake environment on the virtual clock, with the listening notifications
// counted.
class ListeningTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The recorder is shared through static functions, so lines from an earlier test would
        // otherwise turn up in `logLines`.
        FenroLog::clearFlightRecorder();
        fake = std::make_shared<FakeListening>();
        // No sender is given, so the observer hears this notification from any object; a test that
        // cares compares the sender itself.
        token = center.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), std::nullopt,
                                   [this](const platform::Notification& n) { posted.push_back(n); });
    }
    void TearDown() override {
        // The supervisor goes first, while the fake, the center and the clock it uses still exist.
        // The observer follows because its callback captures this fixture, and the base class,
        // which was set up first, is torn down last.
        supervisor.reset();
        center.removeObserver(token);
        VirtualTimeTest::TearDown();
    }

    // The clock and the session state are read at each call, so a test can change them after the
    // supervisor is built. The options refer to this fixture's members and must not outlive it.
    ListeningSupervisorOptions options(bool servicesEnabled = true) {
        return {.servicesEnabled = servicesEnabled,
                .listening = fake->environment(fake),
                .uptimeProvider = [this] { return clock().uptime(); },
                .sessionLockStateProvider = [this] { return session; },
                .hooks = fake->hooks(fake),
                .notifications = &center};
    }
    // Everything granted and the tap live, listening on; the initial status presented.
    ListeningSupervisor& make(ListeningSupervisorOptions opts) {
        // A second call builds the new supervisor before the old one is destroyed, and references
        // from earlier calls are then no longer valid.
        supervisor = std::make_unique<ListeningSupervisor>(std::move(opts));
        supervisor->readInitialGrants();
        supervisor->applyListeningState();
        supervisor->establishInitialStatus();
        // Drops the calls of the start-up steps, so counts begin with the test's own actions.
        // `posted` is not cleared.
        fake->calls.clear();
        return *supervisor;
    }
    ListeningSupervisor& make() { return make(options()); }

    // Matches by substring, so a caller can leave out whatever surrounds the text in a logged
    // line.
    std::vector<std::string> logLines(std::string_view containing) const {
        std::vector<std::string> out;
        for (auto& line : FenroLog::snapshotFlightRecorder(300)) {
            if (line.find(containing) != std::string::npos) out.push_back(line);
        }
        return out;
    }

    std::shared_ptr<FakeListening> fake;
    SessionLockState session;
    platform::NotificationCenter center;
    platform::NotificationCenter::Token token;
    std::vector<platform::Notification> posted;
    // Declared after `center`, so it is also destroyed before the center it points to.
    std::unique_ptr<ListeningSupervisor> supervisor;
};

} // namespace morvane::app::testing
