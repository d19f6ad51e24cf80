#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::platform {

// Launch at login: the XDG autostart entry $XDG_CONFIG_HOME/autostart/fenro.desktop, which the
// session starts at login.
namespace AutostartEntry {

std::filesystem::path path();
bool isEnabled();
// Writes the entry (atomically) to start `executable`; a message when it cannot be written.
std::expected<void, std::string> enable(const std::filesystem::path& executable);
// Removes the entry; none there is no failure.
std::expected<void, std::string> disable();
// The entry's text for `executable`, its path quoted as the desktop entry format asks.
std::string text(const std::filesystem::path& executable);

} // namespace AutostartEntry

} // namespace morvane::platform
