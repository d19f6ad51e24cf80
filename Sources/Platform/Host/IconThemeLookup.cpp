/*
 * Finds the image file for an icon name at a wanted size and scale by searching icon themes laid
 * out as folders with an index.theme. A search starts in find, which checks the name, takes the
 * lock and walks the theme and its parents depth first, then hicolor, then loose files in the base
 * directories. Each theme's index is parsed on first use and kept, along with a listing of its
 * file names that lets most fruitless probes be skipped. Failed searches are remembered as well,
 * and the lock taken in find covers these shared tables while the private helpers use them.
 */
#include "Platform/Host/IconThemeLookup.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace morvane::platform {
namespace {

// Order is preference: within one folder a .png is taken before an .svg of the same name.
constexpr const char* extensions[] = {".png", ".svg"};
// Far more than the applications of one session ever ask for.
constexpr std::size_t maxRememberedMisses = 4096;

// The casts matter: isspace is undefined for negative char values, which bytes above 127 may be. A
// carriage return counts as space, so an index with CRLF line ends parses the same.
std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// Blank items are dropped, so "16x16/apps, ,32x32/apps," gives two entries.
std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream in(value);
    for (std::string item; std::getline(in, item, ',');) {
        if (auto t = trimmed(item); !t.empty()) out.push_back(std::move(t));
    }
    return out;
}

