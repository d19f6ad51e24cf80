#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11InputEventsDetail.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/SystemKey.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11DeviceInput.hpp"
#include "Platform/X11/X11KeyTable.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11Settings.hpp"
#include "Platform/X11/X11SignalSafeRelease.hpp"

#include <fmt/format.h>
#include <xcb/xinput.h>
#include "Platform/X11/XcbXkb.hpp"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <span>
#include <thread>

namespace morvane::platform::x11 {

namespace {

constexpr std::size_t postedCapacity = 256;
std::optional<std::uint32_t> keysymOfSystemKey(std::int64_t key) {
    switch (static_cast<SystemKey>(key)) {
    case SystemKey::soundUp: return XKB_KEY_XF86AudioRaiseVolume;
    case SystemKey::soundDown: return XKB_KEY_XF86AudioLowerVolume;
    case SystemKey::brightnessUp: return XKB_KEY_XF86MonBrightnessUp;
    case SystemKey::brightnessDown: return XKB_KEY_XF86MonBrightnessDown;
    case SystemKey::mute: return XKB_KEY_XF86AudioMute;
    case SystemKey::play: return XKB_KEY_XF86AudioPlay;
    case SystemKey::next: return XKB_KEY_XF86AudioNext;
    case SystemKey::previous: return XKB_KEY_XF86AudioPrev;
    case SystemKey::fast: return XKB_KEY_XF86AudioForward;
    case SystemKey::rewind: return XKB_KEY_XF86AudioRewind;
    }
    return std::nullopt;
}
// The keysym of the key that sets one core modifier bit.
std::uint32_t keysymOfModifier(std::uint16_t bit) {
    switch (bit) {
    case XModifier::shift: return XKB_KEY_Shift_L;
    case XModifier::control: return XKB_KEY_Control_L;
    case XModifier::alt: return XKB_KEY_Alt_L;
    case XModifier::super: return XKB_KEY_Super_L;
    case 1 << 7: return XKB_KEY_ISO_Level3_Shift;
    default: return 0;
    }
}

} // namespace

// ---- Posting --------------------------------------------------------------------------------

namespace {

// A fatal signal lets go of what the posts hold down (SignalSafeRelease): each press is noted
// before it goes out and each release after, so that the table never shows up a key that is down.
// Once it has let go, no press goes out.
bool notedBefore(std::uint8_t type, std::uint32_t detail, std::uint16_t device) {
    if (type != XCB_KEY_PRESS && type != XCB_BUTTON_PRESS) return true;
    return SignalSafeRelease::notePress(type == XCB_KEY_PRESS, detail, device);
}
void notedAfter(std::uint8_t type, std::uint32_t detail) {
    if (type == XCB_KEY_RELEASE || type == XCB_BUTTON_RELEASE) SignalSafeRelease::noteRelease(type == XCB_KEY_RELEASE, detail);
}

} // namespace

std::uint32_t X11InputEvents::fake(std::uint8_t type, std::uint32_t detail, Point at, xcb_connection_t* via) {
    if (!notedBefore(type, detail, 0)) return 0;
    const auto sequence = xcb_test_fake_input(via ? via : connection_->get(), type, static_cast<std::uint8_t>(detail), XCB_CURRENT_TIME,
                                              type == XCB_MOTION_NOTIFY ? connection_->root() : XCB_NONE,
                                              static_cast<std::int16_t>(std::lround(at.x)), static_cast<std::int16_t>(std::lround(at.y)), 0)
                              .sequence;
    notedAfter(type, detail);
    return sequence;
}

std::uint32_t X11InputEvents::fakeThrough(std::uint16_t device, std::uint8_t type, std::uint32_t detail) {
    if (!notedBefore(type, detail, device)) return 0;
    const X11DeviceEvent event = deviceButtonEvent(connection_->xinputFirstEvent(), static_cast<std::uint8_t>(device), detail, type == XCB_BUTTON_PRESS);
    const auto sequence = fakeDeviceInput(connection_->get(), std::span(&event, 1));
    notedAfter(type, detail);
    return sequence;
}

std::uint16_t X11InputEvents::handBackDevice(Point at, bool placeAsked) const {
    const std::uint16_t device = userButtonDevice_.load(std::memory_order_relaxed);
    if (device == 0 || device > 127 || connection_->xinputFirstEvent() == 0) return 0;
    // A press of ours on the device while the user holds a button there could meet theirs: the
    // server drops a press of a button the device holds, and our release would end their hold.
    if ((buttons_.load() & ~ownButtons_.load()) != 0 || pointerGrabActive_.load()) return 0;
    if (placeAsked) return device;
    // The pointer is where our grab's last button event put it a moment ago: no move is needed first (a
    // move through the shared device would switch the master over all the same).
    constexpr double freshPlace = 0.1;
    if (now() - grabPlaceAt_.load(std::memory_order_relaxed) > freshPlace) return 0;
    if (at.x != pointerX_.load(std::memory_order_relaxed) || at.y != pointerY_.load(std::memory_order_relaxed)) return 0;
    return device;
}

std::uint32_t X11InputEvents::expectAndFake(X11PostLedger::Entry entry, std::uint8_t type, Point at, std::uint16_t through,
                                            xcb_connection_t* via) {
    const std::uint32_t detail = entry.detail;
    entry.postedAt = now();
    ledger_.expect(std::move(entry));
    return through != 0 ? fakeThrough(through, type, detail) : fake(type, detail, at, via);
}

void X11InputEvents::postCaughtPress(X11PostLedger::Entry entry, std::uint16_t through) {
    const std::uint32_t xbutton = entry.detail;
    std::lock_guard lock(postAnswerMutex_);
    // A freeze the event thread has yet to answer, or a press of ours whose grab echo is still to
    // come, may hold the pointer when the server takes the post: an answer behind it would go to
    // that one. The event thread answers this press's echo then, as it comes.
    const bool answerBehind = pointerFreeze_.pending.load() == 0 && !ledger_.awaitsGrabEcho(EchoKind::buttonPress);
    const std::uint32_t posted = expectAndFake(std::move(entry), XCB_BUTTON_PRESS, {}, through);
    if (!answerBehind) return;
    // The server carries out the post before the next request: the press has frozen the pointer
    // for our grab by then (the grab echo, made before the answer, tells it), and this lets it go
    // on to its window. A pointer another client froze is not ours to let go, and the server
    // ignores the answer; the press then freezes it later, and its echo is answered as it comes.
    // One our grab froze for a user's press the server took just before this post is let go
    // instead: the event thread tells that press by its sequence (onGrabButton).
    const std::uint32_t answer =
        xcb_input_xi_allow_events(connection_->get(), XCB_CURRENT_TIME, pointerDevice_, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, 0).sequence;
    ledger_.noteAnswer(EchoKind::buttonPress, xbutton, answer);
    lastAnsweredPost_ = posted;
}

void X11InputEvents::letGoOfHeldButton(std::uint32_t button) {
    const std::uint16_t device = userButtonDevice_.load(std::memory_order_relaxed);
    if (button >= 32 || device == 0 || device > 127 || connection_->xinputFirstEvent() == 0) return;
    if ((buttons_.load() & ~ownButtons_.load() & (1u << button)) == 0) return;
    // Released through the device the person holds it on, the server sees the button up: the
    // release goes to our grab, which ends with it, and its echoes are ours, not theirs. Their
    // own release later is one of a button already up, which the server drops.
    expectAndFake({.kind = EchoKind::buttonRelease, .detail = xButtonOf(button), .delivered = false}, XCB_BUTTON_RELEASE, {}, device);
    xcb_flush(connection_->get());
}

void X11InputEvents::post(EventTapLocation location, InputEvent event) { postEvent(location, std::move(event), true, 0); }

void X11InputEvents::postEvent(EventTapLocation location, InputEvent event, bool toTaps, ProcessID target) {
    event.setIntegerField(EventField::eventSourceUnixProcessID, ownPid_);
    event.hardwareSenderID.reset();
    if (event.timestamp == 0) event.timestamp = platform::clock().rawUptimeNanoseconds();
    const bool accepted = listening_.load();
    {
        std::lock_guard lock(mutex_);
        PostedEventRecord record{.event = event, .targetPid = target, .postedAt = now(), .accepted = accepted};
        if (target == 0) record.location = location;
        if (posted_.size() < postedCapacity) {
            if (posted_.empty()) posted_.reserve(postedCapacity);
            posted_.push_back(std::move(record));
        } else {
            posted_[postedOldest_] = std::move(record);
            postedOldest_ = (postedOldest_ + 1) % postedCapacity;
        }
    }
    if (!accepted) return;
    switch (event.type) {
    case InputEventType::mouseMoved:
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDragged:
    case InputEventType::otherMouseDragged:
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp: postPointer(event, location, toTaps); break;
    case InputEventType::keyDown:
    case InputEventType::keyUp:
        if (!event.unicodeString.empty()) {
            postText(event, location, toTaps);
        } else {
            postKey(event, location, toTaps);
        }
        break;
    case InputEventType::flagsChanged: postKey(event, location, toTaps); break;
    case InputEventType::scrollWheel: postWheel(event, location, toTaps); break;
    case InputEventType::systemDefined: postSystemKey(event, location, toTaps); break;
    default: break; // X has nothing to post for the others
    }
    xcb_flush(connection_->get());
}

void X11InputEvents::postToPid(ProcessID pid, InputEvent event) {
    // X delivers input by focus and pointer, not by process: the event goes to the session,
    // which reaches the process when it is the one in front. It passes no tap of ours.
    postEvent(EventTapLocation::annotatedSession, std::move(event), false, pid);
}

std::vector<xcb_keycode_t> X11InputEvents::pressModifiers(std::uint16_t mods, xcb_connection_t* via) {
    std::vector<xcb_keycode_t> pressed;
    const std::uint32_t active = keyboard_->modifiers();
    for (std::uint16_t bit : {XModifier::shift, XModifier::control, XModifier::alt, XModifier::super,
                              static_cast<std::uint16_t>(1 << 7)}) {
        if (!(mods & bit) || (active & bit)) continue;
        const auto stroke = keyboard_->strokeFor(keysymOfModifier(bit));
        if (!stroke) continue;
        expectAndFake({.kind = EchoKind::keyPress, .detail = stroke->keycode, .delivered = false}, XCB_KEY_PRESS, {}, 0, via);
        pressed.push_back(stroke->keycode);
    }
    return pressed;
}

std::vector<X11InputEvents::HeldModifierKey> X11InputEvents::modifierKeysDown() {
    // The server's own account of the keys down, asked just before the character (and before the
    // typing connection grabs the server, which then answers no other client): the raw events of
    // a modifier the person has just pressed (or let go of) may not have been read yet, and the
    // character would go out with it (or the key be put back down after their hand left it).
    xcb_connection_t* c = connection_->get();
    const auto keymap = connection_->take(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr), nullptr);
    if (!keymap) return {};
    std::array<std::uint8_t, 32> keys{};
    std::copy(std::begin(keymap->keys), std::end(keymap->keys), keys.begin());
    std::vector<HeldModifierKey> down;
    // A modifier our own posts hold is let go of with what holds it, not set aside.
    std::lock_guard lock(mutex_);
    const auto holds = [&](const auto& map, xcb_keycode_t keycode) {
        return std::ranges::any_of(map, [&](const auto& entry) { return std::ranges::find(entry.second, keycode) != entry.second.end(); });
    };
    for (const auto& held : keyboard_->modifierKeysAmong(keys)) {
        if (ownModifiersDown_.contains(held.keycode) || holds(heldForKey_, held.keycode) || holds(heldForButton_, held.keycode)) continue;
        down.push_back({held.keycode, held.bit});
    }
    return down;
}

