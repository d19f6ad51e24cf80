/*
 * Answers icon and name requests by trying several sources in turn and caching the result, with
 * most outside lookups going through the functions in Environment. icon() and displayName() do
 * their slow reading without holding mutex_, then store the answer only if generation_ is still
 * what it was when the reading began. refresh() compares a text signature of theme, language keys
 * and folder times with the stored one; a difference empties the caches and raises generation_, as
 * invalidate() does. An empty signature_ means none has been noted, and the next icon() call that
 * misses the cache takes one.
 */
#include "Platform/Host/ApplicationPresentation.hpp"

#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/DesktopSettingsPortal.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/PNGImage.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace morvane::platform {
namespace {

// 4 * 2^20 = 4194304 bytes, the limit for reading one SVG file, whose whole text stays in the
// cache with the answer.
constexpr std::uintmax_t maxScalableBytes = 4u << 20;

// The low byte of a pixel decides: 2 still counts as invisible, 3 as visible. An image without
// pixels fails too, and icon() then goes on to the desktop entries instead of showing an empty
// box.
bool hasVisiblePixel(const CapturedImage& image) {
    return std::ranges::any_of(image.pixels, [](std::uint32_t p) { return (p & 0xFF) >= 3; });
}

// The theme GTK programs are told to use, when no settings manager says it.
std::string gtkSettingsTheme() {
    // Some hundred bytes; neither a FIFO nor a huge file of that name is read.
    const auto bytes = Files::readRegular(SystemInfo::configHome() / "gtk-3.0/settings.ini", 256u << 10);
    if (!bytes) return {};
    std::istringstream in(*bytes);
    for (std::string line; std::getline(in, line);) {
        // Group headers hold no '=' and are skipped. A commented line such as
        // "#gtk-icon-theme-name=X" yields a key that starts with '#', so it does not match below.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        const auto trim = [](std::string& s) {
            while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
            while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
        };
        trim(key);
        trim(value);
        if (key == "gtk-icon-theme-name" && !value.empty()) return value;
    }
    return {};
}

} // namespace

ApplicationPresentation::Environment ApplicationPresentation::Environment::live() {
    Environment e;
    e.windowIcon = [](WindowID window, int side) -> std::optional<CapturedImage> {
        const auto s = services();
        if (!s || !s->windowSwitching) return std::nullopt;
        return s->windowSwitching->windowIcon(window, side);
    };
    e.desktopEntries = [](const ApplicationSubject& subject) {
        // Made on the first call, shared by later ones and never deleted, so its destructor does
        // not run at exit.
        static auto* index = new DesktopEntryIndex();
        std::vector<std::filesystem::path> files;
        const auto add = [&](const std::optional<std::filesystem::path>& path) {
            // The identity and the window class often lead to the same file; it keeps its first,
            // better place and is read once.
            if (path && std::find(files.begin(), files.end(), *path) == files.end()) files.push_back(*path);
        };
        if (!subject.identity.empty()) {
            for (const auto& id : ApplicationIdentityTable::shared().desktopEntries(subject.identity)) add(index->pathOf(id));
        }
        // Class matches go after those of the identity, so they count only when the earlier files
        // give no icon or name.
        if (!subject.wmClass.empty()) {
            if (const auto id = index->entryFor("", "", subject.wmClass)) add(index->pathOf(*id));
        }
        return files;
    };
    e.iconThemeName = []() -> std::string {
        // What X clients are told (XSETTINGS), then what the desktop tells its portal's clients,
        // then what GTK programs read without a settings manager.
        if (const auto s = services(); s && s->windowSwitching) {
            // An empty name counts as no answer here, so the portal is asked next.
            if (auto name = s->windowSwitching->iconThemeName(); name && !name->empty()) return *name;
        }
        if (auto name = DesktopSettingsPortal::shared().iconThemeName()) return *name;
        if (auto name = gtkSettingsTheme(); !name.empty()) return name;
        return "hicolor";
    };
    e.localeKeys = [] { return desktopEntryLocaleKeysFromEnvironment(); };
    e.iconBaseDirectories = [] { return IconThemeLookup::defaultBaseDirectories(); };
    e.watchedFolders = [] {
        auto folders = DesktopEntryIndex::applicationDirectories();
        for (const auto& base : IconThemeLookup::defaultBaseDirectories()) folders.push_back(base);
        return folders;
    };
    return e;
}