// Accepts 1 to 99999 and falls back for anything else, including a missing key, zero, a negative
// value or text without leading digits. Trailing text is ignored, so "48px" reads as 48.
int number(const std::map<std::string, std::string>& group, const std::string& key, int fallback) {
    const auto it = group.find(key);
    if (it == group.end()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    return end != it->second.c_str() && v > 0 && v < 100000 ? static_cast<int>(v) : fallback;
}

using Groups = std::map<std::string, std::map<std::string, std::string>>;

// The largest themes' indexes list a few hundred folders in some tens of kilobytes.
constexpr std::size_t maxIndexBytes = 4u << 20;

// Parses the index into group name, then key, then value. A file that cannot be read gives an
// empty result, which the caller treats as an index without a main group.
Groups readIndex(const std::filesystem::path& path) {
    Groups groups;
    const auto bytes = Files::readRegular(path, maxIndexBytes);
    if (!bytes) {
        // An index that vanished between the caller's check and this read is no cause for a
        // warning.
        if (bytes.error().code != ENOENT) SystemLog::write(SystemLog::Level::warning, "IconTheme", "Icon theme index skipped: " + bytes.error().description());
        return groups;
    }
    std::istringstream in(*bytes);
    std::map<std::string, std::string>* current = nullptr;
    std::size_t lines = 0;
    // The line count bounds the work on a file that fits the byte limit but consists of very many
    // short lines.
    for (std::string line; std::getline(in, line) && ++lines < 20000;) {
        line = trimmed(line);
        if (line.empty() || line.starts_with('#')) continue;
        if (line.starts_with('[') && line.ends_with(']')) {
            // A group that appears twice is continued rather than replaced.
            current = &groups[line.substr(1, line.size() - 2)];
            continue;
        }
        const auto equals = line.find('=');
        // Keys that come before the first group header belong to nothing and are dropped.
        if (!current || equals == std::string::npos) continue;
        // emplace leaves an existing key alone, so the first of two equal keys in a group wins.
        current->emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return groups;
}

// The error_code form turns a missing or unreachable path into false instead of an exception.
bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// The order is the search order: the user's own folders come before the system's, and pixmaps
// comes last. Relative entries in XDG_DATA_DIRS are skipped, since they would depend on the
// working directory.
std::vector<std::filesystem::path> IconThemeLookup::defaultBaseDirectories() {
    std::vector<std::filesystem::path> dirs;
    if (const char* home = std::getenv("HOME"); home && *home) dirs.emplace_back(std::filesystem::path(home) / ".icons");
    dirs.push_back(SystemInfo::dataHome() / "icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');) {
        if (dir.starts_with('/')) dirs.emplace_back(std::filesystem::path(dir) / "icons");
    }
    dirs.emplace_back("/usr/share/pixmaps");
    return dirs;
}

IconThemeLookup::IconThemeLookup(std::vector<std::filesystem::path> baseDirectories) : baseDirectories_(std::move(baseDirectories)) {}

// Returns the parsed theme, or null when no base directory has a folder of that name. Both answers
// are kept in themes_, so the folders are probed once for each name. Call it with mutex_ held.
IconThemeLookup::Theme* IconThemeLookup::theme(const std::string& name) {
    if (auto it = themes_.find(name); it != themes_.end()) return it->second ? &*it->second : nullptr;
    // A theme name is one folder name, never a path.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        themes_.emplace(name, std::nullopt);
        return nullptr;
    }
    std::optional<Theme> found;
    for (const auto& base : baseDirectories_) {
        std::error_code error;
        if (!std::filesystem::is_directory(base / name, error)) continue;
        if (!found) found.emplace();
        // Every base that has the theme's folder becomes a root, even one without an index, so a
        // user's folder can add icons to a theme whose index lies in a system folder.
        found->roots.push_back(base);
        // Once an index has given usable directories, later bases add only their root. An index
        // that yields none leaves the next base's index to be tried.
        if (!found->directories.empty() || !isFile(base / name / "index.theme")) continue;
        // The first index of the theme is the one that counts.
        const Groups groups = readIndex(base / name / "index.theme");
        const auto main = groups.find("Icon Theme");
        if (main == groups.end()) continue;
        const auto value = [&](const char* key) {
            const auto it = main->second.find(key);
            return it == main->second.end() ? std::string() : it->second;
        };
        // A theme that names itself (or a parent twice) would only walk the same folders again.
        for (auto& parent : commaList(value("Inherits"))) {
            if (parent == name) {
                SystemLog::write(SystemLog::Level::info, "IconTheme", "Icon theme " + name + " inherits itself; that loop is left out");
            } else if (std::ranges::find(found->parents, parent) == found->parents.end()) {
                found->parents.push_back(std::move(parent));
            }
        }
        auto listed = commaList(value("Directories"));
        for (auto& scaled : commaList(value("ScaledDirectories"))) listed.push_back(std::move(scaled));
        for (const auto& dirName : listed) {
            const auto group = groups.find(dirName);
            if (group == groups.end()) continue;
            Directory d;
            d.path = dirName;
            d.size = number(group->second, "Size", 0);
            // A directory with no usable size can be neither matched nor ranked, so it is left
            // out.
            if (d.size <= 0) continue;
            d.scale = number(group->second, "Scale", 1);
            // MinSize and MaxSize default to the nominal size, so a scalable directory without
            // them matches that one size.
            d.minSize = number(group->second, "MinSize", d.size);
            d.maxSize = number(group->second, "MaxSize", d.size);
            d.threshold = number(group->second, "Threshold", 2);
            const auto type = group->second.find("Type");
            const std::string t = type == group->second.end() ? "Threshold" : type->second;
            d.type = t == "Fixed" ? DirectoryType::fixed : t == "Scalable" ? DirectoryType::scalable : DirectoryType::threshold;
            found->directories.push_back(std::move(d));
        }
    }
    auto [it, inserted] = themes_.emplace(name, std::move(found));
    return it->second ? &*it->second : nullptr;
}

// The scale must be equal here; a larger icon at a smaller scale is left to sizeDistance. A
// threshold directory of size 48 and threshold 2 takes sizes 46 to 50.
bool IconThemeLookup::matchesSize(const Directory& d, int size, int scale) {
    if (d.scale != scale) return false;
    switch (d.type) {
    case DirectoryType::fixed: return d.size == size;
    case DirectoryType::scalable: return d.minSize <= size && size <= d.maxSize;
    case DirectoryType::threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
    }
    return false;
}

// Distance in real pixels, so directories of different scales can be compared. Size 24 at scale 2
// wants 48 pixels: a fixed directory of 32 at scale 1 is 16 away, while a scalable one from 16 to
// 256 at scale 1 is 0 away.
int IconThemeLookup::sizeDistance(const Directory& d, int size, int scale) {
    const int wanted = size * scale;
    switch (d.type) {
    case DirectoryType::fixed: return std::abs(d.size * d.scale - wanted);
    case DirectoryType::scalable:
        if (wanted < d.minSize * d.scale) return d.minSize * d.scale - wanted;
        if (wanted > d.maxSize * d.scale) return wanted - d.maxSize * d.scale;
        return 0;
    case DirectoryType::threshold:
        if (wanted < (d.size - d.threshold) * d.scale) return (d.size - d.threshold) * d.scale - wanted;
        if (wanted > (d.size + d.threshold) * d.scale) return wanted - (d.size + d.threshold) * d.scale;
        return 0;
    }
    return INT_MAX;
}

// Collects the file names, without ending, from every directory under every root. No value means
// the listing is incomplete, and is not the same as an empty set, which proves the theme has no
// icons. A name in the set is only a hint, as sizes and file types are checked later.
std::optional<std::unordered_set<std::string>> IconThemeLookup::listIconNames(const Theme& t, const std::string& name) {
    std::unordered_set<std::string> names;
    for (const auto& d : t.directories) {
        for (const auto& root : t.roots) {
            std::error_code error;
            std::filesystem::directory_iterator entries(root / name / d.path, error);
            // A folder that is not there holds no icon; one that cannot be read may still hold some.
            if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) continue;
            for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
                const std::string file = entries->path().filename().string();
                for (const std::string_view extension : extensions) {
                    if (file.size() > extension.size() && file.ends_with(extension)) names.insert(file.substr(0, file.size() - extension.size()));
                }
            }
            if (error) {
                SystemLog::write(SystemLog::Level::info, "IconTheme",
                                 "Icon theme " + name + " has a folder that cannot be listed (" + error.message() + "); its icons are looked for one by one");
                return std::nullopt;
            }
        }
    }
    return names;
}

