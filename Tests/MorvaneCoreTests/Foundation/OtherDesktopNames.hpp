#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::testing {

// Names of the other desktop's facilities, in the four languages, and its modifier glyphs. A text
// shown here names this desktop's counterpart instead (its settings, the taskbar, the file manager),
// or says what a carried-over setting is here (a stored rule's script for the other system).
inline const std::vector<std::string_view> otherDesktopNames{
    "Finder",        "访达",         "訪達",        "Dock",          "程序坞",       "程式塢",   "System Settings", "System Preferences",
    "系统设置",      "系統設定",     "システム設定", "Launchpad",     "启动台",       "啟動台",   "macOS",           "Mission Control",
    "调度中心",      "TCC",          "tccutil",     "AppleScript",   "⌘",            "⌥",        "⌃",            "⎋",
    // A touchpad here, in each language's own word (触控板 is both in Simplified Chinese).
    "Trackpad",      "trackpad",     "觸控式軌跡板", "トラックパッド", "Mac",         "Parallels", ".app",
    // The other desktop's privacy pane for reading input; this desktop has none.
    "Input Monitoring", "输入监控",   "輸入監控",    "入力監視",
    // The other desktop's close-all-windows chord carried over: no desktop here knows it, and the
    // program closes each window itself.
    "Ctrl+Alt+W"};

inline bool isLatinLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first name the text holds as a word (Latin names are not matched inside a longer word).
inline std::string_view otherDesktopNameIn(std::string_view text) {
    for (std::string_view name : otherDesktopNames) {
        for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
            const bool latin = isLatinLetter(static_cast<unsigned char>(name.front()));
            const bool before = at > 0 && isLatinLetter(static_cast<unsigned char>(text[at - 1]));
            const bool after = at + name.size() < text.size() && isLatinLetter(static_cast<unsigned char>(text[at + name.size()]));
            if (!latin || (!before && !after)) return name;
        }
    }
    return {};
}

// The first name of the other system's programming interfaces the text holds: its frameworks, its
// display server, its credential store, and the calls and types of its event, window and
// accessibility interfaces (their two-letter prefixes before a capitalised word).
inline std::string otherSystemInterfaceIn(std::string_view text) {
    static const std::vector<std::string_view> names{"WindowServer", "MultitouchSupport", ".framework", "Keychain", "launchd", "Quartz", "Cocoa"};
    for (std::string_view name : names) {
        if (text.find(name) != std::string_view::npos) return std::string(name);
    }
    static const std::regex prefixed(R"((?:^|[^A-Za-z])((?:CG|CF|NS|AX|MT)[A-Z][A-Za-z]*[a-z][A-Za-z]*))");
    std::match_results<std::string_view::const_iterator> match;
    if (std::regex_search(text.begin(), text.end(), match, prefixed)) return match[1].str();
    return {};
}

} // namespace morvane::testing
