#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morvane {

// A language folder ("<lproj>.lproj") of the application bundle. Each "<Table>.json" in it is an
// object from key to text. Read once when the folder is opened; read-only afterwards.
class LanguageBundle {
public:
    // Nothing when `folder` is not a readable directory.
    static std::shared_ptr<const LanguageBundle> open(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return path_; }
    // The text of `key` in `table`, or `defaultValue` when the table or the key is missing.
    std::string localizedString(std::string_view key, std::string_view table, std::string_view defaultValue) const;

private:
    struct Hash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    using Table = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

    std::filesystem::path path_;
    std::unordered_map<std::string, Table, Hash, std::equal_to<>> tables_;
};

// Where the application bundle lives: its folder and, when it has one, its resource folder.
struct ApplicationBundleLocation {
    std::filesystem::path bundlePath;
    std::optional<std::filesystem::path> resourcePath;

    bool operator==(const ApplicationBundleLocation&) const = default;

    // The folder of the running executable; no separate resource folder.
    static ApplicationBundleLocation main();
};

// The language folder for an lproj name: the resource folder's "<lproj>.lproj", then the bundle's
// "Resources/", "Contents/Resources/" and top-level "<lproj>.lproj", and for a bundle folder named
// "bin" (an installed program) "../share/fenro/<lproj>.lproj"; the first that opens wins.
std::shared_ptr<const LanguageBundle> findLanguageBundle(const ApplicationBundleLocation& location,
                                                         std::string_view lprojName);

} // namespace morvane