ApplicationPresentation& ApplicationPresentation::shared() {
    // Never deleted, because the observer below keeps the raw pointer. The observer captures made
    // rather than calling shared(), which would enter this static's initialization again if it ran
    // before the initializer returned.
    static auto* presentation = [] {
        auto* made = new ApplicationPresentation(Environment::live());
        // Another theme chosen on the desktop shows at the next drawing, with no refresh asked.
        DesktopSettingsPortal::shared().observeIconTheme([made] { made->invalidate(); });
        return made;
    }();
    return *presentation;
}

ApplicationPresentation::ApplicationPresentation(Environment environment) : environment_(std::move(environment)) {}

ApplicationPresentation::IconKey ApplicationPresentation::keyOf(const ApplicationSubject& subject, int side, double scale) {
    // Side 32 at scale 1.5 gives 48 pixels; at scale 0 the factor is raised to 0.1 and gives 3;
    // side 0 gives 1. Requests that round to the same pixel count share one cached answer, such as
    // 16 at 2.0 and 32 at 1.0.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * std::max(scale, 0.1))));
    return {subject.identity, subject.window, subject.wmClass, pixels};
}

// Call this without holding mutex_: nameKeys() locks it, and a std::mutex cannot be locked twice
// by one thread.
std::string ApplicationPresentation::signature() {
    std::string out = environment_.iconThemeName ? environment_.iconThemeName() : std::string("hicolor");
    // This newline keeps a signature from being empty even with no theme name or folders, which
    // leaves the empty string free to mean "none noted yet".
    out += '\n';
    for (const auto& key : nameKeys()) out += key + ',';
    if (environment_.watchedFolders) {
        for (const auto& folder : environment_.watchedFolders()) {
            std::error_code error;
            const auto time = std::filesystem::last_write_time(folder, error);
            out += '\n';
            // A folder whose time cannot be read leaves a blank line, so its appearing or
            // vanishing later changes the signature.
            if (!error) out += std::to_string(time.time_since_epoch().count());
        }
    }
    return out;
}

// The first call after construction or invalidate() stores a signature but returns false, as there
// was nothing to compare with. It still raises generation_, which is why icon() notes the
// generation after calling this and not before; otherwise its first answer would not be cached.
bool ApplicationPresentation::refresh() {
    std::string now = signature();
    std::lock_guard lock(mutex_);
    if (now == signature_) return false;
    const bool hadOne = !signature_.empty();
    signature_ = std::move(now);
    icons_.clear();
    names_.clear();
    lookup_.reset();
    ++generation_;
    return hadOne;
}

void ApplicationPresentation::invalidate() {
    std::lock_guard lock(mutex_);
    icons_.clear();
    names_.clear();
    lookup_.reset();
    signature_.clear();
    ++generation_;
}

// Icons do not depend on the language and stay for now, but with signature_ emptied the next
// refresh() drops them as well.
void ApplicationPresentation::setInterfaceLanguage(const std::string& tag) {
    std::lock_guard lock(mutex_);
    if (tag == interfaceLanguage_) return;
    interfaceLanguage_ = tag;
    names_.clear();
    signature_.clear();
    ++generation_;
}

std::vector<std::string> ApplicationPresentation::nameKeys() const {
    std::string tag;
    {
        // The tag is copied so that the lock is released before the environment's function runs.
        std::lock_guard lock(mutex_);
        tag = interfaceLanguage_;
    }
    return desktopEntryLocaleKeysForInterface(tag, environment_.localeKeys ? environment_.localeKeys() : std::vector<std::string>{});
}