std::vector<X11InputEvents::SetAside> X11InputEvents::setAsideHeldModifiers(const std::vector<HeldModifierKey>& down,
                                                                             std::uint16_t needed, xcb_connection_t* via) {
    std::vector<SetAside> aside;
    for (const auto& held : down) {
        if ((needed & held.bit) != 0) continue;
        const std::uint16_t device = keySource_[held.keycode].load(std::memory_order_relaxed);
        expectAndFakeKey({.kind = EchoKind::keyRelease, .detail = held.keycode, .delivered = false}, false, device, via);
        aside.push_back({held.keycode, device});
    }
    return aside;
}

void X11InputEvents::putBackHeldModifiers(const std::vector<SetAside>& keys, xcb_connection_t* via) {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        putBacksOwed_[it->keycode].fetch_add(1, std::memory_order_acq_rel);
        expectAndFakeKey({.kind = EchoKind::keyPress, .detail = it->keycode, .delivered = false}, true, it->device, via);
    }
}

void X11InputEvents::expectAndFakeKey(X11PostLedger::Entry entry, bool press, std::uint16_t device, xcb_connection_t* via) {
    const auto keycode = static_cast<std::uint8_t>(entry.detail);
    entry.postedAt = now();
    ledger_.expect(std::move(entry));
    // A key of another device is up or down only on that device: XTest's own keyboard could not
    // let go of it. It goes through the connection of the character it is set aside for, so that
    // the server carries the two out in their order.
    if (device != 0 && device != xtestKeyboard_ && device < 256 && connection_->xinputFirstEvent() != 0) {
        const X11DeviceEvent event = deviceKeyEvent(connection_->xinputFirstEvent(), static_cast<std::uint8_t>(device), keycode, press);
        fakeDeviceInput(via ? via : connection_->get(), std::span(&event, 1));
        return;
    }
    fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, {}, via);
}

