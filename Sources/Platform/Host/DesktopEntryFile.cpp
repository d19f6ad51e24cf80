/*
 * Reads desktop entry files into a key/value map and interprets the parts that need more than a
 * lookup. read takes its bytes from contents, keeps the main group alone and stores values with
 * their escapes intact; command and localized then work on that map, splitting the command line or
 * choosing a translation when asked. The free functions turn a locale name or an interface
 * language into the ordered suffixes that localized tries.
 */
#include "Platform/Host/DesktopEntryFile.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

namespace morvane::platform {
namespace {

std::string rstrip(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    return text;
}

} // namespace

std::optional<std::string> DesktopEntryFile::contents(const std::filesystem::path& path) {
    auto bytes = Files::readRegular(path, maxBytes);
    if (bytes) return std::move(*bytes);
    // Other errors, such as a missing file, give none without a log line.
    if (bytes.error().code == EFBIG || bytes.error().code == EINVAL) {
        // Once per file: the folders are scanned again and again.
        static std::mutex mutex;
        // Never freed, so threads still scanning while static destructors run can use it.
        static auto* logged = new std::set<std::filesystem::path>();
        std::lock_guard lock(mutex);
        if (logged->insert(path).second) {
            SystemLog::write(SystemLog::Level::warning, "DesktopEntries",
                             (bytes.error().code == EFBIG ? "Desktop entry skipped, larger than 1 MB: " : "Desktop entry skipped, not a regular file: ") +
                                 path.string());
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const std::filesystem::path& path) {
    const auto bytes = contents(path);
    if (!bytes) return std::nullopt;
    std::istringstream in(*bytes);
    bool inMain = false;
    bool sawMain = false;
    DesktopEntryFile file;
    std::size_t lines = 0;
    // Reading stops after 3999 lines; what was gathered until then is still used.
    for (std::string line; std::getline(in, line) && ++lines < 4000;) {
        if (line.starts_with('[')) {
            if (sawMain && inMain) break; // the main group is first; later groups are actions
            inMain = rstrip(line) == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain || line.empty() || line.starts_with('#')) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = rstrip(line.substr(0, equals));
        std::string value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // emplace keeps the first value of a repeated key. "Name = Files" is stored as Name with
        // Files, as the spaces around '=' are dropped.
        file.values.emplace(std::move(key), rstrip(std::move(value)));
    }
    if (!sawMain) return std::nullopt;
    return file;
}

std::optional<std::string> DesktopEntryFile::get(const std::string& key) const {
    if (auto it = values.find(key); it != values.end()) return it->second;
    return std::nullopt;
}

std::optional<std::vector<std::string>> DesktopEntryFile::command() const {
    const auto raw = get("Exec");
    if (!raw) return std::nullopt;
    std::string exec;
    // String escapes come first, as a pass of their own, because the quoting rules apply to their
    // result: four backslashes inside quotes become two here and one in the split below, while \"
    // passes through unchanged for the quoting step.
    for (std::size_t i = 0; i < raw->size(); ++i) {
        const char c = (*raw)[i];
        const char next = i + 1 < raw->size() ? (*raw)[i + 1] : '\0';
        if (c == '\\' && (next == 's' || next == 'n' || next == 't' || next == 'r' || next == '\\')) {
            exec += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\';
            ++i;
            continue;
        }
        exec += c; // any other backslash is the quoting rules' below
    }
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false, fieldCodeOnly = false;
    // Ends the current word. inWord lets a quoted empty string count as an argument, and
    // fieldCodeOnly drops a word that came from field codes alone: app "" %U gives app and an
    // empty argument, while --file=%f gives --file=.
    auto finish = [&] {
        if (inWord && !(fieldCodeOnly && word.empty())) words.push_back(word);
        word.clear();
        inWord = quoted = fieldCodeOnly = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Only inside quotes does a backslash take the next character as it is; elsewhere
                // it is an ordinary character.
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
        } else if (c == '"') {
            inWord = quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                word += '%';
            } else if (word.empty()) {
                fieldCodeOnly = true; // a word of field codes alone is left out
            }
            inWord = true;
        } else {
            word += c;
            inWord = true;
            fieldCodeOnly = false;
        }
    }
    if (quoted) return std::nullopt;
    finish();
    // An Exec of nothing but spaces or field codes starts no program.
    if (words.empty()) return std::nullopt;
    return words;
}

std::optional<std::string> DesktopEntryFile::localized(const std::string& key, const std::vector<std::string>& languages) const {
    // An empty translation is passed over, but an empty plain value is returned as it is.
    for (const auto& language : languages) {
        if (auto v = get(key + "[" + language + "]"); v && !v->empty()) return v;
    }
    return get(key);
}

std::vector<std::string> desktopEntryLocaleKeys(std::string_view locale) {
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding never takes part.
    std::string modifier;
    // The modifier comes off first because it follows the encoding: sr_RS.UTF-8@latin leaves
    // latin, then sr_RS, and gives sr_RS@latin, sr_RS, sr@latin, sr.
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = std::string(locale.substr(at + 1));
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string lang(locale), country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        lang = std::string(locale.substr(0, underscore));
        country = std::string(locale.substr(underscore + 1));
    }
    if (lang.empty() || lang == "C" || lang == "POSIX") return {};
    std::vector<std::string> keys;
    if (!country.empty() && !modifier.empty()) keys.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) keys.push_back(lang + "_" + country);
    if (!modifier.empty()) keys.push_back(lang + "@" + modifier);
    keys.push_back(lang);
    return keys;
}

std::vector<std::string> desktopEntryLocaleKeysFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable that is set and not empty decides alone: LC_ALL=C gives no keys even
        // when LANG names a language.
        if (const char* value = std::getenv(name); value && *value) return desktopEntryLocaleKeys(value);
    }
    return {};
}

std::vector<std::string> desktopEntryLocaleKeysForInterface(std::string_view tag, const std::vector<std::string>& systemKeys) {
    if (tag.empty()) return systemKeys;
    // A script says which Chinese: the regions that write it, then the bare language.
    std::vector<std::string> own;
    if (tag == "zh-Hans") {
        own = {"zh_CN", "zh_SG", "zh"};
    } else if (tag == "zh-Hant") {
        own = {"zh_TW", "zh_HK", "zh_MO", "zh"};
    } else {
        std::string posix(tag);
        std::replace(posix.begin(), posix.end(), '-', '_');
        own = desktopEntryLocaleKeys(posix);
    }
    if (own.empty() || systemKeys.empty()) return own;
    const auto& system = systemKeys.front();
    // A bare language such as en matches a system key of that language in any region; a list with
    // regions, as for Chinese, matches only a system locale it names. So zh-Hans with zh_SG gives
    // zh_SG, zh_CN, zh, and with zh_TW keeps zh_CN, zh_SG, zh.
    const bool sameLanguage = own.front().find('_') == std::string::npos
                                  ? system.substr(0, system.find_first_of("_@")) == own.front()
                                  : std::find(own.begin(), own.end(), system.substr(0, system.find('@'))) != own.end();
    if (!sameLanguage) return own;
    // The system's own region first (en_GB, zh_SG), then the language's keys.
    std::vector<std::string> keys;
    for (const auto& key : systemKeys)
        if (key.find('_') != std::string::npos) keys.push_back(key);
    for (const auto& key : own)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

} // namespace morvane::platform
