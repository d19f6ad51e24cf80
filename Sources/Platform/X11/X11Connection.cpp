/*
 * Opens a connection to the X server, checks the extensions it needs, and keeps a table of the
 * managed windows so that looking one up seldom costs a round trip. Staleness rests on one
 * counter: noteEvent and sendToWindowManager stamp what changed with a new count, and an entry
 * holds as long as the count its reading claimed is no older than those stamps. A WindowsReading
 * claims the count, asks for what stale() names, and hands the answers to keep(), which stores
 * them and assembles the list. The table, its stamps and the notice times share windowsMutex_,
 * while atoms and logged errors have mutex_. Nothing is kept until an event thread is set, since
 * without notices nothing would mark an entry stale.
 */
#include "Platform/X11/X11Connection.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <fmt/format.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>
#include "Platform/X11/X11ReplyTurns.hpp"
#include "Platform/X11/XcbXkb.hpp"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace morvane::platform::x11 {

namespace {

const char* coreRequestName(std::uint8_t major) {
    // These are the core protocol's major opcodes, used only to make a logged error readable; one
    // that is not listed still shows its number beside the fallback text.
    switch (major) {
    case 1: return "CreateWindow";
    case 2: return "ChangeWindowAttributes";
    case 3: return "GetWindowAttributes";
    case 8: return "MapWindow";
    case 12: return "ConfigureWindow";
    case 15: return "QueryTree";
    case 16: return "InternAtom";
    case 18: return "ChangeProperty";
    case 20: return "GetProperty";
    case 22: return "SetSelectionOwner";
    case 24: return "ConvertSelection";
    case 25: return "SendEvent";
    case 38: return "QueryPointer";
    case 40: return "TranslateCoordinates";
    case 44: return "QueryKeymap";
    case 73: return "GetImage";
    case 100: return "ChangeKeyboardMapping";
    case 101: return "GetKeyboardMapping";
    default: return "core request";
    }
}

// The outputs are written only when the extension is there. The data belongs to xcb's own cache
// and is not freed; the call waits for the server unless the answer was prefetched and has come.
bool extensionPresent(xcb_connection_t* c, xcb_extension_t* id, std::uint8_t& opcode, std::uint8_t& firstEvent) {
    const auto* data = xcb_get_extension_data(c, id);
    if (!data || !data->present) return false;
    opcode = data->major_opcode;
    firstEvent = data->first_event;
    return true;
}

} // namespace

