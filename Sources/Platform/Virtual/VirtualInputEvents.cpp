/*
 * Simulates the way of an input event from a device or a posting process to an application.
 * Injected and posted events share one queue, drained by one thread at a time; each event updates
 * the session state, passes the taps location by location and, unless swallowed, is delivered
 * through the desktop. In strict grab mode, swallows and edits that the declared grabs do not
 * cover are undone and counted. The mutex guards the state shared by these steps and is released
 * before tap callbacks run and before delivery, so both may call back in.
 */
#include "Platform/Virtual/VirtualInputEvents.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::platform {

namespace {

// The button an event presses or releases, and whether it presses.
struct ButtonTransition {
    std::uint32_t button;
    bool down;
};

// Gives nothing for moves, drags, scrolls and keys, so callers can use the result as the test for
// a press or release.
std::optional<ButtonTransition> buttonTransition(const InputEvent& event) {
    switch (event.type) {
    case InputEventType::leftMouseDown: return ButtonTransition{0, true};
    case InputEventType::leftMouseUp: return ButtonTransition{0, false};
    case InputEventType::rightMouseDown: return ButtonTransition{1, true};
    case InputEventType::rightMouseUp: return ButtonTransition{1, false};
    case InputEventType::otherMouseDown: return ButtonTransition{event.buttonNumber(), true};
    case InputEventType::otherMouseUp: return ButtonTransition{event.buttonNumber(), false};
    default: return std::nullopt;
    }
}

// Relies on the enumerators being numbered in pipeline order: both the grouping of taps and the
// choice of where a posted event enters compare these ranks.
std::size_t locationRank(EventTapLocation location) { return static_cast<std::size_t>(location); }

} // namespace

