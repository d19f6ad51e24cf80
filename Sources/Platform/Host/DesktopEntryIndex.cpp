/*
 * Keeps an in-memory list of the installed desktop entries and finds the one that belongs to a
 * running application or an id. The lookups that use the stored list take mutex_, let loadIfStale
 * refresh it and then search it; those by name read the folders again only after a miss. scan
 * builds the list, with folders in order of precedence, and the folder stamps help tell whether a
 * new reading is due. A generation number, raised when the list changes, lets callers skip lists
 * they have already seen.
 */
#include "Platform/Host/DesktopEntryIndex.hpp"

#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"

#include "Platform/Host/SystemInfo.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

namespace morvane::platform {

namespace {

// A folder is read again after a miss only this long after the last reading.
constexpr double rescanInterval = 5.0;

struct MainGroup {
    std::string startupWMClass;
    std::vector<std::string> names;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
};

// Empty items vanish, so a trailing ';' adds nothing: "A;B;" gives A and B.
std::vector<std::string> desktopList(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream list(value);
    for (std::string name; std::getline(list, name, ';');) {
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

// StartupWMClass and the names of the [Desktop Entry] group; none for a file that is not read
// (no regular file, or larger than any desktop entry).
std::optional<MainGroup> readMainGroup(const std::filesystem::path& path) {
    MainGroup group;
    const auto bytes = DesktopEntryFile::contents(path);
    if (!bytes) return std::nullopt;
    std::istringstream in(*bytes);
    bool inMainGroup = false;
    std::size_t lines = 0;
    const auto value = [](const std::string& line, std::size_t from) {
        std::string v = line.substr(from);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
        return v;
    };
    for (std::string line; std::getline(in, line) && ++lines < 2000;) {
        if (line.starts_with('[')) {
            inMainGroup = line.starts_with("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        if (line.starts_with("StartupWMClass=")) {
            group.startupWMClass = value(line, 15);
        } else if (line.starts_with("OnlyShowIn=")) {
            group.onlyShowIn = desktopList(value(line, 11));
        } else if (line.starts_with("NotShowIn=")) {
            group.notShowIn = desktopList(value(line, 10));
        } else if (line.starts_with("Name=") || (line.starts_with("Name[") && line.find("]=") != std::string::npos)) {
            if (auto v = value(line, line.find('=') + 1); !v.empty()) group.names.push_back(std::move(v));
        }
    }
    return group;
}

} // namespace

std::vector<std::filesystem::path> DesktopEntryIndex::applicationDirectories() {
    std::vector<std::filesystem::path> dirs{SystemInfo::dataHome() / "applications"};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');) {
        // Relative entries are invalid and ignored.
        if (dir.starts_with('/')) dirs.emplace_back(std::filesystem::path(dir) / "applications");
    }
    return dirs;
}

std::vector<DesktopEntryIndex::Entry> DesktopEntryIndex::scan(const std::vector<std::filesystem::path>& directories) {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const auto& dir : directories) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Files directly in the folder have depth 0, so entries up to three subfolders down
            // are read; the cap bounds the walk.
            if (it.depth() > 3) {
                it.disable_recursion_pending();
                continue;
            }
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // The id is the path below the folder with '/' made '-': sub/tool.desktop becomes
            // sub-tool.
            std::string id = path.lexically_relative(dir).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first folder to hold an id wins, which lets a user's entry replace a system one.
            // The id is taken before the file is read, so an entry that cannot be read still hides
            // later ones.
            if (!seen.insert(id).second) continue;
            auto group = readMainGroup(path);
            if (!group) continue;
            entries.push_back({id, path, std::move(group->startupWMClass), std::move(group->names), std::move(group->onlyShowIn),
                               std::move(group->notShowIn)});
        }
    }
    return entries;
}

