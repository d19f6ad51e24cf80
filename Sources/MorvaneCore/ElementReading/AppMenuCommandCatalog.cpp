/*
 * Holds an application's menu commands and answers which one belongs to a shortcut or to a button
 * title. Raw menu data is turned into canonical keys and commands with stable ids; the catalog
 * then indexes them by key, title and semantic key. Title lookup goes from strict to loose: exact
 * title, same meaning in another wording, then nearest title, with refusals in between for words
 * too vague to trust. Enabled commands take precedence over disabled ones, and matches that still
 * differ are reported as ambiguous. The index stores positions in the command list, so the two
 * have to stay in step.
 */
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/SHA256.hpp"

#include <fmt/format.h>
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <utility>

namespace morvane {

namespace {

// The search resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Colons at either end, ASCII or full-width, with the white space around them.
std::string trimColons(std::string text) {
    // Repeats until a pass removes nothing, since taking off a colon can bare a space and then
    // another colon: "name: :" becomes "name: ", then "name". The last pass trims without removing
    // a colon, so the result has no outer white space.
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

// Accessibility role descriptions, which name no control, in the interface languages.
constexpr std::array<std::string_view, 64> genericRoleWords{
    "组", "文本", "按钮", "对话框", "工具栏", "窗口", "列表", "表格", "图像", "滚动区域", "标签页", "菜单", "菜单项", "滑块", "复选框", "单选按钮", "分组",
    "正文", "区域", "未知", "静态文本", "链接", "組", "按鈕", "對話框", "工具列", "視窗", "標籤頁", "選單", "group", "text", "static text",
    "button", "dialog", "toolbar", "window", "list", "table", "image", "scroll area", "tab", "menu", "menu item",
    "slider", "checkbox", "check box", "radio button", "web area", "unknown", "generic", "panel", "section",
    "heading", "cell", "row", "群組", "文字", "圖像", "ボタン", "グループ", "テキスト", "ウインドウ", "ウィンドウ", "イメージ",
};

// Titles of the same command in its common wordings and languages, by semantic key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 204> synonyms{{
    {"reload", "reload"}, {"reload page", "reload"}, {"reload this page", "reload"}, {"refresh", "reload"},
    {"重新加载", "reload"}, {"重新加载此页", "reload"}, {"重新加载此网页", "reload"}, {"刷新", "reload"}, {"重新載入", "reload"},
    {"再読み込み", "reload"}, {"force reload", "force_reload"}, {"hard reload", "force_reload"},
    {"reload ignoring cache", "force_reload"}, {"force reload this page", "force_reload"}, {"强制重新加载", "force_reload"},
    {"强制重新加载此页", "force_reload"}, {"强制刷新", "force_reload"}, {"強制重新載入", "force_reload"}, {"back", "back"},
    {"go back", "back"}, {"click to go back", "back"}, {"navigate back", "back"}, {"previous page", "back"},
    {"后退", "back"}, {"返回", "back"}, {"上一页", "back"}, {"後退", "back"}, {"戻る", "back"}, {"forward", "forward"},
    {"go forward", "forward"}, {"click to go forward", "forward"}, {"navigate forward", "forward"},
    {"next page", "forward"}, {"前进", "forward"}, {"下一页", "forward"}, {"前進", "forward"}, {"進む", "forward"},
    {"settings", "settings"}, {"preferences", "settings"}, {"open settings", "settings"},
    {"user settings", "settings"}, {"open user settings", "settings"}, {"设置", "settings"}, {"偏好设置", "settings"},
    {"设定", "settings"}, {"設定", "settings"}, {"環境設定", "settings"}, {"new tab", "new_tab"}, {"open new tab", "new_tab"},
    {"新建标签页", "new_tab"}, {"新标签页", "new_tab"}, {"新增分頁", "new_tab"}, {"新規タブ", "new_tab"}, {"close tab", "close_tab"},
    {"close current tab", "close_tab"}, {"close editor", "close_tab"}, {"close active editor", "close_tab"},
    {"关闭标签页", "close_tab"}, {"关闭当前标签页", "close_tab"}, {"关闭编辑器", "close_tab"}, {"關閉標籤頁", "close_tab"},
    {"關閉分頁", "close_tab"}, {"關閉編輯器", "close_tab"}, {"タブを閉じる", "close_tab"}, {"エディタを閉じる", "close_tab"},
    {"close window", "close_window"}, {"close current window", "close_window"}, {"关闭窗口", "close_window"},
    {"关闭当前窗口", "close_window"}, {"關閉視窗", "close_window"}, {"ウィンドウを閉じる", "close_window"},
    {"reopen closed tab", "reopen_tab"}, {"undo close tab", "reopen_tab"}, {"重新打开关闭的标签页", "reopen_tab"},
    {"恢复关闭的标签页", "reopen_tab"}, {"重新開啟已關閉的分頁", "reopen_tab"}, {"bookmark", "bookmark"},
    {"bookmark this tab", "bookmark"}, {"add bookmark", "bookmark"}, {"为此标签页添加书签", "bookmark"},
    {"将此标签页加入书签", "bookmark"}, {"添加书签", "bookmark"}, {"加入書籤", "bookmark"}, {"downloads", "downloads"},
    {"show downloads", "downloads"}, {"open downloads", "downloads"}, {"下载", "downloads"}, {"下载内容", "downloads"},
    {"下載", "downloads"}, {"ダウンロード", "downloads"}, {"history", "history"}, {"show full history", "history"},
    {"show history", "history"}, {"历史记录", "history"}, {"显示完整历史记录", "history"}, {"歷史記錄", "history"}, {"履歴", "history"},
    {"find", "find"}, {"search", "find"}, {"find in page", "find"}, {"查找", "find"}, {"搜索", "find"}, {"搜尋", "find"},
    {"検索", "find"}, {"trash", "trash"}, {"move to trash", "trash"}, {"move to bin", "trash"}, {"移到废纸篓", "trash"},
    {"移到垃圾桶", "trash"}, {"放入废纸篓", "trash"}, {"ゴミ箱に入れる", "trash"}, {"sidebar", "sidebar"},
    {"toggle sidebar", "sidebar"}, {"show sidebar", "sidebar"}, {"hide sidebar", "sidebar"},
    {"toggle primary side bar", "sidebar"}, {"primary side bar", "sidebar"}, {"show/hide sidebar", "sidebar"},
    {"侧边栏", "sidebar"}, {"显示侧边栏", "sidebar"}, {"隐藏侧边栏", "sidebar"}, {"显示/隐藏边栏", "sidebar"}, {"切换主侧栏", "sidebar"},
    {"切換側邊欄", "sidebar"}, {"サイドバー", "sidebar"}, {"explorer", "explorer"}, {"files explorer", "explorer"},
    {"show explorer", "explorer"}, {"文件资源管理器", "explorer"}, {"资源管理器", "explorer"}, {"檔案總管", "explorer"},
    {"source control", "source_control"}, {"source control management", "source_control"}, {"git", "source_control"},
    {"源代码管理", "source_control"}, {"原始檔控制", "source_control"}, {"terminal", "terminal"},
    {"toggle terminal", "terminal"}, {"new terminal", "terminal"}, {"终端", "terminal"}, {"切换终端", "terminal"},
    {"終端機", "terminal"}, {"save", "save"}, {"save file", "save"}, {"save document", "save"}, {"保存", "save"},
    {"存储", "save"}, {"儲存", "save"}, {"保存する", "save"}, {"print", "print"}, {"打印", "print"}, {"列印", "print"},
    {"プリント", "print"}, {"zoom in", "zoom_in"}, {"放大", "zoom_in"}, {"拡大", "zoom_in"}, {"zoom out", "zoom_out"},
    {"缩小", "zoom_out"}, {"縮小", "zoom_out"}, {"developer tools", "devtools"}, {"devtools", "devtools"},
    {"inspect", "devtools"}, {"开发者工具", "devtools"}, {"開發人員工具", "devtools"}, {"デベロッパーツール", "devtools"},
    {"list", "list_view"}, {"as list", "list_view"}, {"list view", "list_view"}, {"列表", "list_view"},
    {"以列表方式", "list_view"}, {"列表视图", "list_view"}, {"リスト", "list_view"}, {"icons", "icon_view"},
    {"as icons", "icon_view"}, {"icon view", "icon_view"}, {"图标", "icon_view"}, {"以图标方式", "icon_view"},
    {"图标视图", "icon_view"}, {"アイコン", "icon_view"}, {"columns", "column_view"}, {"as columns", "column_view"},
    {"column view", "column_view"}, {"分栏", "column_view"}, {"以分栏方式", "column_view"}, {"分栏视图", "column_view"},
    {"カラム", "column_view"}, {"gallery", "gallery_view"}, {"as gallery", "gallery_view"},
    {"gallery view", "gallery_view"}, {"画廊", "gallery_view"}, {"以画廊方式", "gallery_view"}, {"画廊视图", "gallery_view"},
    {"ギャラリー", "gallery_view"}, {"new folder", "new_folder"}, {"新建文件夹", "new_folder"}, {"新文件夹", "new_folder"},
    {"新增檔案夾", "new_folder"}, {"新規フォルダ", "new_folder"}, {"重新載入此頁", "reload"}, {"ページを再読み込み", "reload"},
    {"強制再読み込み", "force_reload"}, {"上一頁", "back"}, {"偏好設定", "settings"}, {"新しいタブ", "new_tab"},
}};

// A button that merely carries one of these names is taken as naming an application, and title
// lookup refuses it before searching. The whole cleaned title has to match, so "open finder" is
// not caught.
constexpr std::array<std::string_view, 51> knownApplicationNames{
    "feishu", "feishu meetings", "lark", "lark meetings", "飞书", "飛書", "飞书会议", "飛書會議", "weixin", "wechat", "微信",
    "chrome", "google chrome", "谷歌浏览器", "谷歌瀏覽器", "microsoft edge", "微软 edge", "微软浏览器", "brave", "brave browser",
    "vivaldi", "arc", "firefox", "safari", "safari 浏览器", "safari 瀏覽器", "finder", "访达", "訪達", "antigravity",
    "antigravity ide", "visual studio code", "vs code", "vscode", "cursor", "windsurf", "xcode", "zed", "telegram",
    "slack", "discord", "notion", "figma", "obsidian", "fenro", "qq", "腾讯qq", "dingtalk", "钉钉", "wecom", "企业微信",
};

// Verbs and menu names too vague for a loose match. They are checked after the exact search, so a
// command titled just "close" is still found, while "close" can't drift to "close all".
constexpr std::array<std::string_view, 48> bareCommandWords{
    "close", "关闭", "關閉", "閉じる", "open", "打开", "打開", "開く", "new", "新建", "新增", "新規", "show", "显示", "顯示", "hide", "隐藏",
    "隱藏", "toggle", "切换", "切換", "edit", "编辑", "編輯", "view", "视图", "檢視", "file", "文件", "檔案", "help", "帮助", "說明",
    "window", "窗口", "視窗", "more", "更多", "add", "添加", "加入", "remove", "移除", "delete", "删除", "刪除", "cancel", "取消",
};

// Treated like the bare words above. "sidebar" is also a synonym title, but this check comes
// first, so the bare word gets an exact match or none.
constexpr std::array<std::string_view, 16> containerWords{
    "标签", "標籤", "tab", "tabs", "组", "組", "group", "sidebar", "侧边栏", "側邊欄", "对话", "對話", "conversation",
    "conversations", "chat", "chats",
};

// Looked for anywhere in the query. One of them must be present before the nearest-title search
// will offer a quit or sign-out command.
constexpr std::array<std::string_view, 9> quitQueryWords{
    "quit", "退出", "结束", "終了", "log out", "sign out", "logout", "signout", "登出",
};


// Built on first use and never destroyed, so the views handed out stay valid until the process
// ends. Keys and values are views of string literals, and emplace keeps the first entry if a title
// is listed twice.
const std::unordered_map<std::string_view, std::string_view>& semanticKeyTable() {
    static const auto* const map = [] {
        auto* built = new std::unordered_map<std::string_view, std::string_view>();
        built->reserve(synonyms.size());
        for (const auto& [title, key] : synonyms) built->emplace(title, key);
        return built;
    }();
    return *map;
}

} // namespace

