#pragma once

#include "Platform/Geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvane::platform {

// Event types, numbered as the window server numbers them (bit n of an event mask is type n).
enum class InputEventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    systemDefined = 14,
    scrollWheel = 22,
    tabletPointer = 23,
    tabletProximity = 24,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    gesture = 29,
    // Notices a tap receives instead of events; never in an event mask.
    tapDisabledByTimeout = 0xFFFFFFFEu,
    tapDisabledByUserInput = 0xFFFFFFFFu,
};

constexpr std::uint64_t eventMaskBit(InputEventType type) {
    const auto n = static_cast<std::uint32_t>(type);
    return n < 64 ? (std::uint64_t{1} << n) : 0;
}

// Numbered event fields. Integer and double reads of one field see the same value.
namespace EventField {
inline constexpr std::uint32_t mouseEventNumber = 0;
inline constexpr std::uint32_t mouseEventClickState = 1;
inline constexpr std::uint32_t mouseEventPressure = 2;
inline constexpr std::uint32_t mouseEventButtonNumber = 3;
inline constexpr std::uint32_t mouseEventDeltaX = 4;
inline constexpr std::uint32_t mouseEventDeltaY = 5;
inline constexpr std::uint32_t mouseEventSubtype = 7;
inline constexpr std::uint32_t keyboardEventAutorepeat = 8;
inline constexpr std::uint32_t keyboardEventKeycode = 9;
inline constexpr std::uint32_t keyboardEventKeyboardType = 10;
inline constexpr std::uint32_t scrollWheelEventDeltaAxis1 = 11;
inline constexpr std::uint32_t scrollWheelEventDeltaAxis2 = 12;
inline constexpr std::uint32_t eventSourceUnixProcessID = 41;
inline constexpr std::uint32_t eventSourceUserData = 42;
inline constexpr std::uint32_t eventSourceStateID = 45;
inline constexpr std::uint32_t scrollWheelEventIsContinuous = 88;
inline constexpr std::uint32_t mouseEventWindowUnderMousePointer = 91;
inline constexpr std::uint32_t mouseEventWindowUnderMousePointerThatCanHandleThisEvent = 92;
inline constexpr std::uint32_t scrollWheelEventFixedPtDeltaAxis1 = 93;
inline constexpr std::uint32_t scrollWheelEventFixedPtDeltaAxis2 = 94;
inline constexpr std::uint32_t scrollWheelEventPointDeltaAxis1 = 96;
inline constexpr std::uint32_t scrollWheelEventPointDeltaAxis2 = 97;
inline constexpr std::uint32_t scrollWheelEventScrollPhase = 99;
inline constexpr std::uint32_t scrollWheelEventMomentumPhase = 123;
// System-defined events (media, volume and brightness keys).
inline constexpr std::uint32_t systemDefinedSubtype = 200;
inline constexpr std::uint32_t systemDefinedData1 = 201;
inline constexpr std::uint32_t systemDefinedData2 = 202;
// 1 on a button or key press that reaches its application whatever the taps answer: where taps
// only observe, a press no grab of ours caught (another client's grab took it first, an open
// pop-up menu's say) has already gone on by the time the taps see it. A tap can neither keep it
// nor give it back without the application getting it twice.
inline constexpr std::uint32_t unswallowable = 210;
} // namespace EventField

using EventFlags = std::uint64_t;

namespace EventFlag {
inline constexpr EventFlags alphaShift = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags alternate = 0x80000;
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags numericPad = 0x200000;
inline constexpr EventFlags help = 0x400000;
inline constexpr EventFlags secondaryFn = 0x800000;
inline constexpr EventFlags nonCoalesced = 0x100;
// The modifier keys a user holds (what source flag state reports).
inline constexpr EventFlags deviceIndependentMask = 0xFFFF0000;
} // namespace EventFlag

// A four-character code as an integer: the first character in the highest byte.
constexpr std::int64_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(i < code.size() ? code[i] : ' ');
    }
    return value;
}

// One input event: what a tap sees, replaces and what an application receives.
struct InputEvent {
    using FieldValue = std::variant<std::int64_t, double>;

    InputEventType type = InputEventType::null;
    // Window-server coordinates.
    Point location;
    EventFlags flags = 0;
    // Nanoseconds of the raw uptime clock.
    std::uint64_t timestamp = 0;
    // The text a keyboard event types, as UTF-16 code units.
    std::u16string unicodeString;
    // The hardware device that produced the event; empty for synthetic events and when the
    // backend cannot tell.
    std::optional<std::uint64_t> hardwareSenderID;

    static InputEvent keyboard(std::uint16_t keyCode, bool keyDown, EventFlags flags = 0);
    static InputEvent mouse(InputEventType type, Point location, std::uint32_t button = 0);

    std::int64_t integerField(std::uint32_t field) const;
    double doubleField(std::uint32_t field) const;
    void setIntegerField(std::uint32_t field, std::int64_t value);
    void setDoubleField(std::uint32_t field, double value);
    bool hasField(std::uint32_t field) const;

    std::uint16_t keyCode() const { return static_cast<std::uint16_t>(integerField(EventField::keyboardEventKeycode)); }
    std::int64_t sourcePid() const { return integerField(EventField::eventSourceUnixProcessID); }
    std::int64_t sourceUserData() const { return integerField(EventField::eventSourceUserData); }
    std::uint32_t buttonNumber() const { return static_cast<std::uint32_t>(integerField(EventField::mouseEventButtonNumber)); }
    bool isUnswallowable() const { return integerField(EventField::unswallowable) != 0; }

    bool isKeyboard() const;
    bool isMouse() const;
    bool isTapDisabledNotice() const {
        return type == InputEventType::tapDisabledByTimeout || type == InputEventType::tapDisabledByUserInput;
    }

    bool operator==(const InputEvent& other) const;

private:
    using Field = std::pair<std::uint32_t, FieldValue>;
    // Few fields are set per event, so a sorted list beats a map. The first few live in the event
    // itself: events are made and copied several times a click, and a heap list cost an
    // allocation on most field writes and on every copy. More than fit go to the heap, all of them.
    static constexpr std::size_t inlineFields = 8;

    std::span<const Field> fields() const;
    std::span<Field> fields();
    const FieldValue* find(std::uint32_t field) const;
    void store(std::uint32_t field, FieldValue value);

    std::array<Field, inlineFields> inline_{};
    std::uint8_t inlineCount_ = 0;
    // Every field once more were set than fit inline (then `inlineCount_` stays 0).
    std::vector<Field> spilled_;
};

} // namespace morvane::platform
