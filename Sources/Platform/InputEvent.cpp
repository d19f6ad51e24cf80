/*
 * Builds input events and keeps their numbered fields in a small list sorted by field number. Both
 * factories and both setters write through store, while the typed getters and hasField read
 * through find, and each path gets the list from fields(). The list sits in the event's inline
 * array until a ninth distinct field moves all of it to a heap vector. Lookup and insertion are
 * binary searches, so they depend on that sort order.
 */
#include "Platform/InputEvent.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane::platform {

InputEvent InputEvent::keyboard(std::uint16_t keyCode, bool keyDown, EventFlags flags) {
    InputEvent event;
    event.type = keyDown ? InputEventType::keyDown : InputEventType::keyUp;
    event.flags = flags;
    event.setIntegerField(EventField::keyboardEventKeycode, keyCode);
    return event;
}

// The button field is written even for button 0, so hasField reports it and the event differs from
// one that never set it.
InputEvent InputEvent::mouse(InputEventType type, Point location, std::uint32_t button) {
    InputEvent event;
    event.type = type;
    event.location = location;
    event.setIntegerField(EventField::mouseEventButtonNumber, button);
    return event;
}

// A non-empty vector marks the spilled state, and fields are never removed, so an event does not
// go back to inline storage by itself.
std::span<const InputEvent::Field> InputEvent::fields() const {
    if (!spilled_.empty()) return spilled_;
    return std::span<const Field>(inline_.data(), inlineCount_);
}

std::span<InputEvent::Field> InputEvent::fields() {
    if (!spilled_.empty()) return spilled_;
    return std::span<Field>(inline_.data(), inlineCount_);
}

// The pointer refers to the event's own storage, so a later store can move or overwrite what it
// points to.
const InputEvent::FieldValue* InputEvent::find(std::uint32_t field) const {
    const auto list = fields();
    auto it = std::lower_bound(list.begin(), list.end(), field, [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    return it != list.end() && it->first == field ? &it->second : nullptr;
}

bool InputEvent::hasField(std::uint32_t field) const { return find(field) != nullptr; }

// An absent field reads as 0, just like a stored 0; hasField tells them apart.
std::int64_t InputEvent::integerField(std::uint32_t field) const {
    const FieldValue* value = find(field);
    if (value == nullptr) {
        return 0;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return *integer;
    }
    // A double read as an integer truncates toward zero; values out of range saturate.
    const double d = std::get<double>(*value);
    // Infinities give 0 here, like NaN, and do not saturate.
    if (!std::isfinite(d)) {
        return 0;
    }
    // The maximum rounds up to 2^63 as a double, which no longer fits, so equality must saturate
    // too: the cast below would be undefined for it.
    if (d >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (d <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(d);
}

double InputEvent::doubleField(std::uint32_t field) const {
    const FieldValue* value = find(field);
    if (value == nullptr) {
        return 0;
    }
    if (const auto* d = std::get_if<double>(value)) {
        return *d;
    }
    // Integers beyond 2^53 in magnitude may be rounded.
    return static_cast<double>(std::get<std::int64_t>(*value));
}

void InputEvent::store(std::uint32_t field, FieldValue value) {
    // Kept sorted by field number, so equal events compare equal whatever order fields were set in.
    const auto list = fields();
    auto it = std::lower_bound(list.begin(), list.end(), field, [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    if (it != list.end() && it->first == field) {
        // The new value also replaces the stored type: an integer 3 overwritten by 3.0 compares
        // unequal to the old one.
        it->second = value;
        return;
    }
    // An index, unlike the iterator, stays valid when the list moves to the heap below.
    const auto at = static_cast<std::size_t>(it - list.begin());
    if (!spilled_.empty()) {
        spilled_.emplace(spilled_.begin() + static_cast<std::ptrdiff_t>(at), field, value);
        return;
    }
    if (inlineCount_ < inlineFields) {
        // Shifts the tail from its end, as the ranges overlap. With fields 3, 9, 41 and a new 8,
        // `at` is 1: 41 and 9 move to slots 3 and 2, and 8 takes slot 1.
        std::move_backward(inline_.begin() + at, inline_.begin() + inlineCount_, inline_.begin() + inlineCount_ + 1);
        inline_[at] = Field{field, value};
        ++inlineCount_;
        return;
    }
    // Room for 16 lets the eight copied fields and the new one share a single allocation.
    spilled_.reserve(inlineFields * 2);
    spilled_.assign(inline_.begin(), inline_.end());
    spilled_.emplace(spilled_.begin() + static_cast<std::ptrdiff_t>(at), field, value);
    inline_ = {};
    inlineCount_ = 0;
}

// A field holding NaN makes an event unequal even to itself.
bool InputEvent::operator==(const InputEvent& other) const {
    return type == other.type && location == other.location && flags == other.flags && timestamp == other.timestamp &&
           unicodeString == other.unicodeString && hardwareSenderID == other.hardwareSenderID && std::ranges::equal(fields(), other.fields());
}

void InputEvent::setIntegerField(std::uint32_t field, std::int64_t value) { store(field, value); }

void InputEvent::setDoubleField(std::uint32_t field, double value) { store(field, value); }

bool InputEvent::isKeyboard() const {
    return type == InputEventType::keyDown || type == InputEventType::keyUp || type == InputEventType::flagsChanged;
}

bool InputEvent::isMouse() const {
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::mouseMoved:
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDragged:
    case InputEventType::scrollWheel:
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp:
    case InputEventType::otherMouseDragged:
        return true;
    // Tablet, gesture and system-defined events and the tap-disabled notices end here.
    default:
        return false;
    }
}

} // namespace morvane::platform
