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
#include <span>

namespace morvane::platform::x11 {

X11InputEvents::X11InputEvents(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : connection_(std::move(connection)), keyboard_(std::move(keyboard)),
      ownPid_(static_cast<ProcessID>(SystemInfo::processIdentifier())) {}

X11InputEvents::~X11InputEvents() {
    {
        std::lock_guard lock(mutex_);
        retriesClosed_ = true;
        grabRetry_.cancel();
    }
    // Also cancels their timed return.
    if (lending_.giveBackAll()) xcb_flush(connection_->get());
    holdWatchdog_.cancel();
    keyFreeze_.watchdog.cancel();
    control_.drain();
}

bool X11InputEvents::start() {
    xcb_connection_t* c = connection_->get();
    auto devices = connection_->take(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr), nullptr);
    if (!devices) return false;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) {
            pointerDevice_ = it.data->deviceid;
            keyboardDevice_ = it.data->attachment;
            break;
        }
    }
    // The server names the slave keyboard of XTest's posts after its master.
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        const std::string_view name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && it.data->attachment == keyboardDevice_ && name.ends_with("XTEST keyboard"))
            xtestKeyboard_ = it.data->deviceid;
    }
    selectRawEvents(true);
    // XInput 1 device events (posted through a slave device, see `fakeThrough`) are taken from a
    // client that announced its version; nothing waits for the answer.
    xcb_discard_reply(c, xcb_input_get_extension_version(c, 15, "XInputExtension").sequence);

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

namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How long after the user's press the reading of its moves begins: past the window manager's
// answer to the press, even on a loaded machine. A drag made meanwhile reaches the taps as one
// move to where the pointer went (`followMissedDrag`).
constexpr std::int64_t holdReadingDelay = 20'000'000;

} // namespace

bool X11InputEvents::updateMotionSelection() {
    std::lock_guard lock(motionMutex_);
    // During a grab of ours the grab's own motion events carry the pointer, and while a frozen
    // press is decided nothing moves. Each change makes the server walk every window on the
    // screen: a click handed back (our own press, released a moment later) changes nothing, nor
    // does a swallowed press on its way to its grab.
    const std::uint32_t userButtons = buttons_.load() & ~ownButtons_.load();
    const bool forMoves = movesWanted_.load();
    const bool wanted = forMoves || (userButtons != 0 && !pointerGrabActive_.load() && !deciding_.load());
    if (wanted == motionSelected_ || !listening_.load()) {
        motionReadingDue_.store(0);
        return false;
    }
    if (wanted && !forMoves) {
        const std::int64_t due = motionReadingDue_.load();
        const std::int64_t at = steadyNanoseconds();
        if (due == 0) motionReadingDue_.store(at + holdReadingDelay);
        if (due == 0 || at < due) return false;
    }
    motionReadingDue_.store(0);
    motionSelected_ = wanted;
    selectRawEvents(wanted);
    xcb_flush(connection_->get());
    return wanted;
}

std::optional<std::chrono::steady_clock::time_point> X11InputEvents::motionReadingDue() const {
    const std::int64_t due = motionReadingDue_.load(std::memory_order_relaxed);
    if (due == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
}

void X11InputEvents::beginDueMotionReading() {
    if (updateMotionSelection()) followMissedDrag();
    // Whatever came of it, it is not due again.
    motionReadingDue_.store(0);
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

// ---- Session state --------------------------------------------------------------------------

bool X11InputEvents::buttonState(std::uint32_t button) const {
    // A press read from its raw event whose grab event is still to come, or one the server said
    // was down when last asked and whose release has not been read, is held all the same: a
    // click handed back in that moment would meet it at the server, which drops one of the two
    // presses, and the person's click would be lost with it.
    const std::uint32_t unread = pendingRawButtons_.load(std::memory_order_acquire) | queriedButtons_.load(std::memory_order_acquire);
    return button < 32 && ((buttons_.load() | unread) & (1u << button)) != 0;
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
    // The buttons down at the server now, which events still unread may not have told yet.
    std::uint32_t held = 0;
    if (reply->mask & XCB_BUTTON_MASK_1) held |= 1u << 0;
    if (reply->mask & XCB_BUTTON_MASK_3) held |= 1u << 1;
    if (reply->mask & XCB_BUTTON_MASK_2) held |= 1u << 2;
    queriedButtons_.store(held, std::memory_order_release);
    std::free(reply);
    return at;
}

std::vector<PostedEventRecord> X11InputEvents::recentlyPostedEvents() const {
    std::lock_guard lock(mutex_);
    const auto oldest = posted_.begin() + static_cast<std::ptrdiff_t>(postedOldest_);
    std::vector<PostedEventRecord> records(oldest, posted_.end());
    records.insert(records.end(), posted_.begin(), oldest);
    return records;
}

bool X11InputEvents::isRecentlyPosted(const InputEvent& event) const {
    std::lock_guard lock(mutex_);
    // The newest first: those before the oldest, then the older ones from the end back.
    const std::span<const PostedEventRecord> all(posted_);
    return anyPostOf(all.first(postedOldest_), event) || anyPostOf(all.subspan(postedOldest_), event);
}

} // namespace morvane::platform::x11
