#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/SystemCommands/ShortcutParser.hpp"
#include "MorvaneCore/Windows/ProcessRelationship.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace morvane {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Colons at either end, ASCII or full-width, with the white space around them.
std::string trimColons(std::string text) {
    for (bool changed = true; changed;) {
        changed = false;
        text = UnicodeText::trimmed(text);
        for (std::string_view colon : {std::string_view(":"), std::string_view("\xEF\xBC\x9A")}) {
            if (text.starts_with(colon)) text.erase(0, colon.size()), changed = true;
            if (text.ends_with(colon)) text.erase(text.size() - colon.size()), changed = true;
        }
    }
    return text;
}

constexpr std::array<std::string_view, 28> genericRoleWords{
    "button", "group", "text", "static text", "window", "image", "link", "toolbar", "scroll area", "unknown",
    "按钮", "按鈕", "窗口", "視窗", "组", "群組", "分组", "文本", "文字", "静态文本", "图像", "圖像", "ボタン", "グループ",
    "テキスト", "ウインドウ", "ウィンドウ", "イメージ",
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 44> synonyms{{
    {"reload", "reload"}, {"refresh", "reload"}, {"reload page", "reload"}, {"reload this page", "reload"},
    {"重新加载", "reload"}, {"刷新", "reload"}, {"重新加载此页", "reload"}, {"重新載入", "reload"},
    {"重新載入此頁", "reload"}, {"再読み込み", "reload"}, {"ページを再読み込み", "reload"},
    {"force reload", "force_reload"}, {"hard reload", "force_reload"}, {"强制重新加载", "force_reload"},
    {"強制重新載入", "force_reload"}, {"強制再読み込み", "force_reload"},
    {"forward", "forward"}, {"go forward", "forward"}, {"前进", "forward"}, {"前進", "forward"}, {"進む", "forward"},
    {"back", "back"}, {"go back", "back"}, {"后退", "back"}, {"上一页", "back"}, {"上一頁", "back"}, {"戻る", "back"},
    {"settings", "settings"}, {"preferences", "settings"}, {"设置", "settings"}, {"偏好设置", "settings"},
    {"設定", "settings"}, {"偏好設定", "settings"}, {"環境設定", "settings"},
    {"new tab", "new_tab"}, {"新建标签页", "new_tab"}, {"新增分頁", "new_tab"}, {"新しいタブ", "new_tab"},
    {"close tab", "close_tab"}, {"关闭标签页", "close_tab"}, {"關閉分頁", "close_tab"}, {"關閉標籤頁", "close_tab"},
    {"タブを閉じる", "close_tab"}, {"close editor", "close_tab"},
}};

constexpr std::array<std::string_view, 10> dynamicMenuWords{
    "recent", "history", "conversation", "最近", "历史", "歷史", "对话", "對話", "履歴", "会話",
};

constexpr std::array<std::string_view, 14> recentItemsTitles{
    "open recent", "打开最近使用", "打開最近使用", "最近打开", "最近打開", "最近开启", "最近開啟", "最近使った項目",
    "recent documents", "recent files", "recently closed", "最近关闭", "最近關閉", "最近閉じたタブ",
};

} // namespace

AppMenuCommand AppMenuCommand::make(std::string_view appBundleId, std::string_view appName, std::string appVersion,
                                    const std::vector<std::string>& menuPath, std::string_view title,
                                    const CanonicalShortcutKey& canonicalKey, std::optional<std::string> shortcutDisplay,
                                    bool isEnabled, std::string keyboardLayoutID) {
    AppMenuCommand command;
    command.appBundleId = UnicodeText::trimmed(appBundleId);
    command.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(command.appBundleId);
    command.appName = UnicodeText::trimmed(appName);
    command.appVersion = std::move(appVersion);
    for (const auto& component : menuPath) {
        if (auto clean = UnicodeText::trimmed(component); !clean.empty()) command.menuPath.push_back(std::move(clean));
    }
    command.title = UnicodeText::trimmed(title);
    command.canonicalKey = canonicalKey;
    if (shortcutDisplay) {
        command.shortcutDisplay = std::move(*shortcutDisplay);
    } else if (const auto action = canonicalKey.shortcutAction()) {
        command.shortcutDisplay = action->displayString();
    }
    command.isEnabled = isEnabled;
    command.keyboardLayoutID = std::move(keyboardLayoutID);
    command.commandID = makeStableCommandID(command.appBundleId, command.menuPath, canonicalKey);
    return command;
}

std::string AppMenuCommand::makeStableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                                const CanonicalShortcutKey& canonicalKey) {
    std::string text = ExclusionText::lowercased(appBundleId) + "|";
    for (std::size_t i = 0; i < menuPath.size(); ++i) {
        if (i > 0) text += '\x1F';
        text += ExclusionText::lowercased(menuPath[i]);
    }
    text += fmt::format("|{}|{}", canonicalKey.keyCode, canonicalKey.modifierMask);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string id = "cmd_";
    for (unsigned int i = 0; i < 12 && i < length; ++i) id += fmt::format("{:02x}", digest[i]);
    return id;
}

AppMenuLookupResult AppMenuLookupResult::of(std::vector<AppMenuCommand> found) {
    if (found.empty()) return none();
    if (found.size() == 1) return unique(std::move(found.front()));
    return ambiguous(std::move(found));
}

