/*
 * Answers yes-or-no questions about accessibility roles, subroles and titles from fixed word
 * tables, and cleans titles before they are looked up. The table tests share one exact comparison,
 * so the caller has to bring a title in the normalised form the tables are written in;
 * isUsableText and strippingBadges take it raw. The badge patterns are compiled once, on first
 * use, and only read afterwards.
 */
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace morvane::ElementWordTables {

namespace {

// Compares whole strings byte by byte, with no case folding, trimming or partial match: "Close"
// and "close tabs" are not found where a table has "close" and "close tab".
template <std::size_t N>
bool among(const std::array<std::string_view, N>& table, std::string_view value) {
    return std::ranges::find(table, value) != table.end();
}

// The array size has to equal the number of entries. More entries do not compile; with fewer, the
// remaining places hold empty views, and among would then find an empty string in the table.
constexpr std::array<std::string_view, 19> interactiveRoles{
    "AXButton", "AXMenuItem", "AXMenuBarItem", "AXMenuButton", "AXPopUpButton", "AXCheckBox", "AXRadioButton",
    "AXLink", "AXToolbarButton", "AXTab", "AXDisclosureTriangle", "AXComboBox", "AXSegmentedControl", "AXSwitch",
    "AXIncrementor", "AXColorWell", "AXRow", "AXCell", "AXOutlineRow",
};
constexpr std::array<std::string_view, 11> interactiveSubroles{
    "AXTabButton", "AXToggle", "AXSwitch", "AXCloseButton", "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton",
    "AXIncrementArrow", "AXDecrementArrow", "AXSearchField", "AXMenuItem",
};
constexpr std::array<std::string_view, 16> structuralRoles{
    "AXApplication", "AXWindow", "AXSheet", "AXDrawer", "AXWebArea", "AXScrollArea", "AXSplitGroup", "AXLayoutArea",
    "AXTextArea", "AXTextField", "AXToolbar", "AXTabGroup", "AXList", "AXTable", "AXOutline", "AXUnknown",
};
// AXRow and AXCell are in interactiveRoles too, so a row is both interactive and a wrapper, and a
// caller that asks both questions depends on which answer it uses first.
constexpr std::array<std::string_view, 4> wrapperRoles{"AXRow", "AXCell", "AXStaticText", "AXGroup"};
constexpr std::array<std::string_view, 3> tabLikeRoles{"AXButton", "AXTab", "AXTabButton"};
constexpr std::array<std::string_view, 4> windowControlSubroles{"AXCloseButton", "AXMinimizeButton", "AXZoomButton",
                                                                "AXFullScreenButton"};
constexpr std::array<std::string_view, 3> pressActions{"AXPress", "AXConfirm", "AXShowMenu"};
constexpr std::array<std::string_view, 3> domClassRoles{"AXGroup", "AXButton", "AXWebArea"};

// No phrase stands in two of the four close tables, so at most one of their tests is true for a
// title. A bare "close" is found only here, because it does not say what is closed.
constexpr std::array<std::string_view, 10> closeWords{
    "close", "close button", "关闭", "关闭按钮", "關閉", "關閉按鈕", "閉じる", "閉じるボタン", "×", "x",
};
constexpr std::array<std::string_view, 21> closeTabWords{
    "close tab", "close current tab", "close editor", "close active editor", "close document tab", "close file",
    "关闭标签页", "关闭当前标签页", "关闭编辑器", "关闭当前编辑器", "关闭编辑区标签页", "关闭当前网页标签",
    "關閉標籤頁", "關閉目前標籤頁", "關閉分頁", "關閉編輯器", "關閉編輯區標籤頁",
    "タブを閉じる", "現在のタブを閉じる", "エディタを閉じる", "エディタのタブを閉じる",
};
constexpr std::array<std::string_view, 22> closeWindowWords{
    "close window", "close current window", "close project window", "close workspace",
    "关闭窗口", "关闭当前窗口", "关闭整个窗口", "关闭项目窗口", "关闭整个项目窗口", "关闭整个浏览器窗口", "关闭工作区",
    "關閉視窗", "關閉目前視窗", "關閉整個視窗", "關閉專案視窗", "關閉整個專案視窗", "關閉整個瀏覽器視窗", "關閉工作區",
    "ウィンドウを閉じる", "現在のウィンドウを閉じる", "プロジェクトウィンドウ全体を閉じる", "ブラウザウィンドウ全体を閉じる",
};
constexpr std::array<std::string_view, 8> closeAllWords{
    "close all windows", "close all", "全部关闭", "关闭全部窗口", "关闭所有窗口", "關閉全部視窗", "全部關閉", "すべてのウィンドウを閉じる",
};
constexpr std::array<std::string_view, 12> maximizeTitles{
    "zoom", "maximize", "放大", "最大化", "zoom button", "maximize button", "放大按钮", "最大化按钮", "放大按鈕", "最大化按鈕",
    "ズーム", "フルスクリーン",
};
constexpr std::array<std::string_view, 9> minimizeTitles{
    "minimize", "minimise", "最小化", "縮小", "minimize button", "minimise button", "最小化按钮", "最小化按鈕", "縮小ボタン",
};
// "zoom" is in maximizeTitles as well, so that title passes both isMaximizeTitle and
// isGenericCommandTitle.
constexpr std::array<std::string_view, 12> genericCommandTitles{
    "重新加载", "重新載入", "刷新", "reload", "refresh", "标签", "標籤", "tab", "tabs", "zoom", "缩放", "縮放",
};

// Count decorations at the end of a title, removed in this order.
constexpr std::array<std::string_view, 4> countBadgePatterns{
    R"(\s*[\(\[（【]\s*\d+(?:\s*(?:pending|unread|updates?|items?|changes?|errors?|warnings?|条|项|个|处待处理)?)?\s*[\)\]）】]$)",
    R"(\s*[\(\[（【]\s*empty\s*[\)\]）】]$)",
    R"(\s*[-—–·・]\s*\d+\s+(?:pending|unread|updates?|items?|changes?|files?|errors?|warnings?|[a-z]+)(?:\s+[a-z]+)?$)",
    R"(\s*[-—–·・]\s*\d+$)",
};

// The static local is built by the first call, and the language makes that safe when several
// threads arrive together. A pattern that does not compile is left out and the others keep their
// order, so stripping goes on with fewer patterns instead of failing.
const std::vector<std::unique_ptr<icu::RegexPattern>>& badgePatterns() {
    static const auto patterns = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> out;
        for (std::string_view source : countBadgePatterns) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size()))),
                UREGEX_CASE_INSENSITIVE, parseError, status));
            if (U_SUCCESS(status) && pattern) out.push_back(std::move(pattern));
        }
        return out;
    }();
    return patterns;
}

} // namespace

