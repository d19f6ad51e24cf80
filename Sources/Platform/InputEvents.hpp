#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/InputEvent.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace morvane::platform {

// Where a tap sits, and where an event is posted: numbered as the window server numbers them.
// Events flow hid → session → annotated session → the application.
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };

enum class EventTapPlacement { headInsert, tailAppend };

using EventTapID = std::uint32_t;

// Tap callbacks answer the event to pass on (the same one, or a replacement), or nothing to
// swallow it. A tap also receives the two "tap disabled" notices as events of those types; the
// tap is then already disabled and the answer is ignored.
using EventTapCallback = std::function<std::optional<InputEvent>(const InputEvent& event)>;

struct EventTapSpec {
    EventTapLocation location = EventTapLocation::session;
    EventTapPlacement placement = EventTapPlacement::headInsert;
    // A listen-only tap sees events but cannot change or drop them.
    bool listenOnly = false;
    // Bit n set: the tap receives events of type n (eventMaskBit).
    std::uint64_t eventsOfInterest = 0;
    EventTapCallback callback;
};

// One entry of the session's list of event taps (every process's).
struct EventTapInfo {
    EventTapID tapID = 0;
    // The process that installed the tap.
    ProcessID tappingProcess = 0;
    // The process whose events are tapped; 0 for every process.
    ProcessID processBeingTapped = 0;
    EventTapLocation location = EventTapLocation::session;
    // 0: an active filter that may change or drop events; 1: listen only.
    std::uint32_t options = 0;
    std::uint64_t eventsOfInterest = 0;
    bool enabled = true;
    float minUsecLatency = 0;
    float avgUsecLatency = 0;
    float maxUsecLatency = 0;
    bool operator==(const EventTapInfo&) const = default;
};

// An event this process posted, as the backend saw it leave. Loopback checks consult this ledger
// because a backend may not carry the source user-data tag through.
struct PostedEventRecord {
    InputEvent event;
    // Where it was posted; empty for a post to a process.
    std::optional<EventTapLocation> location;
    ProcessID targetPid = 0;
    // Seconds of the installed clock's uptime.
    double postedAt = 0;
    // False when the post was refused (no post-event grant).
    bool accepted = true;
    bool operator==(const PostedEventRecord&) const = default;
};

// What the engine may swallow. Where taps only observe (X11), an event can be kept from the
// applications only inside a grab the backend set up before the event came, so the engine declares
// in advance what it may swallow and renews the declaration whenever the configuration (or a
// session such as a gesture or a switcher) changes it. An empty declaration grabs nothing.
struct DeclaredButtonGrab {
    // Button number as in mouseEventButtonNumber: 0 left, 1 right, 2 middle, 3 and up others.
    std::uint32_t button = 0;
    // Device-independent modifier flags (EventFlag::command, ...), the modifiers of
    // deviceIndependentMask less alphaShift, numericPad, help and secondaryFn that must be held, exactly;
    // ignored with anyModifiers.
    EventFlags modifiers = 0;
    bool anyModifiers = false;
    bool operator==(const DeclaredButtonGrab&) const = default;
};

struct DeclaredKeyGrab {
    // Stored virtual key code.
    std::uint16_t keyCode = 0;
    EventFlags modifiers = 0;
    bool anyModifiers = false;
    bool operator==(const DeclaredKeyGrab&) const = default;
};

struct DeclaredGrabs {
    std::vector<DeclaredButtonGrab> buttons;
    std::vector<DeclaredKeyGrab> keys;
    // Every wheel event (smooth scrolling, corner scrolling).
    bool wheel = false;
    // Whether the taps need the pointer's moves while no button is held. A backend that can
    // neither keep nor change a move (X11) stops reading them while they are not needed, since
    // each costs a wake-up and a position query; a held button brings them back.
    bool pointerMoves = true;
    bool operator==(const DeclaredGrabs&) const = default;
};

// The rules a backend with grab-only swallowing follows (the X11 backend, and the virtual desktop
// in strict mode):
// - A declared button press may be swallowed; from that press to the release of the same button
//   the pointer is grabbed, and every pointer event in between (drags, moves, other buttons, the
//   release) may be swallowed too.
// - A declared press that a tap passes is handed back to its window: the grab ends there, and the
//   drags and the release of that click reach the application whatever the taps answer.
// - A declared key press may be swallowed, and so may its repeats and its release.
// - Wheel events may be swallowed or replaced while the wheel is declared.
// - Anything else reaches the application unchanged whatever the taps answer (a replacement is
//   dropped too); the backend counts each refused swallow or replacement.

