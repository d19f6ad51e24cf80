/*
 * Finds the desktop entries installed on the system and turns them into a sorted list of
 * applications a person can choose. applicationDirectories gives the places to look, scan reads
 * each entry found there, and choosable filters and orders the result. selection holds the rule
 * for what counts as an application, and choosable relies on it.
 */
#include "MorvaneApp/AppState/SettingsServices/DesktopApplications.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <unicode/unistr.h>

#include <algorithm>

namespace morvane::app::DesktopApplications {
namespace {

std::string folded(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> items;
    std::string current;
    for (char c : value) {
        // Empty items are dropped, so a closing semicolon adds nothing: "text/plain;;image/png;"
        // gives two items.
        if (c == ';') {
            if (!current.empty()) items.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) items.push_back(current);
    return items;
}

} // namespace

std::vector<std::filesystem::path> applicationDirectories() {
    auto dirs = platform::DesktopEntryIndex::applicationDirectories();
    const std::vector<std::filesystem::path> flatpak{platform::SystemInfo::dataHome() / "flatpak/exports/share/applications",
                                                     "/var/lib/flatpak/exports/share/applications"};
    for (const auto& dir : flatpak) {
        // Paths are compared as written, without resolving links; the Flatpak directories go after
        // those already listed.
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    return dirs;
}

std::optional<Entry> read(const std::filesystem::path& path, std::string id, const std::vector<std::string>& languages) {
    const auto file = platform::DesktopEntryFile::read(path);
    if (!file) return std::nullopt;
    const auto get = [&](const std::string& key) { return file->get(key); };
    const auto localized = [&](const std::string& key) { return file->localized(key, languages); };
    Entry entry;
    entry.id = std::move(id);
    entry.path = path;
    // A missing Type becomes an empty string, which selection refuses.
    entry.type = get("Type").value_or("");
    entry.name = localized("Name");
    entry.exec = get("Exec");
    entry.icon = get("Icon");
    entry.comment = localized("Comment");
    // Only the exact text "true" counts; an absent key or "True" leaves the flag false.
    entry.noDisplay = get("NoDisplay") == "true";
    entry.hidden = get("Hidden") == "true";
    if (auto mime = get("MimeType")) entry.mimeTypes = splitList(*mime);
    return entry;
}

std::vector<Entry> scan(const std::vector<std::filesystem::path>& directories, const std::vector<std::string>& languages) {
    std::vector<Entry> entries;
    for (const auto& found : platform::DesktopEntryIndex::scan(directories)) {
        if (auto entry = read(found.path, found.id, languages)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<Entry> choosable(std::vector<Entry> entries) {
    // noDisplay is tested here and not in selection, so such an entry is left out of the list yet
    // can still be selected directly.
    std::erase_if(entries, [](const Entry& e) { return e.noDisplay || !selection(e); });
    std::vector<std::pair<std::string, Entry>> keyed;
    keyed.reserve(entries.size());
    // The key is finished before the entry is moved, because std::move is only a cast and the move
    // happens when the pair is built. An entry without a name sorts by its id.
    for (auto& e : entries) keyed.emplace_back(folded(e.name.value_or(e.id)), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Folded keys compare by bytes, not by a language's collation, so "Écran" comes after
        // "Zoom". "Files" and "files" share a key, and the id then decides.
        return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
    });
    std::vector<Entry> out;
    out.reserve(keyed.size());
    for (auto& [key, e] : keyed) out.push_back(std::move(e));
    return out;
}

std::optional<ApplicationSelection> selection(const Entry& entry) {
    if (entry.type != "Application" || entry.hidden) return std::nullopt;
    // An entry without a command to run, or with a blank one, is not offered.
    if (!entry.exec || UnicodeText::isBlank(*entry.exec)) return std::nullopt;
    std::optional<std::string_view> name;
    if (entry.name) name = *entry.name;
    return ApplicationSelection::validated(std::string_view(entry.id), name);
}

// Goes from the most specific key to the plain language. The match is exact, and other languages
// get an empty list.
std::vector<std::string> localeKeysFor(std::string_view interfaceLanguage) {
    if (interfaceLanguage == "zh-Hans") return {"zh_CN", "zh_SG", "zh"};
    if (interfaceLanguage == "zh-Hant") return {"zh_TW", "zh_HK", "zh"};
    if (interfaceLanguage == "ja") return {"ja_JP", "ja"};
    return {};
}

} // namespace morvane::app::DesktopApplications
