#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The desktop entries (.desktop files) of the XDG application folders, to tell which entry a
// running window belongs to. Read on first use and read again, at most every few seconds, when a
// window names something the index does not know (a program installed since). Thread-safe.
class DesktopEntryIndex {
public:
    struct Entry {
        // The desktop entry id: the path below the applications folder with '/' turned into '-',
        // without ".desktop".
        std::string id;
        std::filesystem::path path;
        std::string startupWMClass;
        // Name= and every localized Name[...]= of the main group, in file order.
        std::vector<std::string> names;
        // OnlyShowIn= and NotShowIn=: the desktops the entry is meant for, and those it is not.
        std::vector<std::string> onlyShowIn;
        std::vector<std::string> notShowIn;
    };

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> applicationDirectories();
    // The entries of `directories`; an id found in an earlier folder hides the same id later.
    static std::vector<Entry> scan(const std::vector<std::filesystem::path>& directories);
    // The entry a window belongs to: the one whose id is the application id the window declares
    // (any case), else the one whose StartupWMClass is either part of its WM_CLASS (any case),
    // else the one whose id is either part (any case), else none.
    static std::optional<std::string> match(const std::vector<Entry>& entries, std::string_view applicationId,
                                            std::string_view wmClassInstance, std::string_view wmClass);

    // The first of `ids` (each exactly, else in any case) that is installed among `entries` and
    // meant for the current desktop (`desktops`, the names XDG_CURRENT_DESKTOP gives: its
    // OnlyShowIn names one of them, or it has none and its NotShowIn names none of them); failing
    // that the first installed at all; none when none is.
    static std::optional<std::filesystem::path> firstInstalled(const std::vector<std::string>& ids, const std::vector<Entry>& entries,
                                                               const std::vector<std::string>& desktops);

    // Over applicationDirectories().
    std::optional<std::string> entryFor(std::string_view applicationId, std::string_view wmClassInstance, std::string_view wmClass);
    // The file of an entry id (the id exactly, else in lower case); none when there is none.
    std::optional<std::filesystem::path> pathOf(std::string_view id);
    // The entries of applicationDirectories() (read again when older than a few seconds, or at
    // once when a folder they were read from has changed since: a program just installed).
    std::vector<Entry> entries();
    // The same, only when they differ from the reading numbered `generation`, which is then set
    // to the current reading's number (0 is never one).
    std::optional<std::vector<Entry>> entriesNewerThan(std::uint64_t& generation);

private:
    // When a folder was last changed (adding, renaming or removing an entry changes it).
    struct FolderStamp {
        std::filesystem::path folder;
        std::optional<std::filesystem::file_time_type> changed;
        // A time this close to the stamping may be shared by a change that follows at once (the
        // file system's clock is coarse): such a stamp tells nothing.
        bool settled = false;
    };
    static std::vector<FolderStamp> stampsOf(const std::vector<std::filesystem::path>& directories, const std::vector<Entry>& entries);
    static bool unchanged(const std::vector<FolderStamp>& earlier, const std::vector<FolderStamp>& now);
    void loadIfStale(bool missed);

    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<FolderStamp> stamps_;
    std::uint64_t generation_ = 0;
    double loadedAt_ = -1;
};

} // namespace morvane::platform