VirtualInputEvents::VirtualInputEvents(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

// ---- Taps -----------------------------------------------------------------------------------

std::vector<VirtualInputEvents::Tap>::iterator VirtualInputEvents::findTap(EventTapID id) {
    return std::find_if(taps_.begin(), taps_.end(), [id](const Tap& tap) { return tap.info.tapID == id; });
}

std::vector<VirtualInputEvents::Tap>::const_iterator VirtualInputEvents::findTap(EventTapID id) const {
    return std::find_if(taps_.begin(), taps_.end(), [id](const Tap& tap) { return tap.info.tapID == id; });
}

// A tap that can change events needs the accessibility permission; a listen-only tap also gets by
// with listenEvent. Permissions are checked only here, so a tap keeps running if they are
// withdrawn later. Nothing is returned for an empty callback.
std::optional<EventTapID> VirtualInputEvents::createTap(EventTapSpec spec) {
    auto desktop = desktop_.lock();
    if (!desktop || !spec.callback) {
        return std::nullopt;
    }
    const auto& permissions = *desktop->virtualPermissions();
    const bool trusted = permissions.isGranted(PermissionKind::accessibility);
    if (!(trusted || (spec.listenOnly && permissions.isGranted(PermissionKind::listenEvent)))) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    Tap tap;
    tap.info = {.tapID = nextTap_++,
                .tappingProcess = desktop->ownPid(),
                .location = spec.location,
                .options = spec.listenOnly ? 1u : 0u,
                .eventsOfInterest = spec.eventsOfInterest,
                .enabled = true};
    tap.listenOnly = spec.listenOnly;
    tap.callback = std::make_shared<EventTapCallback>(std::move(spec.callback));
    const EventTapID id = tap.info.tapID;
    // Taps are kept grouped by location in pipeline order; head insertion puts the tap first
    // among those of its location, tail appending last.
    const std::size_t rank = locationRank(tap.info.location);
    // With existing ranks 0, 1, 1, 2 and a new tap of rank 1, head insertion stops at index 1 and
    // tail appending at index 3.
    auto position = std::find_if(taps_.begin(), taps_.end(), [&](const Tap& other) {
        const std::size_t otherRank = locationRank(other.info.location);
        return spec.placement == EventTapPlacement::headInsert ? otherRank >= rank : otherRank > rank;
    });
    taps_.insert(position, std::move(tap));
    return id;
}

bool VirtualInputEvents::isTapEnabled(EventTapID id) const {
    std::lock_guard lock(mutex_);
    auto it = findTap(id);
    return it != taps_.end() && it->info.enabled;
}

void VirtualInputEvents::setTapEnabled(EventTapID id, bool enabled) {
    std::lock_guard lock(mutex_);
    auto it = findTap(id);
    if (it != taps_.end()) {
        it->info.enabled = enabled;
    }
}

void VirtualInputEvents::removeTap(EventTapID id) {
    // Declared outside the locked block so that it is destroyed after the lock is released;
    // destroying the captures may run code that takes the mutex again.
    std::shared_ptr<EventTapCallback> released;
    {
        std::lock_guard lock(mutex_);
        auto it = findTap(id);
        if (it == taps_.end()) {
            return;
        }
        released = std::move(it->callback);
        taps_.erase(it);
    }
    // The callback's captures are released here, outside the lock.
}

// Turns the tap off and then tells its callback so with an event of the given type. The callback
// is called directly, since runTaps skips disabled taps, and its result is ignored. It may enable
// the tap again from inside the call, as the mutex is free by then.
void VirtualInputEvents::disableTap(EventTapID id, InputEventType notice) {
    std::shared_ptr<EventTapCallback> callback;
    {
        std::lock_guard lock(mutex_);
        auto it = findTap(id);
        if (it == taps_.end()) {
            return;
        }
        it->info.enabled = false;
        // The shared copy keeps the callback alive even if it removes its own tap while running.
        callback = it->callback;
    }
    InputEvent event;
    event.type = notice;
    event.location = pointerLocation();
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    (void)(*callback)(event);
}

// Foreign taps only appear in the tap list; no event passes through them.
void VirtualInputEvents::addForeignTap(EventTapInfo tap) {
    std::lock_guard lock(mutex_);
    if (tap.tapID == 0) {
        // Numbered from the current list size, well above the first own ids: with two foreign taps
        // present, the next gets 0x10002.
        tap.tapID = 0x10000 + static_cast<EventTapID>(foreignTaps_.size());
    }
    foreignTaps_.push_back(tap);
}

void VirtualInputEvents::removeForeignTaps() {
    std::lock_guard lock(mutex_);
    foreignTaps_.clear();
}

std::vector<EventTapInfo> VirtualInputEvents::eventTapList() const {
    std::lock_guard lock(mutex_);
    // Foreign taps come first, then the own ones in pipeline order.
    std::vector<EventTapInfo> list = foreignTaps_;
    for (const auto& tap : taps_) {
        list.push_back(tap.info);
    }
    return list;
}

// ---- Posting and injection ------------------------------------------------------------------

void VirtualInputEvents::record(PostedEventRecord entry) {
    std::lock_guard lock(mutex_);
    ledger_.push_back(std::move(entry));
    // Drops the oldest records first, so the ledger holds the latest ledgerCapacity posts.
    while (ledger_.size() > ledgerCapacity) {
        ledger_.pop_front();
    }
}

std::vector<PostedEventRecord> VirtualInputEvents::recentlyPostedEvents() const {
    std::lock_guard lock(mutex_);
    return {ledger_.begin(), ledger_.end()};
}

bool VirtualInputEvents::isRecentlyPosted(const InputEvent& event) const {
    std::lock_guard lock(mutex_);
    return anyPostOf(ledger_, event);
}

// Queues an event at the given location; taps at earlier locations do not see it. A post without
// the postEvent permission goes no further but is still recorded, marked as not accepted.
void VirtualInputEvents::post(EventTapLocation location, InputEvent event) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    // Marks the event as coming from this process and not from a device, whatever the caller had
    // set.
    event.setIntegerField(EventField::eventSourceUnixProcessID, desktop->ownPid());
    event.hardwareSenderID.reset();
    const bool accepted = desktop->virtualPermissions()->isGranted(PermissionKind::postEvent);
    record({.event = event, .location = location, .postedAt = platform::clock().uptime(), .accepted = accepted});
    if (accepted) {
        enqueue({std::move(event), location});
    }
}