// Positions in `commands`, each list in catalog order, and each command's title in matching form
// with its length in characters and its semantic key, for the steps that read every command.
struct AppMenuCommandCatalog::Index {
    // The number of commands at build time; currentIndex() compares it with the live list to
    // notice that the index is out of date.
    std::size_t count = 0;
    std::unordered_map<CanonicalShortcutKey, std::vector<std::uint32_t>> byShortcut;
    // A command is filed under its normalised title and, where that differs, under its matching
    // form too, so one search serves both spellings.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byNormalizedTitle;
    // This list and the next two run parallel to `commands`: position i in each describes
    // commands[i].
    std::vector<std::string> matchingTitles;
    std::vector<std::size_t> matchingLengths;
    std::vector<std::optional<std::string_view>> semanticKeys;

    explicit Index(const std::vector<AppMenuCommand>& commands) : count(commands.size()) {
        matchingTitles.reserve(count);
        matchingLengths.reserve(count);
        semanticKeys.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const AppMenuCommand& command = commands[i];
            if (command.canonicalKey) byShortcut[*command.canonicalKey].push_back(i);
            std::string matching = cleanMenuTitleForMatching(command.title);
            // A command whose normalised title is empty is filed under no title, but it still gets
            // its entries in the parallel lists below, which would otherwise shift.
            if (std::string normalized = normalizeTitle(command.title); !normalized.empty()) {
                // Filing under the second form only when it differs keeps a position from
                // appearing twice in one list, which would make a single command look like two
                // matches.
                if (!matching.empty() && matching != normalized) byNormalizedTitle[matching].push_back(i);
                byNormalizedTitle[std::move(normalized)].push_back(i);
            }
            matchingLengths.push_back(UnicodeText::length(matching));
            semanticKeys.push_back(semanticKey(matching));
            // Moved last, because the length and the semantic key are read from the same string.
            // The key itself is a view into the static table, so the move doesn't affect it.
            matchingTitles.push_back(std::move(matching));
        }
    }
};

