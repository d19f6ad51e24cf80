#pragma once

#include "Platform/X11/XInputDeviceSource.hpp"

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace morvane::platform::x11 {

class X11Backend;
class X11Connection;

// The X server's input devices over xcb. Hierarchy notices come from the backend's event thread.
class X11XInputDeviceSource final : public XInputDeviceSource, public std::enable_shared_from_this<X11XInputDeviceSource> {
public:
    // Selects the hierarchy notices on the root window and listens for them on the backend.
    static std::shared_ptr<X11XInputDeviceSource> make(X11Backend& backend);

    std::vector<XInputDevice> devices() override;
    std::optional<XInputProperty> property(std::uint16_t device, const std::string& name) override;
    bool setProperty(std::uint16_t device, const std::string& name, const XInputProperty& value) override;
    void setHierarchyHandler(std::function<void()> handler) override;

    explicit X11XInputDeviceSource(std::shared_ptr<X11Connection> connection);

private:
    void onEvent(const xcb_generic_event_t& event);
    // The name of a type atom, cached.
    std::string atomName(xcb_atom_t atom);

    const std::shared_ptr<X11Connection> connection_;
    std::mutex mutex_;
    std::function<void()> handler_;
    std::unordered_map<xcb_atom_t, std::string> atomNames_;
};

} // namespace morvane::platform::x11
