/*
 * Decides which shortcuts close a tab and a window in an application, and words those actions for
 * display. One path goes by the bundle identifier alone; the other also searches the application's
 * menu commands for known close titles, with ⌘W or ⇧⌘W as fallbacks. A menu title is cleaned,
 * refused if it holds a word such as "all" or "reopen", and then has to equal a table entry;
 * enabled commands are preferred among the matches. The resulting kind and the tabsFromMenus flag
 * later select the localized strings, so the wording follows from how the capability was derived.
 */
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

// Compared whole with the cleaned menu title, so an entry has to be spelled exactly as the
// cleaning leaves it.
constexpr std::array<std::string_view, 19> closeTabTitles{
    "close tab", "close current tab", "close editor", "close active editor", "close document tab", "close file",
    "关闭标签页", "关闭当前标签页", "关闭编辑器", "关闭当前编辑器", "关闭文件标签", "關閉標籤頁", "關閉目前標籤頁", "關閉分頁", "關閉目前分頁", "關閉編輯器", "タブを閉じる",
    "現在のタブを閉じる", "エディタを閉じる",
};

constexpr std::array<std::string_view, 18> closeWindowTitles{
    "close window", "close current window", "close project", "close project window", "close workspace",
    "close folder", "关闭窗口", "关闭当前窗口", "关闭项目窗口", "关闭工作区", "关闭文件夹", "關閉視窗", "關閉目前視窗", "關閉專案視窗", "關閉工作區", "ウィンドウを閉じる",
    "現在のウィンドウを閉じる", "ワークスペースを閉じる",
};

// Looked for anywhere in the cleaned title, without word boundaries. The declared size must equal
// the number of entries: a spare slot would be an empty word, which is found in any text and would
// refuse every title.
constexpr std::array<std::string_view, 21> closeTitleExclusions{
    "all", "other", "saved", "right", "left", "reopen", "undo", "全部", "所有", "其他", "右侧", "左侧", "已保存", "重新打开", "恢复",
    "全部關閉", "其他分頁", "重新開啟", "すべて", "他", "開く",
};

constexpr std::array<std::string_view, 4> windowTitleWords{
    "window", "窗口", "視窗", "ウィンドウ",
};

// Looked for inside normalised titles instead of being compared whole, so "close editor group"
// counts as well.
constexpr std::array<std::string_view, 15> ideMenuTitleMarkers{
    "close editor", "close folder", "close workspace", "close project", "关闭编辑器", "关闭文件夹", "关闭工作区", "关闭项目", "關閉編輯器",
    "關閉資料夾", "關閉工作區", "關閉專案", "エディタを閉じる", "ワークスペースを閉じる", "フォルダを閉じる",
};