// The index is built from the member, as the parameter of the same name has been moved from by
// then. This relies on `commands` being declared before `index_`.
AppMenuCommandCatalog::AppMenuCommandCatalog(std::vector<AppMenuCommand> commands)
    : commands(std::move(commands)), index_(std::make_shared<const Index>(this->commands)) {}

// A missing index or a changed count gives a fresh index that is not stored, so each lookup on
// such a catalog pays for a rebuild. Only the count is compared: titles and keys must not be
// edited in place once the index exists. The enabled state may change, because the index doesn't
// hold it.
std::shared_ptr<const AppMenuCommandCatalog::Index> AppMenuCommandCatalog::currentIndex() const {
    if (index_ && index_->count == commands.size()) return index_;
    return std::make_shared<const Index>(commands);
}

// A key without a shortcut action is shown by its bare code, without modifiers: key code 200 gives
// "#200".
std::string shortcutDisplayText(CanonicalShortcutKey key) {
    if (auto action = key.shortcutAction()) return action->displayString();
    return fmt::format("#{}", key.keyCode);
}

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
        // Blank components are dropped before the id is computed, so an empty level in the menu
        // path doesn't change the id.
        if (auto clean = UnicodeText::trimmed(component); !clean.empty()) command.menuPath.push_back(std::move(clean));
    }
    command.title = UnicodeText::trimmed(title);
    command.canonicalKey = canonicalKey;
    // A given text is kept as it is, even when empty; the key's own text is used only when none
    // was passed.
    if (shortcutDisplay) {
        command.shortcutDisplay = std::move(*shortcutDisplay);
    } else if (const auto action = canonicalKey.shortcutAction()) {
        command.shortcutDisplay = action->displayString();
    }
    command.isEnabled = isEnabled;
    command.keyboardLayoutID = std::move(keyboardLayoutID);
    // Comes after the identifier and the path are cleaned, because the id is derived from those
    // cleaned values.
    command.commandID = makeStableCommandID(command.appBundleId, command.menuPath, canonicalKey);
    return command;
}

