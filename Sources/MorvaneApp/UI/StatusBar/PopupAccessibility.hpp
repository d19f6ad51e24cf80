#pragma once

namespace morvane::app::PopupAccessibility {

// Puts the open pop-ups (the tray menu and its submenu, the control-centre card) among the
// application's children in the accessibility tree. Qt leaves pop-up windows out of the tree, so
// an assistive tool that walks it (rather than following focus) could not find the tray menu, the
// program's main way in. Installed when the program is loaded, before anything asks for the
// application's accessible root; calling it again does nothing.
void install();

} // namespace morvane::app::PopupAccessibility
