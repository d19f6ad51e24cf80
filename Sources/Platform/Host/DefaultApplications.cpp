/*
 * Answers which applications the desktop would open a MIME type with, by reading the text files in
 * which desktops keep those choices. desktopFolders turns the XDG environment variables into
 * ordered lists of files and folders, and applicationsFor walks them in that order, appending its
 * matches to one list. Nothing is cached, so each query reads the files anew, and precedence rests
 * wholly on the order of the folders and of the passes over them.
 */
#include "Platform/Host/DefaultApplications.hpp"

#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace morvane::platform::DefaultApplications {
namespace {

namespace fs = std::filesystem;

// A mimeapps list is some kilobytes and a cache some hundred; a FIFO or a huge file of that name is
// not read.
constexpr std::size_t maxListBytes = 4u << 20;

// An unset or empty variable gives the fallback. Entries that are not absolute are dropped, so a
// variable holding only relative paths gives an empty list and not the fallback.
std::vector<std::string> splitPaths(const char* value, const char* fallback) {
    std::vector<std::string> out;
    std::istringstream list(value && *value ? value : fallback);
    for (std::string dir; std::getline(list, dir, ':');) {
        if (dir.starts_with('/')) out.push_back(dir);
    }
    return out;
}

// The entries `mime` names in `group` of one list, in the list's order.
void appendFrom(const fs::path& list, std::string_view group, const std::string& mime, std::vector<std::string>& out) {
    const auto bytes = Files::readRegular(list, maxListBytes);
    if (!bytes) return;
    std::istringstream in(*bytes);
    bool inGroup = false;
    const std::string key = mime + "=";
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line) && ++lines < 200000;) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        // The key ends in '=', so text/x does not match a line for text/x-c.
        if (!inGroup || !line.starts_with(key)) continue;
        std::istringstream values(line.substr(key.size()));
        for (std::string value; std::getline(values, value, ';');) {
            while (!value.empty() && value.back() == ' ') value.pop_back();
            // Eight is the length of ".desktop": "a.desktop;b.desktop;" gives a and b.
            if (value.ends_with(".desktop")) value.resize(value.size() - 8);
            if (!value.empty() && value.find('/') == std::string::npos) out.push_back(std::move(value));
        }
    }
}

} // namespace

std::vector<fs::path> mimeappsLists() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const auto desktops = currentDesktopNames(current ? current : "");
    std::vector<fs::path> folders{SystemInfo::configHome()};
    for (const auto& dir : splitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) folders.emplace_back(dir);
    folders.push_back(SystemInfo::dataHome() / "applications");
    for (const auto& dir : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        folders.push_back(fs::path(dir) / "applications");
    }
    std::vector<fs::path> lists;
    for (const auto& folder : folders) {
        // Folder order outranks the desktop's own name: the common list in the user's
        // configuration folder still comes before a desktop's list in /etc/xdg.
        for (const auto& desktop : desktops) lists.push_back(folder / (desktop + "-mimeapps.list"));
        lists.push_back(folder / "mimeapps.list");
    }
    return lists;
}

Folders desktopFolders() {
    Folders folders{.mimeappsLists = mimeappsLists(), .applicationDirectories = {SystemInfo::dataHome() / "applications"}};
    for (const auto& dir : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        folders.applicationDirectories.push_back(fs::path(dir) / "applications");
    }
    return folders;
}

std::vector<std::string> applicationsFor(const std::string& mime, const Folders& folders) {
    std::vector<std::string> out;
    // An '=' in the type could match part of a line's value, and a line starting with '[' is taken
    // for a group header, so such names are refused.
    if (mime.empty() || mime.find_first_of("\n=[") != std::string::npos) return out;
    // The order of the passes is the ranking: a default in the last list comes before an added
    // association in the first.
    for (const auto& list : folders.mimeappsLists) appendFrom(list, "Default Applications", mime, out);
    for (const auto& dir : folders.applicationDirectories) appendFrom(dir / "defaults.list", "Default Applications", mime, out);
    for (const auto& list : folders.mimeappsLists) appendFrom(list, "Added Associations", mime, out);
    for (const auto& dir : folders.applicationDirectories) appendFrom(dir / "mimeinfo.cache", "MIME Cache", mime, out);
    return out;
}

} // namespace morvane::platform::DefaultApplications