AppMenuLookupResult AppMenuCommandCatalog::lookupByShortcut(const CanonicalShortcutKey& key) const {
    std::vector<AppMenuCommand> found;
    std::vector<AppMenuCommand> enabled;
    for (const auto& command : commands) {
        if (command.canonicalKey != key) continue;
        found.push_back(command);
        if (command.isEnabled) enabled.push_back(command);
    }
    // Enabled commands answer first; a key held only by disabled ones still answers.
    return AppMenuLookupResult::of(enabled.empty() ? std::move(found) : std::move(enabled));
}

AppMenuLookupResult AppMenuCommandCatalog::lookupByTitle(std::string_view title) const {
    const std::string wanted = normalizeTitleForMatching(title);
    if (wanted.empty()) return AppMenuLookupResult::none();
    std::vector<AppMenuCommand> found;
    for (const auto& command : commands) {
        if (normalizeTitleForMatching(command.title) == wanted) found.push_back(command);
    }
    return AppMenuLookupResult::of(std::move(found));
}

std::string AppMenuCommandCatalog::normalizeTitleForMatching(std::string_view title) {
    std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    replaceAll(text, "\t", "");
    replaceAll(text, "\xC2\xA0", " ");
    replaceAll(text, "\xE2\x80\xA6", "");
    replaceAll(text, "...", "");
    return trimColons(std::move(text));
}

std::string AppMenuCommandCatalog::normalizeTitle(std::string_view title) {
    std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    replaceAll(text, "\t", "");
    replaceAll(text, "\xC2\xA0", " ");
    return text;
}

std::string AppMenuCommandCatalog::cleanButtonTitleForMatching(std::string_view title) {
    return ElementWordTables::strippingBadges(title);
}

bool AppMenuCommandCatalog::isRecentItemsTitle(std::string_view title) {
    const std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    if (text.empty()) return false;
    if (std::ranges::find(recentItemsTitles, text) != recentItemsTitles.end()) return true;
    for (std::string_view part : {"open recent", "recently closed", "最近使用", "最近打开", "最近打開", "最近关闭"}) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::uint16_t> AppMenuCommandCatalog::keyCodeForMenuGlyph(std::int64_t glyph) {
    static constexpr std::array<std::uint16_t, 12> functionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    switch (glyph) {
    case 2: case 3: return 48;
    case 4: case 11: case 12: return 36;
    case 9: return 49;
    case 10: case 23: return 51;
    case 27: return 53;
    case 28: return 117;
    case 98: return 116;
    case 107: return 121;
    case 100: return 123;
    case 101: return 124;
    case 104: return 126;
    case 106: return 125;
    default: break;
    }
    if (glyph >= 111 && glyph <= 122) return functionKeys[static_cast<std::size_t>(glyph - 111)];
    return std::nullopt;
}

bool AppMenuCommandCatalog::isGenericRoleDescription(std::string_view text) {
    const std::string word = ExclusionText::lowercased(UnicodeText::trimmed(text));
    return std::ranges::find(genericRoleWords, word) != genericRoleWords.end();
}

std::optional<std::string_view> AppMenuCommandCatalog::semanticKey(std::string_view normalizedTitle) {
    for (const auto& [title, key] : synonyms) {
        if (title == normalizedTitle) return key;
    }
    return std::nullopt;
}

bool AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool) {
    if (UnicodeText::length(UnicodeText::trimmed(title)) > 64) return true;
    for (const auto& entry : menuPath) {
        const std::string normalized = normalizeTitleForMatching(entry);
        for (std::string_view word : dynamicMenuWords) {
            if (normalized.find(word) != std::string::npos) return true;
        }
    }
    return false;
}

std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t> glyph,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers) {
    const std::string character = commandCharacter ? UnicodeText::trimmed(*commandCharacter) : std::string();
    if (!virtualKey && !glyph && character.empty()) return std::nullopt;
    std::vector<KeyModifier> keys;
    if (!(modifiers & 8)) keys.push_back(KeyModifier::command);
    if (modifiers & 1) keys.push_back(KeyModifier::shift);
    if (modifiers & 2) keys.push_back(KeyModifier::option);
    if (modifiers & 4) keys.push_back(KeyModifier::control);
    const std::uint32_t mask = CanonicalShortcutKey::make(0, keys).modifierMask;
    // The virtual key wins over the glyph, and both over the character.
    if (virtualKey && *virtualKey >= 0 && *virtualKey <= 0xFFFF) return CanonicalShortcutKey(static_cast<std::uint16_t>(*virtualKey), mask);
    if (glyph) {
        if (const auto code = AppMenuCommandCatalog::keyCodeForMenuGlyph(*glyph)) return CanonicalShortcutKey(*code, mask);
    }
    if (character.empty()) return std::nullopt;
    if (const auto parsed = ShortcutParser::parse("cmd+" + character)) return CanonicalShortcutKey(parsed->shortcut.keyCode, mask);
    if (const auto shortcut = UIElementInspector::shortcut(character, modifiers)) return CanonicalShortcutKey(*shortcut);
    return std::nullopt;
}

} // namespace morvane
