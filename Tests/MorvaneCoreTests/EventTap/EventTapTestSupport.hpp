/*
 * Gives the event tap tests a virtual desktop, a manager connected to it and a delegate that
 * writes down what it is told. The fixture wraps the live environment: configuration, timers and
 * connections still work, but pass through callbacks that record them or make them fail on demand.
 * Injected events travel from the desktop through the tap to the application, where a test reads
 * what was received. Callbacks may run on another thread than the test, so shared records sit
 * behind locks and the switches are atomic.
 */
#pragma once

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::testing {

// Records every delegate call by name, in order. Thread-safe (calls come on the main thread; the
// tests read on it too, but concurrency tests read from elsewhere).
class RecordingDelegate final : public EventTapDelegate {
public:
    // Hands out a copy made under the lock, so the result stays stable while further calls are
    // recorded.
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }

    void gestureDidStart(platform::Point) override { add("gestureDidStart"); }
    void gestureDidUpdate(const std::vector<platform::Point>&, const std::string&, const std::optional<GestureRule>&) override {
        add("gestureDidUpdate");
    }
    void gestureDidEnd(const std::string&, const std::optional<GestureRule>&) override { add("gestureDidEnd"); }
    void gestureDidCancel() override { add("gestureDidCancel"); }
    void gestureDidDismiss() override { add("gestureDidDismiss"); }
    void windowSnapPreviewRequested(SnapZone, const platform::Screen&) override { add("windowSnapPreviewRequested"); }
    void windowSnapPreviewDismissed() override { add("windowSnapPreviewDismissed"); }
    void windowResizePreviewDismissed() override { add("windowResizePreviewDismissed"); }
    void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>&) override { add("clickTeachDidCapture"); }
    void clickTeachDidCancel() override { add("clickTeachDidCancel"); }
    void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>&) override { add("passiveClickDidOccur"); }
    void windowSwitcherShouldCancel() override { add("windowSwitcherShouldCancel"); }
    // The amount becomes part of the recorded text with six decimals: 1.5 is stored as "scroll
    // 1.500000".
    void windowSwitcherDidScroll(double deltaY, platform::Point, const UUID&) override { add("scroll " + std::to_string(deltaY)); }
    // Coordinates are cut towards zero, not rounded: {10.9, 20} is stored as "movePointer 10,20".
    void windowSwitcherDidMovePointer(platform::Point to, const UUID&) override {
        add("movePointer " + std::to_string(static_cast<int>(to.x)) + "," + std::to_string(static_cast<int>(to.y)));
    }

