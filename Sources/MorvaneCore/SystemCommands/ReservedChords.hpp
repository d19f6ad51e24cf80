#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <optional>
#include <string>

namespace morvane::ReservedChords {

// Chords the X server and the virtual terminals act on themselves before any application sees
// them: Ctrl+Alt+Backspace ends the session where zapping is on, Ctrl+Alt+F1…F12 switch to
// another console; the window manager takes Alt+Tab (and Alt+Shift+Tab) for its own window list
// before the application in front sees it. A rule that posts one of them does that instead of
// what its name says.
// Modifiers are read as they are posted (the stored Command is Ctrl, Option is Alt); other
// modifiers held with them do not stop the server.
bool isReserved(const ShortcutAction& shortcut);

// The warning a person reads before such a chord is saved, naming it as the desktop writes it;
// nothing for any other chord.
std::optional<std::string> warning(const ShortcutAction& shortcut);

} // namespace morvane::ReservedChords
