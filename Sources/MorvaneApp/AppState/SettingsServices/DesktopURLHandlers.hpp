#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// Which program the desktop would open a link with, as xdg-open decides it: for a scheme, the
// default of "x-scheme-handler/<scheme>" in the mimeapps.list files, else any desktop entry that
// declares that type (web links also the $BROWSER program); for a file link, an existing file.
namespace DesktopURLHandlers {

// None when xdg-open is missing or nothing handles the link.
std::optional<std::string> handlerFor(const std::string& url);

// The same over given folders and a given opener check (tests).
struct Lookup {
    std::vector<std::filesystem::path> mimeappsLists;
    std::vector<std::filesystem::path> applicationDirectories;
    std::optional<std::string> browserVariable;
    bool openerInstalled = true;
};
std::optional<std::string> handlerFor(const std::string& url, const Lookup& lookup);
// The lists of the XDG base directories and MIME applications rules, the desktop's own ones first.
std::vector<std::filesystem::path> mimeappsLists();

// "file://" and the percent-encoded absolute path.
std::string fileURL(const std::filesystem::path& path);

} // namespace DesktopURLHandlers
} // namespace morvane::app