private:
    void add(std::string call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    // Mutable because the const reader has to lock it too.
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// A running virtual desktop in strict grab mode with one application whose window covers the
// main display, and a tap manager over the live environment (its configuration, timers and
// connection observable and replaceable by the test).
class EventTapFixture : public VirtualTimeTest {
protected:
    // The desktop is created with this process ID, and the engine's tap is found again by it.
    static constexpr platform::ProcessID ownPid = 500;

    void SetUp() override {
        VirtualTimeTest::SetUp();
        // This cache is shared by the whole process, so what an earlier test left there is cleared
        // first.
        MainThreadUISnapshotCache::shared().reset();
        desktop = platform::VirtualDesktop::create(ownPid);
        desktop->install();
        desktop->virtualPermissions()->grant(platform::PermissionKind::accessibility);
        desktop->virtualPermissions()->grant(platform::PermissionKind::postEvent);
        events().setStrictGrabMode(true);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        appPid = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        appWindow = desktop->addWindow({.ownerPid = appPid, .title = "Document", .frame = {{0, 0}, {1440, 900}}});
        desktop->activateApplication(appPid);
        // Must exist before a manager is made: the environment hands this pointer out whenever the
        // configuration is asked for.
        config = std::make_shared<AppConfig>();
        makeManager();
    }

    void TearDown() override {
        // The manager is missing if the set-up stopped early. Otherwise it is stopped and the loop
        // drained while the desktop is still installed, so that its last queued work finds a
        // platform; only then is the platform taken away.
        if (manager) {
            manager->stop();
            loop().runUntilIdle();
        }
        manager.reset();
        clearInputWindows();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }

public:
    // No window list for the tap side (the shared input-window cache outlives a test).
    static void clearInputWindows() {
        InputWindowCache::shared().invalidate();
    }

protected:
    // The callbacks capture the fixture, so an environment and any manager using it must not be
    // used after the fixture is gone.
    EventTapEnvironment makeEnvironment() {
        auto io = EventTapEnvironment::live();
        // Returns a shared pointer to a configuration that is not edited afterwards, so a reader
        // keeps a consistent one even while a test swaps in the next.
        io.config = [this] {
            std::lock_guard guard(configLock);
            return std::shared_ptr<const AppConfig>(config);
        };
        auto liveLater = io.later;
        // Every delay asked for is recorded, not only those of recoveries; tests therefore compare
        // the length before and after. The lock is released before the live timer is called.
        io.later = [this, liveLater](double delay, std::function<void()> work) {
            {
                std::lock_guard guard(recordLock);
                laterDelays.push_back(delay);
            }
            return liveLater(delay, std::move(work));
        };
        auto liveConnect = io.connect;
        io.connect = [this, liveConnect](EventTapHandler handler) -> std::optional<EventTapConnection> {
            // Counted before the refusal, so a refused attempt raises the count without leaving a
            // handler in the list.
            ++connectCount;
            if (refuseConnect) return std::nullopt;
            {
                std::lock_guard guard(recordLock);
                // A copy is kept before the original is moved on. The list stays in connection
                // order, which lets a test call the handler of a tap that has since been replaced.
                handlers.push_back(handler);
            }
            auto connection = liveConnect(std::move(handler));
            if (!connection) return connection;
            auto enable = connection->enable;
            connection->enable = [this, enable](bool enabled) {
                // Only turning the tap on is dropped; turning it off still reaches the real
                // connection. The caller gets no error and can tell only by looking at the tap's
                // state.
                if (enabled && failEnables) return;
                enable(enabled);
            };
            return connection;
        };
        return io;
    }

    // Replaces the delivery controller and delegate together with the manager. It does not stop a
    // previous manager, so a running one should be stopped and the loop drained first.
    void makeManager() {
        delivery = InputDeliveryController::make();
        manager = EventTapManager::create(makeEnvironment(), delivery);
        delegate = std::make_shared<RecordingDelegate>();
        manager->setDelegate(delegate);
    }

    // Changes a copy and then swaps the pointer, so readers holding the old configuration see no
    // half-made change. The copy is made before locking, which relies on one thread at a time
    // calling this.
    void setConfig(const std::function<void(AppConfig&)>& change) {
        auto next = std::make_shared<AppConfig>(*config);
        change(*next);
        std::lock_guard guard(configLock);
        config = std::move(next);
    }

    platform::VirtualInputEvents& events() { return *desktop->virtualInputEvents(); }

    // The engine's own tap in the session's list.
    std::optional<platform::EventTapID> engineTap() {
        // Taps are torn down on the tap thread: let it finish what it was asked.
        EventTapRunLoopThread::shared().performAndWait([] {});
        // Empty when the engine has no tap in the list, so callers check before dereferencing.
        // With several matches the last one wins.
        std::optional<platform::EventTapID> id;
        for (const auto& info : events().eventTapList()) {
            if (info.tappingProcess == ownPid) id = info.tapID;
        }
        return id;
    }

    static platform::InputEvent mouse(platform::InputEventType type, platform::Point at, std::uint32_t button = 0) {
        return platform::InputEvent::mouse(type, at, button);
    }

    void inject(platform::InputEvent event) { events().injectHardwareEvent(std::move(event)); }

    // What the desktop delivered to the application, after the tap has had its say.
    std::vector<platform::InputEvent> received() const { return desktop->receivedEvents(appPid); }
    std::vector<platform::InputEventType> receivedTypes() const {
        std::vector<platform::InputEventType> types;
        for (const auto& event : received()) types.push_back(event.type);
        return types;
    }

    std::vector<double> recordedDelays() {
        std::lock_guard guard(recordLock);
        return laterDelays;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID appPid = 0;
    platform::WindowID appWindow = 0;
    // Guards the pointer to the configuration, not the object behind it, which is replaced and
    // never edited.
    std::mutex configLock;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<InputDeliveryController> delivery;
    std::shared_ptr<EventTapManager> manager;
    std::shared_ptr<RecordingDelegate> delegate;

    // Guards the recorded delays and handlers below.
    std::mutex recordLock;
    std::vector<double> laterDelays;
    std::vector<EventTapHandler> handlers;
    // Atomic, so a test can read the count or flip a switch while the environment's callbacks use
    // them on another thread.
    std::atomic<int> connectCount{0};
    std::atomic<bool> refuseConnect{false};
    std::atomic<bool> failEnables{false};
};

} // namespace morvane::testing