template <typename Table>
bool containsAnyOf(std::string_view text, const Table& table) {
    return std::ranges::any_of(table, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// Key code 13 and the character 'w' name the same key; the flag only adds Shift to Command.
ShortcutAction commandW(bool withShift) {
    return ShortcutAction{withShift ? std::vector{KeyModifier::shift, KeyModifier::command} : std::vector{KeyModifier::command},
                          13, std::string(1, 'w')};
}

} // namespace

AppCloseCapability AppCloseCapability::resolve(std::optional<std::string_view> bundleId) {
    AppCloseCapability capability;
    capability.kind = appCloseKindOf(bundleId);
    // With a single close shortcut ⌘W belongs to the window, and closeTabShortcut stays empty to
    // say that there is no tab to close.
    if (capability.kind == AppCloseKind::standardWindow) {
        capability.closeWindowShortcut = commandW(false);
    } else {
        capability.closeTabShortcut = commandW(false);
        capability.closeWindowShortcut = commandW(true);
    }
    return capability;
}

namespace {

// The first enabled candidate, else the first one.
std::optional<AppMenuCommand> pick(const std::vector<const AppMenuCommand*>& candidates) {
    for (const auto* command : candidates) {
        if (command->isEnabled) return *command;
    }
    // The command is copied out, so the result doesn't depend on the list the pointers refer to.
    return candidates.empty() ? std::nullopt : std::optional(*candidates.front());
}

// Keeps the order of `commands`, which decides ties in pick(). The pointers refer into `commands`,
// so that vector has to outlive the result and stay unchanged.
template <typename Table>
std::vector<const AppMenuCommand*> closeCandidates(const std::vector<AppMenuCommand>& commands, const Table& titles) {
    std::vector<const AppMenuCommand*> out;
    for (const auto& command : commands) {
        const std::string title = AppMenuCommandCatalog::cleanMenuTitleForMatching(command.title);
        if (!containsAnyOf(title, closeTitleExclusions) && std::ranges::find(titles, title) != titles.end()) out.push_back(&command);
    }
    return out;
}

// Empty when there is no command, when the command has no key, or when its key has no shortcut
// action; callers add their own fallback with value_or.
std::optional<ShortcutAction> shortcutOf(const std::optional<AppMenuCommand>& command) {
    return command && command->canonicalKey ? command->canonicalKey->shortcutAction() : std::nullopt;
}

} // namespace

// The window wording is applied before the enabled state: a disabled "close window" is chosen over
// an enabled "close folder", because pick() then sees just the window-worded titles.
std::optional<AppMenuCommand> AppCloseCapability::findCloseWindowCommand(const std::vector<AppMenuCommand>& commands) {
    const auto candidates = closeCandidates(commands, closeWindowTitles);
    std::vector<const AppMenuCommand*> named;
    for (const auto* command : candidates) {
        if (containsAnyOf(AppMenuCommandCatalog::cleanMenuTitleForMatching(command->title), windowTitleWords)) named.push_back(command);
    }
    return pick(named.empty() ? candidates : named);
}

std::optional<AppMenuCommand> AppCloseCapability::findCloseTabCommand(const std::vector<AppMenuCommand>& commands) {
    return pick(closeCandidates(commands, closeTabTitles));
}

AppCloseCapability AppCloseCapability::derive(std::optional<std::string_view> bundleId, const std::vector<AppMenuCommand>& commands) {
    AppCloseCapability capability;
    capability.kind = appCloseKindOf(bundleId);
    const auto tab = findCloseTabCommand(commands);
    const auto window = findCloseWindowCommand(commands);
    // The identifier already settles the kind here; the menus can replace the shortcuts but not
    // the kind, and both shortcuts end up filled.
    if (capability.kind != AppCloseKind::standardWindow) {
        capability.closeTabShortcut = shortcutOf(tab).value_or(commandW(false));
        capability.closeWindowShortcut = shortcutOf(window).value_or(commandW(true));
        return capability;
    }
    // The keys are compared as optionals, so a command with a key and one without also count as
    // different. In this branch the shortcuts get no ⌘W fallback, and the one without a key stays
    // empty.
    if (tab && window && tab->canonicalKey != window->canonicalKey) {
        // A plain application whose menus close tabs and windows apart closes like a browser, or
        // like an editor when its menus speak of editors, folders or projects.
        const bool editor = std::ranges::any_of(commands, [](const AppMenuCommand& command) {
            return containsAnyOf(AppMenuCommandCatalog::normalizeTitle(command.title), ideMenuTitleMarkers);
        });
        capability.kind = editor ? AppCloseKind::multiWindowIDE : AppCloseKind::multiTabBrowser;
        capability.tabsFromMenus = !editor;
        capability.closeTabShortcut = shortcutOf(tab);
        capability.closeWindowShortcut = shortcutOf(window);
        return capability;
    }
    // Reached when one of the two commands is missing or both share a key. The window falls back
    // to ⌘W, while the tab shortcut exists only if the menus supply one.
    capability.closeTabShortcut = shortcutOf(tab);
    capability.closeWindowShortcut = shortcutOf(window).value_or(commandW(false));
    return capability;
}

// All windows is answered before the kind is looked at. Any other scope than tabOrEditor is worded
// as a window, and a standardWindow application gets the window title even for tabOrEditor.
std::string AppCloseCapability::displayTitle(CloseTargetScope scope) const {
    if (scope == CloseTargetScope::allWindows) return L10n::tr("close_scope.all_windows.title");
    const bool tab = scope == CloseTargetScope::tabOrEditor;
    switch (kind) {
    case AppCloseKind::multiWindowIDE: return L10n::tr(tab ? "close_scope.ide.tab.title" : "close_scope.ide.window.title");
    case AppCloseKind::multiTabBrowser:
        if (tabsFromMenus) return L10n::tr(tab ? "rule.close_active_tab" : "close_scope.standard.window.title");
        return L10n::tr(tab ? "close_scope.browser.tab.title" : "close_scope.browser.window.title");
    case AppCloseKind::standardWindow: break;
    }
    return L10n::tr("close_scope.standard.window.title");
}

std::string AppCloseCapability::displaySubtitle(CloseTargetScope scope) const {
    if (scope == CloseTargetScope::allWindows) return L10n::tr("close_scope.badge.all_windows");
    const bool tab = scope == CloseTargetScope::tabOrEditor;
    switch (kind) {
    case AppCloseKind::multiWindowIDE: return L10n::tr(tab ? "close_scope.ide.tab.subtitle" : "close_scope.ide.window.subtitle");
    case AppCloseKind::multiTabBrowser:
        // Only the window wording departs from the browser's here; a tab found through the menus
        // shares the browser tab's subtitle, although its title differs.
        if (tabsFromMenus && !tab) return L10n::tr("close_scope.standard.window.subtitle");
        return L10n::tr(tab ? "close_scope.browser.tab.subtitle" : "close_scope.browser.window.subtitle");
    case AppCloseKind::standardWindow: break;
    }
    return L10n::tr("close_scope.standard.window.subtitle");
}

} // namespace morvane