// The id depends on the identifier, the path and the key, not on the title, version, layout or
// enabled state, so toggling a menu item keeps its id. Lowercasing makes the id indifferent to
// letter case. The 0x1F separator keeps the paths {"a", "b"} and {"ab"} apart.
std::string AppMenuCommand::makeStableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                                const CanonicalShortcutKey& canonicalKey) {
    std::string text = ExclusionText::lowercased(appBundleId) + "|";
    for (std::size_t i = 0; i < menuPath.size(); ++i) {
        if (i > 0) text += '\x1F';
        text += ExclusionText::lowercased(menuPath[i]);
    }
    text += fmt::format("|{}|{}", canonicalKey.keyCode, canonicalKey.modifierMask);
    return "cmd_" + platform::SHA256::hexOf(text, 12);
}

// Goes by the count alone; ofTitleMatches() is the variant that also looks at the keys.
AppMenuLookupResult AppMenuLookupResult::of(std::vector<AppMenuCommand> found) {
    if (found.empty()) return none();
    if (found.size() == 1) return unique(std::move(found.front()));
    return ambiguous(std::move(found));
}

AppMenuLookupResult AppMenuCommandCatalog::lookupByShortcut(const CanonicalShortcutKey& key) const {
    // Held in a local for the whole lookup: it may be a temporary index with no other owner, and
    // `listed` points into it.
    const auto index = currentIndex();
    const auto listed = index->byShortcut.find(key);
    if (listed == index->byShortcut.end()) return AppMenuLookupResult::none();
    std::vector<AppMenuCommand> found;
    std::vector<AppMenuCommand> enabled;
    for (const std::uint32_t at : listed->second) {
        const AppMenuCommand& command = commands[at];
        found.push_back(command);
        if (command.isEnabled) enabled.push_back(command);
    }
    // Enabled commands answer first; a key held only by disabled ones still answers.
    return AppMenuLookupResult::of(enabled.empty() ? std::move(found) : std::move(enabled));
}

