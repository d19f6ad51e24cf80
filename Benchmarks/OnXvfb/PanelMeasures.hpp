#pragma once

// The whole-program benchmark's panels: the settings window opened and closed in a program of its
// own, the switcher's hotkey, and a reopen request → the settings window shown.

#include "XvfbFigures.hpp"
#include "Support/X11TestSession.hpp"

#include <xcb/xcb.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace xvfbbench {

// The settings window opened (by a second start, which hands its request over) and closed (as its
// close button does) `cycles` times in a program of its own that shows its windows on the server:
// the process's size after the first closing and after the last, each once the pool workers that
// the opening started had their five idle seconds.
void measureSettingsCycles(morvane::testing::X11TestSession& session, const std::string& binary, int cycles,
                           const std::function<bool(const std::filesystem::path&)>& prepareHome);
// Asks the window manager to bring the window to the front, as a pager does.
void activate(xcb_connection_t* c, xcb_window_t window);
// openbox with no key bindings of its own, so that Alt+Tab reaches the program's switcher.
std::string switcherFriendlyOpenboxConfig(const std::filesystem::path& folder);
// The switcher's hotkey (Alt held, Tab pressed) → its panel viewable on the server, `rounds` times
// after one warm-up; Escape and the Alt release close it between rounds.
Figure measureSwitcherHotkey(morvane::testing::X11TestSession& session, int rounds);
// Asks the running program (its home `home`) to reopen, as a second start does, and waits until
// its settings window is viewable on the server; false when it is not within 10 s.
bool showSettingsWindow(morvane::testing::X11TestSession& session, const std::filesystem::path& home);
// A reopen request (what a second start sends) → the settings window viewable on the server: the
// first opening builds the window, the later ones show it again. The window is closed through
// the window manager between rounds, as its title bar's button does.
std::pair<Figure, Figure> measureSettingsOpen(morvane::testing::X11TestSession& session, const std::filesystem::path& home, int rounds);

} // namespace xvfbbench
