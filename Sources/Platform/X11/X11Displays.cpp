#include "Platform/X11/X11Displays.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <xcb/randr.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace morvane::platform::x11 {

namespace {

Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return a;
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect flip(const Rect& rect, double mainTop) { return {{rect.minX(), mainTop - rect.maxY()}, rect.size}; }

} // namespace

X11Displays::X11Displays(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    xcb_randr_select_input(connection_->get(), connection_->root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    xcb_flush(connection_->get());
    refresh();
}

bool X11Displays::refresh() {
    xcb_connection_t* c = connection_->get();
    auto reply = connection_->take(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_->root(), 1), nullptr), nullptr);
    std::vector<Monitor> found;
    std::vector<xcb_randr_get_output_info_cookie_t> outputs;
    std::vector<xcb_randr_get_output_property_cookie_t> edids;
    const xcb_atom_t edidAtom = connection_->atom("EDID");
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            Monitor monitor;
            monitor.id = it.data->name;
            monitor.bounds = {{static_cast<double>(it.data->x), static_cast<double>(it.data->y)},
                              {static_cast<double>(it.data->width), static_cast<double>(it.data->height)}};
            monitor.primary = it.data->primary != 0;
            found.push_back(monitor);
            // The first output names the port the monitor hangs on (a monitor made of several
            // outputs is one picture over several ports; its first stands for it).
            const bool hasOutput = xcb_randr_monitor_info_outputs_length(it.data) > 0;
            const xcb_randr_output_t output = hasOutput ? xcb_randr_monitor_info_outputs(it.data)[0] : 0;
            outputs.push_back(hasOutput ? xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME) : xcb_randr_get_output_info_cookie_t{0});
            // An EDID block is 128 bytes, with extensions of 128 each; the name is in the first.
            edids.push_back(hasOutput && edidAtom != XCB_ATOM_NONE
                                ? xcb_randr_get_output_property(c, output, edidAtom, XCB_ATOM_ANY, 0, 32, 0, 0)
                                : xcb_randr_get_output_property_cookie_t{0});
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].sequence == 0) continue;
        auto output = connection_->take(xcb_randr_get_output_info_reply(c, outputs[i], nullptr), nullptr);
        if (output) {
            found[i].connector.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                      static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
        }
    }
    for (std::size_t i = 0; i < edids.size(); ++i) {
        if (edids[i].sequence == 0) continue;
        auto property = connection_->take(xcb_randr_get_output_property_reply(c, edids[i], nullptr), nullptr);
        if (!property || property->format != 8) continue;
        const std::span<const std::uint8_t> bytes(xcb_randr_get_output_property_data(property.get()),
                                                  static_cast<std::size_t>(xcb_randr_get_output_property_data_length(property.get())));
        if (auto name = edidMonitorName(bytes)) found[i].productName = std::move(*name);
    }
    if (found.empty()) {
        // A server without monitors still has its screen.
        const auto& screen = connection_->screen();
        found.push_back({.id = 1, .name = "screen",
                         .bounds = {{0, 0}, {static_cast<double>(screen.width_in_pixels), static_cast<double>(screen.height_in_pixels)}},
                         .primary = true});
    }
    for (auto& monitor : found) {
        if (monitor.name.empty() && monitor.id > 1) {
            auto name = connection_->take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, monitor.id), nullptr), nullptr);
            if (name) monitor.name.assign(xcb_get_atom_name_name(name.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
        }
    }
    // The window manager's work area of the current desktop, cut to each monitor.
    const auto workArea = connection_->cardinals(connection_->root(), connection_->ewmh()._NET_WORKAREA, XCB_ATOM_CARDINAL);
    const std::uint32_t desktop = X11WindowList::currentDesktop(*connection_);
    for (auto& monitor : found) {
        monitor.workArea = monitor.bounds;
        if (workArea && workArea->size() >= (desktop + 1) * 4) {
            const auto* area = workArea->data() + desktop * 4;
            monitor.workArea = intersection(monitor.bounds, {{static_cast<double>(area[0]), static_cast<double>(area[1])},
                                                             {static_cast<double>(area[2]), static_cast<double>(area[3])}});
        }
    }
    std::stable_partition(found.begin(), found.end(), [](const Monitor& m) { return m.primary; });
    std::lock_guard lock(mutex_);
    if (found == monitors_) return false;
    monitors_ = std::move(found);
    return true;
}

std::vector<X11Displays::Monitor> X11Displays::monitors() const {
    std::lock_guard lock(mutex_);
    return monitors_;
}

