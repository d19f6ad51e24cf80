#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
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

} // namespace

AppMenuLookupResult AppMenuLookupResult::of(std::vector<AppMenuCommand> found) {
    if (found.empty()) return none();
    if (found.size() == 1) return unique(std::move(found.front()));
    return ambiguous(std::move(found));
}

AppMenuLookupResult AppMenuCommandCatalog::lookupByShortcut(const CanonicalShortcutKey& key) const {
    std::vector<AppMenuCommand> found;
    for (const auto& command : commands) {
        if (command.canonicalKey == key) found.push_back(command);
    }
    return AppMenuLookupResult::of(std::move(found));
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

std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t>,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers) {
    if (const auto shortcut = UIElementInspector::shortcut(commandCharacter, modifiers)) {
        CanonicalShortcutKey key(*shortcut);
        if (virtualKey && *virtualKey >= 0 && *virtualKey <= 0xFFFF) key.keyCode = static_cast<std::uint16_t>(*virtualKey);
        return key;
    }
    if (virtualKey && *virtualKey >= 0 && *virtualKey <= 0xFFFF) {
        // The same modifier reading as a command character, over a placeholder key.
        if (const auto shortcut = UIElementInspector::shortcut(std::string("a"), modifiers)) {
            CanonicalShortcutKey key(*shortcut);
            key.keyCode = static_cast<std::uint16_t>(*virtualKey);
            return key;
        }
    }
    return std::nullopt;
}

const AppMenuCommand* AppMenuCommandCatalog::firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const {
    const AppMenuCommand* firstAny = nullptr;
    const AppMenuCommand* firstEnabled = nullptr;
    std::size_t any = 0, enabled = 0;
    for (const auto& command : commands) {
        if (command.canonicalKey != key) continue;
        if (any++ == 0) firstAny = &command;
        if (command.isEnabled && enabled++ == 0) firstEnabled = &command;
    }
    isAmbiguous = enabled > 0 ? enabled > 1 : any > 1;
    return enabled > 0 ? firstEnabled : firstAny;
}

bool AppMenuCommandCatalog::isApplicationNameTitle(std::string_view title, std::string_view appName) {
    static constexpr std::array<std::string_view, 26> wellKnown{
        "finder", "safari", "chrome", "google chrome", "firefox", "edge", "microsoft edge", "terminal", "mail", "messages",
        "slack", "discord", "telegram", "wechat", "微信", "qq", "钉钉", "飞书", "visual studio code", "code", "xcode",
        "figma", "sketch", "notion", "obsidian", "fenro"};
    std::string name = ExclusionText::lowercased(UnicodeText::trimmed(appName));
    replaceAll(name, "\t", "");
    replaceAll(name, "\xC2\xA0", " ");
    if (!name.empty() && name == title) return true;
    return std::ranges::find(wellKnown, title) != wellKnown.end();
}

bool AppMenuCommandCatalog::isGenericContainerTitle(std::string_view title) {
    static constexpr std::array<std::string_view, 29> containers{
        "file", "edit", "view", "window", "help", "format", "tools", "go", "history", "bookmarks", "more", "options",
        "文件", "编辑", "显示", "视图", "窗口", "帮助", "檔案", "編輯", "顯示", "視窗", "說明", "ファイル", "編集", "表示", "ヘルプ",
        "ウインドウ", "ウィンドウ"};
    return std::ranges::find(containers, title) != containers.end();
}

} // namespace morvane
