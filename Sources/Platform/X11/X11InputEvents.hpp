#pragma once

#include "Platform/ContestedKeyGrabsWatch.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/TimerHandle.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/X11/X11KeyLending.hpp"
#include "Platform/X11/X11PostLedger.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::platform::x11 {

class X11Connection;
class X11Keyboard;

// Event taps, posting and the session state over XInput 2 and XTest.
//
// Observing is global: raw events of the master devices on the root window feed the taps on the
// backend's event thread. Swallowing happens only inside passive grabs set up for what the engine
// declared: a declared press freezes the device, the taps decide, and the press is then replayed
// to its window (passed) or kept with the grab running to the release (swallowed). Anything else
// reaches the applications whatever the taps answer, and counts as a refused swallow.
class X11InputEvents final : public InputEvents {
public:
    X11InputEvents(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard);
    ~X11InputEvents() override;

    // Selects the raw events and reads the devices; false when the server refuses.
    bool start();

    std::optional<EventTapID> createTap(EventTapSpec spec) override;
    bool isTapEnabled(EventTapID id) const override;
    void setTapEnabled(EventTapID id, bool enabled) override;
    void removeTap(EventTapID id) override;
    void post(EventTapLocation location, InputEvent event) override;
    void postToPid(ProcessID pid, InputEvent event) override;
    bool canType(char32_t character) const override;
    bool buttonState(std::uint32_t button) const override;
    bool keyState(std::uint16_t keyCode) const override;
    EventFlags flagsState() const override;
    std::uint32_t counterForEventType(InputEventType type) const override;
    bool isSecureInputEnabled() const override { return false; }
    double doubleClickInterval() const override;
    Point pointerLocation() const override;
    void declareGrabs(const DeclaredGrabs& grabs) override;
    void awaitDeclaredGrabs(double seconds) override;
    void holdPassedKeys(bool hold) override;
    void suspendGrabs(std::function<void()> released) override;
    void resumeGrabs(std::function<void()> taken) override;
    std::size_t releasePosted() override;
    void letGoOfHeldButton(std::uint32_t button) override;
    bool setKeyMonitor(std::vector<DeclaredKeyGrab> keys, KeyMonitorHandler pressed, KeyMonitorRefusedHandler refused = {},
                       KeyMonitorModifiersHandler modifiersTaken = {}) override;
    std::uint64_t refusedSwallowCount() const override { return refused_.load(std::memory_order_relaxed); }
    std::vector<DeclaredKeyGrab> contestedKeyGrabs() const override;
    void setContestedKeyGrabsHandler(std::function<void()> changed) override;
    std::vector<EventTapInfo> eventTapList() const override;
    std::vector<PostedEventRecord> recentlyPostedEvents() const override;
    bool isRecentlyPosted(const InputEvent& event) const override;

