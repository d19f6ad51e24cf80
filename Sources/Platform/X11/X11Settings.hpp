#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::x11 {

class X11Connection;

// The desktop's settings as its settings manager publishes them (XSETTINGS: the owner of the
// _XSETTINGS_S<screen> selection keeps them in its _XSETTINGS_SETTINGS property).
namespace X11Settings {
// An integer setting ("Net/DoubleClickTime"); nothing without a settings manager or the setting.
std::optional<std::int32_t> integer(X11Connection& connection, std::string_view name);
// The same, read from the property's bytes.
std::optional<std::int32_t> integerIn(const std::vector<std::uint8_t>& bytes, std::string_view name);
// A text setting ("Net/IconThemeName"); nothing without a settings manager or the setting.
std::optional<std::string> text(X11Connection& connection, std::string_view name);
std::optional<std::string> textIn(const std::vector<std::uint8_t>& bytes, std::string_view name);
} // namespace X11Settings

} // namespace morvane::platform::x11