std::expected<std::shared_ptr<X11Connection>, std::string> X11Connection::open(const std::string& display) {
    std::shared_ptr<X11Connection> self(new X11Connection());
    int screenNumber = 0;
    // xcb_connect hands back a connection object even when it fails, so the error has to be asked
    // for. The early returns below drop self, whose destructor then disconnects.
    self->connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    const std::string shown = display.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") : display;
    if (xcb_connection_has_error(self->connection_)) {
        return std::unexpected(
            shown.empty() ? std::string("no X display is set (DISPLAY is empty)")
                          : fmt::format("no X server answers at display \"{}\"", shown));
    }
    xcb_connection_t* c = self->connection_;
    // Several threads wait for answers on each connection: they take turns (see X11ReplyTurns).
    ReplyTurns::take(c);
    self->screenNumber_ = screenNumber;
    self->display_ = display;
    // Walks to the screen the display name chose. With screen number 1 on a server that has a
    // single screen, one step leaves rem at 0 and the open fails below instead of reading past the
    // last screen.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return std::unexpected(fmt::format("display \"{}\" has no screen {}", shown, screenNumber));
    self->screen_ = it.data;
    self->root_ = it.data->root;

    // Extensions: ask for them all first, then collect the answers.
    xcb_prefetch_extension_data(c, &xcb_input_id);
    // A prefetch only sends the question, so the extensions asked about here cost about one round
    // trip together rather than one each.
    xcb_prefetch_extension_data(c, &xcb_test_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    std::uint8_t opcode = 0, firstEvent = 0;
    if (!extensionPresent(c, &xcb_input_id, opcode, firstEvent))
        return std::unexpected(std::string("the X server lacks the XInputExtension"));
    self->xinputOpcode_ = opcode;
    self->xinputFirstEvent_ = firstEvent;
    self->extensionNames_[opcode] = "XInputExtension";
    // The query also tells the server which XInput version this client speaks, which it must do
    // before other XInput 2 requests. A reply of 2.1 is refused, 2.2 passes.
    auto xiVersion = self->take(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), nullptr);
    if (!xiVersion || xiVersion->major_version < 2 || (xiVersion->major_version == 2 && xiVersion->minor_version < 2))
        return std::unexpected(std::string("the X server's XInput is older than 2.2"));
    if (!extensionPresent(c, &xcb_test_id, opcode, firstEvent))
        return std::unexpected(std::string("the X server lacks the XTEST extension"));
    self->extensionNames_[opcode] = "XTEST";
    if (!extensionPresent(c, &xcb_randr_id, opcode, firstEvent))
        return std::unexpected(std::string("the X server lacks the RANDR extension"));
    self->extensionNames_[opcode] = "RANDR";
    self->randrFirstEvent_ = firstEvent;
    auto randrVersion = self->take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr), nullptr);
    if (!randrVersion || (randrVersion->major_version == 1 && randrVersion->minor_version < 5))
        return std::unexpected(std::string("the X server's RANDR is older than 1.5"));
    // X-Resource and MIT-SHM are optional: without them the open goes on, and hasShm_ is set only
    // where shared memory images are offered. The names are kept so that noteError can tell which
    // extension an error came from.
    if (extensionPresent(c, &xcb_res_id, opcode, firstEvent)) {
        self->extensionNames_[opcode] = "X-Resource";
        auto resVersion = self->take(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr), nullptr);
        (void)resVersion;
    }
    if (extensionPresent(c, &xcb_shm_id, opcode, firstEvent)) {
        self->extensionNames_[opcode] = "MIT-SHM";
        self->hasShm_ = true;
    }
    std::uint16_t xkbMajor = 0, xkbMinor = 0;
    std::uint8_t xkbBaseEvent = 0, xkbBaseError = 0;
    // The server accepts a client's XKB requests only after this handshake. It also yields the
    // number the extension's events start at, which differs from server to server.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &xkbMajor, &xkbMinor, &xkbBaseEvent,
                                     &xkbBaseError))
        return std::unexpected(std::string("the X server lacks the XKEYBOARD extension"));
    self->xkbFirstEvent_ = xkbBaseEvent;
    if (const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present)
        self->extensionNames_[xkb->major_opcode] = "XKEYBOARD";

    // The destructor wipes ewmh_ only if this became true.
    self->ewmhReady_ = xcb_ewmh_init_atoms_replies(&self->ewmh_, xcb_ewmh_init_atoms(c, &self->ewmh_), nullptr) != 0;
    if (!self->ewmhReady_) return std::unexpected(std::string("the X server did not answer the window-manager atoms"));

    // A one-pixel, input-only window that is not mapped here and that window managers leave alone.
    // X11Backend's wake() sends it a client message with an empty event mask, which the server
    // delivers to the client that created the window; that is what ends a reader's wait.
    self->ownWindow_ = xcb_generate_id(c);
    // The values must follow the order of the mask's bits, lowest first: override-redirect comes
    // before the event mask.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE}; // override-redirect
    xcb_create_window(c, XCB_COPY_FROM_PARENT, self->ownWindow_, self->root_, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // xcb only buffers requests, so without the flush the window might not exist yet for other
    // clients after the open returns.
    xcb_flush(c);
    return self;
}

// A failed open ends here too, with whatever it had set up so far. The disconnect comes last
// because it frees the connection that the reply turns are released for.
X11Connection::~X11Connection() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (!connection_) return;
    ReplyTurns::release(connection_);
    xcb_disconnect(connection_);
}

