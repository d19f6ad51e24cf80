#include "Platform/X11/X11InputEvents.hpp"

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

constexpr std::size_t postedCapacity = 256;
// The lock-state variants a modifier grab needs, or the chord is missed with CapsLock or NumLock on.
constexpr std::array<std::uint16_t, 4> lockVariants{0, XModifier::lock, XModifier::numLock,
                                                    XModifier::lock | XModifier::numLock};
// How long a character typed through a remapped spare keycode keeps its mapping: clients look the
// keymap up when they process the event, which may be a while after it was sent.
constexpr double spareKeepSeconds = 0.05;

std::uint32_t xButtonOf(std::uint32_t button) {
    switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return button + 5;
    }
}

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
InputEventType dragType(std::uint32_t buttons) {
    if (buttons & 1u) return InputEventType::leftMouseDragged;
    if (buttons & 2u) return InputEventType::rightMouseDragged;
    if (buttons) return InputEventType::otherMouseDragged;
    return InputEventType::mouseMoved;
}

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

double fixed1616(std::int32_t value) { return static_cast<double>(value) / 65536.0; }

// The X buttons the server held down before a device event (bit n: button n).
std::uint32_t heldBefore(const xcb_input_button_press_event_t& event) {
    if (event.buttons_len == 0) return 0;
    return xcb_input_button_press_button_mask(&event)[0] & ~1u;
}

double now() { return platform::clock().uptime(); }

} // namespace

X11InputEvents::X11InputEvents(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : connection_(std::move(connection)), keyboard_(std::move(keyboard)),
      ownPid_(static_cast<ProcessID>(SystemInfo::processIdentifier())) {}

X11InputEvents::~X11InputEvents() {
    {
        std::lock_guard text(spareMutex_);
        spareRestore_.cancel();
    }
    holdWatchdog_.cancel();
    control_.drain();
}

bool X11InputEvents::start() {
    xcb_connection_t* c = connection_->get();
    auto devices = connection_->take(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL_MASTER), nullptr), nullptr);
    if (!devices) return false;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) {
            pointerDevice_ = it.data->deviceid;
            keyboardDevice_ = it.data->attachment;
            break;
        }
    }
    selectRawEvents(true);

    // The keyboard's layout and modifier state, as XKB announces them.
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const std::uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                     XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                     XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD,
                              XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                  XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                              0, 0, mapParts, mapParts, &details);
    // The desktop's double-click time, when a settings manager publishes one.
    if (const auto milliseconds = X11Settings::integer(*connection_, "Net/DoubleClickTime"); milliseconds && *milliseconds > 0)
        doubleClickInterval_ = *milliseconds / 1000.0;
    // The message by which the hold watchdog reaches the event thread.
    holdExpiredAtom_ = connection_->atom("_FENRO_GRAB_HOLD_EXPIRED");
    const Point at = queryPointer();
    updatePointer(at);
    xcb_flush(c);
    listening_ = true;
    return true;
}

void X11InputEvents::selectRawEvents(bool motion) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
               (motion ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u)};
    xcb_input_xi_select_events(connection_->get(), connection_->root(), 1, &mask.head);
    selectionChanges_.fetch_add(1, std::memory_order_acq_rel);
}

bool X11InputEvents::updateMotionSelection() {
    std::lock_guard lock(motionMutex_);
    // During a grab of ours the grab's own motion events carry the pointer, and while a frozen
    // press is decided nothing moves. Each change makes the server walk every window on the
    // screen: a click handed back (our own press, released a moment later) changes nothing, nor
    // does a swallowed press on its way to its grab.
    const std::uint32_t userButtons = buttons_.load() & ~ownButtons_.load();
    const bool wanted = movesWanted_.load() || (userButtons != 0 && !pointerGrabActive_.load() && !deciding_.load());
    if (wanted == motionSelected_ || !listening_.load()) return false;
    motionSelected_ = wanted;
    selectRawEvents(wanted);
    xcb_flush(connection_->get());
    return wanted;
}