void X11InputEvents::awaitKeyboardFreeOfOwnGrab() {
    // The event thread types again what a grab caught, once it is over; it never waits.
    if (connection_->isEventThread()) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(grabHoldLimit_.load());
    while ((keyGrabActive_.load() || keyFreeze_.pending.load() != 0 || caughtPending_.load()) && listening_.load() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void X11InputEvents::releaseModifiers(const std::vector<xcb_keycode_t>& keys, xcb_connection_t* via) {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        expectAndFake({.kind = EchoKind::keyRelease, .detail = *it, .delivered = false}, XCB_KEY_RELEASE, {}, 0, via);
    }
}

void X11InputEvents::postPointer(const InputEvent& event, EventTapLocation location, bool toTaps) {
    const Point at = event.location;
    // Whether the pointer must move first. While raw motion is not read no echo of a motion is
    // expected, and a motion to where the pointer already is produces nothing: it is simply
    // posted, with no round trip to ask where the pointer is. Otherwise the server is asked (the
    // tracked position misses what no tap asked to see), so that the echo expected is one that comes.
    bool readsMotion = false;
    {
        std::lock_guard lock(motionMutex_);
        readsMotion = motionSelected_ && !pointerGrabActive_;
    }
    const bool isMotion = event.type == InputEventType::mouseMoved || event.type == InputEventType::leftMouseDragged ||
                          event.type == InputEventType::rightMouseDragged || event.type == InputEventType::otherMouseDragged;
    const bool press = event.type == InputEventType::leftMouseDown || event.type == InputEventType::rightMouseDown ||
                       event.type == InputEventType::otherMouseDown;
    bool moves = true;
    if (readsMotion && (isMotion || press)) {
        const Point current = queryPointer();
        moves = at.x != current.x || at.y != current.y;
    }
    // A motion to where the pointer is produces no event, and while raw motion is not read (or
    // our grab runs, whose raw events leave motion out) none comes back: no echo is expected then.
    auto postMotion = [&](X11PostLedger::Entry entry) {
        updatePointer(at);
        std::lock_guard lock(motionMutex_);
        // Expected only when the server was asked where the pointer is: had reading begun since,
        // the motion might produce nothing (an echo that does come is taken for the user's).
        if (motionSelected_ && !pointerGrabActive_ && readsMotion) {
            expectAndFake(std::move(entry), XCB_MOTION_NOTIFY, at);
        } else {
            fake(XCB_MOTION_NOTIFY, 0, at);
        }
    };
    if (isMotion) {
        if (!moves) return;
        postMotion({.kind = EchoKind::motion, .delivered = toTaps, .event = event, .location = location});
        return;
    }
    // A release happens where the pointer is. Moving it to the event's place first could only
    // pull it back to where the user was a moment ago (a replay's release is posted a little
    // after its press, and the place it was given may already be stale).
    // A click given back where the user just made it goes back through the user's own device:
    // posted through the device every client's XTest input shares, the master pointer would switch
    // its slave there and back, and each switch has the server tell every window on the screen
    // (a walk of the whole window tree, a millisecond with a hundred windows, before the press).
    // Where raw motion is read the server was just asked where the pointer is; else the place our
    // grab's last event gave it must be fresh.
    const std::uint16_t through = press && !(readsMotion && moves) ? handBackDevice(at, readsMotion) : 0;
    if (moves && press && through == 0) postMotion({.kind = EchoKind::motion, .delivered = false});
    const std::uint32_t button = event.buttonNumber();
    const std::uint32_t xbutton = event.type == InputEventType::leftMouseDown || event.type == InputEventType::leftMouseUp
                                      ? 1
                                  : event.type == InputEventType::rightMouseDown || event.type == InputEventType::rightMouseUp
                                      ? 3
                                      : xButtonOf(button);
    if (xbutton > 255) return;
    if (press) {
        const std::uint16_t mods = xModifiersForFlags(event.flags);
        std::vector<xcb_keycode_t> held = pressModifiers(mods);
        const std::uint32_t effective = (keyboard_->modifiers() | mods) & 0xFF;
        const bool caught = !pointerGrabActive_ && grabCovers(false, xbutton, effective);
        {
            std::lock_guard lock(mutex_);
            pressedThrough_[xbutton] = through;
        }
        X11PostLedger::Entry entry{.kind = EchoKind::buttonPress, .detail = xbutton, .expectsGrabEcho = caught, .delivered = toTaps,
                                   .event = event, .location = location};
        if (caught) {
            postCaughtPress(std::move(entry), through);
        } else {
            expectAndFake(std::move(entry), XCB_BUTTON_PRESS, {}, through);
        }
        std::lock_guard lock(mutex_);
        auto& slot = heldForButton_[xbutton];
        slot.insert(slot.end(), held.begin(), held.end());
    } else {
        std::uint16_t releaseThrough = 0;
        {
            std::lock_guard lock(mutex_);
            releaseThrough = std::exchange(pressedThrough_[xbutton], std::uint16_t{0});
        }
        expectAndFake({.kind = EchoKind::buttonRelease, .detail = xbutton, .delivered = toTaps, .event = event, .location = location},
                      XCB_BUTTON_RELEASE, {}, releaseThrough);
        std::vector<xcb_keycode_t> held;
        {
            std::lock_guard lock(mutex_);
            if (auto it = heldForButton_.find(xbutton); it != heldForButton_.end()) {
                held = std::move(it->second);
                heldForButton_.erase(it);
            }
        }
        releaseModifiers(held);
    }
}

void X11InputEvents::postKey(const InputEvent& event, EventTapLocation location, bool toTaps) {
    const std::uint16_t code = event.keyCode();
    const EventFlags modifierFlag = modifierFlagOfVirtualKey(code);
    bool press = event.type == InputEventType::keyDown;
    if (event.type == InputEventType::flagsChanged) press = modifierFlag != 0 && (event.flags & modifierFlag) != 0;
    if (modifierFlag != 0) {
        // A modifier key of its own: pressed or released as it stands.
        const auto keycode = keyboard_->keycodeForVirtualKey(code);
        if (!keycode) return;
        {
            std::lock_guard lock(mutex_);
            if (press) ownModifiersDown_.insert(*keycode);
            else ownModifiersDown_.erase(*keycode);
        }
        expectAndFake({.kind = press ? EchoKind::keyPress : EchoKind::keyRelease, .detail = *keycode, .delivered = toTaps, .event = event,
                       .location = location},
                      press ? XCB_KEY_PRESS : XCB_KEY_RELEASE);
        return;
    }
    const auto keysym = keysymForVirtualKey(code);
    if (!keysym) return;
    const auto stroke = keyboard_->strokeFor(*keysym);
    if (!stroke) return;
    if (press) {
        const std::uint16_t mods = static_cast<std::uint16_t>(xModifiersForFlags(event.flags) | stroke->mods);
        std::vector<xcb_keycode_t> held = pressModifiers(mods);
        const std::uint32_t effective = (keyboard_->modifiers() | mods) & 0xFF;
        const bool caught = !keyGrabActive_ && grabCovers(true, stroke->keycode, effective);
        expectAndFake({.kind = EchoKind::keyPress, .detail = stroke->keycode, .expectsGrabEcho = caught, .delivered = toTaps, .event = event,
                       .location = location},
                      XCB_KEY_PRESS);
        std::lock_guard lock(mutex_);
        auto& slot = heldForKey_[stroke->keycode];
        slot.insert(slot.end(), held.begin(), held.end());
    } else {
        expectAndFake({.kind = EchoKind::keyRelease, .detail = stroke->keycode, .delivered = toTaps, .event = event, .location = location},
                      XCB_KEY_RELEASE);
        std::vector<xcb_keycode_t> held;
        {
            std::lock_guard lock(mutex_);
            if (auto it = heldForKey_.find(stroke->keycode); it != heldForKey_.end()) {
                held = std::move(it->second);
                heldForKey_.erase(it);
            }
        }
        releaseModifiers(held);
    }
}

bool X11InputEvents::canType(char32_t character) const {
    const std::uint32_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol) return false;
    if (keyboard_->strokeFor(keysym, X11Keyboard::Layouts::active)) return true;
    return lending_.canLend();
}

