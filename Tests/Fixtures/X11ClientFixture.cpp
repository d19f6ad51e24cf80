// fenro-x11-fixture: a small X client for the tests of the X11 backend and the end-to-end tests.
//
//   fenro-x11-fixture --output FILE [--class CLASS] [--title TITLE] [--geometry WxH+X+Y]
//                     [--on-close exit|stay|refuse] [--timestamps on] [--color RRGGBB]
//                     [--hints-icon RRGGBB] [--pointer-grab on] [--hold-chord on] [--type dock|notification]
//
// Maps one top-level window (filled with the colour, white by default) with WM_CLASS ("fixture", CLASS), the title, _NET_WM_PID and
// WM_NORMAL_HINTS with USPosition/USSize (so that the window manager honours the place), with
// --hints-icon a 32 × 32 WM_HINTS icon pixmap of that colour whose mask shows its top half, then
// appends one line per event it receives to FILE and flushes it:
//   ready window=0x...                          once the window is mapped
//   key press|release code=N sym=0xS state=0xM  keysym from the core keyboard map at the event
//                                               (as the mapping notices read before it left it);
//                                               " unsure" at its end when no client could know
//                                               that map (see KeyboardMap)
//   button press|release N x=X y=Y state=0xM    window-relative position
//   configure x=X y=Y w=W h=H                   root position and size of the window (every notice)
//   focus in|out
//   pointer grab status=N                       with --pointer-grab on (0: taken)
//   pointer grab ended
//   chord grab refused=N                        with --hold-chord on (0: both chords held)
//   chord press code=N                          a press of a chord it holds
// With --timestamps on every line ends in " t=N": the monotonic clock in nanoseconds when the
// event was read (the benchmark on Xvfb measures latencies with it).
// It exits on WM_DELETE_WINDOW (printing "closed"), on SIGTERM, or when the server goes away. With
// --on-close stay it answers WM_DELETE_WINDOW by destroying its window ("closed") and keeps
// running, as an application that lingers without windows; with refuse it keeps the window open
// ("close refused"), as one that asks the user first.
// With --pointer-grab on it takes an active grab of the pointer once its window is mapped, as an
// open pop-up menu does: every button and motion event then comes to it wherever the pointer is,
// and no other client's passive grab can start. A press of Escape lets the grab go.
// With --hold-chord on it binds Ctrl+Alt+Super+P and Ctrl+Alt+Super+comma at its start, as another
// program's global shortcuts: XInput 2 passive grabs on the root (with CapsLock and NumLock
// variants) that it keeps until it exits.
// With --type the window is of that _NET_WM_WINDOW_TYPE, as a panel or a notification bubble is;
// a dock at the top or bottom edge of the screen reserves its height there (_NET_WM_STRUT_PARTIAL).
#include "FixtureAtoms.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixture::intern;

// The events in hand, in the order the server sent them: what xcb read while the fixture waited
// for an answer of its own is taken in here first, so that the notices behind a key event can be
// looked at before the event is written.
class EventQueue {
public:
    explicit EventQueue(xcb_connection_t* c) : c_(c) {}
    ~EventQueue() {
        for (auto* event : ahead_) std::free(event);
    }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    // The next event (the caller frees it); nothing when the server went away.
    xcb_generic_event_t* next() {
        if (ahead_.empty()) return xcb_wait_for_event(c_);
        auto* event = ahead_.front();
        ahead_.pop_front();
        return event;
    }
    // Takes in what xcb has read so far: after an answer, every event the server sent before it.
    void takeIn() {
        while (auto* event = xcb_poll_for_queued_event(c_)) ahead_.push_back(event);
    }
    const std::deque<xcb_generic_event_t*>& ahead() const { return ahead_; }

private:
    xcb_connection_t* c_;
    std::deque<xcb_generic_event_t*> ahead_;
};

// Whether the event or answer of sequence number `a` was sent before the answer to request `b`:
// an event carries the number of the last request the server had read from this client.
bool sentBefore(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) < 0; }