    // A declared binding whose grab the server refused (another client holds it).
    struct GrabFailure {
        std::optional<DeclaredButtonGrab> button;
        std::optional<DeclaredKeyGrab> key;
        bool wheel = false;
        bool operator==(const GrabFailure&) const = default;
    };
    // The failures of the declaration in force, once the server answered it.
    std::vector<GrabFailure> grabFailures() const;
    // Waits until the grabs of the latest declaration are in place and the control thread has
    // ended every apply it was given, so that a change made next is the declaring thread's own (tests).
    void waitForGrabs();
    // When the reading of the moves of a button the user holds is due, while it waits: the
    // selection's change makes the server walk every window on the screen, and made at the press
    // it would stand ahead of the window manager's answer to that press (its click-to-focus
    // grab), delaying the press at its window by as long. A click released sooner needs none.
    std::optional<std::chrono::steady_clock::time_point> motionReadingDue() const;
    // Begins that reading once due, and follows a drag made meanwhile (event thread).
    void beginDueMotionReading();
    // How many times the root's raw-event selection changed so far (tests and diagnostics): the
    // server walks every window on the screen for each change.
    std::uint64_t selectionChanges() const { return selectionChanges_.load(std::memory_order_acquire); }
    // How many changes of one key grab the declaring thread made itself, with no trip through the
    // control thread (tests and diagnostics).
    std::uint64_t grabChangesHere() const {
        std::lock_guard lock(mutex_);
        return grabChangesHere_;
    }
    // Runs first when the grabs are taken again as the process continues (`resumeGrabs`): what
    // was read of the desktop before the stop is out of date (the notices that came meanwhile
    // still wait to be read), so that its next reading asks the server.
    void setResumeHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        resumed_ = std::move(handler);
    }
    // Whether the backend still listens; false once the server went away.
    bool isListening() const { return listening_.load(); }
    bool isSourceLost() const override { return sourceLost_.load(); }
    // A tap is disabled only by this process, or when the server goes (which its notice says).
    bool mayDisableTapsQuietly() const override { return false; }
    // Which of our process's pid the posts carry (tests may set another one).
    ProcessID ownPid() const { return ownPid_; }
    // How long a pointer grab may be held, and a key press keep the keyboard frozen, before it is
    // let go (grabHoldLimitSeconds; tests shorten it). Applies to the grabs that start afterwards.
    void setGrabHoldLimit(double seconds) { grabHoldLimit_ = seconds; }
    // How long a grab the server refused waits before it is asked for again (3 s; tests shorten
    // it). Applies to the waits that start afterwards.
    void setGrabRetryInterval(double seconds) { grabRetryInterval_ = seconds; }
    // How many times the keyboard was thawed because a frozen key press went unanswered past the
    // limit (tests and diagnostics).
    std::uint64_t keyboardThaws() const { return keyboardThaws_.load(std::memory_order_relaxed); }

    // Called on the event thread for every event of the XInput and XKB extensions; false for an
    // event that is not ours.
    bool handleEvent(const xcb_generic_event_t& event);
    // Called on the event thread when the connection broke: listening ends with a logged reason.
    void connectionLost(const std::string& reason);
    // Raw motions are many: the event loop drops a motion that another one follows at once.
    bool isRawMotion(const xcb_generic_event_t& event) const;

    // One passive grab as the server holds it. Public, with the comparison of two lists of them,
    // for the tests of that comparison.
    struct GrabKey {
        bool isKey = false;
        std::uint32_t detail = 0;  // X button or keycode
        std::uint16_t mods = 0;    // X modifier bits, lock states left out
        bool anyModifiers = false;
        auto operator<=>(const GrabKey&) const = default;
    };
    // The one key that is in one sorted list and not the other, when exactly one is, and whether
    // it is in `to` (added) or only in `from` (removed).
    static std::optional<std::pair<GrabKey, bool>> soleDifference(const std::vector<GrabKey>& from, const std::vector<GrabKey>& to);

