#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

// The filters that tell real commands from window lists, recent documents, bookmarks,
// conversations, paths and internal identifiers, and the ranking score of a full-menu entry.
namespace morvane {

namespace {

constexpr std::array<std::string_view, 14> recentItemsTitles{
    "open recent", "打开最近使用", "打開最近使用", "最近打开", "最近打開", "最近开启", "最近開啟", "最近使った項目",
    "recent documents", "recent files", "recently closed", "最近关闭", "最近關閉", "最近閉じたタブ",
};

constexpr std::array<std::string_view, 14> chatContainerTitles{
    "对话", "對話", "conversations", "conversation", "chats", "chat", "recent chats", "recent conversations", "threads",
    "sessions", "历史对话", "歷史對話", "チャット", "スレッド",
};

constexpr std::array<std::string_view, 49> chatActionTitles{
    "new chat", "new conversation", "new session", "new thread", "start new chat", "新建对话", "新对话", "发起新对话", "新增對話",
    "新對話", "新しいチャット", "新規チャット", "search", "search chats", "find", "搜索", "查找", "搜尋", "検索", "clear", "clear chat", "清空",
    "清空对话", "delete", "delete chat", "删除", "删除对话", "刪除", "rename", "重命名", "重新命名", "archive", "归档", "封存", "pin",
    "unpin", "置顶", "取消置顶", "mute", "unmute", "静音", "previous", "next", "previous chat", "next chat", "上一个", "下一个",
    "上一個", "下一個",
};

constexpr std::array<std::string_view, 9> windowContainerTitles{
    "window", "窗口", "視窗", "ウィンドウ", "tab", "tabs", "标签页", "標籤頁", "タブ",
};

constexpr std::array<std::string_view, 12> libraryContainerTitles{
    "bookmarks", "书签", "書籤", "ブックマーク", "history", "历史记录", "歷史記錄", "履歴", "profiles", "配置文件", "accounts", "账户",
};

constexpr std::array<std::string_view, 30> documentExtensions{
    ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt", ".md", ".rtf", ".csv", ".json", ".xml",
    ".yaml", ".yml", ".swift", ".py", ".js", ".ts", ".tsx", ".html", ".css", ".png", ".jpg", ".jpeg", ".gif", ".mp4",
    ".mov", ".zip", ".dmg",
};

constexpr std::array<std::string_view, 116> windowCommandWords{
    "window", "tab", "minimize", "minimise", "zoom", "tile", "move", "resize", "fill", "center", "cycle", "switch",
    "next", "previous", "merge", "bring", "front", "close", "split", "pin", "mute", "duplicate", "reopen", "new",
    "select", "show", "hide", "toggle", "full screen", "fullscreen", "enter", "exit", "all windows", "arrange",
    "stack", "cascade", "downloads", "extensions", "task manager", "history", "bookmarks", "activity", "inspector",
    "developer", "library", "panel", "sidebar", "navigator", "console", "terminal", "窗口", "視窗", "标签", "標籤", "分页",
    "分頁", "最小化", "缩放", "縮放", "平铺", "平鋪", "移动", "移動", "居中", "置中", "切换", "切換", "上一个", "上一個", "下一个", "下一個", "合并", "合併",
    "前置", "关闭", "關閉", "分屏", "固定", "静音", "靜音", "复制", "複製", "重新打开", "重新開啟", "新建", "显示", "顯示", "隐藏", "隱藏", "全屏", "全螢幕",
    "下载", "下載", "扩展", "擴充", "任务管理", "历史", "歷史", "书签", "書籤", "开发者", "開發", "タブ", "ウィンドウ", "最小化", "拡大", "閉じる", "前へ",
    "次へ", "移動", "結合", "すべて", "新規", "表示", "履歴", "ブックマーク",
};

constexpr std::array<std::string_view, 46> destructiveTitleWords{
    "delete", "remove", "erase", "format disk", "reset", "restore default", "clear all", "clear history",
    "clear browsing", "empty trash", "empty bin", "uninstall", "revoke", "force quit", "close all", "revert",
    "discard", "destroy", "删除", "刪除", "削除", "移除", "清空", "清除历史", "清除歷史", "清除浏览", "清除瀏覽", "清除数据", "清除資料", "清除缓存",
    "履歴を消去", "データを消去", "抹掉", "重置", "恢复出厂", "還原預設", "卸载", "卸載", "废纸篓", "垃圾桶", "ゴミ箱を空に", "强制退出", "強制結束", "強制終了", "放弃更改",
    "捨棄",
};

constexpr std::array<std::string_view, 4> helpMenuTitles{
    "help", "帮助", "說明", "ヘルプ",
};

constexpr std::array<std::string_view, 4> servicesMenuTitles{
    "services", "服务", "服務", "サービス",
};

constexpr std::array<std::string_view, 42> standardSystemCommandTitles{
    "about ", "关于", "關於", "について", "check for update", "检查更新", "檢查更新", "アップデートを確認", "hide ", "hide others", "show all",
    "隐藏", "隱藏", "ほかを非表示", "cut", "copy", "paste", "select all", "undo", "redo", "剪切", "拷贝", "复制", "粘贴", "全选", "撤销",
    "重做", "剪下", "拷貝", "貼上", "全選", "復原", "切り取り", "コピー", "ペースト", "すべてを選択", "取り消す", "minimize", "最小化", "しまう",
    "bring all to front", "前置全部窗口",
};

constexpr std::array<std::string_view, 8> navigationMenuTitles{
    "view", "视图", "顯示方式", "檢視", "表示", "go", "前往", "移動",
};

constexpr std::array<std::pair<std::string_view, int>, 82> productivityKeywordWeights{{
    {"new tab", 140}, {"新建标签", 140}, {"新标签", 140}, {"新增分頁", 140}, {"新規タブ", 140}, {"reopen closed", 135},
    {"重新打开关闭", 135}, {"恢复关闭", 135}, {"重新開啟已關閉", 135}, {"閉じたタブ", 135}, {"close tab", 130}, {"close editor", 130},
    {"关闭标签", 130}, {"关闭编辑", 130}, {"關閉分頁", 130}, {"タブを閉じる", 130}, {"sidebar", 125}, {"side bar", 125}, {"侧边栏", 125},
    {"边栏", 125}, {"側邊欄", 125}, {"サイドバー", 125}, {"split", 120}, {"分屏", 120}, {"拆分", 120}, {"分割", 120},
    {"terminal", 118}, {"终端", 118}, {"終端機", 118}, {"reload", 115}, {"refresh", 115}, {"重新加载", 115}, {"刷新", 115},
    {"重新載入", 115}, {"再読み込み", 115}, {"command palette", 115}, {"命令面板", 115}, {"back", 110}, {"forward", 108},
    {"后退", 110}, {"前进", 108}, {"返回", 105}, {"戻る", 110}, {"進む", 108}, {"find", 102}, {"search", 102}, {"查找", 102},
    {"搜索", 102}, {"搜尋", 102}, {"検索", 102}, {"export", 98}, {"导出", 98}, {"匯出", 98}, {"書き出す", 98}, {"format", 95},
    {"格式化", 95}, {"フォーマット", 95}, {"duplicate", 92}, {"创建副本", 92}, {"複製", 90}, {"developer", 90}, {"inspector", 90},
    {"开发者", 90}, {"检查器", 90}, {"デベロッパー", 90}, {"bookmark", 88}, {"书签", 88}, {"書籤", 88}, {"ブックマーク", 88},
    {"downloads", 86}, {"下载", 86}, {"下載", 86}, {"ダウンロード", 86}, {"pin", 85}, {"固定", 85}, {"置顶", 85}, {"ピン留め", 85},
    {"settings", 82}, {"preferences", 82}, {"设置", 82}, {"偏好设置", 82}, {"設定", 82},
}};

template <typename Table>
bool isIn(const Table& table, std::string_view word) {
    return std::ranges::find(table, word) != table.end();
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::ranges::any_of(parts, [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

bool containsUUID(const std::string& text) {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError error{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"), 0, error, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(value, status));
    return U_SUCCESS(status) && matcher && matcher->find();
}

// Reverse-domain names ("com.example.app.window") and the "sidebar." / "conversation." keys.
bool looksLikeInternalIdentifier(std::string_view raw) {
    const std::string s = UnicodeText::trimmed(raw);
    if (s.empty()) return false;
    if (containsUUID(s)) return true;
    if (containsAny(s, {" ", "/", "\u2026"})) return false;
    std::vector<icu::UnicodeString> parts;
    const icu::UnicodeString value = icu::UnicodeString::fromUTF8(s);
    icu::UnicodeString current;
    for (int32_t i = 0; i < value.length(); ++i) {
        if (value[i] == u'.') {
            parts.push_back(current);
            current.remove();
        } else {
            current.append(value[i]);
        }
    }
    parts.push_back(current);
    if (parts.size() >= 3 && std::ranges::all_of(parts, [](const icu::UnicodeString& part) {
            if (part.isEmpty()) return false;
            for (int32_t i = 0; i < part.length();) {
                const UChar32 c = part.char32At(i);
                if (!u_isalnum(c) && c != '-' && c != '_') return false;
                i += U16_LENGTH(c);
            }
            return true;
        })) {
        return true;
    }
    const std::string lower = ExclusionText::lowercased(s);
    return lower.starts_with("sidebar.") || lower.starts_with("conversation.");
}

bool looksLikeWindowListEntry(const std::string& t) {
    if (t.size() >= 2 && t[0] >= '1' && t[0] <= '9') {
        const std::string_view rest = std::string_view(t).substr(1);
        if (rest.starts_with(".") || rest.starts_with(" ") || rest.starts_with("\t") || rest.starts_with("\u3001")) return true;
    }
    if (containsAny(t, {"\u201C", "\u201D", "\"", " \u2014 ", " - "})) return true;
    const std::string m = AppMenuCommandCatalog::cleanMenuTitleForMatching(t);
    for (std::string_view word : windowCommandWords) {
        if (m.find(word) != std::string::npos) return UnicodeText::length(t) >= 45;
    }
    return true;
}

bool looksLikeFilePath(const std::string& t) {
    if (t.starts_with("/") || t.starts_with("~/") || t.starts_with("./") || t.starts_with("../")) return true;
    if (containsAny(t, {"://", "\\", "@"})) return true;
    return std::ranges::count(t, '/') >= 2 && t.find(" / ") == std::string::npos;
}

} // namespace

bool AppMenuCommandCatalog::isRecentItemsTitle(std::string_view title) {
    const std::string text = ExclusionText::lowercased(UnicodeText::trimmed(title));
    if (text.empty()) return false;
    if (std::ranges::find(recentItemsTitles, text) != recentItemsTitles.end()) return true;
    for (std::string_view part : {"open recent", "recently closed", "最近使用", "最近打开", "最近打開", "最近关闭"}) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

bool AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title,
                                                       bool hasShortcut) {
    const std::string t = UnicodeText::trimmed(title);
    if (t.empty() || UnicodeText::length(t) > 64 || containsAny(t, {"\n", "\r"}) || looksLikeInternalIdentifier(t)) return true;
    if (std::ranges::any_of(menuPath, [](const std::string& c) { return looksLikeInternalIdentifier(c); })) return true;
    std::vector<std::string> path;
    for (const auto& component : menuPath) path.push_back(ExclusionText::lowercased(UnicodeText::trimmed(component)));
    for (const auto& c : path) {
        if (isIn(recentItemsTitles, c) || containsAny(c, {"open recent", "recent document", "recent file", "recently closed", "最近使用",
                                                          "最近打开", "最近打開", "最近关闭", "最近關閉"})) {
            return true;
        }
    }
    std::vector<std::string> containers = path;
    if (!containers.empty() && containers.back() == ExclusionText::lowercased(t)) containers.pop_back();
    if (std::ranges::any_of(containers, [](const std::string& c) {
            return isIn(chatContainerTitles, c) || containsAny(c, {"conversation", "recent chat", "对话", "對話"});
        })) {
        return !isIn(chatActionTitles, cleanMenuTitleForMatching(t));
    }
    if (std::ranges::any_of(containers, [](const std::string& c) { return isIn(windowContainerTitles, c); })) {
        if (looksLikeWindowListEntry(t)) return true;
    }
    if (!hasShortcut && std::ranges::any_of(path, [](const std::string& c) { return isIn(libraryContainerTitles, c); })) return true;
    if (looksLikeFilePath(t)) return true;
    const std::string lower = ExclusionText::lowercased(t);
    return std::ranges::any_of(documentExtensions, [&](std::string_view ext) { return lower.ends_with(ext); });
}

bool AppMenuCommandCatalog::isSkippedSystemSubmenu(std::string_view title, bool isTopLevelZero) {
    const std::string t = UnicodeText::trimmed(title);
    const std::string l = ExclusionText::lowercased(t);
    if (isTopLevelZero && (t == "\uF8FF" || l == "apple")) return true;
    if (isRecentItemsTitle(t)) return true;
    return isIn(servicesMenuTitles, l);
}

bool AppMenuCommandCatalog::isDestructiveOrBlockedForAutoPreselect(const std::vector<std::string>& menuPath, std::string_view title) {
    const std::string c = cleanMenuTitleForMatching(title);
    if (c.empty() || isQuitOrSignOutTitle(c)) return true;
    if (std::ranges::any_of(destructiveTitleWords, [&](std::string_view w) { return c.find(w) != std::string::npos; })) return true;
    if (menuPath.empty()) return false;
    return isIn(helpMenuTitles, cleanMenuTitleForMatching(menuPath.front()));
}

int AppMenuCommandCatalog::productivityBaseScore(const AppMenuItemEntry& entry) {
    if (isDestructiveOrBlockedForAutoPreselect(entry.menuPath, entry.title)) return -500;
    const std::string c = cleanMenuTitleForMatching(entry.title);
    const std::string top = cleanMenuTitleForMatching(entry.menuPath.empty() ? std::string() : entry.menuPath.front());
    if (std::ranges::any_of(standardSystemCommandTitles, [&](std::string_view w) { return c == w || c.starts_with(w); })) return -120;
    int score = entry.hasShortcut() ? 40 : 25;
    if (entry.isEnabled) score += 10;
    for (const auto& [keyword, weight] : productivityKeywordWeights) {
        if (c.find(keyword) != std::string::npos) {
            score += weight;
            break;
        }
    }
    if (isIn(navigationMenuTitles, top)) score += 18;
    return score;
}

} // namespace morvane