// An xcb connection that has failed stays failed, so the reason can still be read after the event
// loop has ended, as X11Backend does before it tells the owner.
std::string X11Connection::failureReason() const {
    switch (xcb_connection_has_error(connection_)) {
    case 0: return "connected";
    case XCB_CONN_ERROR: return "the connection to the X server broke (the server went away)";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks an extension";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory talking to the X server";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was longer than the X server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    default: return "the connection to the X server failed";
    }
}

// The round trip runs without the lock. Two threads may therefore ask for the same name at once,
// which does no harm, as the server gives both the same atom. A name the server does not know yet
// is created; XCB_ATOM_NONE means that no answer came, and it is not cached, so the next call asks
// again.
xcb_atom_t X11Connection::atom(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = atoms_.find(std::string(name)); it != atoms_.end()) return it->second;
    }
    auto reply = take(xcb_intern_atom_reply(connection_,
                                            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                            nullptr),
                      nullptr);
    if (!reply) return XCB_ATOM_NONE;
    std::lock_guard lock(mutex_);
    atoms_[std::string(name)] = reply->atom;
    return reply->atom;
}

// Each error is counted, but only the first of a kind is logged, the kind being major code, minor
// code and error code. Error 3 on GetProperty (20) for ten windows gives one line and a count of
// ten; error 9 on the same request would give a line of its own. The line is written after the
// lock is released.
void X11Connection::noteError(const xcb_generic_error_t& error) {
    std::string request;
    {
        std::lock_guard lock(mutex_);
        ++errorCount_;
        if (!loggedErrors_.insert({error.major_code, error.minor_code, error.error_code}).second) return;
        auto ext = extensionNames_.find(error.major_code);
        request = ext != extensionNames_.end() ? fmt::format("{} request {}", ext->second, error.minor_code)
                                               : fmt::format("{} ({})", coreRequestName(error.major_code), error.major_code);
    }
    SystemLog::write(SystemLog::Level::error, "X11",
                     fmt::format("X error {} on {} (resource 0x{:x}); later errors of this request are not logged",
                                 error.error_code, request, error.resource_id));
}

std::uint64_t X11Connection::errorCount() const {
    std::lock_guard lock(mutex_);
    return errorCount_;
}

// Window-manager requests go to the root window under the two substructure masks, since that is
// where a window manager listens; `window` only names the window meant. Nothing is flushed here,
// so the message leaves with the next flush or wait for a reply.
void X11Connection::sendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // After the request: a reading claimed before it may have been answered before it.
    noteWindowChange(window);
}

// Both conditions matter: without a thread reading events, or once the connection is dead, no
// notice would come to mark the table stale, and old entries would pass for current ones.
bool X11Connection::keepsWindows() const { return eventThread_.load() != std::thread::id{} && isAlive(); }

// Returns the new count, so a stamp is greater than the claims taken before it. With the count at
// 7, a reading claims 7 and the next change is stamped 8. Callers hold windowsMutex_, under which
// claims are taken as well, so a claim falls clearly before or after a change.
std::uint64_t X11Connection::mark() { return changes_.fetch_add(1, std::memory_order_acq_rel) + 1; }

// The list is copied and replaced, not changed in place, because tellChanged may be walking the
// old one without a lock. An observer added meanwhile is first called at the next change. An empty
// function is ignored, as calling it would throw.
void X11Connection::addChangeObserver(std::function<void()> changed) {
    if (!changed) return;
    std::lock_guard lock(changeObserverMutex_);
    auto observers = changeObservers_ ? std::make_shared<std::vector<std::function<void()>>>(*changeObservers_)
                                      : std::make_shared<std::vector<std::function<void()>>>();
    observers->push_back(std::move(changed));
    changeObservers_ = std::move(observers);
}

