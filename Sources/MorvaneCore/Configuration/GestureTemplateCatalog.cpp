/*
 * Holds ready-made stroke rules for a number of applications and turns them into gesture rules on
 * request. The data is a fixed list of families, each pairing bundle identifiers with templates of
 * a pattern, a name and an action. A request finds the first family that lists the identifier,
 * converts each action to its Linux form for that application and builds a new rule from it. The
 * same list supplies the set of known template names, by which rule naming tells catalog text from
 * a name the user typed.
 */
#include "MorvaneCore/Configuration/GestureTemplateCatalog.hpp"

#include "MorvaneCore/Actions/FactoryChordTable.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace morvane {

namespace {

// One row of the catalog. The pattern and name are views, which is sound because the rows below
// are filled from string literals that live as long as the program; a temporary string must not be
// used here. The action is stored before conversion, so its key code and modifiers are not yet
// those a finished rule carries.
struct Template {
    std::string_view pattern;
    std::string_view name;
    ActionModel action;
};

// Applications that share one set of templates. An identifier should appear in one family only,
// since rules() stops at the first that lists it and never merges two. Within a family each
// pattern should be used once, because the resolver lets only the first rule of a pattern take
// effect.
struct Family {
    std::vector<std::string_view> bundleIdentifiers;
    std::vector<Template> templates;
};

// Shortens the rows below. The modifiers and key code describe the chord, and keyDisplay is the
// key's text that goes with it: {command}, 17 and "T" belong together, so a change to one key code
// needs a matching change to its text. An empty modifier list is allowed, as in the Home and End
// rows.
ActionModel shortcut(std::vector<KeyModifier> modifiers, std::uint16_t keyCode, std::string_view keyDisplay) {
    return ActionModel::shortcut({std::move(modifiers), keyCode, std::string(keyDisplay)});
}

// Families in the order they are tested; the page-end pair (Home and End) is shared by several
// browser families.
const std::vector<Family>& families() {
    // Built on the first call and kept until the program ends, so references and views into it
    // stay valid. C++ makes this initialisation thread-safe, and nothing changes the list
    // afterwards. The general set stands first and answers to "*" and to the empty identifier; it
    // is a family like the others, not a fallback for applications that are not listed.
    static const std::vector<Family> all{
        // General set
        {{"*", ""},
         {
            {"ULR", "上一个标签页 / 切换视图", shortcut({KeyModifier::control, KeyModifier::shift}, 48, "Tab")},
            {"DLR", "下一个标签页 / 切换视图", shortcut({KeyModifier::control}, 48, "Tab")},
            {"ULU", "滚动至页面顶部（Home）", shortcut({KeyModifier::command}, 126, "↑")},
            {"DUR", "滚动至页面底部（End）", shortcut({KeyModifier::command}, 125, "↓")},
            {"RUR", "重新打开已关闭标签页", shortcut({KeyModifier::command, KeyModifier::shift}, 17, "T")},
            {"RDR", "新建标签页 / 窗口", shortcut({KeyModifier::command}, 17, "T")},
            {"LUL", "撤销操作", shortcut({KeyModifier::command}, 6, "Z")},
            {"DRD", "强制刷新 / 重载", shortcut({KeyModifier::command, KeyModifier::shift}, 15, "R")},
         }},
        // Safari
        {{"com.apple.Safari"},
         {
            {"ULR", "上一个标签页", shortcut({KeyModifier::control, KeyModifier::shift}, 48, "Tab")},
            {"DLR", "下一个标签页", shortcut({KeyModifier::control}, 48, "Tab")},
            {"ULU", "页面顶部（Home）", shortcut({KeyModifier::command}, 126, "↑")},
            {"DUR", "页面底部（End）", shortcut({KeyModifier::command}, 125, "↓")},
         }},
        // Chromium browsers
        {{"com.google.Chrome", "com.microsoft.edgemac", "com.brave.Browser", "com.vivaldi.Vivaldi"},
         {
            {"ULR", "上一个标签页", shortcut({KeyModifier::command, KeyModifier::option}, 123, "←")},
            {"DLR", "下一个标签页", shortcut({KeyModifier::command, KeyModifier::option}, 124, "→")},
            {"ULU", "页面顶部（Home）", shortcut({}, 115, "Home")},
            {"DUR", "页面底部（End）", shortcut({}, 119, "End")},
            {"LRU", "打开历史记录", shortcut({KeyModifier::command}, 16, "Y")},
            {"RUL", "打开下载内容", shortcut({KeyModifier::command, KeyModifier::shift}, 38, "J")},
         }},
        // Firefox
        {{"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition"},
         {
            {"L", "后退", shortcut({KeyModifier::command}, 33, "[")},
            {"R", "前进", shortcut({KeyModifier::command}, 30, "]")},
            {"RD", "关闭当前网页标签", shortcut({KeyModifier::command}, 13, "W")},
            {"RU", "重新打开关闭的标签页", shortcut({KeyModifier::command, KeyModifier::shift}, 17, "T")},
            {"DR", "新建标签页", shortcut({KeyModifier::command}, 17, "T")},
            {"ULR", "上一个标签页", shortcut({KeyModifier::command, KeyModifier::option}, 123, "←")},
            {"DLR", "下一个标签页", shortcut({KeyModifier::command, KeyModifier::option}, 124, "→")},
            {"ULU", "页面顶部（Home）", shortcut({}, 115, "Home")},
            {"DUR", "页面底部（End）", shortcut({}, 119, "End")},
         }},
        // Arc
        {{"company.thebrowser.Browser"},
         {
            {"ULR", "上一个侧栏标签页", shortcut({KeyModifier::command, KeyModifier::option}, 126, "↑")},
            {"DLR", "下一个侧栏标签页", shortcut({KeyModifier::command, KeyModifier::option}, 125, "↓")},
            {"ULU", "页面顶部（Home）", shortcut({}, 115, "Home")},
            {"DUR", "页面底部（End）", shortcut({}, 119, "End")},
            {"LRU", "打开历史记录", shortcut({KeyModifier::command}, 16, "Y")},
         }},
        // Figma
        {{"com.figma.Desktop"},
         {
            {"DR", "缩放以适应画布", shortcut({KeyModifier::shift}, 18, "1")},
            {"UD", "缩放至 100%", shortcut({KeyModifier::shift}, 29, "0")},
            {"RU", "快速命令搜索", shortcut({KeyModifier::command}, 44, "/")},
            {"ULR", "切换界面显示", shortcut({KeyModifier::command}, 42, "\\")},
            {"LUL", "撤销操作", shortcut({KeyModifier::command}, 6, "Z")},
         }},
        // Notion
        {{"notion.id"},
         {
            {"L", "后退", shortcut({KeyModifier::command}, 33, "[")},
            {"R", "前进", shortcut({KeyModifier::command}, 30, "]")},
            {"DR", "快速跳转页面", shortcut({KeyModifier::command}, 40, "K")},
            {"RU", "新建标签页", shortcut({KeyModifier::command}, 17, "T")},
            {"RD", "关闭当前标签页", shortcut({KeyModifier::command}, 13, "W")},
            {"ULR", "切换左侧边栏", shortcut({KeyModifier::command}, 42, "\\")},
         }},
        // Obsidian
        {{"md.obsidian"},
         {
            {"L", "返回上一篇笔记", shortcut({KeyModifier::command, KeyModifier::option}, 123, "←")},
            {"R", "前进到下一篇笔记", shortcut({KeyModifier::command, KeyModifier::option}, 124, "→")},
            {"DR", "快速切换笔记", shortcut({KeyModifier::command}, 31, "O")},
            {"RU", "打开命令面板", shortcut({KeyModifier::command}, 35, "P")},
            {"RD", "关闭当前标签页", shortcut({KeyModifier::command}, 13, "W")},
            {"DLR", "新建笔记", shortcut({KeyModifier::command}, 45, "N")},
         }},
        // WeChat
        {{"com.tencent.xinWeChat"},
         {
            {"DR", "全局搜索聊天记录", shortcut({KeyModifier::command}, 3, "F")},
            {"RU", "截图", shortcut({KeyModifier::control, KeyModifier::command}, 0, "A")},
            {"RD", "关闭当前会话窗口", shortcut({KeyModifier::command}, 13, "W")},
            {"ULR", "切换到上一条未读消息", shortcut({KeyModifier::control, KeyModifier::shift}, 48, "Tab")},
            {"DLR", "切换到下一条未读消息", shortcut({KeyModifier::control}, 48, "Tab")},
         }},
        // WPS Office
        {{"com.kingsoft.wpsoffice.mac"},
         {
            {"UD", "保存文档", shortcut({KeyModifier::command}, 1, "S")},
            {"RD", "关闭当前标签页", shortcut({KeyModifier::command}, 13, "W")},
            {"DR", "新建文档标签页", shortcut({KeyModifier::command}, 45, "N")},
            {"LUL", "撤销操作", shortcut({KeyModifier::command}, 6, "Z")},
            {"ULR", "上一个文档标签页", shortcut({KeyModifier::control, KeyModifier::shift}, 48, "Tab")},
            {"DLR", "下一个文档标签页", shortcut({KeyModifier::control}, 48, "Tab")},
         }},
        // Code editors
        {{"com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92"},
         {
            {"ULR", "上一个编辑器标签页", shortcut({KeyModifier::command, KeyModifier::option}, 123, "←")},
            {"DLR", "下一个编辑器标签页", shortcut({KeyModifier::command, KeyModifier::option}, 124, "→")},
            {"ULU", "回到文件顶部（Home）", shortcut({KeyModifier::command}, 126, "↑")},
            {"DUR", "跳至文件底部（End）", shortcut({KeyModifier::command}, 125, "↓")},
            {"RUL", "全局代码搜索", shortcut({KeyModifier::command, KeyModifier::shift}, 3, "F")},
            {"LRU", "切换底部终端面板", shortcut({KeyModifier::command}, 38, "J")},
         }},
        // Agent IDE
        {{"com.google.antigravity-ide"},
         {
            {"L", "光标跳转后退", shortcut({KeyModifier::control}, 27, "-")},
            {"R", "光标跳转前进", shortcut({KeyModifier::control, KeyModifier::shift}, 27, "-")},
            {"DR", "快速打开文件/搜索", shortcut({KeyModifier::command}, 35, "P")},
            {"UD", "保存文档", shortcut({KeyModifier::command}, 1, "S")},
            {"RD", "关闭编辑区标签页", shortcut({KeyModifier::command}, 13, "W")},
            {"RDL", "关闭整个项目窗口", ActionModel::window(WindowActionType::closeWindow)},
            {"RU", "重新打开关闭的编辑器", shortcut({KeyModifier::command, KeyModifier::shift}, 17, "T")},
         }},
        // Agent browser
        {{"com.google.antigravity"},
         {
            {"L", "后退", shortcut({KeyModifier::command}, 33, "[")},
            {"R", "前进", shortcut({KeyModifier::command}, 30, "]")},
            {"UD", "刷新页面 / 重载", shortcut({KeyModifier::command}, 15, "R")},
            {"RD", "关闭当前窗口", shortcut({KeyModifier::command}, 13, "w")},
            {"RDL", "关闭当前窗口", ActionModel::window(WindowActionType::closeWindow)},
         }},
        // QSpace
        {{"com.jingmo.QSpacePro"},
         {
            {"DLR", "列表视图（请核对 QSpace 快捷键）", shortcut({KeyModifier::command}, 19, "2")},
            {"ULR", "分栏视图（请核对 QSpace 快捷键）", shortcut({KeyModifier::command}, 20, "3")},
         }},
    };
    return all;
}

} // namespace

