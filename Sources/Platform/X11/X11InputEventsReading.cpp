#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11InputEventsDetail.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/SystemKey.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11KeyTable.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11Settings.hpp"

#include <fmt/format.h>
#include <xcb/xinput.h>
#include "Platform/X11/XcbXkb.hpp"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvane::platform::x11 {

namespace {

// The platform button of an X button; none for the wheel buttons.
std::optional<std::uint32_t> buttonOfX(std::uint32_t xbutton) {
    switch (xbutton) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4:
    case 5:
    case 6:
    case 7: return std::nullopt;
    default: return xbutton - 5;
    }
}
bool isWheelButton(std::uint32_t xbutton) { return xbutton >= 4 && xbutton <= 7; }
InputEventType downType(std::uint32_t button) {
    return button == 0 ? InputEventType::leftMouseDown
                       : button == 1 ? InputEventType::rightMouseDown : InputEventType::otherMouseDown;
}
InputEventType upType(std::uint32_t button) {
    return button == 0 ? InputEventType::leftMouseUp : button == 1 ? InputEventType::rightMouseUp : InputEventType::otherMouseUp;
}
double fixed1616(std::int32_t value) { return static_cast<double>(value) / 65536.0; }
// The X buttons the server held down before a device event (bit n: button n).
std::uint32_t heldBefore(const xcb_input_button_press_event_t& event) {
    if (event.buttons_len == 0) return 0;
    return xcb_input_button_press_button_mask(&event)[0] & ~1u;
}

} // namespace

// ---- Event thread ---------------------------------------------------------------------------

bool X11InputEvents::isRawMotion(const xcb_generic_event_t& event) const {
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    return ge.extension == connection_->xinputOpcode() && ge.event_type == XCB_INPUT_RAW_MOTION;
}

bool X11InputEvents::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (holdExpiredAtom_ == XCB_ATOM_NONE || message.window != connection_->ownWindow() || message.type != holdExpiredAtom_) {
            return false;
        }
        expireHeldGrab(static_cast<std::uint64_t>(message.data.data32[0]) | static_cast<std::uint64_t>(message.data.data32[1]) << 32);
        return true;
    }
    if (type == connection_->xkbFirstEvent()) {
        struct XkbAny {
            std::uint8_t response_type;
            std::uint8_t xkbType;
        };
        const auto& any = reinterpret_cast<const XkbAny&>(event);
        if (any.xkbType == XCB_XKB_STATE_NOTIFY) {
            const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
            keyboard_->noteState(state.baseMods, state.latchedMods, state.lockedMods,
                                 static_cast<std::uint32_t>(state.lockedGroup));
        } else if (any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || any.xkbType == XCB_XKB_MAP_NOTIFY) {
            // A keycode lent to a character of a text, or given back, moves nothing we grab and
            // changes nothing the layout types: the keymap is not read again for it (a text of
            // many such characters would have this thread read it for every one).
            if (any.xkbType == XCB_XKB_MAP_NOTIFY && lending_.isOwnChange(reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event))) return true;
            // Keycodes may have moved: the declared key grabs follow the new layout. A switch to
            // another device with the same keys (each time the person's keys and ours alternate)
            // moves none: the grabs stand, and a one-key change made next still goes out at once.
            bool moved = true;
            keyboard_->reload(&moved);
            if (!moved) return true;
            {
                std::lock_guard lock(mutex_);
                ++declaredGeneration_;
            }
            queueApplyGrabs();
        }
        return true;
    }
    if (type != XCB_GE_GENERIC) return false;
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (ge.extension != connection_->xinputOpcode()) return false;
    // Devices coming and going are the pointing devices service's news.
    if (ge.event_type == XCB_INPUT_HIERARCHY) return false;
    // The slave device behind the event: the identity of the hardware that produced it (every
    // client's XTest input shares one).
    switch (ge.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE:
    case XCB_INPUT_RAW_MOTION:
        source_ = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).sourceid;
        break;
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_MOTION:
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_KEY_RELEASE: source_ = reinterpret_cast<const xcb_input_button_press_event_t&>(event).sourceid; break;
    default: break;
    }
    switch (ge.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS: onRawButton(event, true); break;
    case XCB_INPUT_RAW_BUTTON_RELEASE: onRawButton(event, false); break;
    case XCB_INPUT_RAW_KEY_PRESS: onRawKey(event, true); break;
    case XCB_INPUT_RAW_KEY_RELEASE: onRawKey(event, false); break;
    case XCB_INPUT_RAW_MOTION: onRawMotion(); break;
    case XCB_INPUT_BUTTON_PRESS: onGrabButton(event, true); break;
    case XCB_INPUT_BUTTON_RELEASE: onGrabButton(event, false); break;
    case XCB_INPUT_MOTION: onGrabMotion(event); break;
    case XCB_INPUT_KEY_PRESS: onGrabKey(event, true); break;
    case XCB_INPUT_KEY_RELEASE: onGrabKey(event, false); break;
    default: break;
    }
    return true;
}