// Narrows title matches to the enabled ones, or keeps them all if none is enabled. Several that
// share one key are as good as a single answer: two "find" commands both on ⌘F give the first of
// them, but ⌘F and ⌥⌘F are ambiguous. Commands without a key compare equal as well.
AppMenuLookupResult AppMenuLookupResult::ofTitleMatches(std::vector<AppMenuCommand> found) {
    if (found.empty()) return none();
    std::vector<AppMenuCommand> pool;
    for (const auto& command : found) {
        if (command.isEnabled) pool.push_back(command);
    }
    if (pool.empty()) pool = std::move(found);
    const bool oneKey = std::ranges::all_of(pool, [&](const AppMenuCommand& c) { return c.canonicalKey == pool.front().canonicalKey; });
    if (pool.size() == 1 || oneKey) return unique(std::move(pool.front()));
    return ambiguous(std::move(pool));
}

AppMenuCommandCatalog AppMenuCommandCatalog::make(std::string appBundleId, std::string appName, std::string appVersion,
                                                  std::string keyboardLayoutID, double capturedAt,
                                                  std::vector<AppMenuCommand> commands) {
    AppMenuCommandCatalog catalog;
    // Has to precede the next line, which moves the identifier away.
    catalog.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(appBundleId);
    catalog.appBundleId = std::move(appBundleId);
    catalog.appName = std::move(appName);
    catalog.appVersion = std::move(appVersion);
    catalog.keyboardLayoutID = std::move(keyboardLayoutID);
    catalog.capturedAt = capturedAt;
    std::set<std::string> seen;
    for (auto& command : commands) {
        // The first command with a given id wins and the order is kept, which matters because ties
        // are later settled by catalog order.
        if (seen.insert(command.commandID).second) catalog.commands.push_back(std::move(command));
    }
    // Built once the list is complete; an index taken earlier would have the wrong count and be
    // rebuilt on each lookup.
    catalog.index_ = std::make_shared<const Index>(catalog.commands);
    return catalog;
}

// Expects a lower-case title that is already cleaned. The English words must be the whole title or
// be followed by a space, so "quit safari" matches and "quite" doesn't. The Chinese and Japanese
// words are written without spaces, so they are tested as a prefix, a suffix or a part.
bool AppMenuCommandCatalog::isQuitOrSignOutTitle(std::string_view c) {
    auto equalsOrStarts = [&](std::string_view word) {
        return c == word || c.starts_with(std::string(word) + " ");
    };
    if (equalsOrStarts("quit") || equalsOrStarts("log out") || equalsOrStarts("sign out")) return true;
    if (c.starts_with("退出") || c.starts_with("結束") || c.ends_with("を終了")) return true;
    if (c == "logout" || c == "signout") return true;
    for (std::string_view part : {"退出登录", "退出登入", "登出", "ログアウト", "サインアウト"}) {
        if (c.find(part) != std::string_view::npos) return true;
    }
    return false;
}