// The core keyboard map as the mapping notices read so far left it, as a client that follows them
// keeps it: a key event is read with the map the server had when it sent it, also when the
// layout changed since (the notice comes behind the event).
//
// A notice says which keys changed, not to what: their rows are asked for, and the answer holds
// the map as it is when the server reads the question, which may be newer than key events that
// came behind the notice and before the answer. Such an event is read with the rows of the answer
// only when no other notice for its key came between it and the answer; otherwise the map it was
// sent under is one no client could have read (the key changed twice before the question was
// read), and the event is marked unsure.
class KeyboardMap {
public:
    KeyboardMap(xcb_connection_t* c, EventQueue& events) : c_(c), events_(events) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        read(setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
    }
    void read(xcb_keycode_t first, int count) {
        const auto cookie = xcb_get_keyboard_mapping(c_, first, static_cast<uint8_t>(count));
        auto* reply = xcb_get_keyboard_mapping_reply(c_, cookie, nullptr);
        events_.takeIn();
        if (!reply) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        for (int key = 0; key < count && (key + 1) * per <= xcb_get_keyboard_mapping_keysyms_length(reply); ++key) {
            auto& row = rows_[static_cast<xcb_keycode_t>(first + key)];
            row.syms.assign(syms + key * per, syms + (key + 1) * per);
            row.answer = static_cast<std::uint16_t>(cookie.sequence);
        }
        std::free(reply);
    }
    xcb_keysym_t keysymOf(xcb_keycode_t code, uint16_t state) const {
        const auto row = rows_.find(code);
        if (row == rows_.end() || row->second.syms.empty()) return 0;
        const auto& syms = row->second.syms;
        const std::size_t shifted = (state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
        // The third and fourth levels (AltGr, which the layouts put on Mod5) follow the first two
        // levels of two groups in the core map.
        if ((state & XCB_MOD_MASK_5) && syms.size() > 4 + shifted && syms[4 + shifted]) return syms[4 + shifted];
        if (shifted && syms.size() > 1 && syms[1]) return syms[1];
        return syms[0];
    }
    // Whether the rows of `code` are the ones the server had when it sent the key event of
    // sequence number `sequence`.
    bool sure(xcb_keycode_t code, std::uint16_t sequence) const {
        const auto row = rows_.find(code);
        if (row == rows_.end() || !sentBefore(sequence, row->second.answer)) return true;
        for (const auto* event : events_.ahead()) {
            if ((event->response_type & 0x7F) != XCB_MAPPING_NOTIFY) continue;
            const auto* change = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            if (!sentBefore(change->sequence, row->second.answer)) break;
            if (change->request == XCB_MAPPING_KEYBOARD && code >= change->first_keycode && code - change->first_keycode < change->count)
                return false;
        }
        return true;
    }

private:
    struct Row {
        std::vector<xcb_keysym_t> syms;
        std::uint16_t answer = 0; // the sequence number of the request it was read with
    };
    xcb_connection_t* c_;
    EventQueue& events_;
    std::map<xcb_keycode_t, Row> rows_;
};

// A 32 × 32 WM_HINTS icon: a pixmap of the colour and a mask that keeps its top half.
void setHintsIcon(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t window, uint32_t colour) {
    const auto filled = [&](uint8_t depth, uint32_t pixel, xcb_rectangle_t area) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, screen->root, 32, 32);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        uint32_t zero = 0;
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &zero);
        const xcb_rectangle_t all{0, 0, 32, 32};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &area);
        xcb_free_gc(c, gc);
        return pixmap;
    };
    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_icon_pixmap(&wmHints, filled(screen->root_depth, colour, {0, 0, 32, 32}));
    xcb_icccm_wm_hints_set_icon_mask(&wmHints, filled(1, 1, {0, 0, 32, 16}));
    xcb_icccm_set_wm_hints(c, window, &wmHints);
}

