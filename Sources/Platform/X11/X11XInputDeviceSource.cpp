/*
 * Reads and changes XInput 2 devices and their properties over an X11Connection, and reports
 * changes of the device hierarchy. Hierarchy events come in through a handler that make() adds to
 * the backend and are passed on to one replaceable callback without details, so its receiver has
 * to call devices() again. Listing, reading and writing each wait for the server's answer on the
 * calling thread. One mutex guards the callback and the cache of atom names, and it is held
 * neither while a request waits nor while the callback runs.
 */
#include "Platform/X11/X11XInputDeviceSource.hpp"

#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Connection.hpp"

#include <xcb/xinput.h>

#include <cstring>

namespace morvane::platform::x11 {

namespace {

XInputDevice::Use useOf(std::uint16_t type) {
    switch (type) {
    case XCB_INPUT_DEVICE_TYPE_MASTER_POINTER: return XInputDevice::Use::masterPointer;
    case XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD: return XInputDevice::Use::masterKeyboard;
    case XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER: return XInputDevice::Use::slavePointer;
    case XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD: return XInputDevice::Use::slaveKeyboard;
    // Takes floating slaves as well as any type value not named above.
    default: return XInputDevice::Use::floatingSlave;
    }
}

// Device properties are short; anything longer is not one of ours.
constexpr std::uint32_t maxPropertyLongs = 1024;

} // namespace

X11XInputDeviceSource::X11XInputDeviceSource(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

// Create the source here and not through the constructor alone, which selects no events and
// registers no handler.
std::shared_ptr<X11XInputDeviceSource> X11XInputDeviceSource::make(X11Backend& backend) {
    auto source = std::make_shared<X11XInputDeviceSource>(backend.connection());
    const auto& connection = backend.connection();
    // Hierarchy notices are selected for all devices; the input service's raw events are
    // selected for the master devices, a separate selection the server keeps apart.
    struct {
        xcb_input_event_mask_t head;
        // Must directly follow the head: the request reads the mask bits from the memory after it,
        // and the head's length of 1 counts one 32-bit word.
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(connection->get(), connection->root(), 1, &mask.head);
    // The select request has no reply to wait for, so without the flush it could sit in the output
    // buffer and no notice would come.
    xcb_flush(connection->get());
    // The weak pointer keeps the backend's handler from holding the source alive; once the source
    // is gone, events are ignored.
    backend.addEventHandler([weak = std::weak_ptr(source)](const xcb_generic_event_t& event) {
        if (const auto self = weak.lock()) self->onEvent(event);
    });
    return source;
}

void X11XInputDeviceSource::onEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client and is masked off before the comparison.
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) return;
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    // Extensions share the generic event code and number their event types separately, so the
    // opcode has to match too.
    if (ge.extension != connection_->xinputOpcode() || ge.event_type != XCB_INPUT_HIERARCHY) return;
    // Any change of the hierarchy (a device added, removed, enabled, disabled, attached or
    // detached, or a master device with its XTEST slaves) is rare: the list is read again.
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Called from a copy, outside the lock, because the callback may read properties, which
        // takes the same mutex in atomName. A callback just replaced can therefore still run once
        // more.
        handler = handler_;
    }
    if (handler) handler();
}

void X11XInputDeviceSource::setHierarchyHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<XInputDevice> X11XInputDeviceSource::devices() {
    std::vector<XInputDevice> out;
    xcb_connection_t* c = connection_->get();
    auto reply = connection_->take(xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr),
                                   nullptr);
    // A failed query gives the same empty list as a server without devices.
    if (!reply) return out;
    // Device records vary in length with their names and classes, so only the iterator can step to
    // the next one.
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        const auto* info = it.data;
        out.push_back({.id = info->deviceid,
                       .name = std::string(xcb_input_xi_device_info_name(info),
                                           static_cast<std::size_t>(xcb_input_xi_device_info_name_length(info))),
                       .use = useOf(info->type),
                       .enabled = info->enabled != 0});
    }
    return out;
}

// The lock is released during the round trip. Two threads may ask for the same atom at once, which
// is harmless as both store the same name. A failure returns an empty name and is not cached, so
// the next call asks again.
std::string X11XInputDeviceSource::atomName(xcb_atom_t atom) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = atomNames_.find(atom); it != atomNames_.end()) return it->second;
    }
    xcb_connection_t* c = connection_->get();
    auto reply = connection_->take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), nullptr);
    if (!reply) return {};
    std::string name(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    std::lock_guard lock(mutex_);
    atomNames_[atom] = name;
    return name;
}

std::optional<XInputProperty> X11XInputDeviceSource::property(std::uint16_t device, const std::string& name) {
    const xcb_atom_t atom = connection_->atom(name);
    if (atom == XCB_ATOM_NONE) return std::nullopt;
    xcb_connection_t* c = connection_->get();
    xcb_generic_error_t* error = nullptr;
    // Reads from offset 0 without deleting, whatever the type. The length counts four-byte units,
    // so 1024 allows 4096 bytes.
    auto* raw = xcb_input_xi_get_property_reply(
        c, xcb_input_xi_get_property(c, device, 0, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxPropertyLongs), &error);
    // A device that went away between the listing and this read answers BadDevice: not worth a
    // log line.
    if (error) std::free(error);
    std::unique_ptr<xcb_input_xi_get_property_reply_t, void (*)(void*)> reply(raw, &std::free);
    // Type None is the server's answer for a property the device does not have.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    XInputProperty property;
    property.type = atomName(reply->type);
    property.format = reply->format;
    const void* data = xcb_input_xi_get_property_items(reply.get());
    for (std::uint32_t i = 0; i < reply->num_items; ++i) {
        switch (reply->format) {
        case 8: property.items.push_back(static_cast<const std::uint8_t*>(data)[i]); break;
        // Items are widened as unsigned values: the 16-bit pattern 0xFFFF becomes 65535, not -1.
        case 16: property.items.push_back(static_cast<const std::uint16_t*>(data)[i]); break;
        case 32: property.items.push_back(static_cast<const std::uint32_t*>(data)[i]); break;
        default: return std::nullopt;
        }
    }
    return property;
}

bool X11XInputDeviceSource::setProperty(std::uint16_t device, const std::string& name, const XInputProperty& value) {
    const xcb_atom_t atom = connection_->atom(name);
    const xcb_atom_t type = connection_->atom(value.type);
    if (atom == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return false;
    // Packs the items at the width the format gives: three items of format 16 take 3 * 2 = 6
    // bytes, the last one at offset 4.
    std::vector<std::uint8_t> bytes(value.items.size() * (value.format / 8));
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        switch (value.format) {
        case 8: bytes[i] = static_cast<std::uint8_t>(value.items[i]); break;
        case 16: {
            const auto v = static_cast<std::uint16_t>(value.items[i]);
            std::memcpy(bytes.data() + 2 * i, &v, 2);
            break;
        }
        case 32: std::memcpy(bytes.data() + 4 * i, &value.items[i], 4); break;
        default: return false;
        }
    }
    xcb_connection_t* c = connection_->get();
    const auto cookie = xcb_input_xi_change_property_checked(c, device, XCB_PROP_MODE_REPLACE, value.format, atom, type,
                                                             static_cast<std::uint32_t>(value.items.size()), bytes.data());
    // Waits for the server's verdict, which also sends the buffered request, so no flush is
    // needed. Null means the change was accepted.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        // A driver that refuses the value (BadValue, BadMatch) or a device that went away.
        std::free(error);
        return false;
    }
    return true;
}

} // namespace morvane::platform::x11
