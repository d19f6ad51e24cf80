#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The [Desktop Entry] group of one desktop entry file (.desktop), keys as written, so that every
// reader of desktop entries (the application chooser, the presentation of running applications)
// reads them alike.
struct DesktopEntryFile {
    std::map<std::string, std::string> values;

    // No desktop entry is larger than this; a larger file is skipped (and logged once).
    static constexpr std::size_t maxBytes = 1u << 20;

    // None when the file cannot be read, is no regular file, is larger than maxBytes or has no
    // [Desktop Entry] group.
    static std::optional<DesktopEntryFile> read(const std::filesystem::path& path);
    // The bytes of a desktop entry file, read as read() reads them; none where read() gives none
    // for want of a readable file.
    static std::optional<std::string> contents(const std::filesystem::path& path);

    std::optional<std::string> get(const std::string& key) const;
    // The first non-empty `key[language]` for `languages` in order, else `key`.
    std::optional<std::string> localized(const std::string& key, const std::vector<std::string>& languages) const;
    // The program and arguments Exec= starts, split as the format asks: the string escapes
    // (\s, \n, \t, \r, \\) undone, then words apart at spaces, a double-quoted word with '\'
    // escaping the next character, field codes (%f, %U and the like) left out and "%%" as "%".
    // None without Exec, with an empty one or with an unclosed quote.
    std::optional<std::vector<std::string>> command() const;
    bool operator==(const DesktopEntryFile&) const = default;
};

// The locale keys a localized value is looked up under for a POSIX locale name, most specific
// first ("de_DE.UTF-8@euro" → de_DE@euro, de_DE, de@euro, de); none for "C" and "POSIX".
std::vector<std::string> desktopEntryLocaleKeys(std::string_view posixLocale);
// For the messages locale of the environment (LC_ALL, LC_MESSAGES, LANG).
std::vector<std::string> desktopEntryLocaleKeysFromEnvironment();
// The keys for names shown in the interface language `tag` (a BCP 47 tag: "en", "zh-Hans",
// "zh-Hant", "ja"; empty: the system's), given the system locale's keys: the language's own keys,
// after the system's regional ones (en_GB, zh_SG) while the system speaks that language already.
std::vector<std::string> desktopEntryLocaleKeysForInterface(std::string_view tag, const std::vector<std::string>& systemKeys);

} // namespace morvane::platform
