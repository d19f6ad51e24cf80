#include "Platform/Host/AutostartEntry.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <unistd.h>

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

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Hidden=true in the [Desktop Entry] group means the entry was deleted by the user.
bool isHidden(std::string_view text) {
    bool inMainGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "Hidden") continue;
        return trimmed(line.substr(equals + 1)) == "true";
    }
    return false;
}

// The folder can take the entry: it exists and is writable, or the nearest folder above it that
// exists is, so that it can be made.
bool folderWritable(const std::filesystem::path& folder) {
    std::filesystem::path probe = folder;
    while (!probe.empty()) {
        if (Files::exists(probe)) return ::access(probe.c_str(), W_OK | X_OK) == 0;
        const auto parent = probe.parent_path();
        if (parent == probe) break;
        probe = parent;
    }
    return false;
}

} // namespace

State stateOf(const std::optional<std::string>& entryText, bool writable) {
    if (entryText && !isHidden(*entryText)) return State::enabled;
    return writable ? State::disabled : State::unavailable;
}

State state() {
    const auto file = path();
    std::optional<std::string> entry;
    if (Files::exists(file)) {
        // An entry that cannot be read is still there: the session starts it.
        auto text = Files::read(file, 1u << 20);
        entry = text ? *text : std::string();
    }
    return stateOf(entry, folderWritable(file.parent_path()));
}

bool isEnabled() { return state() == State::enabled; }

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