// Observers run outside the lock, on the thread that noted the change: the event thread, or
// whichever thread called sendToWindowManager.
void X11Connection::tellChanged() {
    std::shared_ptr<const std::vector<std::function<void()>>> observers;
    {
        std::lock_guard lock(changeObserverMutex_);
        observers = changeObservers_;
    }
    if (!observers) return;
    for (const auto& observer : *observers) observer();
}

// The caller holds windowsMutex_. Equal counts are current, because a claim that equals a stamp
// was taken after it: an entry read at 8 outlasts a change stamped 8, while one read at 7 does
// not. A window without a stamp of its own depends on allChangedAt_ alone.
bool X11Connection::isCurrent(xcb_window_t window, const KeptWindow& kept) const {
    if (kept.readAt < allChangedAt_) return false;
    const auto it = windowChangedAt_.find(window);
    return it == windowChangedAt_.end() || kept.readAt >= it->second;
}

// The caller holds windowsMutex_. The answer is false until a first reading has stored the lists.
bool X11Connection::listsCurrent() const {
    return listsReadAt_ && *listsReadAt_ >= std::max(listsChangedAt_, allChangedAt_);
}

// The last assembled table however old it is, for callers that can do with a stale one;
// recentWindows is the strict form.
std::optional<X11Connection::WindowsRead> X11Connection::lastWindows() const {
    std::lock_guard lock(windowsMutex_);
    if (!keepsWindows()) return std::nullopt;
    return assembled_;
}

std::optional<X11Connection::WindowsRead> X11Connection::recentWindows() const {
    std::lock_guard lock(windowsMutex_);
    // The count must not have moved at all since the reading claimed it, so a change to a single
    // window is enough to withhold the whole table.
    if (!keepsWindows() || !assembled_ || assembledAt_ != changeCount()) return std::nullopt;
    return assembled_;
}

std::optional<X11Window> X11Connection::keptWindow(xcb_window_t window) const {
    std::lock_guard lock(windowsMutex_);
    if (!keepsWindows()) return std::nullopt;
    const auto it = kept_.find(window);
    // An entry without a window stands for one known to be gone. Gone, stale and unknown windows
    // get the same empty answer here.
    if (it == kept_.end() || !it->second.window || !isCurrent(window, it->second)) return std::nullopt;
    return it->second.window;
}

std::optional<X11Connection::KeptLists> X11Connection::keptLists() const {
    std::lock_guard lock(windowsMutex_);
    if (!keepsWindows() || !listsCurrent()) return std::nullopt;
    return KeptLists{active_, currentDesktop_};
}

X11Connection::WindowsReading::WindowsReading(X11Connection& connection) : connection_(connection) {
    {
        auto& gate = connection_.readingGate_;
        std::unique_lock lock(gate.mutex);
        // Readings take turns so that the later one finds what the earlier one kept. After a
        // second it goes ahead without the gate: it may then ask for the same windows again, and
        // locked_ stays false so that its end does not open a gate another reading holds.
        locked_ = gate.released.wait_for(lock, std::chrono::seconds(1), [&] { return !gate.busy; });
        if (locked_) gate.busy = true;
    }
    std::lock_guard lock(connection_.windowsMutex_);
    // The claim is taken after the wait, so it covers what the previous reading kept, and before
    // the first request. A change that arrives while replies are on their way gets a higher stamp,
    // which makes this reading's answers stale instead of hiding the change.
    claim_ = connection_.changeCount();
    begunAt_ = platform::clock().rawUptimeNanoseconds();
    // Lists that still hold are copied and need no reading. Otherwise listsStale tells the caller
    // to fill in order, active and currentDesktop itself before it calls keep(), which stores
    // them.
    if (connection_.keepsWindows() && connection_.listsCurrent()) {
        listsStale = false;
        order = connection_.order_;
        active = connection_.active_;
        currentDesktop = connection_.currentDesktop_;
    }
}

