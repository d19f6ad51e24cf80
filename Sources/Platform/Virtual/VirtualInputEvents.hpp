#pragma once

#include "Platform/ContestedKeyGrabsWatch.hpp"
#include "Platform/InputEvents.hpp"

#include <array>
#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::platform {

class VirtualDesktop;

// The input pipeline of the virtual desktop.
//
// An event enters at a tap location (hardware events at the HID location, posted events where
// they are posted), updates the combined session state, passes the enabled taps of each location
// in order (head-inserted taps first), and reaches the application under the pointer (mouse) or
// the frontmost application (keyboard); events no application takes reach the system.
//
// Taps run on the thread that delivers: the thread that injects or posts. One thread delivers at
// a time; an event posted meanwhile (from a tap callback or another thread) is queued and
// delivered by that thread after the current event, in posting order.
class VirtualInputEvents final : public InputEvents {
public:
    explicit VirtualInputEvents(std::weak_ptr<VirtualDesktop> desktop);

    std::optional<EventTapID> createTap(EventTapSpec spec) override;
    bool isTapEnabled(EventTapID id) const override;
    void setTapEnabled(EventTapID id, bool enabled) override;
    void removeTap(EventTapID id) override;
    void post(EventTapLocation location, InputEvent event) override;
    void postToPid(ProcessID pid, InputEvent event) override;
    bool buttonState(std::uint32_t button) const override;
    bool keyState(std::uint16_t keyCode) const override;
    EventFlags flagsState() const override;
    std::uint32_t counterForEventType(InputEventType type) const override;
    bool isSecureInputEnabled() const override;
    double doubleClickInterval() const override;
    Point pointerLocation() const override;
    std::vector<EventTapInfo> eventTapList() const override;
    void declareGrabs(const DeclaredGrabs& grabs) override;
    std::uint64_t refusedSwallowCount() const override;
    std::vector<DeclaredKeyGrab> contestedKeyGrabs() const override;
    void setContestedKeyGrabsHandler(std::function<void()> changed) override;
    std::vector<PostedEventRecord> recentlyPostedEvents() const override;
    bool isRecentlyPosted(const InputEvent& event) const override;

    // Test controls.
    // An event from a hardware device: no source pid, the given (or a default) sender identity.
    void injectHardwareEvent(InputEvent event);
    // Disables the tap and hands it the notice, as the system does when a tap is too slow
    // (tapDisabledByTimeout) or the user's input disabled it (tapDisabledByUserInput).
    void disableTap(EventTapID id, InputEventType notice);
    // Taps of other processes, as the session's tap list reports them; they do not filter.
    void addForeignTap(EventTapInfo tap);
    void removeForeignTaps();
    // While secure input is on, key presses and releases pass no tap.
    void setSecureInputEnabled(bool enabled);
    void setDoubleClickInterval(double seconds);
    // Whether hardware events carry a sender identity (a backend may not be able to tell).
    void setHardwareIdentityAvailable(bool available);
    // Strict grab mode: taps may swallow or replace only what the process declared (the rules
    // under DeclaredGrabs, as on a desktop whose taps only observe); anything else reaches the
    // application as it entered the taps, and the attempt is counted.
    void setStrictGrabMode(bool strict);
    bool isStrictGrabMode() const;
    // Key chords another client (a window manager) has bound: declaring one of them is refused.
    void setKeyGrabsHeldElsewhere(std::vector<DeclaredKeyGrab> keys);
    // Another client holds the pointer (an open pop-up menu's active grab): no grab of ours can
    // start, so every pointer event reaches the application whatever the taps answer (a change is
    // counted as refused, in any mode), and a button press comes to the taps marked unswallowable.
    void setPointerHeldElsewhere(bool held);
    DeclaredGrabs declaredGrabs() const;
    static constexpr std::uint64_t defaultHardwareSenderID = 0x100000123;
    static constexpr std::size_t ledgerCapacity = 256;

private:
    struct Tap {
        EventTapInfo info;
        bool listenOnly = false;
        std::shared_ptr<EventTapCallback> callback;
    };
    struct Pending {
        InputEvent event;
        EventTapLocation location;
    };

    struct LastClick {
        double at = 0;
        Point location;
        std::int64_t clickState = 0;
        std::int64_t eventNumber = 0;
    };

    // Callers hold the lock.
    std::vector<Tap>::iterator findTap(EventTapID id);
    std::vector<Tap>::const_iterator findTap(EventTapID id) const;
    // Gives a hardware button event its click state and event number (caller holds the lock).
    void stampClick(InputEvent& event);
    void enqueue(Pending pending);
    void process(Pending pending);
    void updateSessionState(InputEvent& event);
    // Runs the taps of one location; false when one of them swallowed the event.
    bool runTaps(EventTapLocation location, InputEvent& event);
    void deliverToApplication(const InputEvent& event);
    void record(PostedEventRecord record);
    // Strict mode: whether the taps may keep `event` from the application (caller holds the lock),
    // and the grab state after the taps' answer.
    bool strictAllowsLocked(const InputEvent& event, const DeclaredGrabs& grabs) const;
    void noteStrictOutcomeLocked(const InputEvent& event, const DeclaredGrabs& grabs, bool swallowed);

    std::weak_ptr<VirtualDesktop> desktop_;

    mutable std::mutex mutex_;
    std::vector<Tap> taps_; // pipeline order within each location
    std::vector<EventTapInfo> foreignTaps_;
    EventTapID nextTap_ = 1;
    std::deque<Pending> queue_;
    bool delivering_ = false;
    std::bitset<32> buttons_;
    std::bitset<128> keys_;
    EventFlags flags_ = 0;
    std::map<std::uint32_t, std::uint32_t> counters_;
    bool secureInput_ = false;
    double doubleClickInterval_ = 0.5;
    bool hardwareIdentity_ = true;
    std::deque<PostedEventRecord> ledger_;
    std::array<LastClick, 32> lastClicks_{};
    std::int64_t nextEventNumber_ = 0;
    bool strictGrabs_ = false;
    std::shared_ptr<const DeclaredGrabs> declared_ = std::make_shared<const DeclaredGrabs>();
    std::vector<DeclaredKeyGrab> heldElsewhere_;
    ContestedKeyGrabsWatch contestedWatch_;
    bool pointerHeldElsewhere_ = false;
    std::uint64_t refusedSwallows_ = 0;
    // The button whose declared press was swallowed: the pointer is grabbed until its release.
    std::optional<std::uint32_t> pointerGrabButton_;
    // The button whose declared press was passed: handed back to its window until its release.
    std::optional<std::uint32_t> handedBackButton_;
    std::bitset<128> grabbedKeys_;
};

} // namespace morvane::platform