// An active grab of the pointer, as a pop-up menu takes when it opens: the grab's status. The
// window manager may hold the pointer a moment as it maps the window, so a menu tries again.
uint8_t grabPointer(xcb_connection_t* c, xcb_window_t window) {
    uint8_t status = XCB_GRAB_STATUS_NOT_VIEWABLE;
    for (int attempt = 0; attempt < 100 && status != XCB_GRAB_STATUS_SUCCESS; ++attempt) {
        if (attempt > 0) usleep(10'000);
        const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
        auto* reply = xcb_grab_pointer_reply(
            c, xcb_grab_pointer(c, 0, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        if (reply) status = reply->status;
        std::free(reply);
    }
    return status;
}

// The window type of --type; a dock along the top or bottom edge reserves its height there.
void setWindowType(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t window, const std::string& type, int x, int y, int width,
                   int height) {
    if (type != "dock" && type != "notification") return;
    const xcb_atom_t kind = intern(c, type == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &kind);
    if (type != "dock" || (y != 0 && y + height != screen->height_in_pixels)) return;
    // left, right, top, bottom, then the start and end of each along its edge.
    uint32_t strut[12] = {};
    const bool top = y == 0;
    strut[top ? 2 : 3] = static_cast<uint32_t>(height);
    strut[top ? 8 : 10] = static_cast<uint32_t>(x);
    strut[top ? 9 : 11] = static_cast<uint32_t>(x + width - 1);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
}

// The first keycode whose unshifted keysym is `sym`.
std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* c, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    if (!reply) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::optional<xcb_keycode_t> found;
    for (int i = 0; i < count && !found; ++i) {
        if (syms[i * reply->keysyms_per_keycode] == sym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    }
    std::free(reply);
    return found;
}

// Passive grabs of Ctrl+Alt+Super+P and Ctrl+Alt+Super+comma on the root: how many of their
// modifier combinations the server refused.
int holdChords(xcb_connection_t* c, xcb_window_t root) {
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const uint32_t chord = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    const uint32_t modifiers[] = {chord, chord | XCB_MOD_MASK_LOCK, chord | XCB_MOD_MASK_2, chord | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    // The master keyboard, as a program that binds keys grabs it.
    uint16_t keyboard = 3;
    if (auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL_MASTER), nullptr)) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) keyboard = it.data->deviceid;
        }
        std::free(devices);
    }
    int refused = 0;
    for (const xcb_keysym_t sym : {0x70u, 0x2cu}) {
        const auto code = keycodeOf(c, sym);
        if (!code) return -1;
        auto* reply = xcb_input_xi_passive_grab_device_reply(
            c, xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, root, XCB_NONE, *code, keyboard, 4, 1,
                                                XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0,
                                                &mask, modifiers),
            nullptr);
        refused += reply ? xcb_input_xi_passive_grab_device_modifiers_length(reply) : 4;
        std::free(reply);
    }
    xcb_flush(c);
    return refused;
}

// The command line's flags.
struct Options {
    std::string output, windowClass = "Fixture", title = "Fixture", onClose = "exit", timestamps = "off", pointerGrab = "off",
                holdChord = "off", type, overrideRedirect = "off";
    int width = 400, height = 300, x = 100, y = 100;
    std::optional<uint32_t> color;
    std::optional<uint32_t> hintsIcon;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--output") o.output = argv[i + 1];
        else if (flag == "--class") o.windowClass = argv[i + 1];
        else if (flag == "--title") o.title = argv[i + 1];
        else if (flag == "--on-close") o.onClose = argv[i + 1];
        else if (flag == "--timestamps") o.timestamps = argv[i + 1];
        else if (flag == "--pointer-grab") o.pointerGrab = argv[i + 1];
        else if (flag == "--hold-chord") o.holdChord = argv[i + 1];
        else if (flag == "--type") o.type = argv[i + 1];
        else if (flag == "--override-redirect") o.overrideRedirect = argv[i + 1];
        else if (flag == "--geometry") std::sscanf(argv[i + 1], "%dx%d+%d+%d", &o.width, &o.height, &o.x, &o.y);
        else if (flag == "--color") o.color = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 16));
        else if (flag == "--hints-icon") o.hintsIcon = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 16));
    }
    return o;
}