void X11Displays::onEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    const bool randr = type == connection_->randrFirstEvent() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                       type == connection_->randrFirstEvent() + XCB_RANDR_NOTIFY;
    const bool workArea = type == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == connection_->ewmh()._NET_WORKAREA;
    if (!randr && !workArea) return;
    // Reading the monitors waits for the server: done on the main loop, never on the event thread.
    MainLoop::shared().post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->refresh()) return;
        for (const auto& handler : self->observers_.snapshot()) (*handler)();
    });
}

std::vector<Screen> X11Displays::screens() const {
    const auto all = monitors();
    std::vector<Screen> screens;
    if (all.empty()) return screens;
    const double mainTop = all.front().bounds.maxY();
    for (const auto& monitor : all) {
        screens.push_back({.displayID = monitor.id,
                           .frame = flip(monitor.bounds, mainTop),
                           .visibleFrame = flip(monitor.workArea, mainTop),
                           .backingScale = 1.0,
                           .localizedName = monitor.productName.empty() ? monitor.name : monitor.productName});
    }
    return screens;
}

std::optional<Screen> X11Displays::mainScreen() const {
    auto all = screens();
    if (all.empty()) return std::nullopt;
    // The screen of the active window, else the first.
    if (const xcb_window_t active = X11WindowList::activeWindow(*connection_)) {
        if (const auto window = X11WindowList::readWindow(*connection_, active)) {
            const Point centre{window->frame.minX() + window->frame.size.width / 2,
                               window->frame.minY() + window->frame.size.height / 2};
            for (const auto& monitor : monitors()) {
                if (!monitor.bounds.contains(centre)) continue;
                for (const auto& screen : all) {
                    if (screen.displayID == monitor.id) return screen;
                }
            }
        }
    }
    return all.front();
}

DisplayID X11Displays::mainDisplayID() const {
    const auto all = monitors();
    return all.empty() ? 0 : all.front().id;
}

std::vector<DisplayID> X11Displays::activeDisplays() const {
    std::vector<DisplayID> ids;
    for (const auto& monitor : monitors()) ids.push_back(monitor.id);
    return ids;
}

std::optional<Rect> X11Displays::displayBounds(DisplayID id) const {
    for (const auto& monitor : monitors()) {
        if (monitor.id == id) return monitor.bounds;
    }
    return std::nullopt;
}

bool X11Displays::isOnline(DisplayID id) const { return displayBounds(id).has_value(); }

bool X11Displays::isBuiltIn(DisplayID id) const {
    for (const auto& monitor : monitors()) {
        if (monitor.id == id)
            return isPanelConnector(monitor.connector.empty() ? monitor.name : monitor.connector);
    }
    return false;
}

std::optional<std::string> X11Displays::displayUUID(DisplayID id) const {
    // The output's name is what stays the same for a display across sessions.
    for (const auto& monitor : monitors()) {
        if (monitor.id == id) return monitor.name;
    }
    return std::nullopt;
}

std::optional<std::string> X11Displays::connectorName(DisplayID id) const {
    for (const auto& monitor : monitors()) {
        if (monitor.id == id && !monitor.connector.empty()) return monitor.connector;
    }
    return std::nullopt;
}

std::optional<std::string> X11Displays::edidMonitorName(std::span<const std::uint8_t> edid) {
    static constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < 128 || !std::equal(header.begin(), header.end(), edid.begin())) return std::nullopt;
    // Four 18-byte descriptors from byte 54; a display descriptor starts with three zero bytes and
    // its tag, 0xFC for the monitor name: up to 13 characters, ended by a line feed, padded by blanks.
    for (std::size_t at = 54; at <= 108; at += 18) {
        const auto descriptor = edid.subspan(at, 18);
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0 || descriptor[3] != 0xFC) continue;
        std::string name;
        for (std::size_t i = 5; i < descriptor.size() && descriptor[i] != 0x0A; ++i) {
            if (descriptor[i] >= 0x20 && descriptor[i] < 0x7F) name += static_cast<char>(descriptor[i]);
        }
        const auto first = name.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        return name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
    return std::nullopt;
}

bool X11Displays::isPanelConnector(std::string_view connector) {
    return connector.starts_with("eDP") || connector.starts_with("LVDS") || connector.starts_with("DSI");
}

ObserverID X11Displays::observeScreenParameters(std::function<void()> handler) { return observers_.add(std::move(handler)); }

void X11Displays::removeObserver(ObserverID id) { observers_.remove(id); }

} // namespace morvane::platform::x11
