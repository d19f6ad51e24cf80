#pragma once

#include "Platform/CapturedImage.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Host/IconThemeLookup.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace morvane::platform {

// How an application is shown: its icon and its display name, as the desktop shows them.
struct ApplicationIcon {
    enum class Source { windowIcon, desktopEntry, letterTile };
    Source source = Source::letterTile;
    // Decoded pixels (a window's icon, a PNG file); the interface scales them to the box.
    std::optional<CapturedImage> image;
    // A scalable icon the interface renders at the size it draws: its file, and its text as
    // read with the answer, so that drawing it never reads the disk (both empty when none).
    std::filesystem::path scalableFile;
    std::string scalableData;
    bool isLetterTile() const { return source == Source::letterTile; }
    bool operator==(const ApplicationIcon&) const = default;
};

// Who is shown: the application identity (a configuration identifier or a desktop-entry id), the
// window when there is one, and its WM_CLASS class for a name when no desktop entry has one.
struct ApplicationSubject {
    std::string identity;
    WindowID window = 0;
    std::string wmClass;
    bool operator==(const ApplicationSubject&) const = default;
};

// Icons and names of applications for every view that shows one. An icon comes from, in order,
// the window's own icon (_NET_WM_ICON at the nearest size, then its WM_HINTS pixmap and mask),
// the desktop entry's Icon= through the icon theme, and the letter tile last; a name from the
// desktop entry's Name= in the interface's language, then WM_CLASS, then the identity.
//
// Answers are cached by subject and pixel size. icon() and displayName() may read files and ask
// the X server, so they run off the stroke and hotkey paths (the switcher's catalog warms the
// cache as it fetches thumbnails); cachedIcon() and cachedDisplayName() never do. refresh() drops
// the cache when the icon theme or the desktop entries changed; the shared service also drops it
// as soon as the desktop's settings portal announces another icon theme. Thread-safe.
class ApplicationPresentation {
public:
    struct Environment {
        // The window's declared icon, nearest `side` pixels.
        std::function<std::optional<CapturedImage>(WindowID, int side)> windowIcon;
        // The desktop entry files that stand for an identity, most likely first.
        std::function<std::vector<std::filesystem::path>(const ApplicationSubject&)> desktopEntries;
        // The current icon theme's name ("hicolor" when none is set).
        std::function<std::string()> iconThemeName;
        // The Name[...] keys of the system's language, most specific first.
        std::function<std::vector<std::string>()> localeKeys;
        std::function<std::vector<std::filesystem::path>()> iconBaseDirectories;
        // Folders whose change means the desktop entries or icons changed.
        std::function<std::vector<std::filesystem::path>()> watchedFolders;
        static Environment live();
    };

    static ApplicationPresentation& shared();
    explicit ApplicationPresentation(Environment environment);

    ApplicationIcon icon(const ApplicationSubject& subject, int side, double scale = 1.0);
    std::string displayName(const ApplicationSubject& subject);
    std::optional<ApplicationIcon> cachedIcon(const ApplicationSubject& subject, int side, double scale = 1.0) const;
    std::optional<std::string> cachedDisplayName(const ApplicationSubject& subject) const;

    // Drops every answer when the theme's name, the user's language or a watched folder changed
    // since the last call (a few stat calls); whether it did.
    bool refresh();
    void invalidate();
    // Names are shown in the program's own interface language when it chose one that is not the
    // system's (a BCP 47 tag; empty: follow the system). Drops the names when that changes.
    void setInterfaceLanguage(const std::string& tag);
    // The Name[...] keys names are looked up under now, most specific first (for a desktop entry
    // read elsewhere, as the application chooser reads the one chosen).
    std::vector<std::string> nameKeys() const;
    // Bumped by each invalidation, so a view can tell its copies are stale.
    std::uint64_t generation() const;

private:
    using IconKey = std::tuple<std::string, WindowID, std::string, int>;
    static IconKey keyOf(const ApplicationSubject& subject, int side, double scale);
    std::string signature();

    Environment environment_;
    mutable std::mutex mutex_;
    std::shared_ptr<IconThemeLookup> lookup_;
    std::map<IconKey, ApplicationIcon> icons_;
    std::map<std::tuple<std::string, std::string>, std::string> names_;
    std::string signature_;
    std::string interfaceLanguage_;
    std::uint64_t generation_ = 0;
};

} // namespace morvane::platform