X11Connection::WindowsReading::~WindowsReading() {
    if (!locked_) return;
    auto& gate = connection_.readingGate_;
    {
        std::lock_guard lock(gate.mutex);
        gate.busy = false;
    }
    // One waiter is enough, since only one can take the gate. It is told after the lock is
    // released, so that it does not wake straight into a held mutex.
    gate.released.notify_one();
}

// Picks the listed windows that have to be asked about again. The flag in each Ask is false only
// for a window new to a table that is kept, whose events are still to be selected; a window with a
// stale entry went through that before.
std::vector<X11Connection::WindowsReading::Ask> X11Connection::WindowsReading::stale(const std::vector<xcb_window_t>& listed) const {
    std::lock_guard lock(connection_.windowsMutex_);
    const bool keeps = connection_.keepsWindows();
    std::vector<Ask> asks;
    for (const xcb_window_t id : listed) {
        // When nothing is kept, the lookup is replaced by the end iterator, so each listed window
        // is asked for.
        const auto it = keeps ? connection_.kept_.find(id) : connection_.kept_.end();
        if (it != connection_.kept_.end() && connection_.isCurrent(id, it->second)) continue;
        // Only a connection whose events are read selects them.
        asks.push_back({id, !keeps || it != connection_.kept_.end()});
    }
    connection_.windowsAsked_.fetch_add(asks.size(), std::memory_order_acq_rel);
    return asks;
}

X11Connection::WindowsRead X11Connection::WindowsReading::keep(std::vector<std::pair<xcb_window_t, std::optional<X11Window>>> read) {
    auto windows = std::make_shared<std::vector<X11Window>>();
    windows->reserve(order.size());
    std::lock_guard lock(connection_.windowsMutex_);
    // With no table to keep, the result is built from this reading alone, in the order of the
    // lists, and nothing is stored. Windows that vanished before they could be read are left out.
    if (!connection_.keepsWindows()) {
        std::unordered_map<xcb_window_t, const std::optional<X11Window>*> byId;
        for (const auto& [id, window] : read) byId[id] = &window;
        for (const xcb_window_t id : order) {
            if (const auto it = byId.find(id); it != byId.end() && *it->second) windows->push_back(**it->second);
        }
        return {std::move(windows), active, currentDesktop};
    }
    auto& c = connection_;
    // The lists are stored with the claim, not with the present count. If the lists changed during
    // the reading, say claim 7 and change 8, listsCurrent() is false right away and the next
    // reading asks again.
    if (listsStale) {
        c.order_ = order;
        c.active_ = active;
        c.currentDesktop_ = currentDesktop;
        c.listsReadAt_ = claim_;
    }
    // Empty answers are stored too: a window found gone is then not asked about again until
    // something marks it.
    for (auto& [id, window] : read) c.kept_[id] = {std::move(window), claim_};
    // What left the lists is forgotten, marks and all: should it come back, it is read afresh.
    const std::unordered_set<xcb_window_t> listed(order.begin(), order.end());
    std::erase_if(c.kept_, [&](const auto& entry) { return !listed.contains(entry.first); });
    std::erase_if(c.frames_, [&](const auto& entry) { return !listed.contains(entry.second); });
    // This has to follow the cleaning of frames_: stamps are kept under frame ids as well as
    // client ids, and a frame's stamp stays only as long as its client is listed.
    std::erase_if(c.windowChangedAt_, [&](const auto& entry) { return !listed.contains(entry.first) && !c.frames_.contains(entry.first); });
    // Joins the windows read just now with those that were still current, in the order of the
    // lists.
    for (const xcb_window_t id : order) {
        if (const auto it = c.kept_.find(id); it != c.kept_.end() && it->second.window) windows->push_back(*it->second.window);
    }
    WindowsRead out{std::move(windows), active, currentDesktop};
    c.assembled_ = out;
    c.assembledAt_ = claim_;
    // Every reply has come by now: the table is of the windows as they were before this moment.
    c.timedReads_.push_back({out, begunAt_, platform::clock().rawUptimeNanoseconds()});
    if (c.timedReads_.size() > timedReadsKept) c.timedReads_.pop_front();
    return out;
}