void X11InputEvents::postText(const InputEvent& event, EventTapLocation location, bool toTaps) {
    const std::u16string& units = event.unicodeString;
    char32_t scalar = units[0];
    if (units.size() >= 2 && scalar >= 0xD800 && scalar < 0xDC00)
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
    const std::uint32_t keysym = xkb_utf32_to_keysym(scalar);
    if (keysym == XKB_KEY_NoSymbol) return;
    const bool press = event.type == InputEventType::keyDown;
    if (press) {
        awaitKeyboardFreeOfOwnGrab();
        const std::vector<HeldModifierKey> down = modifierKeysDown();
        // On a key that holds the character at the server as the press goes out.
        // With the server grabbed: no lock the event thread may hold while it waits for an answer.
        std::vector<xcb_keycode_t> held;
        std::vector<SetAside> aside;
        xcb_keycode_t keycode = 0;
        xcb_connection_t* through = nullptr;
        const bool typed = lending_.press(keysym, [&](const X11KeyLending::Key& key, xcb_connection_t* via) {
            // The person's own modifiers (Control held while the text types) would make a
            // shortcut of the character: they are let go of for it and put back down at once, the
            // character's press and release between, so that they are up only for those few
            // requests and a key of the person's own comes with them.
            aside = setAsideHeldModifiers(down, key.mods, via);
            held = pressModifiers(key.mods, via);
            expectAndFake({.kind = EchoKind::keyPress, .detail = key.keycode, .delivered = toTaps, .event = event, .location = location},
                          XCB_KEY_PRESS, {}, 0, via);
            keycode = key.keycode;
            through = via;
            if (!aside.empty()) typeAtOnceBetween(event, location, toTaps, keycode, held, aside, via);
        });
        if (!typed) {
            SystemLog::write(SystemLog::Level::warning, "X11", "a character of a typed text found no key to type it");
            return;
        }
        if (!aside.empty()) {
            xcb_flush(through);
            // Outside the lending's press, which holds what giving the keycode back takes.
            lending_.released(keycode);
            return;
        }
        std::lock_guard lock(mutex_);
        textKeys_[keysym] = keycode;
        auto& slot = heldForKey_[keycode];
        slot.insert(slot.end(), held.begin(), held.end());
        return;
    }
    xcb_keycode_t keycode = 0;
    std::vector<xcb_keycode_t> held;
    {
        std::lock_guard lock(mutex_);
        auto it = textKeys_.find(keysym);
        if (it == textKeys_.end()) return;
        keycode = it->second;
        textKeys_.erase(it);
        if (auto h = heldForKey_.find(keycode); h != heldForKey_.end()) {
            held = std::move(h->second);
            heldForKey_.erase(h);
        }
    }
    // Through the connection the press went through: after it, whichever connection the server
    // reads first.
    xcb_connection_t* via = lending_.connection();
    expectAndFake({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = toTaps, .event = event, .location = location}, XCB_KEY_RELEASE,
                  {}, 0, via);
    releaseModifiers(held, via);
    xcb_flush(via);
    lending_.released(keycode);
}