// Delivers at once on the calling thread, past the queue, the taps, the session state and the grab
// rules. The post is accepted only if the permission is granted and the desktop knows the pid; it
// is recorded either way.
void VirtualInputEvents::postToPid(ProcessID pid, InputEvent event) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    event.setIntegerField(EventField::eventSourceUnixProcessID, desktop->ownPid());
    event.hardwareSenderID.reset();
    const bool accepted = desktop->virtualPermissions()->isGranted(PermissionKind::postEvent) &&
                          desktop->application(pid).has_value();
    record({.event = event, .targetPid = pid, .postedAt = platform::clock().uptime(), .accepted = accepted});
    if (accepted) {
        desktop->deliver(pid, event);
    }
}

// Gives button events a click count and an event number, keeping values the caller has set. A
// release takes those of the last press of its button, which pairs the two. The caller must hold
// the mutex, as the last clicks are shared.
void VirtualInputEvents::stampClick(InputEvent& event) {
    const auto transition = buttonTransition(event);
    if (!transition || transition->button >= lastClicks_.size()) {
        return;
    }
    LastClick& last = lastClicks_[transition->button];
    if (transition->down) {
        // As the window server does: a press soon after and near the last press of the same
        // button continues its click count.
        const double now = platform::clock().uptime();
        // The time runs from the previous press, not the first. With an interval of 0.5, presses
        // at 10.0 and 10.3 on one spot count 1 and 2, and one at 10.9 starts again at 1. A
        // distance of exactly 4 still continues the count.
        const bool continues = last.clickState > 0 && now - last.at <= doubleClickInterval_ && now >= last.at &&
                               std::hypot(event.location.x - last.location.x, event.location.y - last.location.y) <= 4;
        last = {now, event.location, continues ? last.clickState + 1 : 1, ++nextEventNumber_};
    }
    if (!event.hasField(EventField::mouseEventClickState)) {
        // A release with no press before it finds a count of 0 and is stamped 1.
        event.setIntegerField(EventField::mouseEventClickState, std::max<std::int64_t>(last.clickState, 1));
    }
    if (!event.hasField(EventField::mouseEventNumber)) {
        event.setIntegerField(EventField::mouseEventNumber, last.eventNumber);
    }
}

// Enters at the hid location, so it passes the taps of every location. Source process 0 tells it
// apart from posted events, which carry the own pid.
void VirtualInputEvents::injectHardwareEvent(InputEvent event) {
    event.setIntegerField(EventField::eventSourceUnixProcessID, 0);
    {
        std::lock_guard lock(mutex_);
        stampClick(event);
        // Without hardware identity even an id given by the caller is removed; with it, the
        // default only fills a gap.
        if (!hardwareIdentity_) {
            event.hardwareSenderID.reset();
        } else if (!event.hardwareSenderID) {
            event.hardwareSenderID = defaultHardwareSenderID;
        }
    }
    // Zero means that the caller set no timestamp.
    if (event.timestamp == 0) {
        event.timestamp = platform::clock().rawUptimeNanoseconds();
    }
    enqueue({std::move(event), EventTapLocation::hid});
}

// The first thread to arrive drains the queue for all others. A callback or handler that posts
// during processing only appends, so events are handled one at a time in order and without
// recursion. The call may therefore return before its event was processed.
void VirtualInputEvents::enqueue(Pending pending) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(pending));
        if (delivering_) {
            return; // the delivering thread takes it after the current event
        }
        delivering_ = true;
    }
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex_);
            // The empty check and the clearing of delivering_ share one lock. Between two separate
            // locks another thread could append and leave, and its event would wait until the next
            // enqueue.
            if (queue_.empty()) {
                delivering_ = false;
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        process(std::move(next));
    }
}