// - A grab is never held longer than `grabHoldLimitSeconds`: a press still awaiting the taps'
//   answer, or a swallowed press whose release never came, is then let go (the press is dropped,
//   as a press held that long is) and the device works again. The engine holds nothing that
//   long: its gesture watchdog gives up on a gesture without a release after 10 seconds.
inline constexpr double grabHoldLimitSeconds = 12;

// The distance, in pixels, the smooth scroll gives one wheel notch at speed 1. A backend that can
// post only whole wheel clicks posts one for each such distance of a stream of pixel steps.
inline constexpr double pixelsPerWheelNotch = 38;

// Event taps, posting and the state of the combined session's event source. Thread-safe.
//
// Tap callbacks run synchronously on the thread that delivers the event: for injected hardware
// events and posted events that is the thread that injects or posts. An engine that wants its taps
// on a thread of its own posts from (or injects on) that thread; a real backend calls them on the
// thread it receives events on. No lock of the backend is held while a callback runs, so a
// callback may post; such an event is delivered after the current event has left the pipeline.
class InputEvents {
public:
    virtual ~InputEvents() = default;

    // Whether the input source itself is gone (the X server went away): a tap-disabled notice
    // then reports that, not a user's or a time-out's disabling. Set before that notice is sent.
    virtual bool isSourceLost() const { return false; }
    // Whether a tap may stop receiving events without its tap-disabled notice (a window server
    // that drops a slow tap quietly). Where it may, the engine looks at its tap every few seconds;
    // where every disabling is announced (or done by this process), nothing needs to look.
    virtual bool mayDisableTapsQuietly() const { return true; }

    // Installs a tap; nothing when the process lacks the grant (an active filter needs the
    // accessibility grant, a listen-only tap the listen grant or the accessibility grant).
    virtual std::optional<EventTapID> createTap(EventTapSpec spec) = 0;
    virtual bool isTapEnabled(EventTapID id) const = 0;
    virtual void setTapEnabled(EventTapID id, bool enabled) = 0;
    virtual void removeTap(EventTapID id) = 0;

    // Posts a synthetic event; it enters the pipeline at `location` and passes the taps from
    // there. The source pid field is set to this process. Without the post-event grant the event
    // is dropped (the ledger records it as not accepted).
    virtual void post(EventTapLocation location, InputEvent event) = 0;
    // Delivers the event to one process only, past every tap.
    virtual void postToPid(ProcessID pid, InputEvent event) = 0;
    // Whether a posted text event can type the character: the keyboard layout in force has it,
    // or the backend can lend a key to it for the moment. A backend that types any character
    // answers true.
    virtual bool canType(char32_t character) const {
        (void)character;
        return true;
    }

    // The combined session state.
    virtual bool buttonState(std::uint32_t button) const = 0;
    virtual bool keyState(std::uint16_t keyCode) const = 0;
    virtual EventFlags flagsState() const = 0;
    // How many events of the type the session has seen (user input counters).
    virtual std::uint32_t counterForEventType(InputEventType type) const = 0;
    virtual bool isSecureInputEnabled() const = 0;
    // Seconds.
    virtual double doubleClickInterval() const = 0;
    // Window-server coordinates.
    virtual Point pointerLocation() const = 0;

