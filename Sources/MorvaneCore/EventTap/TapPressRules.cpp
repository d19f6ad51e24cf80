/*
 * Answers small yes-or-no questions about a mouse press, a key press, a clicked element or a
 * point, from the arguments and fixed constants. The functions do not depend on one another's
 * results, so they can be asked in whatever order a press path needs them.
 */
#include "MorvaneCore/EventTap/TapPressRules.hpp"

#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

namespace morvane::TapPressRules {

bool leftTriggerMatches(TriggerButtonType trigger, platform::EventFlags flags) {
    // Bits outside the four main modifiers are dropped before the exact comparison. Option with
    // such a bit still matches the Option trigger, while Option with Shift does not.
    const auto mods = flags & mainModifiers;
    switch (trigger) {
    case TriggerButtonType::leftMouseWithOption: return mods == platform::EventFlag::alternate;
    case TriggerButtonType::leftMouseWithCommand: return mods == platform::EventFlag::command;
    case TriggerButtonType::leftMouseWithControl: return mods == platform::EventFlag::control;
    default: return false;
    }
}

bool isMenuDropdownRole(std::string_view role) {
    return role == "AXMenuBarItem" || role == "AXPopUpButton" || role == "AXMenuButton";
}

bool isPlainElementClick(const std::optional<PassiveClickAction>& click) {
    if (!click) return false;
    if (click->windowAction == WindowActionType::minimize || click->windowAction == WindowActionType::closeWindow) return false;
    return click->role != "AXCloseButton" && click->role != "AXMinimizeButton";
}

bool isInputMethod(const std::optional<std::string>& bundleIdentifier, const std::optional<std::string>& ownerName) {
    const auto view = [](const std::optional<std::string>& s) { return s ? std::optional<std::string_view>(*s) : std::nullopt; };
    return InputMethodSurfaceCatalog::isInputMethod(view(bundleIdentifier), view(ownerName));
}

bool anyMainModifier(platform::EventFlags flags) { return (flags & mainModifiers) != 0; }

bool keystrokeChangesWindows(std::int64_t keyCode, platform::EventFlags flags) {
    namespace V = VirtualKeyCode;
    // Checked before the cast, so a code outside 0 to 0xFFFF cannot be cut down to a key that is
    // listed below.
    if (keyCode < 0 || keyCode > 0xFFFF) return false;
    const auto key = static_cast<V::Code>(keyCode);
    // Escape counts with whatever modifiers are held, so it is answered before they are looked at.
    if (key == V::escape) return true;
    namespace F = platform::EventFlag;
    // Shift is left out of the mask: Alt+Shift+Tab is judged as Alt+Tab. The switch then needs the
    // exact combination, so Ctrl+Alt with a digit is no match although Ctrl with a digit is.
    const auto mods = flags & (F::command | F::alternate | F::control);
    static constexpr std::array digits{V::one, V::two, V::three, V::four, V::five, V::six, V::seven, V::eight, V::nine};
    const bool digit = std::ranges::find(digits, key) != digits.end();
    const bool arrow = key == V::leftArrow || key == V::rightArrow || key == V::upArrow || key == V::downArrow;
    switch (mods) {
    case F::alternate: return key == V::tab || key == V::f4 || key == V::backquote;
    case F::control: return key == V::tab || arrow || key == V::d || key == V::h || digit;
    case F::command: return key == V::w || key == V::q || key == V::tab || key == V::pageUp || key == V::pageDown || digit;
    case F::command | F::alternate: return arrow;
    default: return false;
    }
}

bool isInCloseButtonArea(platform::Point p, const platform::Rect& frame) {
    const platform::Rect left{frame.origin, closeButtonArea};
    // For a frame from x 100 to 900 the right area starts at 810 and is 40 high. In a window
    // narrower than 180 the two areas overlap, which does no harm as either one is enough.
    const platform::Rect right{{frame.maxX() - closeButtonArea.width, frame.minY()}, closeButtonArea};
    return left.contains(p) || right.contains(p);
}

} // namespace morvane::TapPressRules