void X11InputEvents::followMissedDrag() {
    const InputEventType type = dragType(buttons_.load());
    if (!anyTapWants(type)) return;
    // Asked after the selection: the answer includes every move made before reading began, and
    // every later one comes as raw motion.
    const Point at = queryPointer();
    if (at.x == pointerX_.load() && at.y == pointerY_.load()) return;
    updatePointer(at);
    InputEvent event = motionEvent(type, at, keyboard_->modifiers());
    (void)runTaps(event, false);
}

// ---- Taps -----------------------------------------------------------------------------------

std::optional<EventTapID> X11InputEvents::createTap(EventTapSpec spec) {
    if (!spec.callback || !listening_) return std::nullopt;
    std::lock_guard lock(mutex_);
    Tap tap;
    tap.info = {.tapID = nextTap_++,
                .tappingProcess = ownPid_,
                .location = spec.location,
                .options = spec.listenOnly ? 1u : 0u,
                .eventsOfInterest = spec.eventsOfInterest,
                .enabled = true};
    tap.listenOnly = spec.listenOnly;
    tap.callback = std::make_shared<EventTapCallback>(std::move(spec.callback));
    const auto rank = static_cast<std::uint32_t>(tap.info.location);
    auto position = std::find_if(taps_.begin(), taps_.end(), [&](const Tap& other) {
        const auto otherRank = static_cast<std::uint32_t>(other.info.location);
        return spec.placement == EventTapPlacement::headInsert ? otherRank >= rank : otherRank > rank;
    });
    const EventTapID id = tap.info.tapID;
    taps_.insert(position, std::move(tap));
    return id;
}

bool X11InputEvents::isTapEnabled(EventTapID id) const {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(taps_.begin(), taps_.end(), [id](const Tap& tap) { return tap.info.tapID == id; });
    return it != taps_.end() && it->info.enabled;
}

void X11InputEvents::setTapEnabled(EventTapID id, bool enabled) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(taps_.begin(), taps_.end(), [id](const Tap& tap) { return tap.info.tapID == id; });
    // A tap cannot come back once the server is gone.
    if (it != taps_.end()) it->info.enabled = enabled && listening_;
}

void X11InputEvents::removeTap(EventTapID id) {
    std::shared_ptr<EventTapCallback> released;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(taps_.begin(), taps_.end(), [id](const Tap& tap) { return tap.info.tapID == id; });
    if (it == taps_.end()) return;
    released = std::move(it->callback);
    taps_.erase(it);
}

std::vector<EventTapInfo> X11InputEvents::eventTapList() const {
    // Other processes' taps are invisible on X11.
    std::lock_guard lock(mutex_);
    std::vector<EventTapInfo> list;
    for (const auto& tap : taps_) list.push_back(tap.info);
    return list;
}

std::optional<InputEvent> X11InputEvents::runTaps(InputEvent& event, bool swallowable, EventTapLocation from) {
    const auto typeIndex = static_cast<std::uint32_t>(event.type);
    if (typeIndex < counters_.size()) counters_[typeIndex].fetch_add(1, std::memory_order_relaxed);
    // Up to this many taps run without a heap allocation for their list.
    std::array<std::shared_ptr<EventTapCallback>, 8> fixed;
    std::vector<std::shared_ptr<EventTapCallback>> more;
    std::array<bool, 8> fixedListenOnly{};
    std::vector<bool> moreListenOnly;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& tap : taps_) {
            if (!tap.info.enabled || !(tap.info.eventsOfInterest & eventMaskBit(event.type))) continue;
            if (static_cast<std::uint32_t>(tap.info.location) < static_cast<std::uint32_t>(from)) continue;
            if (count < fixed.size()) {
                fixed[count] = tap.callback;
                fixedListenOnly[count] = tap.listenOnly;
            } else {
                more.push_back(tap.callback);
                moreListenOnly.push_back(tap.listenOnly);
            }
            ++count;
        }
    }
    bool refusedOnce = false;
    for (std::size_t i = 0; i < count; ++i) {
        auto& callback = i < fixed.size() ? fixed[i] : more[i - fixed.size()];
        const bool listenOnly = i < fixed.size() ? fixedListenOnly[i] : moreListenOnly[i - fixed.size()];
        std::optional<InputEvent> answer = (*callback)(event);
        if (listenOnly) continue;
        if (swallowable) {
            if (!answer) return std::nullopt;
            event = std::move(*answer);
        } else if (!answer || !(*answer == event)) {
            if (!refusedOnce) refused_.fetch_add(1, std::memory_order_relaxed);
            refusedOnce = true;
        }
    }
    return event;
}