void VirtualInputEvents::process(Pending pending) {
    InputEvent& event = pending.event;
    // Done before the taps run, so callbacks read a state that includes this event, and a
    // swallowed press still counts as held.
    updateSessionState(event);
    // The declaration in force when the event arrives: a backend that swallows only inside grabs
    // must have set the grab up before the event came.
    std::shared_ptr<const DeclaredGrabs> declared;
    bool heldElsewhere = false;
    {
        std::lock_guard lock(mutex_);
        // Stays null outside strict mode, and the taps then have the last word. The pointer is a
        // snapshot: a callback that declares new grabs does not change the rules for this event.
        if (strictGrabs_) declared = declared_;
        heldElsewhere = pointerHeldElsewhere_ && event.isMouse();
    }
    if (heldElsewhere) {
        // The client holding the pointer has it already.
        if (const auto transition = buttonTransition(event); transition && transition->down) {
            // Set before the copy below is taken, so the mark is not mistaken for a change by a
            // tap and survives when the event is restored.
            event.setIntegerField(EventField::unswallowable, 1);
        }
        // Events of a pointer held elsewhere skip the strict rules and do not touch the grab
        // state.
        declared.reset();
    }
    std::optional<InputEvent> entered;
    // The event as the taps first see it, kept for comparing and restoring. It is set in exactly
    // the cases that read it below.
    if (declared || heldElsewhere) entered = event;
    bool swallowed = false;
    for (auto location : {EventTapLocation::hid, EventTapLocation::session, EventTapLocation::annotatedSession}) {
        // An event posted at session skips the hid taps and starts with the session ones.
        if (locationRank(location) < locationRank(pending.location)) {
            continue;
        }
        if (!runTaps(location, event)) {
            swallowed = true;
            break;
        }
    }
    // The taps have run, but with the pointer held elsewhere neither a swallow nor an edit takes
    // effect: the event goes on as it entered.
    if (heldElsewhere && (swallowed || !(event == *entered))) {
        std::lock_guard lock(mutex_);
        ++refusedSwallows_;
        event = *entered;
        swallowed = false;
    } else if (declared) {
        std::lock_guard lock(mutex_);
        // An edit needs the same permission as a swallow. A tap that returns the event unchanged
        // is never refused.
        const bool changed = swallowed || !(event == *entered);
        if (changed && !strictAllowsLocked(*entered, *declared)) {
            ++refusedSwallows_;
            event = *entered;
            swallowed = false;
        }
        // Called for unchanged events too, since a passed press can hand a click back and a
        // release ends a grab. It comes after the check, so it sees a refused swallow as not
        // swallowed, and it judges the event as it entered.
        noteStrictOutcomeLocked(*entered, *declared, swallowed);
    }
    if (!swallowed) deliverToApplication(event);
}

namespace {

// Other flags, such as caps lock, are left out of the comparison: a grab on control matches
// control with caps lock on, but not control with shift.
constexpr EventFlags grabModifierMask = EventFlag::shift | EventFlag::control | EventFlag::alternate | EventFlag::command;

bool matchesButton(const DeclaredGrabs& grabs, std::uint32_t button, EventFlags flags) {
    return std::any_of(grabs.buttons.begin(), grabs.buttons.end(), [&](const DeclaredButtonGrab& grab) {
        return grab.button == button && (grab.anyModifiers || (flags & grabModifierMask) == (grab.modifiers & grabModifierMask));
    });
}

bool matchesKey(const DeclaredGrabs& grabs, std::uint16_t key, EventFlags flags) {
    return std::any_of(grabs.keys.begin(), grabs.keys.end(), [&](const DeclaredKeyGrab& grab) {
        return grab.keyCode == key && (grab.anyModifiers || (flags & grabModifierMask) == (grab.modifiers & grabModifierMask));
    });
}

// The button of a press, a release or a drag.
std::optional<std::uint32_t> eventButton(const InputEvent& event) {
    if (const auto transition = buttonTransition(event)) return transition->button;
    if (event.type == InputEventType::leftMouseDragged) return 0u;
    if (event.type == InputEventType::rightMouseDragged) return 1u;
    if (event.type == InputEventType::otherMouseDragged) return event.buttonNumber();
    return std::nullopt;
}

} // namespace

