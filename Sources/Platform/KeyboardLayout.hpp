#pragma once

#include "Platform/ObserverID.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvane::platform {

// The keyboard layout in effect: its identifier and what the character keys type on it. Key codes
// are the stored virtual key codes, which the backend maps to its own keys the way it does when it
// posts them. Thread-safe.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The layout in effect ("us", "fr", "de(nodeadkeys)"); empty when the backend cannot tell.
    virtual std::string currentLayoutIdentifier() const = 0;
    // The text the key types with no modifier held, or with only Shift held; nothing for a dead
    // key, a key the layout leaves empty or a key the backend cannot map.
    virtual std::optional<std::string> text(std::uint16_t keyCode, bool shift) const = 0;

    // `handler` runs on the main loop after the user switched layouts or the keyboard map changed.
    virtual ObserverID observeLayoutChanges(std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverID id) = 0;
};

} // namespace morvane::platform
