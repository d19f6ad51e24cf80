/*
 * Describes a window-drag modifier by its stored name, label, symbol and event-flag bits, and
 * tests an event's flags against it. The move and resize tests keep only the four main modifiers
 * and require an exact match, so an extra modifier makes a test fail. Fn lies outside that mask
 * and is tested separately.
 */
#include "MorvaneCore/Configuration/WindowDragModifier.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

const std::array<WindowDragModifier, 6>& WindowDragModifier::allCases() {
    static constexpr std::array<WindowDragModifier, 6> cases{option, command, controlCommand, controlOption, optionCommand, fnGlobe};
    return cases;
}

std::string_view WindowDragModifier::rawValue() const {
    switch (value) {
    case option: return "option";
    case command: return "command";
    case controlCommand: return "controlCommand";
    case controlOption: return "controlOption";
    case optionCommand: return "optionCommand";
    case fnGlobe: return "fnGlobe";
    }
    // Reached only if the value is none of the six enumerators; the other switches over names,
    // symbols and flags fall back to option as well.
    return "option";
}

std::optional<WindowDragModifier> WindowDragModifier::fromRawValue(std::string_view raw) {
    for (const WindowDragModifier modifier : allCases()) {
        if (modifier.rawValue() == raw) return modifier;
    }
    return std::nullopt;
}

std::string_view WindowDragModifier::displayNameKey() const {
    switch (value) {
    case option: return "snap.anywhere.mod.option";
    case command: return "snap.anywhere.mod.command";
    case controlCommand: return "snap.anywhere.mod.ctrl_cmd";
    case controlOption: return "snap.anywhere.mod.ctrl_opt";
    case optionCommand: return "snap.anywhere.mod.opt_cmd";
    case fnGlobe: return "snap.anywhere.mod.fn";
    }
    return "snap.anywhere.mod.option";
}

std::string WindowDragModifier::displayName() const { return L10n::tr(displayNameKey()); }

WindowDragModifier::EventFlags WindowDragModifier::requiredCGFlags() const {
    switch (value) {
    case option: return optionFlag;
    case command: return commandFlag;
    case controlCommand: return controlFlag | commandFlag;
    case controlOption: return controlFlag | optionFlag;
    case optionCommand: return optionFlag | commandFlag;
    case fnGlobe: return secondaryFnFlag;
    }
    return optionFlag;
}

std::string_view WindowDragModifier::shortSymbol() const {
    switch (value) {
    case option: return "⌥";
    case command: return "⌘";
    case controlCommand: return "⌃⌘";
    case controlOption: return "⌃⌥";
    case optionCommand: return "⌥⌘";
    case fnGlobe: return "fn";
    }
    return "⌥";
}

bool WindowDragModifier::matchesMoveFlags(EventFlags flags) const {
    const EventFlags main = flags & mainModifiersMask;
    // The Fn bit is not in the masked flags, so comparing those with requiredCGFlags could never
    // succeed. Fn must be set and the four main modifiers clear.
    if (value == fnGlobe) return (flags & secondaryFnFlag) != 0 && main == 0;
    // For controlCommand the masked flags must be 0x140000; adding Shift gives 0x160000, which is
    // no longer a move but passes the Shift resize test. Bits outside the mask, Fn included, are
    // ignored here.
    return main == requiredCGFlags();
}

bool WindowDragModifier::matchesResizeRightDragFlags(EventFlags flags) const { return matchesMoveFlags(flags); }

bool WindowDragModifier::matchesResizeShiftLeftDragFlags(EventFlags flags) const {
    const EventFlags main = flags & mainModifiersMask;
    if (value == fnGlobe) return (flags & secondaryFnFlag) != 0 && main == shiftFlag;
    return main == (requiredCGFlags() | shiftFlag);
}

WindowDragModifier::EventFlags WindowDragModifier::scrubbedEventFlags(EventFlags flags, bool removingShift) const {
    // Other bits pass through unchanged. For option, 0xA0000 becomes 0x20000, and 0 when Shift is
    // removed too.
    EventFlags scrubbed = flags & ~requiredCGFlags();
    if (removingShift) scrubbed &= ~shiftFlag;
    return scrubbed;
}

// Only the single modifiers option and command have a left-button trigger to collide with here;
// the other four values report no conflict.
bool WindowDragModifier::conflictsWithGestureTrigger(TriggerButtonType trigger) const {
    switch (value) {
    case option: return trigger == TriggerButtonType::leftMouseWithOption;
    case command: return trigger == TriggerButtonType::leftMouseWithCommand;
    default: return false;
    }
}

} // namespace morvane