// Decides whether a swallow or edit may stand, from the declared grabs and the grabs now open. The
// caller must hold the mutex.
bool VirtualInputEvents::strictAllowsLocked(const InputEvent& event, const DeclaredGrabs& grabs) const {
    const auto transition = buttonTransition(event);
    const auto button = eventButton(event);
    // Inside a pointer grab every pointer event belongs to the grabbing process, except the
    // events of a click that was handed back.
    if (event.isMouse() && event.type != InputEventType::scrollWheel && pointerGrabButton_ &&
        !(button && handedBackButton_ == button)) {
        // Covers moves and drags as well as buttons. If a right press was handed back and a left
        // press then opened a grab, moves are allowed here but the right release is not.
        return true;
    }
    // Outside a pointer grab only the press itself can match; a lone release, move or drag falls
    // through to the refusal at the end.
    if (transition && transition->down) return matchesButton(grabs, transition->button, event.flags);
    if (event.type == InputEventType::keyDown) {
        const auto key = event.keyCode();
        // A key that is already grabbed stays allowed whatever the modifiers are now, so its
        // repeats can be swallowed after a modifier is let go.
        return (key < grabbedKeys_.size() && grabbedKeys_[key]) || matchesKey(grabs, key, event.flags);
    }
    if (event.type == InputEventType::keyUp) {
        const auto key = event.keyCode();
        // A release may be swallowed only if the press was, so that the application does not lose
        // the release of a key it saw go down.
        return key < grabbedKeys_.size() && grabbedKeys_[key];
    }
    if (event.type == InputEventType::scrollWheel) return grabs.wheel;
    return false;
}

// Carries the outcome of a press over to its later events, which strictAllowsLocked then reads.
// The caller must hold the mutex.
void VirtualInputEvents::noteStrictOutcomeLocked(const InputEvent& event, const DeclaredGrabs& grabs, bool swallowed) {
    const auto transition = buttonTransition(event);
    if (transition && transition->down) {
        // Only a press matching a declared button while no pointer grab is open counts. Swallowed,
        // it opens the grab; passed on, it marks the click as handed back.
        if (!pointerGrabButton_ && matchesButton(grabs, transition->button, event.flags)) {
            if (swallowed) {
                pointerGrabButton_ = transition->button;
            } else {
                handedBackButton_ = transition->button;
            }
        }
    } else if (transition) {
        // Only the release of the same button ends a grab: while the left button holds one,
        // releasing the right leaves it open.
        if (pointerGrabButton_ == transition->button) pointerGrabButton_.reset();
        if (handedBackButton_ == transition->button) handedBackButton_.reset();
    }
    if (event.type == InputEventType::keyDown) {
        const auto key = event.keyCode();
        if (key < grabbedKeys_.size() && swallowed && matchesKey(grabs, key, event.flags)) grabbedKeys_[key] = true;
    } else if (event.type == InputEventType::keyUp) {
        const auto key = event.keyCode();
        // The release ends the key grab even if the release itself was passed on.
        if (key < grabbedKeys_.size()) grabbedKeys_[key] = false;
    }
}

// Replaces the whole declaration with a new copy and leaves the old one untouched, as an event in
// progress may still be judged by it.
void VirtualInputEvents::declareGrabs(const DeclaredGrabs& grabs) {
    auto copy = std::make_shared<const DeclaredGrabs>(grabs);
    {
        std::lock_guard lock(mutex_);
        declared_ = std::move(copy);
    }
    // Called after the lock is released because contestedKeyGrabs takes the mutex itself.
    contestedWatch_.tell(contestedKeyGrabs());
}

