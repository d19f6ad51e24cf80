#pragma once

#include "Platform/Workspace.hpp"

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace morvane::platform::x11 {

class X11Connection;

// An application started without being brought forward. Its startup notification id carries the
// time 0 (the launch answers no input of the moment), so a window manager that follows startup
// notification gives its first window no focus; and since a window manager may not, the window
// that was active keeps the focus: should a window of the started process (or of one it started)
// become active while the application comes up, the focus goes back.
namespace X11BackgroundLaunch {

// How long after the launch a window of it taking the focus is undone.
inline constexpr double watchSeconds = 10;
inline constexpr double pollSeconds = 0.1;

// "fenro-<our pid>-<host>-<program's name>-<sequence>_TIME0", the form the protocol gives.
std::string startupIdentifier(const std::string& program);
// Watches on the main loop; it ends early when the person moves the focus to a window of
// another process. Nothing happens once the connection is gone.
void keepFocus(std::weak_ptr<X11Connection> connection, ProcessID launched, xcb_window_t previous,
               double seconds = watchSeconds);
// Whether `pid` is `ancestor` or one of its descendants, from /proc.
bool descendsFrom(ProcessID pid, ProcessID ancestor);

} // namespace X11BackgroundLaunch

} // namespace morvane::platform::x11
