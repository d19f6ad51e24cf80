#pragma once

namespace morvane::app::ToggleAccessibility {

// Once per process, after the application object exists: every switch and check box (the kit's
// switch, any QCheckBox) is reached by assistive technology through an interface whose
// "Toggle" action clicks the control, as the mouse and Space do. Qt's own interface flips the
// state without a click, so the pages, which act on a click, never heard of the change: the
// control showed the new state while nothing was written. A program's own setChecked() still
// changes the look alone.
void install();

} // namespace morvane::app::ToggleAccessibility
