#pragma once

#include "Platform/KeyboardLayout.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <xcb/xcb.h>

#include <memory>

namespace morvane::platform::x11 {

class X11Connection;
class X11Keyboard;

// The keyboard layout of the X server's core keyboard. The identifier is the layout (and its
// variant) that the XKB rules name for the group in effect, "fr" or "de(nodeadkeys)"; a key's
// text is what xkbcommon gives for the key the backend posts for its code. A new keyboard, a
// new map of the character keys or a switch of groups is announced on the main loop.
class X11KeyboardLayout final : public KeyboardLayout, public std::enable_shared_from_this<X11KeyboardLayout> {
public:
    static std::shared_ptr<X11KeyboardLayout> create(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard);

    std::string currentLayoutIdentifier() const override;
    std::optional<std::string> text(std::uint16_t keyCode, bool shift) const override;
    ObserverID observeLayoutChanges(std::function<void()> handler) override;
    void removeObserver(ObserverID id) override;

    // The rules' names on the root window change after the new keymap arrived (setxkbmap writes
    // them last): their change is announced too. Event thread; returns at once.
    void onEvent(const xcb_generic_event_t& event);

    // The identifier from the XKB rules' text (rules, model, layouts, variants, options, each
    // ended by a NUL) for a group; empty when the text names no layout for it.
    static std::string identifierFromRulesNames(std::string_view rulesNames, std::uint32_t group);

private:
    X11KeyboardLayout(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard);
    static void announce(const std::weak_ptr<VirtualObserverList<std::function<void()>>>& observers);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11Keyboard> keyboard_;
    xcb_atom_t rulesNamesAtom_ = XCB_ATOM_NONE;
    std::shared_ptr<VirtualObserverList<std::function<void()>>> observers_ =
        std::make_shared<VirtualObserverList<std::function<void()>>>();
};

} // namespace morvane::platform::x11
