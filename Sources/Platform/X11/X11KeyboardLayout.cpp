/*
 * Names the layout in use and passes its changes on to observers. The name is read afresh from a
 * root window property at each call, with the keymap's own group name as the fallback, while a
 * key's text is left to the keyboard object. Changes arrive by two paths, the keyboard's handler
 * and property events, and both end in the same posting to the main loop. What is posted holds the
 * observer list weakly, so a change still queued when the list is gone calls nobody.
 */
#include "Platform/X11/X11KeyboardLayout.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11Keyboard.hpp"

#include <vector>

namespace morvane::platform::x11 {

namespace {

// Empty parts are kept, since callers find fields by position: ",nodeadkeys" gives an empty part
// and "nodeadkeys". The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

} // namespace

std::shared_ptr<X11KeyboardLayout> X11KeyboardLayout::create(std::shared_ptr<X11Connection> connection,
                                                             std::shared_ptr<X11Keyboard> keyboard) {
    // The constructor is private, out of reach of make_shared.
    std::shared_ptr<X11KeyboardLayout> layout(new X11KeyboardLayout(std::move(connection), std::move(keyboard)));
    // The keyboard reports on the event thread; the observers hear of it on the main loop.
    layout->keyboard_->setLayoutChangeHandler([weakObservers = std::weak_ptr(layout->observers_)] { announce(weakObservers); });
    return layout;
}

X11KeyboardLayout::X11KeyboardLayout(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : connection_(std::move(connection)), keyboard_(std::move(keyboard)),
      rulesNamesAtom_(connection_->atom("_XKB_RULES_NAMES")) {}

void X11KeyboardLayout::announce(const std::weak_ptr<VirtualObserverList<std::function<void()>>>& observers) {
    MainLoop::shared().post([observers] {
        // Locked only once the task runs; the pointer then keeps the list alive until the last
        // handler returns.
        const auto list = observers.lock();
        if (!list) return;
        for (const auto& handler : list->snapshot()) (*handler)();
    });
}

void X11KeyboardLayout::onEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY || rulesNamesAtom_ == XCB_ATOM_NONE) return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.window == connection_->root() && notify.atom == rulesNamesAtom_) announce(observers_);
}

// With layouts "us,de" and variants ",nodeadkeys", group 0 gives "us" and group 1 gives
// "de(nodeadkeys)". A missing or shorter variant list leaves the bare layout name.
std::string X11KeyboardLayout::identifierFromRulesNames(std::string_view rulesNames, std::uint32_t group) {
    const auto fields = split(rulesNames, '\0');
    if (fields.size() < 3) return {};
    const auto layouts = split(fields[2], ',');
    if (group >= layouts.size() || layouts[group].empty()) return {};
    std::string identifier(layouts[group]);
    if (fields.size() > 3) {
        const auto variants = split(fields[3], ',');
        if (group < variants.size() && !variants[group].empty()) identifier += "(" + std::string(variants[group]) + ")";
    }
    return identifier;
}

std::string X11KeyboardLayout::currentLayoutIdentifier() const {
    const std::uint32_t group = keyboard_->group();
    if (const auto names = connection_->text(connection_->root(), rulesNamesAtom_)) {
        // An empty identifier, as for a group beyond the listed layouts, falls through to the
        // keymap's name.
        if (auto identifier = identifierFromRulesNames(*names, group); !identifier.empty()) return identifier;
    }
    // A server started without rules still names its groups in the keymap.
    return keyboard_->groupName();
}

std::optional<std::string> X11KeyboardLayout::text(std::uint16_t keyCode, bool shift) const {
    return keyboard_->textForVirtualKey(keyCode, shift);
}

ObserverID X11KeyboardLayout::observeLayoutChanges(std::function<void()> handler) { return observers_->add(std::move(handler)); }

void X11KeyboardLayout::removeObserver(ObserverID id) { observers_->remove(id); }

} // namespace morvane::platform::x11