std::optional<std::string> DesktopEntryIndex::match(const std::vector<Entry>& entries, std::string_view applicationId,
                                                    std::string_view wmClassInstance, std::string_view wmClass) {
    // What the application says it is comes before what its windows' class suggests.
    if (!applicationId.empty()) {
        for (const Entry& entry : entries) {
            if (equalIgnoringCase(entry.id, applicationId)) return entry.id;
        }
    }
    // Empty names never match; otherwise an entry without StartupWMClass would match a window that
    // gives no class.
    const auto either = [&](std::string_view name) {
        return !name.empty() && ((!wmClass.empty() && equalIgnoringCase(name, wmClass)) ||
                                 (!wmClassInstance.empty() && equalIgnoringCase(name, wmClassInstance)));
    };
    // All entries are tried by StartupWMClass before any is tried by id, so a declared class beats
    // a file that merely shares the name.
    for (const Entry& entry : entries) {
        if (either(entry.startupWMClass)) return entry.id;
    }
    for (const Entry& entry : entries) {
        if (either(entry.id)) return entry.id;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopEntryIndex::firstInstalled(const std::vector<std::string>& ids, const std::vector<Entry>& entries,
                                                                       const std::vector<std::string>& desktops) {
    const auto find = [&](const std::string& id) -> const Entry* {
        for (const Entry& entry : entries) {
            if (entry.id == id) return &entry;
        }
        for (const Entry& entry : entries) {
            if (equalIgnoringCase(entry.id, id)) return &entry;
        }
        return nullptr;
    };
    const auto named = [&](const std::vector<std::string>& list) {
        return std::ranges::any_of(list, [&](const std::string& name) { return std::ranges::find(desktops, name) != desktops.end(); });
    };
    const auto meantHere = [&](const Entry& entry) {
        // OnlyShowIn decides alone when present; NotShowIn counts only without it.
        return entry.onlyShowIn.empty() ? !named(entry.notShowIn) : named(entry.onlyShowIn);
    };
    for (const auto& id : ids) {
        if (const Entry* entry = find(id); entry && meantHere(*entry)) return entry->path;
    }
    // No id is meant for this desktop, so the first installed one is taken regardless of its
    // lists. Ids a and b, with a only for X, give b on desktop Y, but a alone still gives a.
    for (const auto& id : ids) {
        if (const Entry* entry = find(id)) return entry->path;
    }
    return std::nullopt;
}

std::vector<DesktopEntryIndex::FolderStamp> DesktopEntryIndex::stampsOf(const std::vector<std::filesystem::path>& directories,
                                                                       const std::vector<Entry>& entries) {
    // The applications folders and every folder below them that holds an entry: a new entry in a
    // new subfolder changes the folder above it.
    std::set<std::filesystem::path> folders(directories.begin(), directories.end());
    for (const Entry& entry : entries) folders.insert(entry.path.parent_path());
    std::vector<FolderStamp> stamps;
    stamps.reserve(folders.size());
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& folder : folders) {
        std::error_code error;
        const auto changed = std::filesystem::last_write_time(folder, error);
        // A folder whose time cannot be read counts as settled without one, so it stays equal
        // while missing and differs once it appears. A folder changed within the last second is
        // unsettled, since another change could leave the same time stamp.
        if (error) stamps.push_back({folder, std::nullopt, true});
        else stamps.push_back({folder, changed, changed > now || now - changed > std::chrono::seconds(1)});
    }
    return stamps;
}

// Both lists come from a sorted set, so equal folders stand at equal positions. An unsettled stamp
// on either side counts as a change and leads to a new reading.
bool DesktopEntryIndex::unchanged(const std::vector<FolderStamp>& earlier, const std::vector<FolderStamp>& now) {
    return std::ranges::equal(earlier, now, [](const FolderStamp& a, const FolderStamp& b) {
        return a.settled && b.settled && a.folder == b.folder && a.changed == b.changed;
    });
}

// Callers hold mutex_. Without a miss this loads the list only the first time, a negative
// loadedAt_ meaning that nothing has been read yet.
void DesktopEntryIndex::loadIfStale(bool missed) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (loadedAt_ >= 0 && !missed) return;
    const auto directories = applicationDirectories();
    // Within the interval a miss reads again only if a folder changed; after it, always, which
    // picks up files edited in place, as those leave the folder's time alone. With a load at 100,
    // a miss at 103 checks the stamps and one at 106 scans without asking.
    if (loadedAt_ >= 0 && now - loadedAt_ < rescanInterval && unchanged(stamps_, stampsOf(directories, entries_))) return;
    // Stamped before reading, so that an entry added while the folders are read is read next time.
    auto stamps = stampsOf(directories, entries_);
    auto read = scan(directories);
    stamps_ = std::move(stamps);
    loadedAt_ = now;
    const bool same = std::ranges::equal(read, entries_, [](const Entry& a, const Entry& b) {
        return a.id == b.id && a.path == b.path && a.startupWMClass == b.startupWMClass && a.names == b.names && a.onlyShowIn == b.onlyShowIn &&
               a.notShowIn == b.notShowIn;
    });
    // The first load raises the number even when no entry is found, so a caller that starts at 0
    // gets a list once.
    if (!same || generation_ == 0) ++generation_;
    entries_ = std::move(read);
}

// A hit is answered from the loaded list without looking at the disk; only a miss can refresh it,
// after which the search runs once more.
std::optional<std::string> DesktopEntryIndex::entryFor(std::string_view applicationId, std::string_view wmClassInstance,
                                                       std::string_view wmClass) {
    if (applicationId.empty() && wmClassInstance.empty() && wmClass.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    loadIfStale(false);
    if (auto id = match(entries_, applicationId, wmClassInstance, wmClass)) return id;
    loadIfStale(true);
    return match(entries_, applicationId, wmClassInstance, wmClass);
}

std::optional<std::filesystem::path> DesktopEntryIndex::pathOf(std::string_view id) {
    std::lock_guard lock(mutex_);
    for (bool missed : {false, true}) {
        loadIfStale(missed);
        for (const Entry& entry : entries_) {
            if (entry.id == id) return entry.path;
        }
        for (const Entry& entry : entries_) {
            if (equalIgnoringCase(entry.id, id)) return entry.path;
        }
    }
    return std::nullopt;
}

std::vector<DesktopEntryIndex::Entry> DesktopEntryIndex::entries() {
    std::lock_guard lock(mutex_);
    loadIfStale(true);
    return entries_;
}

// The caller keeps generation between calls, and it is updated with each list handed out: after
// the first load 0 gets the list and becomes 1, and the next call gives none until the entries
// differ.
std::optional<std::vector<DesktopEntryIndex::Entry>> DesktopEntryIndex::entriesNewerThan(std::uint64_t& generation) {
    std::lock_guard lock(mutex_);
    loadIfStale(true);
    if (generation == generation_) return std::nullopt;
    generation = generation_;
    return entries_;
}

} // namespace morvane::platform
