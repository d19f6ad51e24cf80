/*
 * Builds the US and French key tables and answers lookups from whichever table is selected. Both
 * builders start from the same letter list and then fill in or overwrite the remaining keys. The
 * mutex guards the selected table, while the handlers sit in a separate list with its own lock.
 * Selecting a layout swaps the table at once, but the handlers hear of it later, from a task
 * posted to the main loop.
 */
#include "Platform/Virtual/VirtualKeyboardLayout.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <utility>

namespace morvane::platform {

namespace {

using Key = VirtualKeyboardLayout::Key;

// The letter keys of the US layout, by virtual key code.
constexpr std::pair<std::uint16_t, char> usLetters[] = {
    {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},
    {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {31, 'o'},
    {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'},
};

// Expects a to z: the shifted text comes from the ASCII offset, so 'q' gives 113 - 97 + 65 = 81,
// 'Q'.
Key letter(char lower) {
    return Key{std::string(1, lower), std::string(1, static_cast<char>(lower - 'a' + 'A'))};
}

} // namespace

VirtualKeyboardLayout::Layout VirtualKeyboardLayout::us() {
    Layout layout{"us", {}};
    for (const auto& [code, character] : usLetters) layout.keys[code] = letter(character);
    const std::pair<std::uint16_t, Key> others[] = {
        {18, {"1", "!"}}, {19, {"2", "@"}}, {20, {"3", "#"}}, {21, {"4", "$"}},  {22, {"6", "^"}},  {23, {"5", "%"}},
        {24, {"=", "+"}}, {25, {"9", "("}}, {26, {"7", "&"}}, {27, {"-", "_"}},  {28, {"8", "*"}},  {29, {"0", ")"}},
        {30, {"]", "}"}}, {33, {"[", "{"}}, {39, {"'", "\""}}, {41, {";", ":"}}, {42, {"\\", "|"}}, {43, {",", "<"}},
        {44, {"/", "?"}}, {47, {".", ">"}}, {50, {"`", "~"}},
    };
    for (const auto& [code, key] : others) layout.keys[code] = key;
    return layout;
}

VirtualKeyboardLayout::Layout VirtualKeyboardLayout::french() {
    Layout layout{"fr", {}};
    for (const auto& [code, character] : usLetters) layout.keys[code] = letter(character);
    layout.keys[0] = letter('q');
    layout.keys[12] = letter('a');
    layout.keys[6] = letter('w');
    layout.keys[13] = letter('z');
    layout.keys[41] = letter('m');
    const std::pair<std::uint16_t, Key> others[] = {
        {18, {"&", "1"}},  {19, {"é", "2"}},  {20, {"\"", "3"}}, {21, {"'", "4"}}, {22, {"-", "6"}},
        {23, {"(", "5"}},  {24, {"=", "+"}},  {25, {"ç", "9"}},  {26, {"è", "7"}}, {27, {")", "°"}},
        {28, {"_", "8"}},  {29, {"à", "0"}},  {30, {"$", "£"}},  {33, {std::nullopt, std::nullopt}},
        {39, {"ù", "%"}},  {42, {"*", "µ"}},  {43, {";", "."}},  {44, {"!", "§"}}, {46, {",", "?"}},
        {47, {":", "/"}},  {50, {"²", std::nullopt}},
    };
    // Must follow the letter loop, because it overwrites: code 46 starts as m and ends as comma, m
    // having moved to code 41.
    for (const auto& [code, key] : others) layout.keys[code] = key;
    return layout;
}

std::string VirtualKeyboardLayout::currentLayoutIdentifier() const {
    std::lock_guard lock(mutex_);
    return layout_.identifier;
}

// An empty result means either an unknown key code or a key with nothing at that level, such as
// code 50 with Shift in the French table.
std::optional<std::string> VirtualKeyboardLayout::text(std::uint16_t keyCode, bool shift) const {
    std::lock_guard lock(mutex_);
    const auto it = layout_.keys.find(keyCode);
    if (it == layout_.keys.end()) return std::nullopt;
    return shift ? it->second.shifted : it->second.plain;
}

ObserverID VirtualKeyboardLayout::observeLayoutChanges(std::function<void()> handler) { return observers_->add(std::move(handler)); }

void VirtualKeyboardLayout::removeObserver(ObserverID id) { observers_->remove(id); }

void VirtualKeyboardLayout::selectLayout(Layout layout) {
    {
        std::lock_guard lock(mutex_);
        layout_ = std::move(layout);
    }
    // Posted after the lock is released, and even when the new layout equals the old one. The weak
    // pointer lets the task do nothing if the list is gone by then.
    MainLoop::shared().post([weakObservers = std::weak_ptr(observers_)] {
        const auto observers = weakObservers.lock();
        if (!observers) return;
        // The snapshot is taken when the task runs, so a handler added after the switch but before
        // this point is called too.
        for (const auto& handler : observers->snapshot()) (*handler)();
    });
}

VirtualKeyboardLayout::Layout VirtualKeyboardLayout::layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

} // namespace morvane::platform