private:
    struct Tap {
        EventTapInfo info;
        bool listenOnly = false;
        std::shared_ptr<EventTapCallback> callback;
    };
    // A press our passive grab froze its device for. It gets exactly one answer: the taps'
    // decision or the watchdog's thaw, whichever claims `pending` first.
    struct Freeze {
        std::atomic<std::uint64_t> pending{0}; // the freeze awaiting its answer; 0: none
        std::uint64_t serial = 0;              // the freezes begun so far (event thread)
        TimerHandle watchdog;                  // the keyboard's; the pointer's hold watchdog covers it
    };
    struct LastClick {
        double at = -1;
        Point location;
        std::int64_t count = 0;
        std::int64_t number = 0;
    };

    // Event thread.
    void onRawButton(const xcb_generic_event_t& event, bool press);
    // A user's press of a button a click of ours still holds, and its release: true when taken.
    bool onPressUnderOwnClick(const xcb_input_raw_button_press_event_t& raw, bool press, std::uint32_t mods);
    void onRawKey(const xcb_generic_event_t& event, bool press);
    void onRawMotion();
    void onGrabButton(const xcb_generic_event_t& event, bool press);
    void onGrabMotion(const xcb_generic_event_t& event);
    void onGrabKey(const xcb_generic_event_t& event, bool press);
    void flushPendingRawPress();
    // Runs the taps on a press our grab froze and hands it back or keeps it; true when kept.
    // With `replacement`, a replacement the taps answer keeps the press too and is handed out, to
    // be posted in its place.
    // Also true when the watchdog thawed the device meanwhile: the press then stays with the grab,
    // which runs on to its release.
    bool decideFrozen(InputEvent& event, Freeze& freeze, std::uint64_t serial, std::uint16_t device,
                      std::optional<InputEvent>* replacement = nullptr);
    // A press froze the device: its answer is owed from now on (event thread). For the keyboard
    // the watchdog thaws it should none come within the hold limit.
    std::uint64_t beginFreeze(Freeze& freeze, bool watched);
    // Sends the answer to the freeze `serial` unless the watchdog already thawed the device;
    // false then.
    bool answerFreeze(Freeze& freeze, std::uint64_t serial, std::uint16_t device, std::uint8_t mode);
    // Takes the freeze `serial` as answered without sending anything; false when the watchdog
    // already thawed the device.
    bool settleFreeze(Freeze& freeze, std::uint64_t serial);
    // Control queue: the key press `serial` kept the keyboard frozen past the limit.
    void keyFreezeExpired(std::uint64_t serial);
    // A passed key press froze the keyboard while passed keys are held: it stays frozen until the
    // hold ends, and true; false, with nothing kept, when no hold is on (event thread).
    bool keepPassedKey(std::uint64_t serial, std::uint16_t device);
    void endPointerGrab();
    // A press our grab froze is being held from now on (until endHold or endPointerGrab): the
    // watchdog lets it go after the hold limit.
    void beginHold();
    void endHold();
    // Control queue: the hold `serial` outlived the limit; thaws the device and tells the event
    // thread, which ends the grab (expireHeldGrab).
    void holdExpired(std::uint64_t serial);
    void expireHeldGrab(std::uint64_t serial);
    void flushPendingRawKey();
    // The taps get a press that went on to its window without our grab keeping it, as one that
    // has gone on already (event thread).
    void passOnUntaken(std::uint32_t xbutton, Point at, std::uint32_t mods, xcb_timestamp_t time);
    // The key monitor's handler when the press is one of its chords.
    std::shared_ptr<KeyMonitorHandler> monitorFor(const InputEvent& press) const;
    // Runs the taps; answers the event to pass on, or nothing when a tap swallowed it. Events
    // that cannot be swallowed pass whatever the taps say, and a refusal is counted.
    std::optional<InputEvent> runTaps(InputEvent& event, bool swallowable, EventTapLocation from = EventTapLocation::hid);
    void deliverOwn(X11PostLedger::Match& match);
    InputEvent buttonEvent(std::uint32_t xbutton, bool press, Point location, std::uint32_t mods);
    InputEvent keyEvent(xcb_keycode_t keycode, bool press, bool repeat, std::uint32_t mods);
    InputEvent motionEvent(InputEventType type, Point location, std::uint32_t mods) const;
    void stampClick(InputEvent& event, std::uint32_t button, bool press);
    // Gives a button event the time it happened at: the server's time on the clock of the
    // reads, so that a read that lags behind (a busy moment of this thread) still tells when a
    // button went down or up. The tap thread's alone.
    void stampServerTime(InputEvent& event, xcb_timestamp_t serverMilliseconds);
    std::optional<std::int64_t> serverTimeOffset_;
    std::uint64_t lastServerStampRead_ = 0;
    void updatePointer(Point location);
    bool anyTapWants(InputEventType type) const;
    Point queryPointer();
    // Whether a grab of ours takes that press. `madeAt` is the sequence an event from the server
    // carries: one made before the server took the latest change of grabs in may fall under
    // either the old set or the new. Without it, the question is about a press we are about to
    // post on this connection.
    bool grabCovers(bool isKey, std::uint32_t detail, std::uint32_t mods, std::optional<std::uint32_t> madeAt = std::nullopt);
    // Selects the raw events on the root, raw motion only when `motion`.
    void selectRawEvents(bool motion);
    // Reads raw motion only while something needs it: the taps declared they want moves, or the
    // user holds a button outside a grab of ours (a drag the taps follow). Any thread.
    // True when reading began with this call. For the user's hold, reading begins a moment after
    // the press (`motionReadingDue`).
    bool updateMotionSelection();
    // The user pressed or released a platform button (event thread).
    void noteUserButton(std::uint32_t button, bool press);
    // After a press began the reading: the moves the server handled before the selection reached
    // it came as no raw event, so the taps get one drag to where the pointer is now, when it moved
    // since the press. Event thread.
    void followMissedDrag();
    void allow(std::uint32_t time, std::uint16_t device, std::uint8_t mode);

    // Posting (any thread). `toTaps`: whether our own taps see the echo.
    void postEvent(EventTapLocation location, InputEvent event, bool toTaps, ProcessID target);
    // Each of these answers the sequence of the request that posts the event.
    // `via`: the connection that posts it; ours when none is given.
    std::uint32_t fake(std::uint8_t type, std::uint32_t detail, Point at = {}, xcb_connection_t* via = nullptr);
    // A button event of a slave device (XInput 1, through XTest).
    std::uint32_t fakeThrough(std::uint16_t device, std::uint8_t type, std::uint32_t detail);
    // `through`: the slave device a button event goes through; 0 for the device every client's
    // XTest input shares.
    std::uint32_t expectAndFake(X11PostLedger::Entry entry, std::uint8_t type, Point at = {}, std::uint16_t through = 0,
                                xcb_connection_t* via = nullptr);
    // A press our own passive grab catches. The server carries out a post at once: when nothing
    // else holds the pointer frozen, the answer that lets the press go on to its window follows
    // it in the same write, and the event thread has no second answer to give.
    void postCaughtPress(X11PostLedger::Entry entry, std::uint16_t through);
    // The user's device, for a press at `at` that gives back the click they just made; else 0.
    // `placeAsked`: the server has just answered that the pointer is at `at`.
    std::uint16_t handBackDevice(Point at, bool placeAsked) const;
    void postPointer(const InputEvent& event, EventTapLocation location, bool toTaps);
    void postKey(const InputEvent& event, EventTapLocation location, bool toTaps);
    void postText(const InputEvent& event, EventTapLocation location, bool toTaps);
    void postSystemKey(const InputEvent& event, EventTapLocation location, bool toTaps);
    void postWheel(const InputEvent& event, EventTapLocation location, bool toTaps);
    // Whole clicks of a pixel stream on one axis (0 vertical, 1 horizontal); the rest is kept.
    std::int64_t wheelClicksOf(std::size_t axis, std::int64_t pixels);
    // The modifier keys the person holds down at the server (a round trip), less those our own
    // posts hold. Typing thread, before the typing connection grabs the server.
    struct HeldModifierKey {
        xcb_keycode_t keycode = 0;
        std::uint16_t bit = 0;
    };
    std::vector<HeldModifierKey> modifierKeysDown();
    // Those of `down` beyond `needed` (a character's own), let go of for the moment, each through
    // the device that holds it, by `via`; answers them, to be put back down. Typing thread.
    struct SetAside {
        xcb_keycode_t keycode = 0;
        std::uint16_t device = 0;
    };
    std::vector<SetAside> setAsideHeldModifiers(const std::vector<HeldModifierKey>& down, std::uint16_t needed,
                                                xcb_connection_t* via);
    void putBackHeldModifiers(const std::vector<SetAside>& keys, xcb_connection_t* via = nullptr);
    // A key event of the slave keyboard `device` (XInput 1 through XTest); through the XTest
    // keyboard every client's posts share where `device` is that one or unknown.
    void expectAndFakeKey(X11PostLedger::Entry entry, bool press, std::uint16_t device, xcb_connection_t* via = nullptr);
    // While a key grab of ours has the keyboard (the person holds a chord the program keeps), a
    // character would come to that grab, not to its window: a text waits, at most the hold limit.
    void awaitKeyboardFreeOfOwnGrab();
    // After a text's character pressed with the person's modifiers set aside: its release, that
    // of the modifiers it needed, and the person's put back, in one go through `via` (inside the
    // lending's press, with the server grabbed).
    void typeAtOnceBetween(const InputEvent& event, EventTapLocation location, bool toTaps, xcb_keycode_t keycode,
                           const std::vector<xcb_keycode_t>& held, const std::vector<SetAside>& aside, xcb_connection_t* via);
    // Presses the modifier keys `mods` needs that are not in effect; answers the keycodes pressed.
    std::vector<xcb_keycode_t> pressModifiers(std::uint16_t mods, xcb_connection_t* via = nullptr);
    void releaseModifiers(const std::vector<xcb_keycode_t>& keys, xcb_connection_t* via = nullptr);

    // Grabs (control queue).
    void applyGrabs();
    // Queues applyGrabs on the control thread (then `then`, there).
    void queueApplyGrabs(std::function<void()> then = {});
    // Makes a change of one key grab for any modifiers on the calling thread; false when the
    // change is another or the control thread has one under way (see the definition).
    bool changeKeyGrabHere(const DeclaredGrabs& grabs, const std::vector<DeclaredKeyGrab>& monitored, std::uint64_t generation);
    // The answers to those grabs that have come, looked at without waiting; false when the server
    // refused one (mutex_ held).
    bool keyGrabAnswersAccepted();
    // To the system log, once for as long as the grab stays refused.
    void logRefusedGrab(const GrabKey& key);
    // After a change (control queue): while any grab is refused, another change is queued a few
    // seconds on; none waits otherwise.
    void retryRefusedGrabs(bool anyRefused);
    // Tells the key monitor which of its chords another client holds, when that changed.
    void tellMonitorRefusals();

    bool boundByAnotherClient(const GrabKey& key);
    // Which modifier keys of the chords another client grabs with the chord's other modifiers
    // held (on the control thread); none when nothing new is to be asked.
    std::optional<std::vector<TakenChordModifier>> chordModifiersTaken(const std::vector<DeclaredKeyGrab>& chords);
    // The monitor, for a press of a monitored chord one of whose modifier keys is taken.
    std::shared_ptr<KeyMonitorHandler> monitorOfTurnedAwayChord(const InputEvent& press) const;
    // With `origin`, also which declared binding each key stands for.
    std::vector<GrabKey> grabKeysFor(const DeclaredGrabs& grabs, std::map<GrabKey, GrabFailure>* origin) const;
    // grabKeysFor of the declaration and the monitor's chords together, kept for the last two
    // asked: a stroke's press and release go back and forth between the two, and working them out
    // walks every grab.
    std::shared_ptr<const std::vector<GrabKey>> wantedGrabKeys(const DeclaredGrabs& grabs, const std::vector<DeclaredKeyGrab>& monitored);
    // A grab is sent, then its answer read: many are sent before the first answer is awaited.
    xcb_input_xi_passive_grab_device_cookie_t sendGrab(const GrabKey& key);
    bool grabPlaced(const GrabKey& key, xcb_input_xi_passive_grab_device_cookie_t asked);
    // Returns the request's sequence.
    std::uint32_t ungrab(const GrabKey& key);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11Keyboard> keyboard_;
    ProcessID ownPid_ = 0;
    std::uint16_t pointerDevice_ = 2;
    std::uint16_t keyboardDevice_ = 3;
    // The slave keyboard XTest's posts come from (0: not known).
    std::uint16_t xtestKeyboard_ = 0;
    // The slave device of the latest press of each keycode that was not ours (event thread writes).
    std::array<std::atomic<std::uint16_t>, 256> keySource_{};
    // Whether the person's latest event of each keycode was a press (event thread writes), and how
    // many presses a text still owes the server that put a person's modifier back down: one whose
    // echo finds the person's hand gone is let go of again.
    std::array<std::atomic<bool>, 256> personHolds_{};
    // Characters of a text the server handed to a key grab of ours (event thread), and whether
    // any is still to be typed again: the text waits for them.
    std::vector<std::pair<xcb_keycode_t, InputEvent>> caughtText_;
    std::atomic<bool> caughtPending_{false};
    // Types them again, once the grab is over (event thread).
    void retypeCaughtText();
    std::array<std::atomic<std::uint16_t>, 256> putBacksOwed_{};
    std::atomic<bool> listening_{false};
    std::atomic<bool> sourceLost_{false};

    mutable std::mutex mutex_;
    std::vector<Tap> taps_;
    EventTapID nextTap_ = 1;
    // The newest posts, oldest first from postedOldest_ on, round to its start once full. A ring
    // in one block: a deque holds one record a block (they are large), and every post cost an
    // allocation and, once full, a release.
    std::vector<PostedEventRecord> posted_;
    std::size_t postedOldest_ = 0;
    DeclaredGrabs declared_;
    // The key monitor's chords, grabbed beside the declaration whatever it holds. Never null;
    // replaced, never changed in place, so that a declaring thread takes them without a copy.
    std::shared_ptr<const std::vector<DeclaredKeyGrab>> monitored_ = std::make_shared<const std::vector<DeclaredKeyGrab>>();
    std::shared_ptr<KeyMonitorHandler> monitor_;
    std::shared_ptr<KeyMonitorRefusedHandler> monitorRefused_;
    std::shared_ptr<KeyMonitorModifiersHandler> monitorModifiers_;
    // The monitored chords another client held at the last change, as the monitor was told.
    std::vector<DeclaredKeyGrab> monitorHeldElsewhere_;
    // The monitored chords' modifier keys another client grabs with the chord's other modifiers,
    // as the last change found them, and as the monitor was told.
    std::vector<TakenChordModifier> modifiersTaken_;
    std::vector<TakenChordModifier> monitorModifiersTold_;
    // The modifier keys last asked about (keycode and other modifiers; the control thread's), and
    // whether a press they may have turned away asks again.
    std::vector<std::uint32_t> modifiersAsked_;
    std::vector<DeclaredKeyGrab> modifiersAskedFor_;
    std::atomic<bool> modifierProbeAsked_{false};
    // Refused grabs already written to the system log, until they are granted.
    std::vector<GrabKey> reportedRefusals_;
    // The next request for the refused grabs, while any is refused; none after the destructor began.
    TimerHandle grabRetry_;
    bool retriesClosed_ = false;
    std::atomic<double> grabRetryInterval_{3.0};
    std::uint64_t declaredGeneration_ = 0;
    // While set, the grabs in place are none, whatever is declared (the process is about to stop).
    bool grabsSuspended_ = false;
    std::uint64_t appliedGeneration_ = 0;
    std::vector<GrabKey> installed_;
    std::uint64_t grabChangesHere_ = 0;
    struct WantedGrabKeys {
        DeclaredGrabs grabs;
        std::vector<DeclaredKeyGrab> monitored;
        std::uint64_t keymap = 0;
        // Shared, not copied: the press and the release of every click ask for one of the two.
        std::shared_ptr<const std::vector<GrabKey>> wanted;
    };
    std::mutex wantedMutex_;
    std::array<std::optional<WantedGrabKeys>, 2> wanted_; // the newest first
    // applyGrabs runs queued or under way on the control thread.
    int appliesQueued_ = 0;
    // Key grabs sent by a declaring thread whose answer is still to be looked at.
    std::vector<std::pair<GrabKey, xcb_input_xi_passive_grab_device_cookie_t>> keyGrabAnswers_;
    std::vector<GrabKey> refusedElsewhere_; // refusals found there, for the control thread to log
    // While grabs change: the keys of both the old and the new set. They stay until an event shows
    // the server had carried out the change (its sequence reaches `changeDoneAt_`): events made
    // before it can still be waiting to be read after the change's last reply came back.
    std::vector<GrabKey> changing_;
    std::optional<std::uint32_t> changeDoneAt_;
    std::vector<GrabFailure> failures_;
    // Key grabs in place whose chord another client binds too (a window manager's shortcut).
    std::vector<GrabKey> alsoBoundKeys_;
    std::vector<DeclaredKeyGrab> alsoBound_;
    ContestedKeyGrabsWatch contestedWatch_;
    // Modifier keys our posts hold down, by the key or button whose press holds them.
    std::map<std::uint32_t, std::vector<xcb_keycode_t>> heldForKey_;
    std::map<std::uint32_t, std::vector<xcb_keycode_t>> heldForButton_;
    // Modifier keys posted as presses of their own (a chord's transitions) and not yet released.
    std::set<xcb_keycode_t> ownModifiersDown_;
    // The slave device each posted button press still held went through, by X button (0: none):
    // its release goes the same way, or the device would keep the button down.
    std::array<std::uint16_t, 256> pressedThrough_{};
    std::map<std::uint32_t, xcb_keycode_t> textKeys_;  // keysym → keycode of a press not yet released
    std::condition_variable grabsApplied_;
    // Smooth-scroll pixels posted and not yet a whole click, per axis, and the direction they ran
    // in (guarded by mutex_).
    std::array<double, 2> wheelPixels_{};
    std::array<int, 2> wheelDirection_{};
    // Orders a change of the raw-motion selection with our motion posts, so that a post expects
    // its raw echo exactly when the server will send one. Guards motionSelected_.
    std::mutex motionMutex_;
    bool motionSelected_ = true;
    std::atomic<bool> movesWanted_{true};
    // motionReadingDue's time (steady clock nanoseconds), 0 while none waits.
    std::atomic<std::int64_t> motionReadingDue_{0};
    std::atomic<std::uint64_t> selectionChanges_{0};

    X11PostLedger ledger_;

    // Event-thread state.
    std::optional<std::uint32_t> pointerGrabButton_; // a swallowed press whose grab runs
    std::optional<xcb_keycode_t> keyGrabKey_;         // a swallowed key whose grab runs
    // The same two, for the posting threads.
    std::atomic<bool> pointerGrabActive_{false};
    std::atomic<bool> keyGrabActive_{false};
    struct PendingRaw {
        std::uint32_t detail;
        std::uint32_t mods;
        xcb_timestamp_t time = 0; // the server's
    };
    std::optional<PendingRaw> pendingRawPress_; // a hardware press our grab is about to catch
    // Its button, for the posting threads (see buttonState): set and cleared with it.
    std::atomic<std::uint32_t> pendingRawButtons_{0};
    // The buttons the server said were down at the last pointerLocation(), each until its next
    // raw release is read (see buttonState).
    mutable std::atomic<std::uint32_t> queriedButtons_{0};
    void setPendingRawPress(std::optional<PendingRaw> pending);
    std::optional<PendingRaw> pendingRawKey_;   // the same for a key
    // The X button of a user's press the server dropped because a click of ours held that button
    // (see onRawButton), while it is held: its raw release is the taps' too.
    std::optional<std::uint32_t> pressUnderOwnClick_;
    std::uint16_t source_ = 0; // the slave device of the event being handled
    // The slave device of the user's last button event, and when our grab's last button event gave
    // the pointer its place (uptime seconds; the position itself is pointerX_/pointerY_). A click is
    // handed back after the grab's release, the last of its events, so its moves need no stamp.
    std::atomic<std::uint16_t> userButtonDevice_{0};
    std::atomic<double> grabPlaceAt_{-1};
    std::array<LastClick, 32> lastClicks_{};
    std::int64_t nextClickNumber_ = 0;
    std::array<std::uint8_t, 32> grabEchoesOwed_{}; // per X button, during our own active grab
    // The X buttons the server's master pointer held after the last grab event (bit n: button n).
    // During our grab every button event of the pointer comes to us, so this is exact there.
    std::uint32_t serverButtons_ = 0;
    // The X button of the last raw button event when it was our own press: its device event, if
    // any, comes right after it (unless the device was frozen: raw events are not held back).
    std::optional<std::uint32_t> lastRawOwnPress_;
    // A wheel event the taps replaced: the replacement is posted once the grab of the original
    // ended.
    std::optional<InputEvent> wheelReplacement_;
    // Our own wheel clicks that came to our grab instead of their window (X buttons).
    std::vector<std::uint32_t> wheelClicksTaken_;
    // The holds begun so far (event thread), the one in force (0: none) and its watchdog.
    std::uint64_t holdSerial_ = 0;
    std::atomic<std::uint64_t> currentHold_{0};
    TimerHandle holdWatchdog_;
    std::atomic<double> grabHoldLimit_{grabHoldLimitSeconds};
    Freeze pointerFreeze_;
    // Taken around a caught press posted with its answer behind it, and around the event thread's
    // begin of a pointer freeze: a post answers only while no freeze awaits the event thread.
    std::mutex postAnswerMutex_;
    // The sequence of the latest press posted with its answer behind it (postAnswerMutex_): a
    // user's press that froze the pointer before the server took that post got the answer instead.
    std::optional<std::uint32_t> lastAnsweredPost_;
    Freeze keyFreeze_;
    // The hold of passed keys (see holdPassedKeys) and the press it keeps frozen, under mutex_.
    struct KeptKey {
        std::uint64_t serial = 0;
        std::uint16_t device = 0;
    };
    bool holdingPassedKeys_ = false;
    std::optional<KeptKey> keptKey_;
    std::atomic<std::uint64_t> keyboardThaws_{0};
    xcb_atom_t holdExpiredAtom_ = XCB_ATOM_NONE;

    std::atomic<double> pointerX_{0};
    std::atomic<double> pointerY_{0};
    std::atomic<std::uint32_t> buttons_{0};       // bit n: platform button n down
    // Of those, the buttons only our own posted presses hold (a click handed back, its release a
    // few milliseconds behind): no drag of the user's can follow them.
    std::atomic<std::uint32_t> ownButtons_{0};
    // A press that froze the device is being decided: nothing moves until it is answered.
    std::atomic<bool> deciding_{false};
    std::array<std::atomic<std::uint32_t>, 32> counters_{};
    std::atomic<std::uint64_t> refused_{0};
    // The common default of the toolkits, without a settings manager.
    std::atomic<double> doubleClickInterval_{0.4};

    // Last: its worker must stop before anything it touches goes.
    std::function<void()> resumed_; // guarded by mutex_
    SerialQueue control_{"fenro.x11.control"};
    // The keys a text's characters go out on; after the control queue, whose timer gives lent
    // keycodes back.
    X11KeyLending lending_{*connection_, *keyboard_, control_};
};

} // namespace morvane::platform::x11