// Compares the whole text exactly, with no trimming or change of case, so the caller has to trim
// first, as GestureRule::localizedName does. There a match overrules the custom mark: the stored
// text is not shown merely because the rule is marked as the user's own. Changing a name in the
// catalog therefore affects rules already stored with the old text, which are then no longer
// recognised.
bool GestureTemplateCatalog::isTemplateName(std::string_view name) {
    // Collected once, on the first call. The set holds views of the catalog's literals and copies
    // no text.
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> all;
        for (const Family& family : families()) {
            // Names that several families share, such as the one for undo, collapse into a single
            // entry, so the set can't tell which application a name came from.
            for (const Template& t : family.templates) all.insert(t.name);
        }
        return all;
    }();
    return names.contains(name);
}

// Gives the templates of one application as new rules, in catalog order. Each call draws fresh
// identifiers, so two calls for the same application return rules that differ in id and compare
// unequal; a caller that wants to avoid adding a template twice has to compare something else,
// such as the pattern.
std::vector<GestureRule> GestureTemplateCatalog::rules(std::string_view bundleIdentifier) {
    for (const Family& family : families()) {
        // The identifier must match exactly, including case. "*" finds the general set and yields
        // its 8 rules, while an identifier no family lists runs through the loop to the empty
        // result at the end.
        if (std::find(family.bundleIdentifiers.begin(), family.bundleIdentifiers.end(), bundleIdentifier) == family.bundleIdentifiers.end()) {
            continue;
        }
        // Each chord in its Linux form for the application asked about.
        const FactoryChordTable& chords = FactoryChordTable::shared();
        std::vector<GestureRule> rules;
        rules.reserve(family.templates.size());
        for (const Template& t : family.templates) {
            // The pattern goes in twice, as the rule's own field and inside the gesture type, and
            // both must come from the same row. The last argument enables the rule. The
            // custom-name mark is left out, so GestureRule::make infers it from the name and the
            // converted action.
            rules.push_back(GestureRule::make(UUID::random(), std::string(t.name), std::string(t.pattern),
                                              GestureType::mouseStroke(std::string(t.pattern)),
                                              chords.linuxForm(t.action, bundleIdentifier), true));
        }
        // Returning inside the loop is what makes the first matching family the only one used.
        return rules;
    }
    // No family lists the identifier. This is an ordinary outcome and not an error, so the caller
    // gets an empty list.
    return {};
}

} // namespace morvane