void VirtualInputEvents::setPointerHeldElsewhere(bool held) {
    std::lock_guard lock(mutex_);
    pointerHeldElsewhere_ = held;
}

void VirtualInputEvents::setKeyGrabsHeldElsewhere(std::vector<DeclaredKeyGrab> keys) {
    {
        std::lock_guard lock(mutex_);
        heldElsewhere_ = std::move(keys);
    }
    contestedWatch_.tell(contestedKeyGrabs());
}

std::vector<DeclaredKeyGrab> VirtualInputEvents::contestedKeyGrabs() const {
    std::lock_guard lock(mutex_);
    std::vector<DeclaredKeyGrab> refused;
    for (const DeclaredKeyGrab& key : declared_->keys) {
        // A key is contested when it is both declared here and held elsewhere; the result keeps
        // the order of the declaration.
        if (std::find(heldElsewhere_.begin(), heldElsewhere_.end(), key) != heldElsewhere_.end()) refused.push_back(key);
    }
    return refused;
}

void VirtualInputEvents::setContestedKeyGrabsHandler(std::function<void()> changed) { contestedWatch_.set(std::move(changed), contestedKeyGrabs()); }

DeclaredGrabs VirtualInputEvents::declaredGrabs() const {
    std::lock_guard lock(mutex_);
    return *declared_;
}

std::uint64_t VirtualInputEvents::refusedSwallowCount() const {
    std::lock_guard lock(mutex_);
    return refusedSwallows_;
}

// Each call forgets the open pointer and key grabs, even if the mode stays the same. The
// declaration and the refused count are kept.
void VirtualInputEvents::setStrictGrabMode(bool strict) {
    std::lock_guard lock(mutex_);
    strictGrabs_ = strict;
    pointerGrabButton_.reset();
    handedBackButton_.reset();
    grabbedKeys_.reset();
}

bool VirtualInputEvents::isStrictGrabMode() const {
    std::lock_guard lock(mutex_);
    return strictGrabs_;
}

void VirtualInputEvents::updateSessionState(InputEvent& event) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    if (event.isKeyboard()) {
        // Keyboard events carry the pointer's location, as the window server stamps them.
        event.location = desktop->pointer();
    }
    if (event.isMouse()) {
        // Stored before the taps run, so a swallowed move still moves the pointer, and a later
        // keyboard event carries this location.
        desktop->setPointer(event.location);
        // The window server names the windows under the pointer before any tap sees the event.
        if (!event.hasField(EventField::mouseEventWindowUnderMousePointer)) {
            // If window 7 ignores the mouse and lies over window 3, the first field names 7 and
            // the second 3. Both are 0 where there is no window, and a caller's own value for the
            // first field leaves both alone.
            auto window = desktop->windowAt(event.location);
            event.setIntegerField(EventField::mouseEventWindowUnderMousePointer, window ? window->id : 0);
            if (window && window->ignoresMouseEvents) {
                window = desktop->pointerTargetAt(event.location);
            }
            event.setIntegerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent, window ? window->id : 0);
        }
    }
    // Taken only now, so the desktop is not called with this mutex held.
    std::lock_guard lock(mutex_);
    ++counters_[static_cast<std::uint32_t>(event.type)];
    if (auto transition = buttonTransition(event); transition && transition->button < buttons_.size()) {
        buttons_[transition->button] = transition->down;
    }
    if (event.type == InputEventType::keyDown || event.type == InputEventType::keyUp) {
        if (const auto key = event.keyCode(); key < keys_.size()) {
            keys_[key] = event.type == InputEventType::keyDown;
        }
    }
    // Only flagsChanged events update the session's flags; the flags on a key or mouse event do
    // not.
    if (event.type == InputEventType::flagsChanged) {
        flags_ = event.flags & EventFlag::deviceIndependentMask;
    }
}