// Tries ever looser matches and stops at the first stage that finds something. A result may be
// ambiguous at any stage; a looser stage is not consulted to break the tie.
AppMenuLookupResult AppMenuCommandCatalog::lookupByTitle(std::string_view query) const {
    auto contains = [](const auto& table, std::string_view word) { return std::ranges::find(table, word) != table.end(); };
    const std::string normalized = normalizeTitle(query);
    const std::string cleaned = cleanButtonTitleForMatching(query);
    if (cleaned.empty() || isGenericRoleDescription(cleaned)) return AppMenuLookupResult::none();
    const std::string ownName = normalizeTitle(appName);
    // A button labelled with the application's own name, or a well-known one, names the
    // application and not a command, so it is refused even if a menu item has that title.
    if ((!ownName.empty() && ownName == cleaned) || contains(knownApplicationNames, cleaned)) return AppMenuLookupResult::none();

    // Exact, by the normalised title or its matching form.
    const auto index = currentIndex();
    auto titled = [&](const std::string& wanted) {
        std::vector<AppMenuCommand> found;
        if (const auto listed = index->byNormalizedTitle.find(wanted); listed != index->byNormalizedTitle.end()) {
            for (const std::uint32_t at : listed->second) found.push_back(commands[at]);
        }
        return found;
    };
    // The fuller form is tried first, so a title that differs only in what the cleaning removes
    // can't compete with a literal match.
    if (auto found = titled(normalized); !found.empty()) return AppMenuLookupResult::ofTitleMatches(std::move(found));
    if (cleaned != normalized) {
        if (auto found = titled(cleaned); !found.empty()) return AppMenuLookupResult::ofTitleMatches(std::move(found));
    }
    // Past this point matches are guesses, and a lone verb or container word would fit too many
    // commands.
    if (contains(bareCommandWords, cleaned) || contains(containerWords, cleaned)) return AppMenuLookupResult::none();

    // The same command in another wording or language.
    if (const auto key = semanticKey(cleaned)) {
        // `key` holds a value here, so commands without a semantic key can't match. A query
        // "refresh" has the key "reload" and finds a command whose matching title is "reload this
        // page".
        std::vector<AppMenuCommand> found;
        for (std::size_t at = 0; at < commands.size(); ++at) {
            if (index->semanticKeys[at] == key) found.push_back(commands[at]);
        }
        if (!found.empty()) return AppMenuLookupResult::ofTitleMatches(std::move(found));
    }

    // The closest title: a prefix either way beats containment; the smallest length gap wins.
    const std::size_t queryLength = UnicodeText::length(cleaned);
    // Lengths are in characters, not bytes, so a two-character Chinese title passes. A single
    // character would be contained in too much, and beyond 24 the query is not treated as a
    // command title.
    if (queryLength < 2 || queryLength > 24) return AppMenuLookupResult::none();
    const bool quitQuery = std::ranges::any_of(quitQueryWords, [&](std::string_view w) { return cleaned.find(w) != std::string::npos; });
    // Points into `commands`, so nothing is copied until the final selection.
    struct Hit {
        const AppMenuCommand* command;
        std::size_t distance;
    };
    std::vector<Hit> strong, weak;
    std::set<std::string> taken;
    for (std::size_t at = 0; at < commands.size(); ++at) {
        const AppMenuCommand& command = commands[at];
        const std::string& c = index->matchingTitles[at];
        const std::size_t length = index->matchingLengths[at];
        // Drops titles shorter than half the query: a query of 10 characters needs a title of at
        // least 5.
        if (length < 2 || 2 * length < queryLength) continue;
        // Keeps a merely similar label from resolving to a command that ends the session.
        if (!quitQuery && isQuitOrSignOutTitle(c)) continue;
        // The lengths are unsigned, so the smaller is taken from the larger to avoid wrapping
        // around.
        const std::size_t distance = length > queryLength ? length - queryLength : queryLength - length;
        const bool isStrong = c == cleaned || c.starts_with(cleaned) || cleaned.starts_with(c);
        const bool isWeak = !isStrong && (c.find(cleaned) != std::string::npos || cleaned.find(c) != std::string::npos);
        if (!isStrong && !isWeak) continue;
        // A catalog built through the constructor may hold an id twice, as only make() drops
        // repeats. Counting it twice would turn one command into a tie.
        if (!taken.insert(command.commandID).second) continue;
        (isStrong ? strong : weak).push_back({&command, distance});
    }
    // Containment counts only when no title matched by prefix. For "export", "export all" (gap 4)
    // beats "export as pdf" (gap 7), and "quick export" is not considered at all.
    std::vector<Hit> list = strong.empty() ? std::move(weak) : std::move(strong);
    if (list.empty()) return AppMenuLookupResult::none();
    std::vector<Hit> pool;
    for (const auto& hit : list) {
        if (hit.command->isEnabled) pool.push_back(hit);
    }
    // The enabled state is applied before the distance, so a farther enabled title wins over a
    // closer disabled one. Disabled hits remain when there is nothing else, which also keeps the
    // pool non-empty for the minimum below.
    if (pool.empty()) pool = std::move(list);
    const std::size_t best = std::ranges::min(pool, {}, &Hit::distance).distance;
    std::vector<AppMenuCommand> found;
    for (const auto& hit : pool) {
        // Hits at an equal distance all go on, and ofTitleMatches() decides whether they amount to
        // one answer.
        if (hit.distance == best) found.push_back(*hit.command);
    }
    return AppMenuLookupResult::ofTitleMatches(std::move(found));
}