std::uint64_t ApplicationPresentation::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// A cached letter tile is returned like any other icon; nullopt means that no answer is held for
// this key.
std::optional<ApplicationIcon> ApplicationPresentation::cachedIcon(const ApplicationSubject& subject, int side, double scale) const {
    std::lock_guard lock(mutex_);
    if (const auto it = icons_.find(keyOf(subject, side, scale)); it != icons_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> ApplicationPresentation::cachedDisplayName(const ApplicationSubject& subject) const {
    std::lock_guard lock(mutex_);
    // The window is not part of the key, so windows with the same identity and class share one
    // name.
    if (const auto it = names_.find({subject.identity, subject.wmClass}); it != names_.end()) return it->second;
    return std::nullopt;
}

ApplicationIcon ApplicationPresentation::icon(const ApplicationSubject& subject, int side, double scale) {
    const IconKey key = keyOf(subject, side, scale);
    std::shared_ptr<IconThemeLookup> lookup;
    bool checked = false;
    {
        std::lock_guard lock(mutex_);
        // A hit is returned without checking the signature, so a changed folder shows only after
        // refresh() has run.
        if (const auto it = icons_.find(key); it != icons_.end()) return it->second;
        // Sharing ownership keeps the lookup alive if another thread resets lookup_ during this
        // call.
        lookup = lookup_;
        checked = !signature_.empty();
    }
    // The first answer notes what later refreshes compare against.
    if (!checked) refresh();
    // An answer read while the cache was dropped (another theme, another language) is not kept.
    const std::uint64_t started = generation();
    if (!lookup) {
        lookup = std::make_shared<IconThemeLookup>(environment_.iconBaseDirectories ? environment_.iconBaseDirectories()
                                                                                   : IconThemeLookup::defaultBaseDirectories());
        std::lock_guard lock(mutex_);
        // Two threads may both have built a lookup outside the lock; the first one stored wins and
        // both use it.
        if (!lookup_) lookup_ = lookup;
        lookup = lookup_;
    }
    const int pixels = std::get<3>(key);
    ApplicationIcon out;
    if (subject.window != 0 && environment_.windowIcon) {
        if (auto image = environment_.windowIcon(subject.window, pixels); image && image->width > 0 && hasVisiblePixel(*image)) {
            out.source = ApplicationIcon::Source::windowIcon;
            out.image = std::move(image);
        }
    }
    // Still a letter tile here means that the window gave no usable icon.
    if (out.isLetterTile() && environment_.desktopEntries) {
        const std::string theme = environment_.iconThemeName ? environment_.iconThemeName() : std::string("hicolor");
        // Rounds up to a whole scale with a little tolerance: 1.25 becomes 2, 2.005 stays 2, and
        // anything below 1 becomes 1.
        const int wholeScale = std::max(1, static_cast<int>(std::ceil(scale - 0.01)));
        for (const auto& path : environment_.desktopEntries(subject)) {
            const auto entry = DesktopEntryFile::read(path);
            const auto name = entry ? entry->get("Icon") : std::nullopt;
            if (!name || name->empty()) continue;
            // The theme lookup takes the unscaled side and the scale separately, unlike
            // windowIcon, which got their product in pixels.
            const auto file = lookup->find(*name, std::max(1, side), wholeScale, theme);
            if (!file) continue;
            if (file->extension() == ".svg" || file->extension() == ".svgz") {
                // A few megabytes is already far more than any icon.
                auto data = Files::readRegular(*file, maxScalableBytes);
                if (!data || data->empty()) continue;
                out.source = ApplicationIcon::Source::desktopEntry;
                out.scalableFile = *file;
                out.scalableData = std::move(*data);
                break;
            }
            // Any other extension is tried as PNG; if that fails, the loop moves on to the next
            // entry.
            if (auto image = readPNGImage(*file)) {
                out.source = ApplicationIcon::Source::desktopEntry;
                out.image = std::move(image);
                break;
            }
        }
    }
    std::lock_guard lock(mutex_);
    // The caller gets the answer even when it is not stored. Letter tiles are stored too, so a
    // subject without an icon is not searched for again at each drawing.
    if (generation_ == started) icons_.insert_or_assign(key, out);
    return out;
}

std::string ApplicationPresentation::displayName(const ApplicationSubject& subject) {
    if (auto known = cachedDisplayName(subject)) return *known;
    // Noted before nameKeys() is read, so a language change in between keeps a name in the old
    // language out of the cache.
    const std::uint64_t started = generation();
    std::string name;
    if (environment_.desktopEntries) {
        const auto keys = nameKeys();
        for (const auto& path : environment_.desktopEntries(subject)) {
            const auto entry = DesktopEntryFile::read(path);
            if (auto value = entry ? entry->localized("Name", keys) : std::nullopt; value && !value->empty()) {
                name = std::move(*value);
                break;
            }
        }
    }
    // With class and identity both empty, the name is an empty string, and it is cached like any
    // other.
    if (name.empty()) name = !subject.wmClass.empty() ? subject.wmClass : subject.identity;
    std::lock_guard lock(mutex_);
    if (generation_ == started) names_.insert_or_assign(std::tuple{subject.identity, subject.wmClass}, name);
    return name;
}

} // namespace morvane::platform
