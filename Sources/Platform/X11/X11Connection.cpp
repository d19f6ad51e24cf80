#include "Platform/X11/X11Connection.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <fmt/format.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>
#include "Platform/X11/XcbXkb.hpp"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace morvane::platform::x11 {

namespace {

const char* coreRequestName(std::uint8_t major) {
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
    self->connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    const std::string shown = display.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") : display;
    if (xcb_connection_has_error(self->connection_)) {
        return std::unexpected(
            shown.empty() ? std::string("no X display is set (DISPLAY is empty)")
                          : fmt::format("no X server answers at display \"{}\"", shown));
    }
    xcb_connection_t* c = self->connection_;
    self->screenNumber_ = screenNumber;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return std::unexpected(fmt::format("display \"{}\" has no screen {}", shown, screenNumber));
    self->screen_ = it.data;
    self->root_ = it.data->root;

    // Extensions: ask for them all first, then collect the answers.
    xcb_prefetch_extension_data(c, &xcb_input_id);
    xcb_prefetch_extension_data(c, &xcb_test_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    std::uint8_t opcode = 0, firstEvent = 0;
    if (!extensionPresent(c, &xcb_input_id, opcode, firstEvent))
        return std::unexpected(std::string("the X server lacks the XInputExtension"));
    self->xinputOpcode_ = opcode;
    self->extensionNames_[opcode] = "XInputExtension";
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
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &xkbMajor, &xkbMinor, &xkbBaseEvent,
                                     &xkbBaseError))
        return std::unexpected(std::string("the X server lacks the XKEYBOARD extension"));
    self->xkbFirstEvent_ = xkbBaseEvent;
    if (const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present)
        self->extensionNames_[xkb->major_opcode] = "XKEYBOARD";

    self->ewmhReady_ = xcb_ewmh_init_atoms_replies(&self->ewmh_, xcb_ewmh_init_atoms(c, &self->ewmh_), nullptr) != 0;
    if (!self->ewmhReady_) return std::unexpected(std::string("the X server did not answer the window-manager atoms"));

    self->ownWindow_ = xcb_generate_id(c);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE}; // override-redirect
    xcb_create_window(c, XCB_COPY_FROM_PARENT, self->ownWindow_, self->root_, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(c);
    return self;
}

X11Connection::~X11Connection() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (connection_) xcb_disconnect(connection_);
}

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
    noteChange();
}

std::optional<X11Connection::WindowsRead> X11Connection::recentWindows() const {
    std::lock_guard lock(windowsMutex_);
    return currentWindows();
}

std::optional<X11Connection::WindowsRead> X11Connection::currentWindows() const {
    // Only a connection whose events are read hears of changes.
    if (eventThread_.load() == std::thread::id{}) return std::nullopt;
    if (!windowsRead_ || windowsReadAt_ != changeCount() || !isAlive()) return std::nullopt;
    const double age = clock().uptime() - windowsReadTime_;
    if (age < 0 || age > windowsMaxAge_) return std::nullopt;
    return windowsRead_;
}

std::optional<X11Connection::WindowsRead> X11Connection::recentWindowsOrClaim(std::uint64_t& claim) {
    std::unique_lock lock(windowsMutex_);
    // A reading under way that nothing has changed since is waited for rather than asked again:
    // the server answers every client in turn, so two readings at once take twice as long. A
    // reading that does not end within the second is left to itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (readingAt_ && *readingAt_ == changeCount() && !currentWindows()) {
        if (windowsReadDone_.wait_until(lock, until) == std::cv_status::timeout) break;
    }
    if (auto current = currentWindows()) return current;
    claim = changeCount();
    readingAt_ = claim;
    return std::nullopt;
}

void X11Connection::keepWindows(WindowsRead read, std::uint64_t claim) {
    {
        std::lock_guard lock(windowsMutex_);
        if (readingAt_ == claim) readingAt_.reset();
        if (claim == changeCount()) {
            windowsRead_ = std::move(read);
            windowsReadAt_ = claim;
            windowsReadTime_ = clock().uptime();
        }
    }
    windowsReadDone_.notify_all();
}

void X11Connection::setWindowsMaxAge(double seconds) {
    std::lock_guard lock(windowsMutex_);
    windowsMaxAge_ = seconds;
}

std::size_t X11Connection::loggedErrorCount() const {
    std::lock_guard lock(mutex_);
    return loggedErrors_.size();
}

std::optional<std::vector<std::uint32_t>> X11Connection::cardinals(xcb_window_t window, xcb_atom_t property,
                                                                   xcb_atom_t type) {
    return cardinals(askCardinals(window, property, type));
}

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
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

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