std::optional<AppMenuCommand> AppMenuCommandCatalog::closeWindowCommand() const {
    return AppCloseCapability::findCloseWindowCommand(commands);
}

std::optional<AppMenuCommand> AppMenuCommandCatalog::closeTabCommand() const {
    return AppCloseCapability::findCloseTabCommand(commands);
}

// Goes further than normalizeTitle() by also dropping ellipses and outer colons. The ellipses go
// first so that a colon in front of them reaches the end: "Find:..." becomes "find:" and then
// "find".
std::string AppMenuCommandCatalog::normalizeTitleForMatching(std::string_view title) {
    std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    replaceAll(text, "\t", "");
    replaceAll(text, "\xC2\xA0", " ");
    replaceAll(text, "\xE2\x80\xA6", "");
    replaceAll(text, "...", "");
    return trimColons(std::move(text));
}

// Keeps ellipses and colons, so "Save As…" stays "save as…". Tabs are deleted, not turned into
// spaces, while no-break spaces become plain ones so that they compare equal.
std::string AppMenuCommandCatalog::normalizeTitle(std::string_view title) {
    std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    replaceAll(text, "\t", "");
    replaceAll(text, "\xC2\xA0", " ");
    return text;
}

std::string AppMenuCommandCatalog::cleanButtonTitleForMatching(std::string_view title) {
    return ElementWordTables::strippingBadges(title);
}

// Translates a menu glyph code into a virtual key code. Several glyphs may stand for one key, and
// an unknown glyph gives nothing, which lets the caller go on to the command character.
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
    // The range has as many values as the table has entries: glyph 111 takes index 0 and gives
    // 122, glyph 122 takes index 11 and gives 111. The check also keeps negative values away from
    // the cast.
    if (glyph >= 111 && glyph <= 122) return functionKeys[static_cast<std::size_t>(glyph - 111)];
    return std::nullopt;
}

// Trims and lowercases its argument itself, so raw text may be passed. Blank text is not a role
// word, and lookupByTitle() therefore tests for an empty title separately.
bool AppMenuCommandCatalog::isGenericRoleDescription(std::string_view text) {
    const std::string word = ExclusionText::lowercased(UnicodeText::trimmed(text));
    if (word.empty()) return false;
    return std::ranges::find(genericRoleWords, word) != genericRoleWords.end();
}

// An exact lookup, so the caller must pass a title that is already normalised. The returned view
// refers to the static table and not to the argument.
std::optional<std::string_view> AppMenuCommandCatalog::semanticKey(std::string_view normalizedTitle) {
    const auto& keys = semanticKeyTable();
    if (const auto found = keys.find(normalizedTitle); found != keys.end()) return found->second;
    return std::nullopt;
}

