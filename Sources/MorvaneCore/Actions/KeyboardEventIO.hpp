#pragma once

#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace morvane {

// The replaceable steps of posting synthesized keyboard input. The emitters of KeySimulation run
// against this record; callers build it from the live operations or from test doubles.
struct KeyboardEventIO {
    // Whether synthetic events may be posted at all.
    std::function<bool()> permitted;
    // One keyboard event of the emission's event source.
    std::function<std::optional<platform::InputEvent>(std::uint16_t keyCode, bool keyDown)> makeKey;
    // One system-defined key event (media, volume, brightness).
    std::function<std::optional<platform::InputEvent>(std::int32_t key, bool keyDown)> makeSystem;
    std::function<void(const platform::InputEvent& event)> post;
    std::function<void(std::uint32_t microseconds)> pause;
    // Whether the process the emission is meant for is still frontmost.
    std::function<bool()> isTargetCurrent = [] { return true; };
    // Last gate before the first event is posted; may begin the request's permit.
    std::function<bool()> beginEmission = [] { return true; };
    // Whether the keyboard can type the character at all: its layout has it, or a key can be lent
    // to it for the moment. A text leaves out what it cannot type, and says so.
    std::function<bool(char32_t character)> canType = [](char32_t) { return true; };
    // The window that has the keyboard now, asked of the desktop; nothing where it does not say.
    std::function<std::optional<std::uint64_t>()> focusedWindow = [] { return std::optional<std::uint64_t>(); };
    // How many notices of a focus change the desktop has given so far, as they were read (no
    // question to the desktop): while it stays the same, the focus is where `focusedWindow` last
    // said. Nothing where the desktop gives none; `focusedWindow` is then asked each time.
    std::function<std::optional<std::uint64_t>()> focusNotices = [] { return std::optional<std::uint64_t>(); };
};

} // namespace morvane