void X11InputEvents::noteUserButton(std::uint32_t button, bool press) {
    const std::uint32_t bit = 1u << button;
    if (source_ != 0) userButtonDevice_.store(source_, std::memory_order_relaxed);
    if (press) buttons_.fetch_or(bit); else buttons_.fetch_and(~bit);
    // The user's hold or release of it, whatever our posts did before.
    ownButtons_.fetch_and(~bit);
}

void X11InputEvents::updatePointer(Point location) {
    pointerX_.store(location.x, std::memory_order_relaxed);
    pointerY_.store(location.y, std::memory_order_relaxed);
}

Point X11InputEvents::queryPointer() {
    xcb_connection_t* c = connection_->get();
    auto reply = connection_->take(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr), nullptr);
    if (!reply) return {pointerX_.load(), pointerY_.load()};
    return {static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

void X11InputEvents::stampClick(InputEvent& event, std::uint32_t button, bool press) {
    if (button >= lastClicks_.size()) return;
    LastClick& last = lastClicks_[button];
    if (press) {
        const double at = now();
        const bool continues = last.count > 0 && at - last.at <= doubleClickInterval() && at >= last.at &&
                               std::hypot(event.location.x - last.location.x, event.location.y - last.location.y) <= 4;
        last = {at, event.location, continues ? last.count + 1 : 1, ++nextClickNumber_};
    }
    event.setIntegerField(EventField::mouseEventClickState, std::max<std::int64_t>(last.count, 1));
    event.setIntegerField(EventField::mouseEventNumber, last.number);
}

InputEvent X11InputEvents::buttonEvent(std::uint32_t xbutton, bool press, Point location, std::uint32_t mods) {
    InputEvent event;
    if (isWheelButton(xbutton)) {
        event.type = InputEventType::scrollWheel;
        const std::int64_t vertical = xbutton == 4 ? 1 : xbutton == 5 ? -1 : 0;
        const std::int64_t horizontal = xbutton == 6 ? 1 : xbutton == 7 ? -1 : 0;
        event.setIntegerField(EventField::scrollWheelEventDeltaAxis1, vertical);
        event.setIntegerField(EventField::scrollWheelEventDeltaAxis2, horizontal);
        event.setIntegerField(EventField::scrollWheelEventPointDeltaAxis1, vertical * 10);
        event.setIntegerField(EventField::scrollWheelEventPointDeltaAxis2, horizontal * 10);
        event.setDoubleField(EventField::scrollWheelEventFixedPtDeltaAxis1, static_cast<double>(vertical));
        event.setDoubleField(EventField::scrollWheelEventFixedPtDeltaAxis2, static_cast<double>(horizontal));
        event.setIntegerField(EventField::scrollWheelEventIsContinuous, 0);
    } else {
        const std::uint32_t button = *buttonOfX(xbutton);
        event.type = press ? downType(button) : upType(button);
        event.setIntegerField(EventField::mouseEventButtonNumber, button);
    }
    event.location = location;
    event.flags = flagsForXModifiers(mods);
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    event.setIntegerField(EventField::eventSourceUnixProcessID, 0);
    event.hardwareSenderID = source_;
    return event;
}

void X11InputEvents::stampServerTime(InputEvent& event, xcb_timestamp_t serverMilliseconds) {
    // The server counts milliseconds on a clock of its own. The offset to ours is the least one
    // seen (an event read at once), allowed to grow by a millisecond a second for the two clocks'
    // drift; an answer off by more than five seconds (the server's count wrapped, another clock)
    // starts over and keeps the read's time.
    const auto read = static_cast<std::int64_t>(event.timestamp);
    const std::int64_t server = std::int64_t(serverMilliseconds) * 1'000'000;
    const std::int64_t candidate = read - server;
    const std::int64_t allowance = lastServerStampRead_ ? (read - std::int64_t(lastServerStampRead_)) / 1000 : 0;
    lastServerStampRead_ = event.timestamp;
    serverTimeOffset_ = serverTimeOffset_ ? std::min(candidate, *serverTimeOffset_ + std::max<std::int64_t>(allowance, 0)) : candidate;
    const std::int64_t stamped = server + *serverTimeOffset_;
    if (stamped <= read && read - stamped < 5'000'000'000) {
        event.timestamp = static_cast<std::uint64_t>(stamped);
    } else {
        serverTimeOffset_ = candidate;
    }
}

InputEvent X11InputEvents::keyEvent(xcb_keycode_t keycode, bool press, bool repeat, std::uint32_t mods) {
    const std::uint16_t code = keyboard_->virtualKeyForKeycode(keycode).value_or(0xFFFF);
    InputEvent event;
    const bool modifier = keyboard_->isModifierKey(keycode);
    event.type = modifier ? InputEventType::flagsChanged : press ? InputEventType::keyDown : InputEventType::keyUp;
    event.setIntegerField(EventField::keyboardEventKeycode, code);
    event.setIntegerField(EventField::keyboardEventAutorepeat, repeat ? 1 : 0);
    event.flags = flagsForXModifiers(mods);
    // Keyboard events carry the pointer's place. Outside a grab the tracked one may be stale
    // (motions no tap wants are not followed), and keys are few: the server is asked.
    event.location = pointerGrabButton_ ? Point{pointerX_.load(), pointerY_.load()} : queryPointer();
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    event.setIntegerField(EventField::eventSourceUnixProcessID, 0);
    event.hardwareSenderID = source_;
    return event;
}

bool X11InputEvents::grabCovers(bool isKey, std::uint32_t detail, std::uint32_t mods, std::optional<std::uint32_t> madeAt) {
    const auto held = static_cast<std::uint16_t>(mods & XModifier::held);
    // The server only ever knows the core modifiers; Mod3 and Mod5 keep a grab from matching.
    const bool otherMods = (mods & ((1u << 5) | (1u << 7))) != 0;
    const auto covers = [&](const GrabKey& key) {
        return key.isKey == isKey && key.detail == detail && (key.anyModifiers || (key.mods == held && !otherMods));
    };
    std::lock_guard lock(mutex_);
    if (changeDoneAt_) {
        // A press of ours still to be posted reaches the server after the change it took in: the
        // server carries out one connection's requests in order.
        if (!madeAt) return std::ranges::any_of(installed_, covers);
        // Sequences wrap: compared as a signed distance.
        if (static_cast<std::int32_t>(*madeAt - *changeDoneAt_) >= 0) {
            changing_.clear();
            changeDoneAt_.reset();
        }
    }
    return std::ranges::any_of(installed_, covers) || std::ranges::any_of(changing_, covers);
}

void X11InputEvents::allow(std::uint32_t time, std::uint16_t device, std::uint8_t mode) {
    xcb_input_xi_allow_events(connection_->get(), time, device, mode, 0, 0);
    xcb_flush(connection_->get());
}

void X11InputEvents::flushPendingRawPress() {
    if (!pendingRawPress_) return;
    // The press we left to our grab never came as a grab event (another client's grab took it, an
    // open pop-up menu's say): the taps still see it, marked as a press that has gone on already.
    const PendingRaw pending = *pendingRawPress_;
    setPendingRawPress(std::nullopt);
    // Placed where the pointer is now, at most an event later than the press.
    passOnUntaken(pending.detail, queryPointer(), pending.mods, pending.time);
}

void X11InputEvents::setPendingRawPress(std::optional<PendingRaw> pending) {
    pendingRawPress_ = pending;
    const auto button = pending ? buttonOfX(pending->detail) : std::nullopt;
    pendingRawButtons_.store(button && *button < 32 ? 1u << *button : 0u, std::memory_order_release);
}

void X11InputEvents::passOnUntaken(std::uint32_t xbutton, Point at, std::uint32_t mods, xcb_timestamp_t time) {
    InputEvent event = buttonEvent(xbutton, true, at, mods);
    if (!isWheelButton(xbutton)) event.setIntegerField(EventField::unswallowable, 1);
    if (time) stampServerTime(event, time);
    bool began = false;
    if (const auto button = buttonOfX(xbutton)) {
        noteUserButton(*button, true);
        stampClick(event, *button, true);
        began = updateMotionSelection();
    }
    (void)runTaps(event, false);
    if (began) followMissedDrag();
}

void X11InputEvents::onRawButton(const xcb_generic_event_t& generic, bool press) {
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(generic);
    const std::uint32_t xbutton = raw.detail;
    if (xbutton == 0) return;
    const bool wheel = isWheelButton(xbutton);
    lastRawOwnPress_.reset();
    if (wheel && !press) return; // a wheel click is one event for the taps
    if (const auto button = buttonOfX(xbutton); !press && button) queriedButtons_.fetch_and(~(1u << *button), std::memory_order_acq_rel);
    const EchoKind kind = press ? EchoKind::buttonPress : EchoKind::buttonRelease;
    if (auto own = ledger_.matchRaw(kind, xbutton, now())) {
        if (const auto button = buttonOfX(xbutton)) {
            if (press) {
                // Held by us unless the user already holds it.
                if ((buttons_.fetch_or(1u << *button) & (1u << *button)) == 0) ownButtons_.fetch_or(1u << *button);
            } else {
                buttons_.fetch_and(~(1u << *button));
                ownButtons_.fetch_and(~(1u << *button));
            }
            updateMotionSelection();
        }
        if (press) lastRawOwnPress_ = xbutton;
        if (pointerGrabButton_ && xbutton < grabEchoesOwed_.size()) {
            // Our grab brings it again, unless the server drops it: a press of a button already
            // held (by the user's press on the same device) or a release of one not held.
            const bool held = (serverButtons_ >> xbutton) & 1u;
            if (press != held) ++grabEchoesOwed_[xbutton];
        }
        deliverOwn(*own);
        return;
    }
    // During our own grab the grab's events carry the pointer, with positions.
    if (pointerGrabButton_) return;
    const std::uint32_t mods = keyboard_->modifiers();
    if (onPressUnderOwnClick(raw, press, mods)) return;
    if (press && grabCovers(false, xbutton, mods, generic.full_sequence)) {
        flushPendingRawPress();
        // Its grab event, which carries the place, nearly always follows at once: the place is
        // asked for only if it does not come (a round trip at every press of the trigger else).
        setPendingRawPress(PendingRaw{xbutton, mods, raw.time});
        return;
    }
    flushPendingRawPress();
    const Point at = queryPointer();
    updatePointer(at);
    InputEvent event = buttonEvent(xbutton, press, at, mods);
    stampServerTime(event, raw.time);
    // No grab of ours covers it: the server hands it to its window whatever the taps answer.
    if (press && !wheel) event.setIntegerField(EventField::unswallowable, 1);
    bool began = false;
    if (const auto button = buttonOfX(xbutton)) {
        noteUserButton(*button, press);
        stampClick(event, *button, press);
        began = updateMotionSelection();
    }
    (void)runTaps(event, false);
    if (began && press) followMissedDrag();
}

bool X11InputEvents::onPressUnderOwnClick(const xcb_input_raw_button_press_event_t& raw, bool press, std::uint32_t mods) {
    const std::uint32_t xbutton = raw.detail;
    const auto button = buttonOfX(xbutton);
    if (!button) return false;
    if (!press) {
        if (pressUnderOwnClick_ != xbutton) return false;
        pressUnderOwnClick_.reset();
    } else {
        // The server drops a press of a button that a click of ours, handed back a moment ago,
        // still holds (its release still to come): no window gets it and no grab of ours
        // brings it, only this raw event tells of it. The taps get it as a press our grab took,
        // and a click they swallow of it is handed back in its turn.
        if ((ownButtons_.load() & (1u << *button)) == 0 || !grabCovers(false, xbutton, mods, raw.full_sequence)) return false;
        flushPendingRawPress();
        pressUnderOwnClick_ = xbutton;
    }
    const Point at = queryPointer();
    updatePointer(at);
    InputEvent event = buttonEvent(xbutton, press, at, mods);
    stampServerTime(event, raw.time);
    noteUserButton(*button, press);
    stampClick(event, *button, press);
    if (runTaps(event, true) && press) pressUnderOwnClick_.reset(); // passed: nothing of it is ours
    return true;
}

bool X11InputEvents::anyTapWants(InputEventType type) const {
    std::lock_guard lock(mutex_);
    return std::any_of(taps_.begin(), taps_.end(),
                       [&](const Tap& tap) { return tap.info.enabled && (tap.info.eventsOfInterest & eventMaskBit(type)); });
}

void X11InputEvents::onRawMotion() {
    if (pointerGrabButton_) return;
    flushPendingRawPress();
    if (auto own = ledger_.matchRaw(EchoKind::motion, 0, now())) {
        if (own->delivered) updatePointer(own->event.location);
        deliverOwn(*own);
        return;
    }
    {
        // Sent before the server applied our end of reading (a move right after a release): no
        // move is read once reading has ended.
        std::lock_guard lock(motionMutex_);
        if (!motionSelected_) return;
    }
    // Raw motion carries no position, and asking the server costs a round trip: only when a tap
    // wants the event.
    const InputEventType type = dragType(buttons_.load());
    if (!anyTapWants(type)) {
        const auto index = static_cast<std::uint32_t>(type);
        if (index < counters_.size()) counters_[index].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const Point at = queryPointer();
    if (at.x == pointerX_.load() && at.y == pointerY_.load()) return;
    updatePointer(at);
    InputEvent event = motionEvent(type, at, keyboard_->modifiers());
    (void)runTaps(event, false);
}

InputEvent X11InputEvents::motionEvent(InputEventType type, Point location, std::uint32_t mods) const {
    InputEvent event;
    event.type = type;
    event.location = location;
    event.flags = flagsForXModifiers(mods);
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    // No source pid field: an absent field reads 0, and a move then carries no field list to
    // allocate (nor to copy again in each tap).
    event.hardwareSenderID = source_;
    // A drag of another button names it, as its press and release do: the taps tell the middle
    // button's drag from a side button's by it, and a drag that names none is no one's.
    if (type == InputEventType::otherMouseDragged) {
        const std::uint32_t others = buttons_.load() & ~3u;
        if (others != 0) event.setIntegerField(EventField::mouseEventButtonNumber, std::countr_zero(others));
    }
    return event;
}

void X11InputEvents::onRawKey(const xcb_generic_event_t& generic, bool press) {
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(generic);
    const auto keycode = static_cast<xcb_keycode_t>(raw.detail);
    const bool repeat = press && keyboard_->keyDown(keycode);
    const std::uint32_t mods = keyboard_->noteKey(keycode, press);
    const EchoKind kind = press ? EchoKind::keyPress : EchoKind::keyRelease;
    if (auto own = ledger_.matchRaw(kind, keycode, now())) {
        if (press && putBacksOwed_[keycode].load(std::memory_order_acquire) > 0) {
            putBacksOwed_[keycode].fetch_sub(1, std::memory_order_acq_rel);
            // The person let go of it before the server had it back down from a text: let go of
            // it again, or it stays down after their hand left it.
            if (!personHolds_[keycode].load(std::memory_order_relaxed)) {
                expectAndFakeKey({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = false}, false,
                                 keySource_[keycode].load(std::memory_order_relaxed));
                xcb_flush(connection_->get());
            }
        }
        // A character of a text posted as the person pressed a chord we keep: the server hands
        // it to our grab of that chord, not to its window. It is typed again once the grab ends.
        if (press && keyGrabKey_ && !own->event.unicodeString.empty()) {
            caughtText_.emplace_back(keycode, own->event);
            caughtPending_ = true;
        }
        deliverOwn(*own);
        return;
    }
    // The device that holds it: a text lets go of a held modifier through it, and puts it back.
    if (press) keySource_[keycode].store(source_, std::memory_order_relaxed);
    personHolds_[keycode].store(press, std::memory_order_relaxed);
    // While a key of ours is grabbed the grab's events carry the keyboard.
    if (keyGrabKey_) return;
    flushPendingRawKey();
    // A press our grab catches comes again as a grab event; the taps see that one.
    if (press && !repeat && !keyboard_->isModifierKey(keycode) && grabCovers(true, keycode, mods, generic.full_sequence)) {
        pendingRawKey_ = PendingRaw{keycode, mods};
        return;
    }
    InputEvent event = keyEvent(keycode, press, repeat, mods);
    // No grab of ours covers it: its window has it whatever the taps answer.
    if (press) event.setIntegerField(EventField::unswallowable, 1);
    (void)runTaps(event, false);
}

std::shared_ptr<InputEvents::KeyMonitorHandler> X11InputEvents::monitorFor(const InputEvent& press) const {
    constexpr EventFlags chordFlags = EventFlag::shift | EventFlag::control | EventFlag::alternate | EventFlag::command;
    const auto keyCode = static_cast<std::uint16_t>(press.integerField(EventField::keyboardEventKeycode));
    std::lock_guard lock(mutex_);
    if (!monitor_) return nullptr;
    for (const auto& key : *monitored_) {
        if (key.keyCode == keyCode && (key.anyModifiers || (press.flags & chordFlags) == key.modifiers)) return monitor_;
    }
    return nullptr;
}

void X11InputEvents::flushPendingRawKey() {
    if (!pendingRawKey_) return;
    // Our grab did not catch it (another client holds the keyboard): the taps still see it.
    const PendingRaw pending = *pendingRawKey_;
    pendingRawKey_.reset();
    InputEvent event = keyEvent(static_cast<xcb_keycode_t>(pending.detail), true, false, pending.mods);
    event.setIntegerField(EventField::unswallowable, 1);
    // A kept chord that went past our grab because another client took one of its modifier keys
    // (its grab of that key had the keyboard, and handed the next key to the window) acts all
    // the same: the window has it too, but the person pressed the chord. The taps leave a press
    // they cannot keep to the monitor.
    const auto monitor = monitorOfTurnedAwayChord(event);
    const bool monitored = monitor || monitorFor(event);
    const InputEvent press = event;
    (void)runTaps(event, false);
    const auto keyCode = static_cast<std::uint16_t>(press.integerField(EventField::keyboardEventKeycode));
    if (monitor) {
        (*monitor)(keyCode, press.flags);
    } else if (monitored) {
        // Nothing was known to take its keys (a window manager that started after us, say):
        // they are asked about again, and the press acts if one of them is taken.
        modifierProbeAsked_ = true;
        queueApplyGrabs([this, press, keyCode] {
            if (const auto found = monitorOfTurnedAwayChord(press)) (*found)(keyCode, press.flags);
        });
    }
}

void X11InputEvents::onGrabButton(const xcb_generic_event_t& generic, bool press) {
    const auto& e = reinterpret_cast<const xcb_input_button_press_event_t&>(generic);
    const std::uint32_t xbutton = e.detail;
    const Point at{fixed1616(e.root_x), fixed1616(e.root_y)};
    updatePointer(at);
    grabPlaceAt_.store(now(), std::memory_order_relaxed);
    const std::uint32_t mods = e.mods.effective & 0xFF;
    const std::uint32_t held = heldBefore(e);
    const std::uint32_t bit = xbutton < 32 ? 1u << xbutton : 0;
    serverButtons_ = press ? held | bit : held & ~bit;
    const bool ownPress = press && lastRawOwnPress_ == xbutton;
    lastRawOwnPress_.reset();
    // No grab runs while no button is held: a press with none held is one our passive grab froze
    // the device for, and it needs its answer whatever we believed. (We believed a grab ran on
    // when its ending release was taken for an echo of ours that never came.)
    if (press && held == 0 && pointerGrabButton_) endPointerGrab();
    if (pointerGrabButton_) {
        // Inside a swallowed press's grab: everything up to the release is ours to keep. A press
        // is answered all the same: with our grab running the answer changes nothing, and should
        // the grab have ended unseen it lets the device go on instead of leaving it frozen.
        if (press) allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        // The server ends the grab with the release that leaves no button held.
        const bool ends = !press && (held & ~bit) == 0;
        if (xbutton < grabEchoesOwed_.size() && grabEchoesOwed_[xbutton] > 0) {
            --grabEchoesOwed_[xbutton];
            // A wheel click of ours that the grab took (posted as the grab began): it was meant
            // for the window under the pointer, and goes there once the grab is over.
            if (press && isWheelButton(xbutton)) wheelClicksTaken_.push_back(xbutton);
            if (ends) endPointerGrab();
        } else if (!(isWheelButton(xbutton) && !press)) {
            InputEvent event = buttonEvent(xbutton, press, at, mods);
            stampServerTime(event, e.time);
            if (const auto button = buttonOfX(xbutton)) {
                noteUserButton(*button, press);
                stampClick(event, *button, press);
            }
            // The server ended the passive grab with this release, before we saw it: so do we,
            // before the taps answer it. A press they post in answer (a click handed back) is
            // caught by the grab again, and must be expected so.
            if (ends) endPointerGrab();
            (void)runTaps(event, true);
        } else if (ends) {
            endPointerGrab();
        }
        return;
    }
    if (!press) return; // after a hand-back the release goes to the application, not to us
    if (pendingRawPress_ && pendingRawPress_->detail == xbutton) setPendingRawPress(std::nullopt);
    // No grab of ours ran: this press activated our passive grab, and the pointer waits for its
    // answer.
    std::uint64_t freeze = 0;
    bool answeredByPost = false;
    {
        std::lock_guard lock(postAnswerMutex_);
        freeze = beginFreeze(pointerFreeze_, false);
        answeredByPost = lastAnsweredPost_ && precedes(e.full_sequence, *lastAnsweredPost_);
    }
    flushPendingRawPress();
    if (auto own = ledger_.matchGrab(EchoKind::buttonPress, xbutton, now())) {
        // Our own press, caught by our own grab: it goes on to its window at once. The answer
        // sent behind its post let it go already when the server froze the pointer for it before
        // it had that answer.
        if (own->answeredBy && precedes(e.full_sequence, *own->answeredBy)) {
            settleFreeze(pointerFreeze_, freeze);
        } else {
            answerFreeze(pointerFreeze_, freeze, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        }
        deliverOwn(*own);
        return;
    }
    if (answeredByPost && settleFreeze(pointerFreeze_, freeze)) {
        // The user's press froze the pointer just before the server took a press of ours posted
        // with its answer behind it: that answer let this one go on to its window instead. The
        // taps see it as a press no grab of ours took.
        passOnUntaken(xbutton, at, mods, e.time);
        return;
    }
    if (ownPress) {
        // Our own press right after its raw echo, which the taps saw, though posted while a grab
        // was still believed to run: it goes on to its window too.
        answerFreeze(pointerFreeze_, freeze, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        return;
    }
    InputEvent event = buttonEvent(xbutton, true, at, mods);
    stampServerTime(event, e.time);
    if (const auto button = buttonOfX(xbutton)) {
        noteUserButton(*button, true);
        stampClick(event, *button, true);
    }
    beginHold();
    std::optional<InputEvent> replacement;
    // A tap that declares its grabs while it decides must not have the moves read for this press:
    // its answer settles that, once.
    deciding_ = true;
    const bool swallowed = decideFrozen(event, pointerFreeze_, freeze, e.deviceid, isWheelButton(xbutton) ? &replacement : nullptr);
    deciding_ = false;
    if (swallowed) {
        // Swallowed: the grab runs on to the release, and we get every motion and the release.
        pointerGrabButton_ = xbutton;
        pointerGrabActive_ = true;
        wheelReplacement_ = std::move(replacement);
    } else {
        endHold();
    }
    updateMotionSelection();
}

void X11InputEvents::endPointerGrab() {
    pointerGrabButton_.reset();
    pointerGrabActive_ = false;
    // Echoes still owed belonged to that grab: after it our own presses are expected anew.
    grabEchoesOwed_.fill(0);
    endHold();
    updateMotionSelection();
    if (auto replacement = std::exchange(wheelReplacement_, std::nullopt)) {
        // The wheel event the taps replaced, now that the grab of the original is over: posted
        // as ours, the taps having seen it already.
        postEvent(EventTapLocation::session, std::move(*replacement), false, 0);
    }
    if (wheelClicksTaken_.empty()) return;
    for (const std::uint32_t xbutton : std::exchange(wheelClicksTaken_, {})) {
        const bool caught = grabCovers(false, xbutton, keyboard_->modifiers());
        expectAndFake({.kind = EchoKind::buttonPress, .detail = xbutton, .expectsGrabEcho = caught, .delivered = false},
                      XCB_BUTTON_PRESS);
        expectAndFake({.kind = EchoKind::buttonRelease, .detail = xbutton, .delivered = false}, XCB_BUTTON_RELEASE);
    }
    xcb_flush(connection_->get());
}

void X11InputEvents::beginHold() {
    currentHold_ = ++holdSerial_;
    holdWatchdog_.cancel();
    const std::uint64_t serial = holdSerial_;
    holdWatchdog_ = control_.after(grabHoldLimit_.load(), [this, serial] { holdExpired(serial); });
}

void X11InputEvents::endHold() {
    if (currentHold_.load(std::memory_order_relaxed) == 0) return;
    currentHold_ = 0;
    holdWatchdog_.cancel();
}

void X11InputEvents::holdExpired(std::uint64_t serial) {
    if (currentHold_.load() != serial || !connection_->isAlive()) return;
    // Whatever holds the press (a tap that never answers, a release that never comes), the device
    // works again: thawed here, and the grab ended on the event thread, which may be the one stuck.
    // A decision still to come is then no answer of this press any more.
    pointerFreeze_.pending.store(0);
    SystemLog::write(SystemLog::Level::warning, "X11",
                     fmt::format("A pointer grab was held for {} s; it is let go and its press dropped", grabHoldLimit_.load()));
    xcb_connection_t* c = connection_->get();
    xcb_input_xi_allow_events(c, XCB_CURRENT_TIME, pointerDevice_, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE, 0, 0);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection_->ownWindow();
    message.type = holdExpiredAtom_;
    message.data.data32[0] = static_cast<std::uint32_t>(serial);
    message.data.data32[1] = static_cast<std::uint32_t>(serial >> 32);
    xcb_send_event(c, 0, connection_->ownWindow(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

void X11InputEvents::expireHeldGrab(std::uint64_t serial) {
    if (serial != holdSerial_ || !pointerGrabButton_) return;
    const std::uint32_t xbutton = *pointerGrabButton_;
    xcb_input_xi_ungrab_device(connection_->get(), XCB_CURRENT_TIME, pointerDevice_);
    xcb_flush(connection_->get());
    wheelReplacement_.reset();
    endPointerGrab();
    // The taps get the release the grab never brought; a press held this long is no click to
    // give back, so it is dropped.
    if (const auto button = buttonOfX(xbutton)) {
        InputEvent release = buttonEvent(xbutton, false, {pointerX_.load(), pointerY_.load()}, keyboard_->modifiers());
        noteUserButton(*button, false);
        stampClick(release, *button, false);
        (void)runTaps(release, true);
    }
}

bool X11InputEvents::decideFrozen(InputEvent& event, Freeze& freeze, std::uint64_t serial, std::uint16_t device,
                                  std::optional<InputEvent>* replacement) {
    const InputEvent original = event;
    std::optional<InputEvent> answer = runTaps(event, true);
    if (answer && !(*answer == original) && replacement) {
        // A replacement (the wheel turned the other way): the original is kept, and its
        // replacement posted in its place.
        *replacement = std::move(*answer);
        answerFreeze(freeze, serial, device, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        return true;
    }
    if (answer) {
        // Passed: handed back to its window exactly as it came. A replacement cannot be handed
        // back in its place.
        if (!(*answer == original)) refused_.fetch_add(1, std::memory_order_relaxed);
        // A key held for a window of ours about to take the focus is handed back when it has it.
        if (&freeze == &keyFreeze_ && keepPassedKey(serial, device)) return false;
        // Too late when the watchdog thawed the device: the press went on inside our grab.
        return !answerFreeze(freeze, serial, device, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
    }
    answerFreeze(freeze, serial, device, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
    return true;
}

std::uint64_t X11InputEvents::beginFreeze(Freeze& freeze, bool watched) {
    const std::uint64_t serial = ++freeze.serial;
    freeze.pending.store(serial);
    if (watched) {
        freeze.watchdog.cancel();
        freeze.watchdog = control_.after(grabHoldLimit_.load(), [this, serial] { keyFreezeExpired(serial); });
    }
    return serial;
}

bool X11InputEvents::settleFreeze(Freeze& freeze, std::uint64_t serial) {
    std::uint64_t expected = serial;
    if (!freeze.pending.compare_exchange_strong(expected, 0)) return false;
    freeze.watchdog.cancel();
    return true;
}

bool X11InputEvents::answerFreeze(Freeze& freeze, std::uint64_t serial, std::uint16_t device, std::uint8_t mode) {
    if (!settleFreeze(freeze, serial)) return false;
    // At the current time, not the press's: the server ignores an answer older than the newest
    // grab this client holds on any device, and a press of the other device may have started one
    // of our grabs after this press froze its own (the pointer is not frozen with the keyboard,
    // nor the keyboard with the pointer). The device cannot have frozen again since, and only
    // one of the decision and the watchdog answers, so the answer cannot meet a later freeze.
    allow(XCB_CURRENT_TIME, device, mode);
    return true;
}

void X11InputEvents::keyFreezeExpired(std::uint64_t serial) {
    // Claimed here rather than through answerFreeze: that cancels the watchdog's handle, which the
    // event thread replaces at every key press, and this runs on the control queue.
    std::uint64_t expected = serial;
    if (!keyFreeze_.pending.compare_exchange_strong(expected, 0) || !connection_->isAlive()) return;
    // The press that froze the keyboard got no answer (a tap that never returns): the keyboard
    // works again, the press staying with our grab to its release.
    keyboardThaws_.fetch_add(1, std::memory_order_relaxed);
    SystemLog::write(SystemLog::Level::warning, "X11",
                     fmt::format("A key press kept the keyboard frozen for {} s; it is let go", grabHoldLimit_.load()));
    xcb_input_xi_allow_events(connection_->get(), XCB_CURRENT_TIME, keyboardDevice_, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE, 0, 0);
    xcb_flush(connection_->get());
}

void X11InputEvents::onGrabMotion(const xcb_generic_event_t& generic) {
    const auto& e = reinterpret_cast<const xcb_input_motion_event_t&>(generic);
    const Point at{fixed1616(e.root_x), fixed1616(e.root_y)};
    updatePointer(at);
    if (!pointerGrabButton_) return;
    InputEvent event = motionEvent(dragType(buttons_.load()), at, e.mods.effective);
    (void)runTaps(event, true);
}

void X11InputEvents::onGrabKey(const xcb_generic_event_t& generic, bool press) {
    const auto& e = reinterpret_cast<const xcb_input_key_press_event_t&>(generic);
    const auto keycode = static_cast<xcb_keycode_t>(e.detail);
    const bool repeat = (e.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
    const std::uint32_t mods = keyboard_->modifiers();
    // The server ends a key grab at its key's release: with that key up, or pressed afresh (not a
    // repeat), a press is one our passive grab froze the keyboard for, whatever we believed.
    if (keyGrabKey_ && press && (!keyboard_->keyDown(*keyGrabKey_) || (keycode == *keyGrabKey_ && !repeat))) {
        keyGrabKey_.reset();
        keyGrabActive_ = false;
        retypeCaughtText();
    }
    if (keyGrabKey_ && std::ranges::any_of(caughtText_, [&](const auto& caught) { return caught.first == keycode; })) {
        // Our own character, not the person's key: the taps never see it.
        if (press) allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        return;
    }
    if (keyGrabKey_) {
        // Answered all the same, as the pointer's presses are inside its grab.
        if (press) allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        // As with the pointer: the grab ended with its key's release before we saw it.
        const bool ends = !press && keycode == *keyGrabKey_;
        if (ends) {
            keyGrabKey_.reset();
            keyGrabActive_ = false;
        }
        if (!repeat || press) {
            InputEvent event = keyEvent(keycode, press, repeat, mods);
            (void)runTaps(event, true);
        }
        if (ends) retypeCaughtText();
        return;
    }
    if (!press) return;
    // No grab of ours ran: this press activated our passive grab, and the keyboard waits for its
    // answer.
    const std::uint64_t freeze = beginFreeze(keyFreeze_, true);
    if (pendingRawKey_ && pendingRawKey_->detail == keycode) pendingRawKey_.reset();
    flushPendingRawKey();
    if (auto own = ledger_.matchGrab(EchoKind::keyPress, keycode, now())) {
        if (!answerFreeze(keyFreeze_, freeze, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE)) {
            keyGrabKey_ = keycode;
            keyGrabActive_ = true;
        }
        deliverOwn(*own);
        return;
    }
    InputEvent event = keyEvent(keycode, true, repeat, e.mods.effective & 0xFF);
    if (const auto monitor = monitorFor(event)) {
        // A chord the process keeps for itself: kept whatever the taps answer, and the monitor's
        // when no tap took it (none runs while listening is paused), so one press acts once.
        const InputEvent press = event;
        const bool tapTook = !runTaps(event, true);
        answerFreeze(keyFreeze_, freeze, e.deviceid, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        keyGrabKey_ = keycode;
        keyGrabActive_ = true;
        if (!tapTook && !repeat) {
            (*monitor)(static_cast<std::uint16_t>(press.integerField(EventField::keyboardEventKeycode)), press.flags);
        }
        return;
    }
    if (decideFrozen(event, keyFreeze_, freeze, e.deviceid)) {
        // Swallowed: its repeats and its release are ours too.
        keyGrabKey_ = keycode;
        keyGrabActive_ = true;
    }
}

void X11InputEvents::retypeCaughtText() {
    if (caughtText_.empty()) return;
    // In their order, before the text goes on (it waits while any is owed).
    std::vector<std::pair<xcb_keycode_t, InputEvent>> caught;
    caught.swap(caughtText_);
    for (const auto& [keycode, down] : caught) {
        InputEvent up = down;
        up.type = InputEventType::keyUp;
        postText(down, EventTapLocation::annotatedSession, false);
        postText(up, EventTapLocation::annotatedSession, false);
    }
    xcb_flush(connection_->get());
    caughtPending_ = false;
}

void X11InputEvents::connectionLost(const std::string& reason) {
    if (!listening_.exchange(false)) return;
    sourceLost_ = true;
    SystemLog::write(SystemLog::Level::error, "X11", fmt::format("Input listening ended: {}", reason));
    std::vector<std::shared_ptr<EventTapCallback>> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (auto& tap : taps_) {
            if (tap.info.enabled) callbacks.push_back(tap.callback);
            tap.info.enabled = false;
        }
        failures_.clear();
        installed_.clear();
        keyGrabAnswers_.clear();
        changing_.clear();
        changeDoneAt_.reset();
        appliedGeneration_ = declaredGeneration_;
    }
    grabsApplied_.notify_all();
    InputEvent notice;
    notice.type = InputEventType::tapDisabledByUserInput;
    notice.location = {pointerX_.load(), pointerY_.load()};
    notice.timestamp = platform::clock().rawUptimeNanoseconds();
    for (const auto& callback : callbacks) (void)(*callback)(notice);
}

} // namespace morvane::platform::x11