void X11InputEvents::typeAtOnceBetween(const InputEvent& event, EventTapLocation location, bool toTaps, xcb_keycode_t keycode,
                                        const std::vector<xcb_keycode_t>& held, const std::vector<SetAside>& aside, xcb_connection_t* via) {
    // The text's own release of this character then finds nothing to let go of.
    InputEvent up = event;
    up.type = InputEventType::keyUp;
    expectAndFake({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = toTaps, .event = up, .location = location}, XCB_KEY_RELEASE,
                  {}, 0, via);
    releaseModifiers(held, via);
    putBackHeldModifiers(aside, via);
}

void X11InputEvents::postSystemKey(const InputEvent& event, EventTapLocation location, bool toTaps) {
    const std::int64_t data = event.integerField(EventField::systemDefinedData1);
    const auto keysym = keysymOfSystemKey(data >> 16);
    if (!keysym) return;
    const auto stroke = keyboard_->strokeFor(*keysym);
    if (!stroke) return;
    const bool press = (data & 0xFF00) == 0xA00;
    expectAndFake({.kind = press ? EchoKind::keyPress : EchoKind::keyRelease, .detail = stroke->keycode, .delivered = toTaps, .event = event,
                   .location = location},
                  press ? XCB_KEY_PRESS : XCB_KEY_RELEASE);
}

