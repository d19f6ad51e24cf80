#pragma once

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvane::testing {

// A window server whose window list, read off the main thread (the input window cache's reads),
// waits until the test opens the gate: a read stays in flight.
class GatedWindowServer final : public platform::WindowServer {
public:
    explicit GatedWindowServer(std::shared_ptr<platform::WindowServer> inner) : inner_(std::move(inner)) {}
    std::vector<platform::WindowRow> windowList(std::uint32_t options, platform::WindowID relativeTo) const override {
        if (!platform::MainLoop::isMainThread()) {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return open_; });
        }
        return inner_->windowList(options, relativeTo);
    }
    int windowLevel(platform::WindowLevelKey key) const override { return inner_->windowLevel(key); }
    std::optional<platform::WindowID> windowAt(platform::Point p) const override { return inner_->windowAt(p); }
    platform::WindowID registerOwnWindow(const platform::OwnWindow& w) override { return inner_->registerOwnWindow(w); }
    bool updateOwnWindow(platform::WindowID id, const platform::OwnWindow& w) override { return inner_->updateOwnWindow(id, w); }
    bool unregisterOwnWindow(platform::WindowID id) override { return inner_->unregisterOwnWindow(id); }
    std::optional<platform::OwnWindow> ownWindow(platform::WindowID id) const override { return inner_->ownWindow(id); }
    platform::SpaceID activeSpace() const override { return inner_->activeSpace(); }
    std::vector<platform::SpaceID> spacesOfWindow(platform::WindowID id) const override { return inner_->spacesOfWindow(id); }
    void setOpen(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        cv_.notify_all();
    }

private:
    std::shared_ptr<platform::WindowServer> inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool open_ = true;
};