    // Replaces the declaration of what this process may swallow (see DeclaredGrabs). Cheap and
    // callable from any thread, the tap thread included: it never waits for the server. A backend
    // whose taps can swallow anything ignores it.
    virtual void declareGrabs(const DeclaredGrabs& grabs) { (void)grabs; }
    // Waits at most `seconds` until the server holds the grabs of the latest declaration (at
    // once where there are none). Never on a tap's thread.
    virtual void awaitDeclaredGrabs(double seconds) { (void)seconds; }
    // While on, a declared key press the taps pass is not handed on at once: the keyboard stays
    // frozen, the server keeping the keys pressed after it in their order, until the hold ends;
    // then the press and those after it go to whichever window has the focus by then. For a
    // window of this process that opens for typing, until the server has given it the focus.
    // The backend's own limit on a frozen device still applies. One that cannot hold ignores it.
    virtual void holdPassedKeys(bool hold) { (void)hold; }
    // Gives up every grab of the declaration until `resumeGrabs`, for a process about to stop: a
    // stopped process that holds a passive grab freezes the device at the next press it covers,
    // for the whole desktop. `released` runs once the server has let them all go (on a thread of
    // the backend), unless `resumeGrabs` came first. A backend without grabs runs it at once.
    virtual void suspendGrabs(std::function<void()> released) {
        if (released) released();
    }
    // Takes the declared grabs again after `suspendGrabs`; nothing otherwise. `taken` runs once
    // the server has them (on a thread of the backend; at once where there are no grabs).
    virtual void resumeGrabs(std::function<void()> taken) {
        if (taken) taken();
    }
    // For a process about to end: lets go of every key and button its posts still hold down and
    // answers once the server has taken the releases (a key left down when the process ends stays
    // down, and the server's autorepeat types it on). How many it let go.
    virtual std::size_t releasePosted() { return 0; }
    // The person still holds `button`, whose press a tap swallowed, and a click of it is to reach
    // the window under the pointer before they let go: the session is made to see the button up
    // (the swallowed press's grab ends with it), so that a press posted next is not taken for one
    // of a button already down, and the person's own release, when it comes, reaches nothing. A
    // backend whose posts never meet the person's hold does nothing.
    virtual void letGoOfHeldButton(std::uint32_t button) { (void)button; }
    // Chords this process keeps for itself whether a tap runs or not (the program's own chords,
    // which must work while its taps are stopped): each press of one that no tap swallowed is kept
    // from the applications and handed to `pressed` with its virtual key code and flags, on a
    // thread of the backend; its repeats and release are kept too. An empty list takes nothing.
    // Replaces the previous list. False where the backend cannot keep keys without a tap.
    // A chord another client holds reaches that client alone: it is asked for again every few
    // seconds while it is refused, and `refused` hears the chords of the list held elsewhere each
    // time that set changes (an empty list once all are this process's again), on a thread of
    // the backend.
    // A chord's modifier key can be taken too: another client that grabs it while the chord's
    // other modifiers are held (a window manager binding its menu to Super whatever else is
    // down) has the keyboard when it is pressed last, and the chord's own key no longer reaches
    // this process's grab. `modifiersTaken` hears those modifier keys, chord by chord, each time
    // that set changes; such a chord's press that goes past the grab all the same is still handed
    // to `pressed` (its window has it as well).
    using KeyMonitorHandler = std::function<void(std::uint16_t keyCode, EventFlags flags)>;
    using KeyMonitorRefusedHandler = std::function<void(std::vector<DeclaredKeyGrab> heldElsewhere)>;
    struct TakenChordModifier {
        DeclaredKeyGrab chord;
        // The one modifier flag whose key is taken.
        EventFlags modifier = 0;
        bool operator==(const TakenChordModifier&) const = default;
    };
    using KeyMonitorModifiersHandler = std::function<void(std::vector<TakenChordModifier> taken)>;
    virtual bool setKeyMonitor(std::vector<DeclaredKeyGrab> keys, KeyMonitorHandler pressed, KeyMonitorRefusedHandler refused = {},
                               KeyMonitorModifiersHandler modifiersTaken = {}) {
        (void)keys;
        (void)pressed;
        (void)refused;
        (void)modifiersTaken;
        return false;
    }
    // Swallows or replacements refused because nothing declared covered them.
    virtual std::uint64_t refusedSwallowCount() const { return 0; }
    // Key bindings of the declaration in force that another client holds as well (the window
    // manager's own binding of the same chord, say) or instead (the server refused ours). Known
    // once the server has answered the declaration.
    virtual std::vector<DeclaredKeyGrab> contestedKeyGrabs() const { return {}; }
    // Runs `changed` each time what contestedKeyGrabs answers changes, on a thread of the backend
    // (no lock of the backend held). Replaces the previous handler; an empty one stops it.
    virtual void setContestedKeyGrabsHandler(std::function<void()> changed) { (void)changed; }

    // Every tap of the session, this process's included.
    virtual std::vector<EventTapInfo> eventTapList() const = 0;
    // Recently posted events, oldest first (bounded).
    virtual std::vector<PostedEventRecord> recentlyPostedEvents() const = 0;
    // Whether `event` is an accepted post of ours still in that ledger (see isPostOf). Asked for
    // every button event the taps see, so a backend looks in place rather than copy the ledger.
    virtual bool isRecentlyPosted(const InputEvent& event) const { return anyPostOf(recentlyPostedEvents(), event); }

    // Whether the ledger's record is the accepted post `event` is: of its type, with the same mouse
    // event number, or, where the event carries none, the same timestamp.
    static bool isPostOf(const PostedEventRecord& record, const InputEvent& event) {
        if (!record.accepted || record.event.type != event.type) return false;
        const auto number = event.integerField(EventField::mouseEventNumber);
        return number >= 1 ? record.event.integerField(EventField::mouseEventNumber) == number
                           : record.event.timestamp == event.timestamp;
    }
    // The newest first: an echo comes back within milliseconds of its post.
    template <class Records>
    static bool anyPostOf(const Records& records, const InputEvent& event) {
        return std::any_of(records.rbegin(), records.rend(), [&](const PostedEventRecord& r) { return isPostOf(r, event); });
    }
};

} // namespace morvane::platform
