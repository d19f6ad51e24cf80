#pragma once

namespace morvane::app::ToolkitPointerNotices {

// Two things Qt asks the X server to tell its connection about, which it reads only on desktops
// this program never runs on (without XKB, or without XInput 2): every change of the keyboard's
// XKB state, the pointer's buttons among them, and the pointer entering and leaving the root
// window, which the server reports at every grab of the pointer and its end. Each click on the
// desktop (the user's, the one this program hands back, and the window manager's grab for its
// focus click) then woke Qt's event thread and the main thread about seven times for nothing.
// This leaves the buttons out of the XKB notices (the modifiers and the group still come) and the
// crossings out of the root's; the rest of what Qt selected stays. Nothing off X11. Main thread,
// once the application object exists.
void leaveOut();

} // namespace morvane::app::ToolkitPointerNotices
