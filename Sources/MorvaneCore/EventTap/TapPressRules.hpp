#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

// Small pure tests the press paths of the tap make.
namespace TapPressRules {

// Shift, Control, Option and Command.
inline constexpr platform::EventFlags mainModifiers = 0x1E0000;
// How far a watched left click may move and still be a click.
inline constexpr double clickMoveTolerance = 16;
// How far a left drag must go before a window drag target is captured late.
inline constexpr double lateCaptureDistance = 8;
// The area of a window's close and minimize buttons in either top corner of its frame (a window
// manager's theme puts them at the left or, mostly, at the right).
inline constexpr platform::Size closeButtonArea{90, 40};

// Whether a left press with these flags is the left-button trigger (exactly its one modifier).
bool leftTriggerMatches(TriggerButtonType trigger, platform::EventFlags flags);

bool anyMainModifier(platform::EventFlags flags);

// The roles of elements whose click opens a menu that a drag may go on into.
bool isMenuDropdownRole(std::string_view role);
// A click on an ordinary element: not a window's close or minimize control (by its window action
// or its role). False without a click.
bool isPlainElementClick(const std::optional<PassiveClickAction>& click);

// An input-method surface (candidate window, palette), by bundle identifier and owner name.
bool isInputMethod(const std::optional<std::string>& bundleIdentifier, const std::optional<std::string>& ownerName);

// A key press that usually changes the windows on screen on this desktop (flags as stored:
// command is Ctrl, option Alt, control Super): Escape; Alt with Tab, F4 or `; Super with Tab, an
// arrow, D, H or a digit; Ctrl with W, Q, Tab, Page Up, Page Down or a digit; Ctrl+Alt with an
// arrow (another workspace).
bool keystrokeChangesWindows(std::int64_t keyCode, platform::EventFlags flags);

// Whether a release point lies where a window's close and minimize buttons may sit: either top
// corner (the release only asks for a focus check, so a corner too many costs nothing).
bool isInCloseButtonArea(platform::Point point, const platform::Rect& windowFrame);

} // namespace TapPressRules

} // namespace morvane
