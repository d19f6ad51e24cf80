#include "Platform/Host/AutostartEntry.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

namespace morvane::platform::AutostartEntry {

namespace {

// A quoted argument of Exec=: inside double quotes, '"', '`', '$' and '\' are escaped with a
// backslash; and in the file's own string format every backslash is doubled once more.
std::string quotedArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '\\') {
            quoted += "\\\\\\\\";
        } else {
            if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
            if (c == '%') quoted += '%'; // a literal percent sign, not a field code
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

std::filesystem::path path() { return SystemInfo::configHome() / "autostart" / "fenro.desktop"; }

bool isEnabled() { return Files::exists(path()); }

std::string text(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Fenro\n"
           "Comment=Turn mouse strokes into commands\n"
           "Exec=" +
           quotedArgument(executable.string()) +
           "\n"
           "Icon=fenro\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::expected<void, std::string> enable(const std::filesystem::path& executable) {
    if (executable.empty() || !executable.is_absolute()) return std::unexpected("the program's own path is unknown");
    const auto file = path();
    if (auto made = Files::createDirectories(file.parent_path()); !made) {
        return std::unexpected("cannot create " + file.parent_path().string() + ": " + made.error().description());
    }
    if (auto written = Files::replaceAtomically(file, text(executable)); !written) {
        return std::unexpected("cannot write " + file.string() + ": " + written.error().description());
    }
    return {};
}

std::expected<void, std::string> disable() {
    const auto file = path();
    if (!Files::exists(file)) return {};
    if (auto removed = Files::remove(file); !removed) {
        return std::unexpected("cannot remove " + file.string() + ": " + removed.error().description());
    }
    return {};
}

} // namespace morvane::platform::AutostartEntry
