#pragma once

namespace morvane::app::ToolkitPointerNotices {

// Two things Qt asks the X server to tell its connection about and, where the server has XKB,
// never reads: every change of the keyboard's XKB state, the pointer's buttons among them (Qt reads
// the modifiers and the group), and the pointer entering and leaving the root window, which the
// server reports at every grab of the pointer and its end (Qt reads a crossing's modifiers only
// without XKB, and the rest only for its own windows). Each click on the desktop (the user's, the
// one this program hands back, and the window manager's grab for its focus click) then cost about
// six wake-ups of Qt's event thread and the main thread for nothing. This leaves the buttons out of
// the XKB notices (the modifiers and the group still come) and the crossings out of the root's
// mask; the rest of what Qt selected stays. Nothing off X11 or without XKB. Main thread, once the
// application object exists.
void leaveOut();

} // namespace morvane::app::ToolkitPointerNotices