void X11InputEvents::deliverOwn(X11PostLedger::Match& match) {
    if (!match.delivered) return;
    // Our own posts pass the taps from where they were posted; they were decided when posted.
    (void)runTaps(match.event, false, match.location);
}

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
            keyboard_->reload();
            // Keycodes may have moved: the declared key grabs follow the new layout. A map
            // change of our own spare keycodes moves nothing we grab.
            bool ownRemap = false;
            {
                std::lock_guard lock(mutex_);
                ownRemap = !spareInUse_.empty();
                if (!ownRemap) ++declaredGeneration_;
            }
            if (!ownRemap) control_.async([this] { applyGrabs(); });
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
    // The press we left to our grab never came as a grab event (another client's grab took it):
    // the taps still see it, as an event they cannot swallow.
    const PendingRaw pending = *pendingRawPress_;
    pendingRawPress_.reset();
    InputEvent event = buttonEvent(pending.detail, true, pending.location, pending.mods);
    bool began = false;
    if (const auto button = buttonOfX(pending.detail)) {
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
    if (press && grabCovers(false, xbutton, mods, generic.full_sequence)) {
        flushPendingRawPress();
        pendingRawPress_ = PendingRaw{xbutton, queryPointer(), mods};
        return;
    }
    flushPendingRawPress();
    const Point at = queryPointer();
    updatePointer(at);
    InputEvent event = buttonEvent(xbutton, press, at, mods);
    bool began = false;
    if (const auto button = buttonOfX(xbutton)) {
        noteUserButton(*button, press);
        stampClick(event, *button, press);
        began = updateMotionSelection();
    }
    (void)runTaps(event, false);
    if (began && press) followMissedDrag();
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
        deliverOwn(*own);
        return;
    }
    // While a key of ours is grabbed the grab's events carry the keyboard.
    if (keyGrabKey_) return;
    flushPendingRawKey();
    // A press our grab catches comes again as a grab event; the taps see that one.
    if (press && !repeat && !keyboard_->isModifierKey(keycode) && grabCovers(true, keycode, mods, generic.full_sequence)) {
        pendingRawKey_ = PendingRaw{keycode, {}, mods};
        return;
    }
    InputEvent event = keyEvent(keycode, press, repeat, mods);
    (void)runTaps(event, false);
}

void X11InputEvents::flushPendingRawKey() {
    if (!pendingRawKey_) return;
    // Our grab did not catch it (another client holds the keyboard): the taps still see it.
    const PendingRaw pending = *pendingRawKey_;
    pendingRawKey_.reset();
    InputEvent event = keyEvent(static_cast<xcb_keycode_t>(pending.detail), true, false, pending.mods);
    (void)runTaps(event, false);
}