// The fixture's window with its class, title, pid, size hints, protocols, icon and type; not mapped.
xcb_window_t createWindow(xcb_connection_t* c, xcb_screen_t* screen, const Options& options) {
    const auto& [output, windowClass, title, onClose, timestamps, pointerGrab, holdChord, type, overrideRedirect, width, height, x, y,
                 color, hintsIcon] = options;
    const xcb_window_t window = xcb_generate_id(c);
    // A TrueColor root visual takes the colour as its pixel value.
    // With --override-redirect on the window places itself, as a capture tool's selection does:
    // no window manager frames or lists it.
    const uint32_t values[] = {color.value_or(screen->white_pixel), overrideRedirect == "on" ? 1u : 0u,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // WM_CLASS is two strings: the instance, then the class.
    const std::string classValue = std::string("fixture") + '\0' + windowClass + '\0';
    xcb_icccm_set_wm_class(c, window, static_cast<uint32_t>(classValue.size()), classValue.c_str());
    xcb_icccm_set_wm_name(c, window, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.c_str());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_NAME"), intern(c, "UTF8_STRING"), 8,
                        static_cast<uint32_t>(title.size()), title.c_str());
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    xcb_icccm_size_hints_set_size(&hints, 1, width, height);
    xcb_icccm_set_wm_normal_hints(c, window, &hints);
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    xcb_atom_t deleteWindow = intern(c, "WM_DELETE_WINDOW");
    xcb_icccm_set_wm_protocols(c, window, protocols, 1, &deleteWindow);
    if (hintsIcon) setHintsIcon(c, screen, window, *hintsIcon);
    setWindowType(c, screen, window, type, x, y, width, height);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const auto& [output, windowClass, title, onClose, timestamps, pointerGrabFlag, holdChord, type, overrideRedirect, width, height, x, y,
                 color, hintsIcon] = options;
    std::string pointerGrab = pointerGrabFlag;
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "a");
    if (!out) return 2;
    const bool stamped = timestamps == "on";
    // When the event in hand was read.
    long long readAt = 0;
    auto line = [out, stamped, &readAt](const std::string& text) {
        std::fputs((stamped ? text + " t=" + std::to_string(readAt) + "\n" : text + "\n").c_str(), out);
        std::fflush(out);
    };

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = createWindow(c, screen, options);
    EventQueue events(c);
    KeyboardMap keyboard(c, events);
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = intern(c, "WM_DELETE_WINDOW");
    xcb_map_window(c, window);
    xcb_flush(c);

    char text[256];
    if (holdChord == "on") {
        std::snprintf(text, sizeof text, "chord grab refused=%d", holdChords(c, screen->root));
        line(text);
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    bool ready = false;
    // The window's root position as the window manager last told it (the requested place at first).
    int rootX = x, rootY = y;
    while (xcb_generic_event_t* event = events.next()) {
        if (stamped) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            readAt = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        }
        switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY:
            if (!ready) {
                ready = true;
                if (pointerGrab == "on") {
                    std::snprintf(text, sizeof text, "pointer grab status=%u", grabPointer(c, window));
                    line(text);
                }
                std::snprintf(text, sizeof text, "ready window=0x%x", window);
                line(text);
            }
            break;
        case XCB_MAPPING_NOTIFY: {
            const auto* change = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (change->request == XCB_MAPPING_KEYBOARD) keyboard.read(change->first_keycode, change->count);
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const bool press = (event->response_type & 0x7F) == XCB_KEY_PRESS;
            const xcb_keysym_t sym = keyboard.keysymOf(key->detail, key->state);
            std::snprintf(text, sizeof text, "key %s code=%u sym=0x%x state=0x%x%s", press ? "press" : "release", key->detail, sym,
                          key->state, keyboard.sure(key->detail, key->sequence) ? "" : " unsure");
            line(text);
            if (press && sym == 0xff1b && pointerGrab == "on") {
                pointerGrab = "ended";
                xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
                // Said once the server has let go, not when the request is sent: a test that
                // presses a button on reading the line must find no grab of ours left to take it.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                line("pointer grab ended");
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            const bool press = (event->response_type & 0x7F) == XCB_BUTTON_PRESS;
            std::snprintf(text, sizeof text, "button %s %u x=%d y=%d state=0x%x", press ? "press" : "release",
                          button->detail, button->event_x, button->event_y, button->state);
            line(text);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window != window) break;
            // A window manager's synthetic notice gives the root position; the server's own notice
            // is relative to the window manager's frame, and a resize comes only that way: it keeps
            // the last root position known (no round trip inside the event loop).
            if (event->response_type & 0x80) {
                rootX = configure->x;
                rootY = configure->y;
            }
            std::snprintf(text, sizeof text, "configure x=%d y=%d w=%u h=%u", rootX, rootY, configure->width, configure->height);
            line(text);
            break;
        }
        case XCB_GE_GENERIC: {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (xinput && xinput->present && generic->extension == xinput->major_opcode && generic->event_type == XCB_INPUT_KEY_PRESS) {
                std::snprintf(text, sizeof text, "chord press code=%u", reinterpret_cast<xcb_input_key_press_event_t*>(event)->detail);
                line(text);
            }
            break;
        }
        case XCB_FOCUS_IN: line("focus in"); break;
        case XCB_FOCUS_OUT: line("focus out"); break;
        case XCB_CLIENT_MESSAGE: {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                if (onClose == "refuse") {
                    line("close refused");
                    break;
                }
                line("closed");
                if (onClose == "stay") {
                    xcb_destroy_window(c, window);
                    xcb_flush(c);
                    break;
                }
                std::free(event);
                xcb_disconnect(c);
                return 0;
            }
            break;
        }
        default: break;
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