std::int64_t X11InputEvents::wheelClicksOf(std::size_t axis, std::int64_t pixels) {
    if (pixels == 0) return 0;
    const int direction = pixels > 0 ? 1 : -1;
    std::lock_guard lock(mutex_);
    double& gathered = wheelPixels_[axis];
    // A turn the other way starts afresh, as the smooth scroll itself drops what was left.
    if (wheelDirection_[axis] != direction) gathered = 0;
    wheelDirection_[axis] = direction;
    gathered += static_cast<double>(pixels);
    // A click once more than half of it has gathered, the rest carried on (below zero too): the
    // clicks follow the stream without waiting for its slow tail, and a stream's rounding of a
    // pixel either way neither loses nor adds one.
    const double half = pixelsPerWheelNotch / 2;
    std::int64_t clicks = 0;
    while (gathered > half) {
        gathered -= pixelsPerWheelNotch;
        ++clicks;
    }
    while (gathered < -half) {
        gathered += pixelsPerWheelNotch;
        --clicks;
    }
    return clicks;
}

void X11InputEvents::postWheel(const InputEvent& event, EventTapLocation location, bool toTaps) {
    // X posts only whole wheel clicks. Line deltas are clicks; a stream of pixel steps (a smooth
    // scroll) is posted as the clicks it adds up to.
    std::int64_t vertical = 0;
    std::int64_t horizontal = 0;
    if (event.integerField(EventField::scrollWheelEventIsContinuous) != 0) {
        vertical = wheelClicksOf(0, event.integerField(EventField::scrollWheelEventPointDeltaAxis1));
        horizontal = wheelClicksOf(1, event.integerField(EventField::scrollWheelEventPointDeltaAxis2));
    } else {
        auto clicks = [&](std::uint32_t lines, std::uint32_t points) {
            std::int64_t n = event.integerField(lines);
            if (n == 0) n = event.integerField(points) / 10;
            return n;
        };
        vertical = clicks(EventField::scrollWheelEventDeltaAxis1, EventField::scrollWheelEventPointDeltaAxis1);
        horizontal = clicks(EventField::scrollWheelEventDeltaAxis2, EventField::scrollWheelEventPointDeltaAxis2);
    }
    bool first = true;
    auto emit = [&](std::uint32_t xbutton, std::int64_t count) {
        for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 50); ++i) {
            const bool caught = !pointerGrabActive_ && grabCovers(false, xbutton, keyboard_->modifiers());
            expectAndFake({.kind = EchoKind::buttonPress, .detail = xbutton, .expectsGrabEcho = caught,
                           .delivered = first && toTaps, .event = event, .location = location},
                          XCB_BUTTON_PRESS);
            expectAndFake({.kind = EchoKind::buttonRelease, .detail = xbutton, .delivered = false}, XCB_BUTTON_RELEASE);
            first = false;
        }
    };
    emit(vertical > 0 ? 4 : 5, std::llabs(vertical));
    emit(horizontal > 0 ? 6 : 7, std::llabs(horizontal));
}

