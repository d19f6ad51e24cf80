#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace morvane::platform {

// Finds an icon file by name the way the freedesktop icon-theme rules do: the named theme, then
// the themes it inherits (depth first), then hicolor, then the icon loose in a base folder
// (/usr/share/pixmaps); in each theme a folder of the exact size and scale first, else the one
// nearest in pixels. PNG and SVG files count. Theme indexes are read once per lookup object, and
// so is each icon that no theme has: a miss is remembered (a theme that inherits itself, or any
// large theme, walks hundreds of folders for it). The names in a theme's folders are listed once
// too, at its first lookup, so an icon that none of them holds costs no look at its folders (a
// theme of thousands of folders would otherwise ask each for every name it lacks). A lookup object
// answers for the files as they were when it first read them: another theme or other installed
// icons take a new one. Thread-safe.
class IconThemeLookup {
public:
    // ~/.icons, $XDG_DATA_HOME/icons, each of $XDG_DATA_DIRS/icons, then /usr/share/pixmaps.
    static std::vector<std::filesystem::path> defaultBaseDirectories();

    explicit IconThemeLookup(std::vector<std::filesystem::path> baseDirectories = defaultBaseDirectories());

    // The file for `icon` at `size` points and `scale` pixels per point; an absolute path is
    // taken as it stands when it exists. None when no theme has it.
    std::optional<std::filesystem::path> find(std::string_view icon, int size, int scale, std::string_view theme);

    const std::vector<std::filesystem::path>& baseDirectories() const { return baseDirectories_; }

private:
    enum class DirectoryType { fixed, scalable, threshold };
    struct Directory {
        std::string path;
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        DirectoryType type = DirectoryType::threshold;
    };
    struct Theme {
        std::vector<std::string> parents;
        std::vector<Directory> directories;
        // The base folders that hold a folder of the theme's name.
        std::vector<std::filesystem::path> roots;
        // The names, without their ".png" or ".svg", that the theme's folders hold; none when a
        // folder could not be listed (each file is then looked for). Listed at the first lookup.
        std::optional<std::unordered_set<std::string>> iconNames;
        bool iconNamesListed = false;
    };

    Theme* theme(const std::string& name);
    static std::optional<std::unordered_set<std::string>> listIconNames(const Theme& theme, const std::string& name);
    std::optional<std::filesystem::path> lookupIcon(const std::string& icon, int size, int scale, Theme& theme, const std::string& name);
    std::optional<std::filesystem::path> findHelper(const std::string& icon, int size, int scale, const std::string& name,
                                                    std::vector<std::string>& visited);
    static bool matchesSize(const Directory& d, int size, int scale);
    static int sizeDistance(const Directory& d, int size, int scale);

    std::vector<std::filesystem::path> baseDirectories_;
    std::mutex mutex_;
    std::map<std::string, std::optional<Theme>> themes_;
    // Icon, size, scale and theme of the lookups that found nothing; dropped whole when full.
    std::set<std::tuple<std::string, int, int, std::string>> misses_;
};

} // namespace morvane::platform