// Runs the enabled taps of one location whose mask includes the event type. Returns false as soon
// as one swallows the event, and the taps after it do not run.
bool VirtualInputEvents::runTaps(EventTapLocation location, InputEvent& event) {
    // The taps installed when the event reaches the location; each is looked up again before it
    // runs, so a tap that an earlier callback removed or disabled no longer sees the event.
    std::vector<EventTapID> order;
    {
        std::lock_guard lock(mutex_);
        // Secure event input (a password field) hides keystrokes from every tap.
        if (secureInput_ && (event.type == InputEventType::keyDown || event.type == InputEventType::keyUp)) {
            // True lets the event go on to the application unseen. Modifier changes are not held
            // back and still reach the taps.
            return true;
        }
        for (const auto& tap : taps_) {
            if (tap.info.location == location) {
                order.push_back(tap.info.tapID);
            }
        }
    }
    for (const EventTapID id : order) {
        std::shared_ptr<EventTapCallback> callback;
        bool listenOnly = false;
        {
            std::lock_guard lock(mutex_);
            auto it = findTap(id);
            if (it == taps_.end() || !it->info.enabled || !(it->info.eventsOfInterest & eventMaskBit(event.type))) {
                continue;
            }
            // The copy keeps the callback alive while it runs without the lock, even if it removes
            // its own tap.
            callback = it->callback;
            listenOnly = it->listenOnly;
        }
        std::optional<InputEvent> result = (*callback)(event);
        // Whatever a listen-only tap returns is dropped, so it can neither edit nor swallow.
        if (listenOnly) {
            continue;
        }
        if (!result) {
            return false;
        }
        // The next tap, and then the next location, gets the edited event.
        event = std::move(*result);
    }
    return true;
}

void VirtualInputEvents::deliverToApplication(const InputEvent& event) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    std::optional<ProcessID> target;
    // Uses the event as the taps left it, so a tap that changes the location can redirect a click
    // to another window.
    if (event.isMouse()) {
        if (auto window = desktop->pointerTargetAt(event.location)) {
            target = window->ownerPid;
        }
    } else if (event.isKeyboard()) {
        target = desktop->frontmostPid();
    }
    // Pid 0 stands for no application: a click on no window, a key with none frontmost, or an
    // event that is neither mouse nor keyboard.
    desktop->deliver(target.value_or(0), event);
}

// ---- Session state --------------------------------------------------------------------------

bool VirtualInputEvents::buttonState(std::uint32_t button) const {
    std::lock_guard lock(mutex_);
    // A button number beyond the tracked range reads as not pressed.
    return button < buttons_.size() && buttons_[button];
}

bool VirtualInputEvents::keyState(std::uint16_t keyCode) const {
    std::lock_guard lock(mutex_);
    return keyCode < keys_.size() && keys_[keyCode];
}

EventFlags VirtualInputEvents::flagsState() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

std::uint32_t VirtualInputEvents::counterForEventType(InputEventType type) const {
    std::lock_guard lock(mutex_);
    auto it = counters_.find(static_cast<std::uint32_t>(type));
    // A type that has not occurred yet has no entry and counts as 0.
    return it == counters_.end() ? 0 : it->second;
}

bool VirtualInputEvents::isSecureInputEnabled() const {
    std::lock_guard lock(mutex_);
    return secureInput_;
}

void VirtualInputEvents::setSecureInputEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    secureInput_ = enabled;
}

double VirtualInputEvents::doubleClickInterval() const {
    std::lock_guard lock(mutex_);
    return doubleClickInterval_;
}

void VirtualInputEvents::setDoubleClickInterval(double seconds) {
    std::lock_guard lock(mutex_);
    doubleClickInterval_ = seconds;
}

void VirtualInputEvents::setHardwareIdentityAvailable(bool available) {
    std::lock_guard lock(mutex_);
    // Takes effect at injection: events already queued keep the sender id they were given.
    hardwareIdentity_ = available;
}

Point VirtualInputEvents::pointerLocation() const {
    auto desktop = desktop_.lock();
    return desktop ? desktop->pointer() : Point{};
}

} // namespace morvane::platform