bool isInteractiveRole(std::string_view role) { return among(interactiveRoles, role); }
bool isInteractiveSubrole(std::string_view subrole) { return among(interactiveSubroles, subrole); }
bool isStructuralRole(std::string_view role) { return among(structuralRoles, role); }
bool isWrapperRole(std::string_view role) { return among(wrapperRoles, role); }
bool isTabLikeRole(std::string_view role) { return among(tabLikeRoles, role); }
bool isWindowControlSubrole(std::string_view subrole) { return among(windowControlSubroles, subrole); }
bool isPressAction(std::string_view action) { return among(pressActions, action); }
bool hasDomClasses(std::string_view role) { return among(domClassRoles, role); }

bool isCloseWord(std::string_view normalized) { return among(closeWords, normalized); }
bool isCloseTabWord(std::string_view normalized) { return among(closeTabWords, normalized); }
bool isCloseWindowWord(std::string_view normalized) { return among(closeWindowWords, normalized); }
bool isCloseAllWord(std::string_view normalized) { return among(closeAllWords, normalized); }
bool isMaximizeTitle(std::string_view normalized) { return among(maximizeTitles, normalized); }
bool isMinimizeTitle(std::string_view normalized) { return among(minimizeTitles, normalized); }
bool isAnyCloseWord(std::string_view normalized) {
    return isCloseWord(normalized) || isCloseTabWord(normalized) || isCloseWindowWord(normalized) || isCloseAllWord(normalized);
}
// Expects the result of strippingBadges: "tabs (12)" is not in the table, but its stripped form
// "tabs" is. A title that was nothing but a badge arrives empty and is not generic.
bool isGenericCommandTitle(std::string_view strippedTitle) {
    return !strippedTitle.empty() && among(genericCommandTitles, strippedTitle);
}

// Trimming comes first, so whitespace at the ends does not count towards the limit. The limit
// itself is allowed: with maxLength 5, five characters pass and six do not.
bool isUsableText(std::string_view text, std::size_t maxLength) {
    const std::string trimmed = UnicodeText::trimmed(text);
    if (trimmed.empty() || trimmed.find_first_of("\n\r") != std::string::npos) return false;
    if (UnicodeText::length(trimmed) > maxLength) return false;
    return !AppMenuCommandCatalog::isGenericRoleDescription(trimmed);
}

// Each pattern runs once, on what the one before it left. "inbox - 2 (3)" loses "(3)" to the first
// pattern and "- 2" to the last, giving "inbox"; "inbox (3) - 2" loses only "- 2", because the
// bracket patterns have already run. A pattern that fails at run time leaves the title as it was.
std::string strippingBadges(std::string_view title) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(AppMenuCommandCatalog::normalizeTitleForMatching(title));
    for (const auto& pattern : badgePatterns()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(value, status));
        if (U_FAILURE(status) || !matcher) continue;
        // The matcher refers to `value` and does not copy it, so the result goes into a string of
        // its own and `value` is replaced only once matching is over.
        icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
        if (U_SUCCESS(status)) {
            std::string out;
            replaced.toUTF8String(out);
            value = icu::UnicodeString::fromUTF8(UnicodeText::trimmed(out));
        }
    }
    std::string out;
    value.toUTF8String(out);
    return out;
}

} // namespace morvane::ElementWordTables