// Searches from the newest reading back for one whose replies had all come by `at`. With readings
// that ended at 100, 200 and 300, a time of 250 gives the second. The start time goes along
// because a change after it may or may not be in the table.
std::optional<X11Connection::WindowsReadBefore> X11Connection::windowsReadBefore(std::uint64_t at) const {
    std::lock_guard lock(windowsMutex_);
    if (!keepsWindows()) return std::nullopt;
    for (auto it = timedReads_.rbegin(); it != timedReads_.rend(); ++it) {
        if (it->endedAt <= at) return WindowsReadBefore{it->read, it->begunAt};
    }
    return std::nullopt;
}

bool X11Connection::toldOfChange(xcb_window_t window, std::uint64_t from, std::uint64_t to) const {
    std::lock_guard lock(windowsMutex_);
    // When the history is full and its oldest notice is not older than `from`, earlier ones in the
    // span may have been dropped. The answer is then yes, since a needless reading costs less than
    // a missed change.
    if (noticeTimes_.size() >= noticeTimesKept && noticeTimes_.front().first >= from) return true;
    return std::ranges::any_of(noticeTimes_, [&](const auto& notice) {
        // The span includes `from` and excludes `to`; a notice for window 0 concerns all windows.
        return notice.first >= from && notice.first < to && (notice.second == 0 || notice.second == window);
    });
}

// The caller holds windowsMutex_. The clock is the one that times the readings, so that the two
// can be compared.
void X11Connection::noteNoticeTime(xcb_window_t window) {
    noticeTimes_.emplace_back(platform::clock().rawUptimeNanoseconds(), window);
    if (noticeTimes_.size() > noticeTimesKept) noticeTimes_.pop_front();
}

// Tells no observer itself: for events, X11Backend::runDesktop sees that the count moved and calls
// tellChanged.
void X11Connection::noteChange() {
    std::lock_guard lock(windowsMutex_);
    allChangedAt_ = mark();
    noteNoticeTime(0);
}

void X11Connection::noteWindowChange(xcb_window_t window) {
    {
        std::lock_guard lock(windowsMutex_);
        const std::uint64_t at = mark();
        windowChangedAt_[window] = at;
        // The lists are marked as well, since a request to the window manager may raise or
        // activate the window and so alter the stacking or the active window.
        listsChangedAt_ = at;
        noteNoticeTime(window);
    }
    // Called after the lock is released: observers may look at the table, and windowsMutex_ cannot
    // be taken twice by one thread.
    tellChanged();
}

// Lets noteEvent pass a frame's move or unmapping on to the client inside it. The link goes when
// either window is destroyed or the client leaves the lists.
void X11Connection::noteFrame(xcb_window_t frame, xcb_window_t client) {
    std::lock_guard lock(windowsMutex_);
    frames_[frame] = client;
}

// A window manager sets its lists again at every click that raises or focuses a window, mostly
// to what they already were. Read here, on the event thread, one round trip tells whether the
// table still holds: then the next look under the pointer needs no reading at all, where marking
// them would have it read all four lists at the next press. Only while no reading is under way:
// one that read the lists before the change could keep them after this look.
bool X11Connection::rootListAsKept(xcb_atom_t atom) {
    {
        std::lock_guard lock(windowsMutex_);
        if (!keepsWindows() || !listsCurrent()) return false;
    }
    if (readingUnderWay()) return false;
    const auto value = cardinals(root_, atom);
    // Asked a second time because a reading may have begun during the round trip. A property that
    // could not be read counts as changed.
    if (!value || readingUnderWay()) return false;
    std::lock_guard lock(windowsMutex_);
    // Another thread may have marked the lists during the round trip, through sendToWindowManager
    // for instance.
    if (!listsCurrent()) return false;
    auto& e = ewmh_;
    // The property lists windows from bottom to top and order_ from top to bottom, so it is
    // compared backwards: {A, B, C} matches an order_ of {C, B, A}.
    if (atom == e._NET_CLIENT_LIST_STACKING) return std::equal(value->rbegin(), value->rend(), order_.begin(), order_.end());
    if (atom == e._NET_CLIENT_LIST) {
        // The clients in the order they were mapped: only who is listed counts beside the stacking.
        std::vector<xcb_window_t> listed(value->begin(), value->end()), kept = order_;
        std::ranges::sort(listed);
        std::ranges::sort(kept);
        return listed == kept;
    }
    // An empty property reads as 0. The last comparison takes whatever atom is left for the
    // current desktop, so callers may pass only the four list properties.
    const std::uint32_t first = value->empty() ? 0 : value->front();
    return atom == e._NET_ACTIVE_WINDOW ? first == active_ : first == currentDesktop_;
}

