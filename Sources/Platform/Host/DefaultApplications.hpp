#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::platform::DefaultApplications {

// Where the desktop keeps its choice of application for each type: the mimeapps lists of the XDG
// configuration and data folders (the current desktop's own lists before the common one in each),
// then each applications folder's defaults.list and mimeinfo.cache.
struct Folders {
    std::vector<std::filesystem::path> mimeappsLists;
    std::vector<std::filesystem::path> applicationDirectories;
};

// The mimeapps lists of the XDG base directories, the desktop's own ones first.
std::vector<std::filesystem::path> mimeappsLists();
// This session's folders.
Folders desktopFolders();

// The desktop entry ids (without ".desktop") the desktop names for `mime`, best first: its
// defaults as `xdg-mime query default` reads them, then the lists' added associations, then the
// applications that declare the type in the folders' caches. Ids may repeat.
std::vector<std::string> applicationsFor(const std::string& mime, const Folders& folders);

} // namespace morvane::platform::DefaultApplications
