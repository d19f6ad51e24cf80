#pragma once

#include <functional>

namespace morvane::app::ToolkitRootNotices {

// Qt selects every property change of the root window on its connection, and the window manager
// sets the root's stacking list again at every click on the desktop (the click raises the window
// clicked): each click handed back then woke Qt's event thread and the main thread for a notice
// Qt does nothing with. Qt reads only two of the root's properties (the work area, what the window
// manager supports) and takes each notice's time as the server's current time, which it puts on
// the windows it shows and on its activation requests. This leaves the root's property changes
// out of Qt's selection; the desktop connection, which reads them all anyway, sends those two on
// to a window of Qt's connection as they come, and catchUp() gives Qt the newest notice's time.
// Nothing off X11, or where no desktop connection of ours reads the root. Main thread, once the
// application object exists.
void leaveOut();

// Sends Qt the time of the newest root property notice when it moved on since the last call, so
// that what the main thread shows or activates next carries a time no older than the last click
// the window manager saw before this turn. Qt takes the time only once it has read the notice, so
// a turn that sent one (or finds one still on its way) waits for it: true then, and `caughtUp`
// runs once Qt has handled the notice (or after 50 ms, should it never come). A window activated
// with an older time than the person's last click elsewhere is refused by a window manager that
// prevents focus stealing. Cheap when nothing changed (an atomic read); main thread, at each turn
// of the engine's main loop.
bool catchUp(const std::function<void()>& caughtUp);

} // namespace morvane::app::ToolkitRootNotices