// Looks in one theme only, in two passes: first the directories that fit the size and scale, in
// index order, then whichever existing file is closest in pixels.
std::optional<std::filesystem::path> IconThemeLookup::lookupIcon(const std::string& icon, int size, int scale, Theme& t,
                                                                 const std::string& name) {
    if (!t.iconNamesListed) {
        t.iconNames = listIconNames(t, name);
        // Set even when the listing failed, so a folder that cannot be read is not listed again at
        // every lookup.
        t.iconNamesListed = true;
    }
    // No folder of the theme holds a file of that name: none of them needs a look.
    if (t.iconNames && !t.iconNames->contains(icon)) return std::nullopt;
    for (const auto& d : t.directories) {
        if (!matchesSize(d, size, scale)) continue;
        for (const auto& root : t.roots) {
            for (const char* extension : extensions) {
                auto file = root / name / d.path / (icon + extension);
                if (isFile(file)) return file;
            }
        }
    }
    std::optional<std::filesystem::path> closest;
    int minimal = INT_MAX;
    for (const auto& d : t.directories) {
        const int distance = sizeDistance(d, size, scale);
        // Strictly closer only: of two directories equally far off, the one listed first keeps its
        // place, and no files are probed for the other.
        if (distance >= minimal) continue;
        for (const auto& root : t.roots) {
            for (const char* extension : extensions) {
                auto file = root / name / d.path / (icon + extension);
                // After a hit minimal equals distance, so the remaining roots and endings of this
                // directory are passed over and the earliest one stands.
                if (distance < minimal && isFile(file)) {
                    closest = std::move(file);
                    minimal = distance;
                }
            }
        }
    }
    return closest;
}

// Depth first: if A inherits B and C, and B inherits D, the order is A, B, D, C. The shared
// visited list ends inheritance cycles and keeps a theme reached by two ways from being searched
// twice.
std::optional<std::filesystem::path> IconThemeLookup::findHelper(const std::string& icon, int size, int scale, const std::string& name,
                                                                 std::vector<std::string>& visited) {
    if (std::find(visited.begin(), visited.end(), name) != visited.end()) return std::nullopt;
    visited.push_back(name);
    Theme* t = theme(name);
    if (!t) return std::nullopt;
    if (auto file = lookupIcon(icon, size, scale, *t, name)) return file;
    // The recursion may add themes to themes_ while t is in use, so that container must keep its
    // elements in place on insertion.
    for (const auto& parent : t->parents) {
        if (auto file = findHelper(icon, size, scale, parent, visited)) return file;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> IconThemeLookup::find(std::string_view iconName, int size, int scale, std::string_view themeName) {
    if (iconName.empty()) return std::nullopt;
    // An absolute path is taken as it is or not at all; size, scale and theme play no part.
    if (iconName.starts_with('/')) {
        std::filesystem::path path(iconName);
        if (isFile(path)) return path;
        return std::nullopt;
    }
    std::string icon(iconName);
    // A name with a folder in it is no icon name; with a file ending it is one written carelessly.
    if (icon.find('/') != std::string::npos || icon == "." || icon == "..") return std::nullopt;
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (icon.size() > 4 && icon.ends_with(extension)) icon.resize(icon.size() - 4);
    }
    // Zero and negative requests are treated as 1.
    size = std::max(size, 1);
    scale = std::max(scale, 1);
    const std::string themeKey(themeName.empty() ? "hicolor" : themeName);
    std::lock_guard lock(mutex_);
    // The key holds everything the result depends on in the request, after clean-up, so "edit.png"
    // and "edit" share an entry. Only misses are stored; a hit is looked up again and so checked
    // on disk each time.
    auto miss = std::make_tuple(icon, size, scale, themeKey);
    if (misses_.contains(miss)) return std::nullopt;
    std::vector<std::string> visited;
    if (auto file = findHelper(icon, size, scale, themeKey, visited)) return file;
    // Uses the same visited list, so this returns at once if hicolor was the requested theme or
    // was already reached as a parent.
    if (auto file = findHelper(icon, size, scale, "hicolor", visited)) return file;
    // Last resort: files lying directly in a base directory, where no size is known and the first
    // one found is taken.
    for (const auto& base : baseDirectories_) {
        for (const char* extension : extensions) {
            auto file = base / (icon + extension);
            if (isFile(file)) return file;
        }
    }
    // Dropping the whole set bounds the memory; the cost is only that forgotten misses are
    // searched for again.
    if (misses_.size() >= maxRememberedMisses) misses_.clear();
    misses_.insert(std::move(miss));
    return std::nullopt;
}

} // namespace morvane::platform
