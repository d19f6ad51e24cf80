#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {

// Launch at login: the XDG autostart entry $XDG_CONFIG_HOME/autostart/fenro.desktop, which the
// session starts at login.
namespace AutostartEntry {

std::filesystem::path path();

// Where launch at login stands, read from the entry itself every time (the user or the desktop's
// own tools may change it at any moment): present and not Hidden is on; absent or Hidden with a
// folder that cannot be written is unavailable; otherwise off.
enum class State { enabled, disabled, unavailable };
State state();
// The same reading for an entry's text and whether its folder can be written.
State stateOf(const std::optional<std::string>& entryText, bool folderWritable);
// True for an entry present and not Hidden.
bool isEnabled();
// The program an entry's Exec= starts: its first argument, unquoted as the desktop entry format
// asks, a bare name looked up in PATH (none: no Exec, or a name PATH does not hold).
std::optional<std::filesystem::path> program(std::string_view entryText);
// Whether the entry starts `executable` (the same file, through links too).
bool starts(std::string_view entryText, const std::filesystem::path& executable);
// Launch at login for `executable`: on only while the entry is present, not Hidden and starts that
// very program (an entry another copy wrote, a build folder's for one, is off for this one, and
// turning it on writes the entry anew); unavailable when the folder cannot be written.
State stateFor(const std::filesystem::path& executable);
// Writes the entry (atomically) to start `executable`; a message when it cannot be written.
std::expected<void, std::string> enable(const std::filesystem::path& executable);
// Removes the entry; none there is no failure.
std::expected<void, std::string> disable();
// The entry's text for `executable`, its path quoted as the desktop entry format asks.
std::string text(const std::filesystem::path& executable);

} // namespace AutostartEntry

} // namespace morvane::platform