bool X11Connection::readingUnderWay() {
    std::lock_guard lock(readingGate_.mutex);
    return readingGate_.busy;
}

void X11Connection::noteEvent(const xcb_generic_event_t& event) {
    // Takes windowsMutex_ itself, so it must not be called with that lock held. Our own window is
    // skipped because it selects property changes and is not in the table.
    const auto ofWindow = [&](xcb_window_t window) {
        if (window == ownWindow_) return;
        std::lock_guard lock(windowsMutex_);
        // The root's own geometry (the screen resized) moves what is shown everywhere.
        if (window == root_) {
            allChangedAt_ = mark();
            noteNoticeTime(0);
            return;
        }
        const std::uint64_t at = mark();
        windowChangedAt_[window] = at;
        noteNoticeTime(window);
        // A frame's change is its client's.
        if (const auto frame = frames_.find(window); frame != frames_.end()) {
            // Client and frame get the same stamp, so a client read before its frame moved is
            // stale without a notice of its own.
            windowChangedAt_[frame->second] = at;
            noteNoticeTime(frame->second);
        }
    };
    // The root's children tell of themselves to the root too: the copies add nothing to what the
    // frames' and clients' own notices tell (the windows no manager lists are followed apart).
    if (isRootChildCopy(event, root_)) return;
    // The mask drops the bit that marks events sent by other clients, so a synthetic
    // ConfigureNotify, 150, is handled like a real one, 22.
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        const xcb_atom_t atom = notify.atom;
        auto& e = ewmh_;
        if (notify.window == root_) {
            // The atoms are tested first, so the round trip in rootListAsKept is made only for
            // these properties. If the value is as kept, the count does not move and recentWindows
            // goes on answering.
            if ((atom == e._NET_CLIENT_LIST || atom == e._NET_CLIENT_LIST_STACKING || atom == e._NET_ACTIVE_WINDOW ||
                 atom == e._NET_CURRENT_DESKTOP) &&
                !rootListAsKept(atom)) {
                std::lock_guard lock(windowsMutex_);
                // Only the lists become stale; the entries of the single windows still hold.
                listsChangedAt_ = mark();
            }
            return;
        }
        // Only the properties the table holds; the user-time stamp, say, changes with every key.
        if (atom == XCB_ATOM_WM_CLASS || atom == XCB_ATOM_WM_NAME || atom == e._NET_WM_NAME || atom == e._NET_FRAME_EXTENTS ||
            atom == e._NET_WM_STATE || atom == e._NET_WM_WINDOW_TYPE || atom == e._NET_WM_DESKTOP || atom == e._NET_WM_PID)
            ofWindow(notify.window);
        return;
    }
    // The window manager tells a client's move within its frame by a synthetic notice to the
    // client itself.
    case XCB_CONFIGURE_NOTIFY: return ofWindow(reinterpret_cast<const xcb_configure_notify_event_t&>(event).window);
    case XCB_MAP_NOTIFY: return ofWindow(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
    case XCB_UNMAP_NOTIFY: return ofWindow(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        // This goes first: it makes the stamp the entry below is kept under, which lets that entry
        // count as current, and it needs the frame's link, which is removed afterwards.
        ofWindow(window);
        std::lock_guard lock(windowsMutex_);
        // Gone is all there is to know, so it is kept as gone, unasked: the lists may name it a
        // while yet. A reading under way that found it alive was claimed before the mark, so
        // what it keeps is stale and asked again.
        if (const auto kept = kept_.find(window); kept != kept_.end()) kept->second = {std::nullopt, windowChangedAt_[window]};
        // The window manager unmaps, moves and destroys a gone client's frame in answer, after the
        // client has gone: those notices tell nothing more of the client, and each would have it
        // asked about again.
        std::erase_if(frames_, [&](const auto& entry) { return entry.first == window || entry.second == window; });
        return;
    }
    case XCB_REPARENT_NOTIFY: return ofWindow(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window);
    case XCB_GRAVITY_NOTIFY: return ofWindow(reinterpret_cast<const xcb_gravity_notify_event_t&>(event).window);
    case XCB_CIRCULATE_NOTIFY: return ofWindow(reinterpret_cast<const xcb_circulate_notify_event_t&>(event).window);
    // Input, exposure, focus, selections, client messages (our own wake-ups among them) and
    // requests change nothing the table holds.
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
    case XCB_KEYMAP_NOTIFY:
    case XCB_EXPOSE:
    case XCB_GRAPHICS_EXPOSURE:
    case XCB_NO_EXPOSURE:
    case XCB_VISIBILITY_NOTIFY:
    case XCB_CREATE_NOTIFY:
    case XCB_MAP_REQUEST:
    case XCB_CONFIGURE_REQUEST:
    case XCB_RESIZE_REQUEST:
    case XCB_CIRCULATE_REQUEST:
    case XCB_SELECTION_CLEAR:
    case XCB_SELECTION_REQUEST:
    case XCB_SELECTION_NOTIFY:
    case XCB_COLORMAP_NOTIFY:
    case XCB_CLIENT_MESSAGE:
    case XCB_MAPPING_NOTIFY: return;
    // Events not named above, such as those of extensions, whose numbers the server assigns, mark
    // the whole table stale: at worst that costs a reading too many.
    default: noteChange(); return;
    }
}

