#pragma once

#include "MorvaneCore/Windows/WindowCatalogRecords.hpp"
#include "Platform/AccessibilityElement.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace morvane {

// Which windows live on which spaces (on X11: desktops), through the platform's window switching
// service.
namespace WindowServerSpaceInspector {
using Snapshot = WindowServerSpaceSnapshot;
Snapshot snapshot();
WindowCatalogSpaceClassification classify(platform::WindowID windowID, bool isOnScreen, const Snapshot& snapshot);
// A plausible normal window of that process that lives only on another space.
bool isInactiveSpaceWindow(platform::WindowID windowID, platform::ProcessID pid);
} // namespace WindowServerSpaceInspector

// Brings a window of another space forward (switching to its space first); false when the
// backend cannot, in a self-check host, or for no window.
bool activateCrossSpaceWindow(platform::ProcessID pid, platform::WindowID windowID);

// The accessibility elements of windows seen once by a catalog query, so that a window found on
// the current space can still be addressed after the user left that space. First in, first out
// by first insertion.
class CrossSpaceAXWindowCache {
public:
    struct Key {
        platform::ProcessID pid = 0;
        platform::WindowID windowID = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::uint64_t>{}((std::uint64_t{static_cast<std::uint32_t>(key.pid)} << 32) | key.windowID);
        }
    };

    static CrossSpaceAXWindowCache& shared();
    explicit CrossSpaceAXWindowCache(std::size_t capacity = 160) : capacity_(capacity) {}

    std::optional<platform::AccessibilityElement> element(platform::ProcessID pid, platform::WindowID windowID) const;
    void store(platform::ProcessID pid, platform::WindowID windowID, const platform::AccessibilityElement& element);
    void removeAll(platform::ProcessID pid);
    // The keys, oldest first.
    std::vector<Key> keys() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<Key, platform::AccessibilityElement, KeyHash> map_;
    std::deque<Key> order_;
    std::size_t capacity_;
};

} // namespace morvane
