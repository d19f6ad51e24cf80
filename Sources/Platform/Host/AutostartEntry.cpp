#include "Platform/Host/AutostartEntry.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <unistd.h>

#include <cstdlib>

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

// The raw value of `key` in the [Desktop Entry] group (none: not there).
std::optional<std::string_view> mainGroupValue(std::string_view text, std::string_view key) {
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
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
        return trimmed(line.substr(equals + 1));
    }
    return std::nullopt;
}

// Hidden=true in the [Desktop Entry] group means the entry was deleted by the user.
bool isHidden(std::string_view text) { return mainGroupValue(text, "Hidden") == "true"; }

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

namespace {

// The entry's text, empty when it is there but cannot be read (the session still starts it).
std::optional<std::string> entryText(const std::filesystem::path& file) {
    if (!Files::exists(file)) return std::nullopt;
    auto text = Files::read(file, 1u << 20);
    return text ? *text : std::string();
}

} // namespace

State state() {
    const auto file = path();
    return stateOf(entryText(file), folderWritable(file.parent_path()));
}

bool isEnabled() { return state() == State::enabled; }

namespace {

// The value of Exec= in the [Desktop Entry] group, with the string format's escapes undone.
std::optional<std::string> execValue(std::string_view text) {
    const auto raw = mainGroupValue(text, "Exec");
    if (!raw) return std::nullopt;
    std::string value;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        if ((*raw)[i] == '\\' && i + 1 < raw->size()) {
            const char next = (*raw)[++i];
            value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            value += (*raw)[i];
        }
    }
    return value;
}

// The first argument of an Exec value: quoted ('"' with '\\' escapes inside) or up to a space.
std::string firstArgument(std::string_view exec) {
    while (!exec.empty() && (exec.front() == ' ' || exec.front() == '\t')) exec.remove_prefix(1);
    std::string argument;
    if (!exec.empty() && exec.front() == '"') {
        for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            argument += exec[i];
        }
        return argument;
    }
    for (char c : exec) {
        if (c == ' ' || c == '\t') break;
        argument += c;
    }
    return argument;
}

// The file a path names once its links are followed; the path itself when it cannot be read.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

} // namespace

std::optional<std::filesystem::path> program(std::string_view entryText) {
    const auto exec = execValue(entryText);
    if (!exec) return std::nullopt;
    std::string argument = firstArgument(*exec);
    // "%%" is a literal percent sign, quoted or not.
    for (auto at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1)) argument.erase(at, 1);
    if (argument.empty()) return std::nullopt;
    if (argument.find('/') != std::string::npos) return std::filesystem::path(argument);
    const char* searchPath = std::getenv("PATH");
    if (!searchPath) return std::nullopt;
    std::string_view folders = searchPath;
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty()) {
            const auto candidate = std::filesystem::path(folder) / argument;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool starts(std::string_view entryText, const std::filesystem::path& executable) {
    const auto started = program(entryText);
    if (!started || executable.empty()) return false;
    return resolved(*started) == resolved(executable);
}

State stateFor(const std::filesystem::path& executable) {
    const auto file = path();
    const auto entry = entryText(file);
    const bool writable = folderWritable(file.parent_path());
    const State any = stateOf(entry, writable);
    if (any != State::enabled || starts(*entry, executable)) return any;
    // Another program's entry: off here, and on only once this program's entry replaces it.
    return writable ? State::disabled : State::unavailable;
}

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