// The real delivery path on a virtual desktop: a display, an editor window, the shared delivery
// controller running, a fresh window snapshot, and a session tap standing in for the dispatcher
// (it takes the trigger's press and release, captures at the press and submits the click at the
// release; the program's own tagged events pass and are noted by the loopback tracker).
class DeliveryFixture : public VirtualTimeTest {
public:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}, .visibleBounds = platform::Rect{{0, 25}, {1440, 805}}});
        editor = launch({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        editorWindow = desktop->addWindow({.ownerPid = editor, .title = "Draft", .frame = {{100, 100}, {800, 600}}});
        desktop->activateApplication(editor);
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().refresh();
        SyntheticMouseEventFactory::resetClickStateForTesting();
        ClickReplayLoopbackTracker::shared().reset();
        InputDeliveryController::shared().start();
        setTrigger(TriggerButtonType::rightMouse);
        installDispatcherTap();
        refreshSnapshot();
        FenroLog::clearFlightRecorder();
    }
    void TearDown() override {
        InputDeliveryController::shared().stop();
        settle(0.3);
        InputDeliveryNative::drainClickPosterForTesting();
        ClickReplayLoopbackTracker::shared().reset();
        if (tap) desktop->services().inputEvents->removeTap(*tap);
        InputWindowCache::shared().invalidate();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    platform::VirtualClock& virtualClock() { return clock(); }

    // Reads of the window list then wait while the gate is closed (a read stays in flight).
    std::shared_ptr<GatedWindowServer> installGatedWindowServer() {
        auto services = desktop->services();
        auto gated = std::make_shared<GatedWindowServer>(services.windowServer);
        services.windowServer = gated;
        platform::install(services);
        return gated;
    }

    // Launches an application with a launch date (the wall clock now), as a real system gives one.
    platform::ProcessID launch(platform::VirtualApplication application) {
        if (!application.launchDate) application.launchDate = platform::clock().wall();
        return desktop->addApplication(std::move(application));
    }

    void setTrigger(TriggerButtonType trigger) {
        triggerButton = trigger;
        AppConfig config;
        config.general.triggerButton = trigger;
        ConfigManager::shared().applyEphemeralConfigForTooling(config);
    }
    std::uint32_t triggerNumber() const {
        switch (triggerButton) {
        case TriggerButtonType::rightMouse: return 1;
        case TriggerButtonType::middleMouse: return 2;
        case TriggerButtonType::sideButtonBack: return 3;
        case TriggerButtonType::sideButtonForward: return 4;
        default: return 0;
        }
    }

    // A forced read of the live window list, waited for in real time (the read runs on its queue),
    // with any other read that timers fired meanwhile asked for: one that ended later would replace
    // the snapshot (and let go of an idle hold) behind the test's back.
    void refreshSnapshot(platform::Point at = {300, 300}) {
        InputWindowCache::shared().invalidate();
        InputWindowCache::shared().requestRead(at, {{{0, 0}, {1440, 900}}}, {}, true);
        ASSERT_TRUE(loop().runUntil([] {
            return InputWindowCache::shared().cachedSnapshot(true, 0.5) != nullptr && !InputWindowCache::shared().isReadInFlight();
        }));
    }

    void installDispatcherTap() {
        platform::EventTapSpec spec;
        spec.location = platform::EventTapLocation::session;
        using T = platform::InputEventType;
        for (T type : {T::leftMouseDown, T::leftMouseUp, T::rightMouseDown, T::rightMouseUp, T::otherMouseDown, T::otherMouseUp}) {
            spec.eventsOfInterest |= platform::eventMaskBit(type);
        }
        spec.callback = [this](const platform::InputEvent& event) -> std::optional<platform::InputEvent> {
            if (event.sourceUserData() == KeySimulation::syntheticEventTag && event.sourcePid() == desktop->ownPid()) {
                ClickReplayLoopbackTracker::shared().noteEvent(event);
                if (ownEventSeen) ownEventSeen(event);
                return event;
            }
            if (!event.hardwareSenderID || event.buttonNumber() != triggerNumber()) return event;
            const bool down = event.type == T::leftMouseDown || event.type == T::rightMouseDown || event.type == T::otherMouseDown;
            if (down) {
                pressClickState = event.integerField(platform::EventField::mouseEventClickState);
                captured = InputDeliveryController::shared().capture(event.location);
            } else if (captured) {
                SyntheticMouseEventFactory::recordPhysicalClickHint(event.buttonNumber(), pressClickState, event.location,
                                                                    platform::clock().uptime());
                lastRequest = InputDeliveryController::shared().submit(
                    InputDeliveryPayload::click(event.buttonNumber(), event.location), *captured);
                captured.reset();
            }
            return std::nullopt;
        };
        tap = desktop->services().inputEvents->createTap(std::move(spec));
        ASSERT_TRUE(tap);
    }

    void press(std::uint32_t button, platform::Point at, platform::EventFlags flags = 0) {
        buttonDown(button, at, flags);
        buttonUp(button, at, flags);
    }
    // The person's press alone, and the release alone.
    void buttonDown(std::uint32_t button, platform::Point at, platform::EventFlags flags = 0) {
        using T = platform::InputEventType;
        desktop->setPointer(at);
        auto down = platform::InputEvent::mouse(button == 0 ? T::leftMouseDown : button == 1 ? T::rightMouseDown : T::otherMouseDown, at, button);
        down.flags = flags;
        desktop->inject(down);
    }
    void buttonUp(std::uint32_t button, platform::Point at, platform::EventFlags flags = 0) {
        using T = platform::InputEventType;
        auto up = platform::InputEvent::mouse(button == 0 ? T::leftMouseUp : button == 1 ? T::rightMouseUp : T::otherMouseUp, at, button);
        up.flags = flags;
        desktop->inject(up);
    }

    // Advances the virtual clock in 1 ms steps, giving the poster and timer threads real time to
    // see each step; runs the main loop only when asked.
    // How late, in virtual seconds, the timer thread may notice a deadline: `step` moves virtual
    // time on by 1 ms every 1.5 ms of real time whether or not that thread has run, so a thread
    // the machine keeps waiting (a loaded CI run, a sanitizer) sees its deadline late by that much.
    static constexpr double schedulingSlack = 0.02;

    void step(double seconds, bool runMain = true, const std::function<bool()>& until = {}) {
        const int steps = static_cast<int>(seconds * 1000 + 0.5);
        for (int i = 0; i < steps; ++i) {
            if (until && until()) return;
            clock().advance(0.001);
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
            if (runMain) loop().runPending();
        }
    }
    void settle(double seconds) { step(seconds, true); }

    std::vector<platform::InputEvent> editorMouseEvents() const {
        std::vector<platform::InputEvent> out;
        for (const auto& e : desktop->receivedEvents(editor)) {
            if (e.isMouse() && e.type != platform::InputEventType::mouseMoved) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& line : FenroLog::snapshotFlightRecorder(300)) {
            if (line.find("[WARN ]") != std::string::npos || line.find("[ERROR]") != std::string::npos) out.push_back(line);
        }
        return out;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
    platform::ProcessID editor = 0;
    platform::WindowID editorWindow = 0;
    std::optional<platform::EventTapID> tap;
    TriggerButtonType triggerButton = TriggerButtonType::rightMouse;
    std::optional<InputDeliveryTarget> captured;
    std::int64_t pressClickState = 0;
    ActionRequestPtr lastRequest;
    // Sees each of the program's own events as the tap passes it (on the thread that posted it).
    std::function<void(const platform::InputEvent&)> ownEventSeen;
};

} // namespace morvane::testing