// ---- Letting go at the end --------------------------------------------------------------------

std::size_t X11InputEvents::releasePosted() {
    std::vector<xcb_keycode_t> keys;
    std::vector<xcb_keycode_t> modifiers;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buttons;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [keycode, held] : heldForKey_) {
            keys.push_back(static_cast<xcb_keycode_t>(keycode));
            modifiers.insert(modifiers.end(), held.begin(), held.end());
        }
        for (const auto& [button, held] : heldForButton_) {
            buttons.emplace_back(button, button < pressedThrough_.size() ? std::exchange(pressedThrough_[button], std::uint16_t{0}) : 0);
            modifiers.insert(modifiers.end(), held.begin(), held.end());
        }
        modifiers.insert(modifiers.end(), ownModifiersDown_.begin(), ownModifiersDown_.end());
        heldForKey_.clear();
        heldForButton_.clear();
        textKeys_.clear();
        ownModifiersDown_.clear();
    }
    std::sort(modifiers.begin(), modifiers.end());
    modifiers.erase(std::unique(modifiers.begin(), modifiers.end()), modifiers.end());
    const std::size_t count = keys.size() + buttons.size() + modifiers.size();
    for (const auto keycode : keys) expectAndFake({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = false}, XCB_KEY_RELEASE);
    for (const auto& [button, through] : buttons) {
        expectAndFake({.kind = EchoKind::buttonRelease, .detail = button, .delivered = false}, XCB_BUTTON_RELEASE, {}, through);
    }
    for (const auto keycode : modifiers) expectAndFake({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = false}, XCB_KEY_RELEASE);
    const bool gaveBack = lending_.giveBackAll();
    if (count == 0 && !gaveBack) return 0;
    // A round trip: the server has carried out the releases and the mappings once it answers.
    std::free(xcb_get_input_focus_reply(connection_->get(), xcb_get_input_focus(connection_->get()), nullptr));
    return count;
}

} // namespace morvane::platform::x11