std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t> glyph,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers) {
    const std::string character = commandCharacter ? UnicodeText::trimmed(*commandCharacter) : std::string();
    if (!virtualKey && !glyph && character.empty()) return std::nullopt;
    std::vector<KeyModifier> keys;
    // Command is the inverted bit: it is implied unless 8 is set. So 0 means Command alone, 3
    // means Command, Shift and Option, and 9 means Shift alone.
    if (!(modifiers & 8)) keys.push_back(KeyModifier::command);
    if (modifiers & 1) keys.push_back(KeyModifier::shift);
    if (modifiers & 2) keys.push_back(KeyModifier::option);
    if (modifiers & 4) keys.push_back(KeyModifier::control);
    // Only the mask is wanted here; the key code 0 is a filler that is thrown away.
    const std::uint32_t mask = CanonicalShortcutKey::make(0, keys).modifierMask;
    // The virtual key wins over the glyph, and both over the character.
    if (virtualKey && *virtualKey >= 0 && *virtualKey <= 0xFFFF) return CanonicalShortcutKey(static_cast<std::uint16_t>(*virtualKey), mask);
    if (glyph) {
        // A glyph without a known key is not final; the character below still gets its turn.
        if (const auto code = AppMenuCommandCatalog::keyCodeForMenuGlyph(*glyph)) return CanonicalShortcutKey(*code, mask);
    }
    if (character.empty()) return std::nullopt;
    // The key that types the character on the layout in effect (the key names of the shortcut
    // parser when the layout has no such key).
    if (const auto code = KeyboardLayoutMapper::keyCodeForCommandCharacters(character)) return CanonicalShortcutKey(*code, mask);
    // This parser receives the raw modifier bits and returns a complete shortcut, so the mask
    // computed above isn't applied again.
    if (const auto shortcut = UIElementInspector::shortcut(character, modifiers)) return CanonicalShortcutKey(*shortcut);
    return std::nullopt;
}

// Follows the same preference as lookupByShortcut() but copies no command. The pointer refers into
// `commands` and lasts only as long as that list is left unchanged. `isAmbiguous` is written on
// every path, including when nothing is found.
const AppMenuCommand* AppMenuCommandCatalog::firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const {
    const AppMenuCommand* firstAny = nullptr;
    const AppMenuCommand* firstEnabled = nullptr;
    std::size_t any = 0, enabled = 0;
    const auto index = currentIndex();
    const auto listed = index->byShortcut.find(key);
    if (listed == index->byShortcut.end()) {
        isAmbiguous = false;
        return nullptr;
    }
    for (const std::uint32_t at : listed->second) {
        const AppMenuCommand& command = commands[at];
        if (any++ == 0) firstAny = &command;
        // The count rises only for enabled commands, because the right side is not evaluated for
        // the others.
        if (command.isEnabled && enabled++ == 0) firstEnabled = &command;
    }
    // Disabled commands count only when no enabled one exists: one enabled and two disabled give a
    // clear answer, while two disabled alone are ambiguous.
    isAmbiguous = enabled > 0 ? enabled > 1 : any > 1;
    return enabled > 0 ? firstEnabled : firstAny;
}

// Only `appName` is normalised here; `title` has to arrive normalised, or neither comparison will
// match. An empty application name is skipped so that it can't equal an empty title.
bool AppMenuCommandCatalog::isApplicationNameTitle(std::string_view title, std::string_view appName) {
    static constexpr std::array<std::string_view, 26> wellKnown{
        "finder", "safari", "chrome", "google chrome", "firefox", "edge", "microsoft edge", "terminal", "mail", "messages",
        "slack", "discord", "telegram", "wechat", "微信", "qq", "钉钉", "飞书", "visual studio code", "code", "xcode",
        "figma", "sketch", "notion", "obsidian", "fenro"};
    const std::string name = normalizeTitle(appName);
    if (!name.empty() && name == title) return true;
    return std::ranges::find(wellKnown, title) != wellKnown.end();
}

// Compares the whole title, which must already be normalised: "file" is a container, "file info"
// is not.
bool AppMenuCommandCatalog::isGenericContainerTitle(std::string_view title) {
    static constexpr std::array<std::string_view, 29> containers{
        "file", "edit", "view", "window", "help", "format", "tools", "go", "history", "bookmarks", "more", "options",
        "文件", "编辑", "显示", "视图", "窗口", "帮助", "檔案", "編輯", "顯示", "視窗", "說明", "ファイル", "編集", "表示", "ヘルプ",
        "ウインドウ", "ウィンドウ"};
    return std::ranges::find(containers, title) != containers.end();
}

} // namespace morvane