std::size_t X11Connection::loggedErrorCount() const {
    std::lock_guard lock(mutex_);
    return loggedErrors_.size();
}

std::optional<std::vector<std::uint32_t>> X11Connection::cardinals(xcb_window_t window, xcb_atom_t property,
                                                                   xcb_atom_t type) {
    return cardinals(askCardinals(window, property, type));
}

// Sends the request without waiting, so a caller can ask about many windows and then collect the
// answers with the overload that takes the cookie. The length counts 4-byte units: up to 65536
// values come back, and a longer property is cut there.
xcb_get_property_cookie_t X11Connection::askCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return xcb_get_property(connection_, 0, window, property, type, 0, 1u << 16);
}

std::optional<std::vector<std::uint32_t>> X11Connection::cardinals(xcb_get_property_cookie_t asked) {
    xcb_generic_error_t* error = nullptr;
    auto reply = take(xcb_get_property_reply(connection_, asked, &error), nullptr);
    if (error) {
        // A window that vanished between listing and reading is ordinary, not worth a log line.
        std::free(error);
        return std::nullopt;
    }
    // A property that is not set has no type and gives no value, whereas one that is set but empty
    // gives an empty vector. One of another type than was asked for also comes back without data,
    // and so as an empty vector if its format is 32.
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes make three values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

// Takes text properties of whatever type, up to 65536 bytes, and returns the bytes as they are:
// the encoding is neither checked nor converted, and zero bytes inside, like those that end the
// two names in WM_CLASS, stay in the string.
std::optional<std::string> X11Connection::text(xcb_window_t window, xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    auto reply = take(xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 1u << 14), &error),
                      nullptr);
    if (error) {
        std::free(error);
        return std::nullopt;
    }
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace morvane::platform::x11
