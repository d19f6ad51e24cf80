#pragma once

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The desktop's own list of applications: the desktop entries (.desktop files) of the XDG data
// folders, Flatpak's exported entries included. An application's identity is its desktop-entry
// id ("org.gnome.Calculator", "firefox-esr").
namespace DesktopApplications {

struct Entry {
    std::string id;
    std::filesystem::path path;
    // The [Desktop Entry] group's values as written (localized values resolved for `languages`).
    std::string type;
    std::optional<std::string> name;
    std::optional<std::string> exec;
    std::optional<std::string> icon;
    std::optional<std::string> comment;
    bool noDisplay = false;
    bool hidden = false;
    std::vector<std::string> mimeTypes;
    bool operator==(const Entry&) const = default;
};

// $XDG_DATA_HOME/applications, each of $XDG_DATA_DIRS, then Flatpak's exports (the user's and
// the system's) when the data folders do not already name them.
std::vector<std::filesystem::path> applicationDirectories();

// Reads one entry file; `languages` are the locale names whose Name[...] is preferred, in order
// ("zh_CN", "zh"). None when the file has no [Desktop Entry] group.
std::optional<Entry> read(const std::filesystem::path& path, std::string id, const std::vector<std::string>& languages = {});

// Every entry of the folders (an id found earlier hides the same id later), read.
std::vector<Entry> scan(const std::vector<std::filesystem::path>& directories, const std::vector<std::string>& languages = {});

// The entries a person would choose from: applications that are shown in menus, sorted by name
// (case folded), then id.
std::vector<Entry> choosable(std::vector<Entry> entries);

// The selection a chosen entry stands for: Type=Application, an Exec line, not hidden, and an
// id that passes ApplicationSelection::validated (not "*", no white space); none otherwise.
std::optional<ApplicationSelection> selection(const Entry& entry);

// The Name[...] locale keys for the interface language ("zh-Hans" → zh_CN, zh_SG, zh).
std::vector<std::string> localeKeysFor(std::string_view interfaceLanguage);

} // namespace DesktopApplications
} // namespace morvane::app