void X11InputEvents::onGrabButton(const xcb_generic_event_t& generic, bool press) {
    const auto& e = reinterpret_cast<const xcb_input_button_press_event_t&>(generic);
    const std::uint32_t xbutton = e.detail;
    const Point at{fixed1616(e.root_x), fixed1616(e.root_y)};
    updatePointer(at);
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
    if (pendingRawPress_ && pendingRawPress_->detail == xbutton) pendingRawPress_.reset();
    flushPendingRawPress();
    if (auto own = ledger_.matchGrab(EchoKind::buttonPress, xbutton, now())) {
        // Our own press, caught by our own grab: it goes on to its window at once.
        allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        deliverOwn(*own);
        return;
    }
    if (ownPress) {
        // Our own press right after its raw echo, which the taps saw, though posted while a grab
        // was still believed to run: it goes on to its window too.
        allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        return;
    }
    InputEvent event = buttonEvent(xbutton, true, at, mods);
    if (const auto button = buttonOfX(xbutton)) {
        noteUserButton(*button, true);
        stampClick(event, *button, true);
    }
    beginHold();
    std::optional<InputEvent> replacement;
    // A tap that declares its grabs while it decides must not have the moves read for this press:
    // its answer settles that, once.
    deciding_ = true;
    const bool swallowed = decideFrozen(event, e.time, e.deviceid, isWheelButton(xbutton) ? &replacement : nullptr);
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

bool X11InputEvents::decideFrozen(InputEvent& event, std::uint32_t time, std::uint16_t device, std::optional<InputEvent>* replacement) {
    const InputEvent original = event;
    std::optional<InputEvent> answer = runTaps(event, true);
    if (answer && !(*answer == original) && replacement) {
        // A replacement (the wheel turned the other way): the original is kept, and its
        // replacement posted in its place.
        *replacement = std::move(*answer);
        allow(time, device, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
        return true;
    }
    if (answer) {
        // Passed: handed back to its window exactly as it came. A replacement cannot be handed
        // back in its place.
        if (!(*answer == original)) refused_.fetch_add(1, std::memory_order_relaxed);
        allow(time, device, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        return false;
    }
    allow(time, device, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE);
    return true;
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
    // The server ends a key grab at its key's release: with that key up, a press is one our
    // passive grab froze the keyboard for, whatever we believed.
    if (keyGrabKey_ && press && !keyboard_->keyDown(*keyGrabKey_)) {
        keyGrabKey_.reset();
        keyGrabActive_ = false;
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
        return;
    }
    if (!press) return;
    if (pendingRawKey_ && pendingRawKey_->detail == keycode) pendingRawKey_.reset();
    flushPendingRawKey();
    if (auto own = ledger_.matchGrab(EchoKind::keyPress, keycode, now())) {
        allow(e.time, e.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
        deliverOwn(*own);
        return;
    }
    InputEvent event = keyEvent(keycode, true, repeat, e.mods.effective & 0xFF);
    if (decideFrozen(event, e.time, e.deviceid)) {
        // Swallowed: its repeats and its release are ours too.
        keyGrabKey_ = keycode;
        keyGrabActive_ = true;
    }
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

// ---- Grabs ----------------------------------------------------------------------------------

void X11InputEvents::declareGrabs(const DeclaredGrabs& grabs) {
    {
        std::lock_guard lock(mutex_);
        if (grabs == declared_ && appliedGeneration_ == declaredGeneration_ && declaredGeneration_ > 0) return;
        declared_ = grabs;
        ++declaredGeneration_;
    }
    movesWanted_ = grabs.pointerMoves;
    updateMotionSelection();
    control_.async([this] { applyGrabs(); });
}

std::vector<X11InputEvents::GrabKey> X11InputEvents::grabKeysFor(const DeclaredGrabs& grabs,
                                                                  std::map<GrabKey, GrabFailure>& origin) const {
    std::vector<GrabKey> keys;
    for (const auto& button : grabs.buttons) {
        GrabKey key{false, xButtonOf(button.button), xModifiersForFlags(button.modifiers), button.anyModifiers};
        if (key.anyModifiers) key.mods = 0;
        origin.emplace(key, GrabFailure{.button = button});
        keys.push_back(key);
    }
    for (const auto& declared : grabs.keys) {
        const auto keycode = keyboard_->keycodeForVirtualKey(declared.keyCode);
        if (!keycode) continue; // the layout has no such key: nothing to grab
        GrabKey key{true, *keycode, xModifiersForFlags(declared.modifiers), declared.anyModifiers};
        if (key.anyModifiers) key.mods = 0;
        origin.emplace(key, GrabFailure{.key = declared});
        keys.push_back(key);
    }
    if (grabs.wheel) {
        for (std::uint32_t button = 4; button <= 7; ++button) {
            GrabKey key{false, button, 0, true};
            origin.emplace(key, GrabFailure{.wheel = true});
            keys.push_back(key);
        }
    }
    // A grab for any modifiers covers the specific ones of the same button or key; the server would
    // let one replace the other.
    std::vector<std::pair<bool, std::uint32_t>> coveredByAny;
    for (const auto& key : keys) {
        if (key.anyModifiers) coveredByAny.emplace_back(key.isKey, key.detail);
    }
    std::erase_if(keys, [&](const GrabKey& key) {
        return !key.anyModifiers && std::find(coveredByAny.begin(), coveredByAny.end(), std::pair{key.isKey, key.detail}) !=
                                        coveredByAny.end();
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

xcb_input_xi_passive_grab_device_cookie_t X11InputEvents::sendGrab(const GrabKey& key) {
    xcb_connection_t* c = connection_->get();
    const std::uint32_t mask = key.isKey ? (XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
                                            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)
                                         // No raw motion: the grab's motion events carry the position,
                                         // and raw ones would only wake us twice per move.
                                         : (XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                                            XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE);
    std::array<std::uint32_t, 4> modifiers{};
    std::uint16_t count = 0;
    if (key.anyModifiers) {
        modifiers[count++] = XCB_INPUT_MODIFIER_MASK_ANY;
    } else {
        for (auto variant : lockVariants) modifiers[count++] = key.mods | variant;
    }
    return xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, connection_->root(), XCB_NONE, key.detail,
                                            key.isKey ? keyboardDevice_ : pointerDevice_, count, 1,
                                            key.isKey ? XCB_INPUT_GRAB_TYPE_KEYCODE : XCB_INPUT_GRAB_TYPE_BUTTON,
                                            XCB_INPUT_GRAB_MODE_22_SYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, modifiers.data());
}

bool X11InputEvents::grabPlaced(const GrabKey& key, xcb_input_xi_passive_grab_device_cookie_t asked) {
    xcb_generic_error_t* error = nullptr;
    auto reply = connection_->take(xcb_input_xi_passive_grab_device_reply(connection_->get(), asked, &error), error);
    if (!reply) return false;
    // The reply lists the modifier combinations the server refused.
    const int failed = xcb_input_xi_passive_grab_device_modifiers_length(reply.get());
    if (failed == 0) return true;
    const auto* info = xcb_input_xi_passive_grab_device_modifiers(reply.get());
    for (int i = 0; i < failed; ++i) {
        // The base combination matters; a lock variant another client holds is a partial loss.
        if (info[i].modifiers == (key.anyModifiers ? static_cast<std::uint32_t>(XCB_INPUT_MODIFIER_MASK_ANY) : key.mods)) {
            ungrab(key);
            return false;
        }
    }
    return true;
}

void X11InputEvents::ungrab(const GrabKey& key) {
    std::array<std::uint32_t, 4> modifiers{};
    std::uint16_t count = 0;
    if (key.anyModifiers) {
        modifiers[count++] = XCB_INPUT_MODIFIER_MASK_ANY;
    } else {
        for (auto variant : lockVariants) modifiers[count++] = key.mods | variant;
    }
    xcb_input_xi_passive_ungrab_device(connection_->get(), connection_->root(), key.detail,
                                       key.isKey ? keyboardDevice_ : pointerDevice_, count,
                                       key.isKey ? XCB_INPUT_GRAB_TYPE_KEYCODE : XCB_INPUT_GRAB_TYPE_BUTTON,
                                       modifiers.data());
}

void X11InputEvents::applyGrabs() {
    DeclaredGrabs declared;
    std::uint64_t generation = 0;
    std::vector<GrabKey> installed;
    {
        std::lock_guard lock(mutex_);
        declared = declared_;
        generation = declaredGeneration_;
        installed = installed_;
    }
    if (!listening_ || !connection_->isAlive()) {
        std::lock_guard lock(mutex_);
        appliedGeneration_ = std::max(appliedGeneration_, generation);
        grabsApplied_.notify_all();
        return;
    }
    std::map<GrabKey, GrabFailure> origin;
    const std::vector<GrabKey> wanted = grabKeysFor(declared, origin);
    {
        // While the server takes the change, a key either list names may be grabbed or not: its
        // raw press waits for the grab's event (or the next raw event) rather than reaching the
        // taps twice, once raw and once from the grab.
        // What an earlier change left here stays: events made before the server took it in may
        // still be unread.
        std::lock_guard lock(mutex_);
        changing_.insert(changing_.end(), wanted.begin(), wanted.end());
        changing_.insert(changing_.end(), installed.begin(), installed.end());
        std::ranges::sort(changing_);
        changing_.erase(std::ranges::unique(changing_).begin(), changing_.end());
        changeDoneAt_.reset();
    }
    // Only what changed: a grab that stays is never dropped, so no press slips through between.
    // A new layout moves key grabs to other keycodes, which this difference covers too.
    for (const auto& key : installed) {
        if (!std::binary_search(wanted.begin(), wanted.end(), key)) ungrab(key);
    }
    // All the new grabs are sent before any answer is read: one round trip for the lot.
    std::vector<std::pair<GrabKey, xcb_input_xi_passive_grab_device_cookie_t>> sent;
    std::vector<GrabKey> placed;
    for (const auto& key : wanted) {
        if (std::find(installed.begin(), installed.end(), key) != installed.end()) {
            placed.push_back(key);
        } else {
            sent.emplace_back(key, sendGrab(key));
        }
    }
    std::vector<GrabFailure> failures;
    for (const auto& [key, asked] : sent) {
        if (grabPlaced(key, asked)) {
            placed.push_back(key);
            continue;
        }
        const GrabFailure& failure = origin[key];
        if (std::find(failures.begin(), failures.end(), failure) == failures.end()) failures.push_back(failure);
        SystemLog::write(SystemLog::Level::warning, "X11",
                         fmt::format("Another client holds the grab of {} {} (modifiers 0x{:x}); that binding cannot "
                                     "swallow its events",
                                     key.isKey ? "keycode" : "button", key.detail, key.mods));
    }
    std::sort(placed.begin(), placed.end());
    // Chords another client binds as well: kept for the grabs that stay, asked for the new ones.
    std::vector<GrabKey> alsoBoundKeys;
    {
        std::lock_guard lock(mutex_);
        for (const auto& key : alsoBoundKeys_) {
            if (std::binary_search(placed.begin(), placed.end(), key) &&
                std::find(installed.begin(), installed.end(), key) != installed.end())
                alsoBoundKeys.push_back(key);
        }
    }
    for (const auto& [key, asked] : sent) {
        (void)asked;
        if (!key.isKey || key.anyModifiers || !std::binary_search(placed.begin(), placed.end(), key)) continue;
        if (boundByAnotherClient(key)) alsoBoundKeys.push_back(key);
    }
    std::vector<DeclaredKeyGrab> alsoBound;
    for (const auto& key : alsoBoundKeys) {
        if (const auto found = origin.find(key); found != origin.end() && found->second.key) alsoBound.push_back(*found->second.key);
    }
    // A round trip: once it returns the server has also carried out the releases, so the
    // declaration is in force when waiters are told.
    xcb_connection_t* c = connection_->get();
    const auto sync = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, sync, nullptr));
    {
        std::lock_guard lock(mutex_);
        installed_ = std::move(placed);
        changeDoneAt_ = sync.sequence;
        failures_ = std::move(failures);
        alsoBoundKeys_ = std::move(alsoBoundKeys);
        alsoBound_ = std::move(alsoBound);
        appliedGeneration_ = std::max(appliedGeneration_, generation);
    }
    grabsApplied_.notify_all();
}

std::vector<X11InputEvents::GrabFailure> X11InputEvents::grabFailures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<DeclaredKeyGrab> X11InputEvents::contestedKeyGrabs() const {
    std::lock_guard lock(mutex_);
    std::vector<DeclaredKeyGrab> keys = alsoBound_;
    for (const GrabFailure& failure : failures_) {
        if (failure.key) keys.push_back(*failure.key);
    }
    return keys;
}

bool X11InputEvents::boundByAnotherClient(const GrabKey& key) {
    // A window manager binds its chords with core passive grabs on the root, which do not stop
    // ours (the server prefers the XInput 2 grab) but mean the chord is its too. A core grab of
    // the same chord fails for exactly those; asynchronous, and let go at once, it delays nothing.
    xcb_connection_t* c = connection_->get();
    const auto cookie = xcb_grab_key_checked(c, 0, connection_->root(), key.mods, static_cast<xcb_keycode_t>(key.detail),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (!error) {
        xcb_ungrab_key(c, static_cast<xcb_keycode_t>(key.detail), connection_->root(), key.mods);
        return false;
    }
    const bool taken = error->error_code == XCB_ACCESS;
    std::free(error);
    return taken;
}

void X11InputEvents::waitForGrabs() {
    std::unique_lock lock(mutex_);
    grabsApplied_.wait_for(lock, std::chrono::seconds(5), [this] { return appliedGeneration_ >= declaredGeneration_; });
}

// ---- Posting --------------------------------------------------------------------------------

void X11InputEvents::fake(std::uint8_t type, std::uint32_t detail, Point at) {
    xcb_test_fake_input(connection_->get(), type, static_cast<std::uint8_t>(detail), XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? connection_->root() : XCB_NONE,
                        static_cast<std::int16_t>(std::lround(at.x)), static_cast<std::int16_t>(std::lround(at.y)), 0);
}

void X11InputEvents::expectAndFake(X11PostLedger::Entry entry, std::uint8_t type, Point at) {
    const std::uint32_t detail = entry.detail;
    entry.postedAt = now();
    ledger_.expect(std::move(entry));
    fake(type, detail, at);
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
        posted_.push_back(std::move(record));
        while (posted_.size() > postedCapacity) posted_.pop_front();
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

std::vector<xcb_keycode_t> X11InputEvents::pressModifiers(std::uint16_t mods) {
    std::vector<xcb_keycode_t> pressed;
    const std::uint32_t active = keyboard_->modifiers();
    for (std::uint16_t bit : {XModifier::shift, XModifier::control, XModifier::alt, XModifier::super,
                              static_cast<std::uint16_t>(1 << 7)}) {
        if (!(mods & bit) || (active & bit)) continue;
        const auto stroke = keyboard_->strokeFor(keysymOfModifier(bit));
        if (!stroke) continue;
        expectAndFake({.kind = EchoKind::keyPress, .detail = stroke->keycode, .delivered = false}, XCB_KEY_PRESS);
        pressed.push_back(stroke->keycode);
    }
    return pressed;
}

void X11InputEvents::releaseModifiers(const std::vector<xcb_keycode_t>& keys) {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        expectAndFake({.kind = EchoKind::keyRelease, .detail = *it, .delivered = false}, XCB_KEY_RELEASE);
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
    if (moves && press) postMotion({.kind = EchoKind::motion, .delivered = false});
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
        expectAndFake({.kind = EchoKind::buttonPress, .detail = xbutton, .expectsGrabEcho = caught, .delivered = toTaps, .event = event,
                       .location = location},
                      XCB_BUTTON_PRESS);
        std::lock_guard lock(mutex_);
        auto& slot = heldForButton_[xbutton];
        slot.insert(slot.end(), held.begin(), held.end());
    } else {
        expectAndFake({.kind = EchoKind::buttonRelease, .detail = xbutton, .delivered = toTaps, .event = event, .location = location},
                      XCB_BUTTON_RELEASE);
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

std::optional<xcb_keycode_t> X11InputEvents::spareKeycodeFor(std::uint32_t keysym) {
    const std::vector<xcb_keycode_t> spare = keyboard_->spareKeycodes();
    xcb_keycode_t chosen = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [keycode, sym] : spareInUse_) {
            if (sym == keysym) return keycode;
        }
        for (auto keycode : spare) {
            if (!spareInUse_.contains(keycode)) {
                chosen = keycode;
                break;
            }
        }
        if (chosen == 0) return std::nullopt;
        spareInUse_[chosen] = keysym;
    }
    const xcb_keysym_t syms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(connection_->get(), 1, chosen, 2, syms);
    return chosen;
}

void X11InputEvents::restoreSpareKeycodes() {
    // Never between a character's choice of a spare keycode and its press.
    std::lock_guard text(spareMutex_);
    std::map<xcb_keycode_t, std::uint32_t> inUse;
    {
        std::lock_guard lock(mutex_);
        if (!textKeys_.empty()) return; // a character is still held; try again later
        inUse.swap(spareInUse_);
    }
    for (const auto& [keycode, sym] : inUse) {
        const xcb_keysym_t syms[2] = {0, 0};
        xcb_change_keyboard_mapping(connection_->get(), 1, keycode, 2, syms);
    }
    xcb_flush(connection_->get());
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
        xcb_keycode_t keycode = 0;
        std::uint16_t mods = 0;
        // Held until the press is registered, so that giving the spare keycodes back waits.
        std::lock_guard text(spareMutex_);
        if (const auto stroke = keyboard_->strokeFor(keysym, X11Keyboard::Layouts::active)) {
            keycode = stroke->keycode;
            mods = stroke->mods;
        } else if (const auto spare = spareKeycodeFor(keysym)) {
            // The layout lacks the character: a spare keycode carries it for the moment.
            keycode = *spare;
            spareRestore_.cancel();
        } else {
            return;
        }
        std::vector<xcb_keycode_t> held = pressModifiers(mods);
        expectAndFake({.kind = EchoKind::keyPress, .detail = keycode, .delivered = toTaps, .event = event, .location = location}, XCB_KEY_PRESS);
        std::lock_guard lock(mutex_);
        textKeys_[keysym] = keycode;
        auto& slot = heldForKey_[keycode];
        slot.insert(slot.end(), held.begin(), held.end());
        return;
    }
    xcb_keycode_t keycode = 0;
    std::vector<xcb_keycode_t> held;
    bool spare = false;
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
        spare = spareInUse_.contains(keycode);
    }
    expectAndFake({.kind = EchoKind::keyRelease, .detail = keycode, .delivered = toTaps, .event = event, .location = location}, XCB_KEY_RELEASE);
    releaseModifiers(held);
    if (spare) {
        std::lock_guard lock(spareMutex_);
        spareRestore_.cancel();
        spareRestore_ = control_.after(spareKeepSeconds, [this] { restoreSpareKeycodes(); });
    }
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

// ---- Session state --------------------------------------------------------------------------

bool X11InputEvents::buttonState(std::uint32_t button) const {
    return button < 32 && (buttons_.load() & (1u << button)) != 0;
}

bool X11InputEvents::keyState(std::uint16_t keyCode) const {
    const auto keycode = keyboard_->keycodeForVirtualKey(keyCode);
    return keycode && keyboard_->keyDown(*keycode);
}

EventFlags X11InputEvents::flagsState() const { return flagsForXModifiers(keyboard_->modifiers()); }

std::uint32_t X11InputEvents::counterForEventType(InputEventType type) const {
    const auto index = static_cast<std::uint32_t>(type);
    return index < counters_.size() ? counters_[index].load() : 0;
}

double X11InputEvents::doubleClickInterval() const { return doubleClickInterval_.load(); }

Point X11InputEvents::pointerLocation() const {
    if (!listening_) return {pointerX_.load(), pointerY_.load()};
    // From the server: the tracked position misses warps, which produce no raw motion.
    xcb_connection_t* c = connection_->get();
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr);
    if (!reply) return {pointerX_.load(), pointerY_.load()};
    const Point at{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
    std::free(reply);
    return at;
}

std::vector<PostedEventRecord> X11InputEvents::recentlyPostedEvents() const {
    std::lock_guard lock(mutex_);
    return {posted_.begin(), posted_.end()};
}

} // namespace morvane::platform::x11
