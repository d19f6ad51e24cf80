#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <array>
#include <set>

namespace morvane {

AppMenuLookupResult AppMenuCommandCatalog::lookup(CanonicalShortcutKey key) const {
    std::vector<AppMenuCommand> all, enabled;
    for (const auto& command : commands) {
        if (command.canonicalKey != key) continue;
        all.push_back(command);
        if (command.isEnabled) enabled.push_back(command);
    }
    auto& chosen = enabled.empty() ? all : enabled;
    if (chosen.empty()) return {AppMenuLookupResult::None{}};
    if (chosen.size() == 1) return {AppMenuLookupResult::Unique{chosen.front()}};
    return {AppMenuLookupResult::Ambiguous{std::move(chosen)}};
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

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// Trims white space and ASCII or full-width colons at both ends.
std::string trimColons(std::string text) {
    for (bool changed = true; changed;) {
        changed = false;
        text = PatternText::trimmingWhitespaceAndNewlines(text);
        for (std::string_view colon : {std::string_view(":"), std::string_view("\uFF1A")}) {
            if (text.starts_with(colon)) text.erase(0, colon.size()), changed = true;
            if (text.ends_with(colon)) text.erase(text.size() - colon.size()), changed = true;
        }
    }
    return text;
}

} // namespace

std::string AppMenuCommandCatalog::cleanMenuTitleForMatching(std::string_view title) {
    std::string text = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(title));
    text = replaceAll(std::move(text), "\t", "");
    text = replaceAll(std::move(text), "\u00A0", " ");
    text = replaceAll(std::move(text), "\u2026", "");
    text = replaceAll(std::move(text), "...", "");
    return trimColons(std::move(text));
}

bool AppMenuCommandCatalog::isGenericRoleDescription(std::string_view title) {
    static const std::set<std::string, std::less<>> roles = {
        "group", "button", "tab", "tab group", "menu", "menu item", "menu bar", "menu bar item", "window", "toolbar",
        "static text", "text", "text field", "text area", "image", "link", "list", "table", "row", "cell", "column",
        "outline", "scroll area", "scroll bar", "split group", "splitter", "checkbox", "check box", "radio button",
        "pop up button", "pop-up button", "combo box", "slider", "disclosure triangle", "toggle", "switch", "unknown",
        "application", "sheet", "dialog", "web area", "html content",
        "按钮", "组", "标签页", "菜单", "菜单项", "窗口", "工具栏", "文本", "图像", "链接", "列表", "表格",
        "按鈕", "群組", "標籤頁", "選單", "選單項目", "視窗", "工具列", "文字", "影像", "連結"};
    const std::string trimmed = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(title));
    return !trimmed.empty() && roles.contains(trimmed);
}

bool AppMenuCommandCatalog::isApplicationNameTitle(std::string_view title, std::string_view appName) {
    static const std::set<std::string, std::less<>> wellKnown = {
        "finder", "safari", "chrome", "google chrome", "firefox", "edge", "microsoft edge", "terminal", "mail", "messages",
        "slack", "discord", "telegram", "wechat", "微信", "qq", "钉钉", "飞书", "visual studio code", "code", "xcode",
        "figma", "sketch", "notion", "obsidian", "fenro"};
    std::string name = replaceAll(replaceAll(ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(appName)), "\t", ""),
                                  "\u00A0", " ");
    if (!name.empty() && name == title) return true;
    return wellKnown.contains(title);
}

bool AppMenuCommandCatalog::isGenericContainerTitle(std::string_view title) {
    static const std::set<std::string, std::less<>> containers = {
        "file", "edit", "view", "window", "help", "format", "tools", "go", "history", "bookmarks", "more", "options",
        "文件", "编辑", "显示", "视图", "窗口", "帮助", "檔案", "編輯", "顯示", "視窗", "說明", "ファイル", "編集", "表示", "ヘルプ"};
    return containers.contains(title);
}

bool AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title,
                                                       bool hasShortcut) {
    const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(title);
    if (trimmed.empty() || trimmed.find_first_of("\r\n") != std::string::npos || PatternText::characterCount(trimmed) > 64) return true;
    // Submenus whose items are the user's own documents, files, places or conversations.
    static constexpr std::array<std::string_view, 14> privateMenus = {
        "open recent", "recent files", "recent documents", "recent projects", "recent items", "recently closed",
        "history",     "bookmarks",    "最近使用",          "最近打开",          "最近的项目",      "最近項目",
        "履歴",        "最近使った項目"};
    for (const auto& component : menuPath) {
        const std::string lower = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(component));
        for (auto marker : privateMenus) {
            if (lower.find(marker) != std::string::npos && component != menuPath.back()) return true;
        }
    }
    // Without a shortcut, an item of the Window menu is one of the user's open windows by title.
    if (!hasShortcut && !menuPath.empty()) {
        const std::string top = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(menuPath.front()));
        if (top == "window" || top == "窗口" || top == "視窗" || top == "ウインドウ") return true;
    }
    return false;
}

} // namespace morvane
