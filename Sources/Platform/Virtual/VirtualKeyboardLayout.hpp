#pragma once

#include "Platform/KeyboardLayout.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace morvane::platform {

// The virtual desktop's keyboard layout: a table of what each virtual key code types, with and
// without Shift. It starts on the US layout; a test switches layouts with `selectLayout`, which
// is announced on the main loop as a user's switch would be.
class VirtualKeyboardLayout final : public KeyboardLayout {
public:
    struct Key {
        // Nothing: the key types nothing at that level (a dead key waits for the next one).
        std::optional<std::string> plain;
        std::optional<std::string> shifted;
        bool operator==(const Key&) const = default;
    };
    struct Layout {
        std::string identifier;
        std::map<std::uint16_t, Key> keys;
        bool operator==(const Layout&) const = default;
    };
    // The US layout: the virtual key codes name its keys.
    static Layout us();
    // A French layout (AZERTY): a and q, z and w trade places, the digits need Shift, and the key
    // right of p is the dead circumflex.
    static Layout french();

    std::string currentLayoutIdentifier() const override;
    std::optional<std::string> text(std::uint16_t keyCode, bool shift) const override;
    ObserverID observeLayoutChanges(std::function<void()> handler) override;
    void removeObserver(ObserverID id) override;

    void selectLayout(Layout layout);
    Layout layout() const;

private:
    mutable std::mutex mutex_;
    Layout layout_ = us();
    std::shared_ptr<VirtualObserverList<std::function<void()>>> observers_ =
        std::make_shared<VirtualObserverList<std::function<void()>>>();
};

} // namespace morvane::platform
