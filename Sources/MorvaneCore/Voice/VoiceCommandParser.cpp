#include "MorvaneCore/Voice/VoiceCommandParser.hpp"

#include "MorvaneCore/Voice/LiveApplicationCatalogSource.hpp"
#include "MorvaneCore/Voice/VoiceCommandText.hpp"
#include "MorvaneCore/Voice/VoiceTextSupport.hpp"

#include <algorithm>
#include <set>

namespace morvane {

using namespace VoiceTextSupport;
using Application = VoiceApplicationCatalog::Application;

namespace {

using W = WindowActionType;
using S = SystemActionType;
using M = SemanticActionType;

ActionModel commandShortcut(std::uint16_t keyCode, std::string display) {
    return ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, keyCode, std::move(display)});
}

using Table = std::vector<std::u32string_view>;

const Table launchVerbs{U"切换一下到", U"切换一下", U"切换到", U"切换至", U"切换成", U"切换", U"切換到", U"切換至",
                        U"切換成",     U"切換",     U"打开一下", U"打开", U"開啟",   U"打開", U"启动一下", U"启动",
                        U"啟動",       U"唤起",     U"喚起",   U"进入",   U"進入",   U"切到", U"切成",     U"切一下",
                        U"换到",       U"换成",     U"换一下", U"換到",   U"換成",   U"switch to ", U"open ", U"launch "};
const Table courtesyMarkers{U"请帮我", U"請幫我", U"帮我把", U"幫我把", U"帮我", U"幫我", U"麻烦", U"麻煩", U"请把",
                            U"請把",   U"请",     U"請",     U"给我",   U"給我", U"把",   U"please ", U"could you ", U"can you "};
constexpr std::u32string_view linkingCharacters = U"到至成开開下";
const Table fillers{U"一下", U"这个", U"這個", U"个", U"個", U"应用 ", U"應用 ", U"app "};
const Table japaneseLaunchSuffixes{U"に切り替えて", U"を開いて", U"を起動して"};
const Table politenessSuffixes{U"一下吧", U"一下", U"吧", U" please"};
constexpr std::u32string_view quoteCharacters = U"\"'“”‘’「」『』";

std::u32string trimQuotes(std::u32string_view t) {
    std::size_t start = 0;
    std::size_t end = t.size();
    const auto quote = [](char32_t c) { return quoteCharacters.find(c) != std::u32string_view::npos; };
    while (start < end && quote(t[start])) ++start;
    while (end > start && quote(t[end - 1])) --end;
    return std::u32string(t.substr(start, end - start));
}

std::optional<Application> lookupName(const std::u32string& name, const VoiceApplicationCatalog& catalog) {
    return catalog.lookup(encode(name), std::nullopt);
}

enum class Fillers { kept, dropped };

// The application a segment names, once its launch verb (and any linking character) is taken
// off. Filler words ("打开这个微信") are dropped only after a verb: without one, "这个微信" is
// talk about an application, not a request to open it.
std::optional<Application> resolveNamePart(std::u32string t, const VoiceApplicationCatalog& catalog, Fillers fillerWords) {
    if (fillerWords == Fillers::dropped) {
        for (const auto& filler : fillers) {
            if (t.starts_with(filler)) t = trimSpaces(std::u32string_view(t).substr(filler.size()));
        }
    }
    for (const auto* table : {&japaneseLaunchSuffixes, &politenessSuffixes}) {
        for (const auto& suffix : *table) {
            if (t.ends_with(suffix)) t = trimSpaces(std::u32string_view(t).substr(0, t.size() - suffix.size()));
        }
    }
    t = trimQuotes(t);
    if (auto found = lookupName(t, catalog)) return found;
    if (t.size() < 3) return std::nullopt;
    // A stuttered first syllable: 微微信.
    if (t[0] == t[1]) return lookupName(t.substr(1), catalog);
    return std::nullopt;
}

} // namespace

std::vector<std::string> VoiceCommandParser::launchVerbPrefixes() {
    std::vector<std::string> verbs;
    for (const auto verb : launchVerbs) verbs.push_back(encode(verb));
    return verbs;
}

const std::vector<VoiceCommandParser::PhraseRow>& VoiceCommandParser::commandTable() {
    static const std::vector<PhraseRow> table{
        {{"关闭所有窗口", "关掉所有窗口", "关闭全部窗口", "關閉所有視窗", "關閉全部視窗", "close all windows"}, ActionModel::window(W::closeAll)},
        {{"关闭当前标签页", "关闭标签页", "关闭当前标签", "关闭标签", "关掉当前标签页", "关掉标签页", "关闭编辑页", "关闭当前编辑页",
          "关闭文件页", "关闭当前文件页", "关闭编辑区标签页", "关闭编辑器", "關閉分頁", "關閉目前分頁", "關閉當前分頁", "關閉標籤頁",
          "關閉目前標籤頁", "close tab", "close current tab", "close editor", "close editor tab", "タブを閉じて"},
         ActionModel::semantic(M::closeTab)},
        {{"关闭当前窗口", "关闭窗口", "关掉当前窗口", "关掉窗口", "关掉这个窗口", "关闭项目窗口", "关闭当前项目窗口", "关闭整个项目窗口",
          "关闭工作区", "关闭当前工作区", "关闭整个窗口", "關閉目前視窗", "關閉視窗", "關閉專案視窗", "關閉工作區", "close window",
          "close current window", "close project window", "close workspace", "現在のウィンドウを閉じて"},
         ActionModel::window(W::closeWindow)},
        {{"关掉这个", "关闭这个"}, ActionModel::semantic(M::closeTabOrWindow)},
        {{"最小化当前窗口", "当前窗口最小化", "窗口最小化", "最小化窗口", "最小化这个窗口", "最小化", "缩小窗口", "縮小視窗", "視窗最小化",
          "minimize", "minimize window", "minimize current window", "ウィンドウを最小化"},
         ActionModel::window(W::minimize)},
        {{"最大化当前窗口", "当前窗口最大化", "窗口最大化", "最大化窗口", "最大化这个窗口", "最大化", "全屏窗口", "視窗最大化", "maximize",
          "maximize window", "maximize current window", "ウィンドウを最大化"},
         ActionModel::window(W::maximize)},
        {{"左半屏", "靠左", "窗口靠左", "占左半边", "放左边", "放左半屏", "放到左边", "左半螢", "left half", "左半分"}, ActionModel::window(W::leftHalf)},
        {{"右半屏", "靠右", "窗口靠右", "占右半边", "放右边", "放右半屏", "放到右边", "右半螢", "right half", "右半分"}, ActionModel::window(W::rightHalf)},
        {{"窗口居中", "居中", "居中窗口", "放中间", "居中当前窗口", "当前窗口居中", "視窗置中", "置中", "center window", "center", "中央に配置"},
         ActionModel::window(W::center)},
        {{"切换全屏", "切換全螢幕", "toggle fullscreen", "toggle full screen", "フルスクリーン切り替え"}, ActionModel::window(W::toggleFullScreen)},
        {{"进入全屏", "進入全螢幕", "進入全屏", "全屏", "全螢幕", "fullscreen", "enter fullscreen", "enter full screen", "フルスクリーン"},
         ActionModel::window(W::enterFullScreen)},
        {{"退出全屏", "退出全螢幕", "退出全屏模式", "exit fullscreen", "exit full screen", "leave fullscreen", "フルスクリーン解除"},
         ActionModel::window(W::exitFullScreen)},
        {{"静音", "闭音", "靜音", "mute", "mute audio", "ミュート"}, ActionModel::system(S::volumeMuteOn)},
        {{"取消静音", "取消靜音", "unmute", "unmute audio", "ミュート解除"}, ActionModel::system(S::volumeMuteOff)},
        {{"切换静音", "切換靜音", "toggle mute"}, ActionModel::system(S::volumeMute)},
        {{"音量加大", "音量调大", "放大声音", "大声点", "音量加", "volume up", "louder", "音量を上げて"}, ActionModel::system(S::volumeUp)},
        {{"音量减小", "音量调小", "放小声音", "小声点", "音量减", "缩小音量", "縮小音量", "volume down", "quieter", "音量を下げて"},
         ActionModel::system(S::volumeDown)},
        {{"锁屏", "锁定屏幕", "锁定电脑", "鎖定螢幕", "lock screen", "画面をロック"}, ActionModel::system(S::lockScreen)},
        {{"截屏", "截图", "屏幕截图", "截圖", "screenshot", "スクリーンショット"}, ActionModel::system(S::screenshot)},
        {{"显示桌面", "回到桌面", "看桌面", "顯示桌面", "show desktop", "デスクトップを表示"}, ActionModel::system(S::showDesktop)},
        {{"调度中心", "多任务", "mission control"}, ActionModel::system(S::missionControl)},
        {{"上一个应用", "切换应用", "返回上一个程序", "previous app"}, ActionModel::system(S::switchToPreviousApp)},
        {{"上一个窗口", "切换窗口", "previous window"}, ActionModel::system(S::switchToPreviousWindow)},
        {{"后退", "上一页", "返回上一页", "後退", "go back", "back", "戻る"}, ActionModel::semantic(M::navigateBack)},
        {{"前进", "下一页", "前往下一页", "前進", "go forward", "forward", "進む"}, ActionModel::semantic(M::navigateForward)},
        {{"刷新", "刷新页面", "重新加载", "重新整理頁面", "reload", "refresh", "refresh page", "ページを更新"}, commandShortcut(15, "r")},
        {{"新建标签页", "新建标签", "新标签", "新增分頁", "new tab", "新しいタブを開いて"}, commandShortcut(17, "t")},
    };
    return table;
}

const std::map<std::string, VoiceApplicationCatalog::AliasTarget>& VoiceCommandParser::defaultAppAliases() {
    static const std::map<std::string, VoiceApplicationCatalog::AliasTarget> aliases = [] {
        // The name is a spoken alias too; a name with a key is shown in the interface language.
        struct Group {
            const char* bundleId;
            const char* name;
            const char* nameKey;
            std::vector<const char*> keys;
        };
        const std::vector<Group> groups{
            {"com.google.Chrome", "Google Chrome", "", {"谷歌浏览器", "谷歌瀏覽器", "谷歌", "chrome", "浏览器"}},
            {"com.apple.Safari", "Safari", "", {"苹果浏览器", "蘋果瀏覽器", "safari"}},
            {"com.tencent.xinWeChat", "微信", "voice.app.wechat", {"微信", "wechat"}},
            {"com.apple.Finder", "访达", "voice.app.files", {"访达", "訪達", "finder", "文件夹", "文件管理器"}},
            {"com.microsoft.VSCode", "Visual Studio Code", "", {"vscode", "vs code", "代码", "代码编辑器"}},
            {"com.apple.Terminal", "终端", "voice.app.terminal", {"终端", "終端", "terminal", "命令行"}},
            {"com.apple.Notes", "备忘录", "voice.app.notes", {"备忘录", "備忘錄", "notes", "便签"}},
            {"com.apple.mail", "邮件", "voice.app.mail", {"邮件", "郵件", "mail", "邮箱"}},
            {"com.apple.systempreferences", "系统设置", "voice.app.settings", {"设置", "系统设置", "系統設定", "偏好设置"}},
            {"com.netease.163music", "网易云音乐", "voice.app.netease_music", {"网易云音乐", "網易雲音樂", "网易云"}},
            {"com.tencent.QQMusic", "QQ音乐", "voice.app.qq_music", {"qq音乐"}},
            {"com.apple.Music", "音乐", "voice.app.music", {"音乐", "音樂"}},
            {"com.electron.lark", "飞书", "voice.app.lark", {"飞书", "飛書", "飞猪", "飞鼠", "非书", "飞飞书", "feishu", "lark"}},
            {"com.alibaba.DingTalkMac", "钉钉", "voice.app.dingtalk", {"钉钉", "釘釘", "dingtalk"}},
            {"com.tencent.workbuddy.mac", "WorkBuddy", "", {"workbuddy", "work buddy", "walk body", "wake body", "waka body", "okbuy"}},
            {"com.google.antigravity", "Antigravity", "", {"antigravity", "anti gravity", "反重力", "安提"}},
        };
        std::map<std::string, VoiceApplicationCatalog::AliasTarget> map;
        for (const auto& group : groups) {
            for (const char* key : group.keys) map.emplace(key, VoiceApplicationCatalog::AliasTarget{group.bundleId, group.name, group.nameKey});
        }
        return map;
    }();
    return aliases;
}

VoiceCommandParser& VoiceCommandParser::shared() {
    static auto* const parser = new VoiceCommandParser([](const std::map<std::string, std::string>& customAliases) {
        return LiveApplicationCatalogSource::catalog(customAliases);
    });
    return *parser;
}

VoiceCommandParser::VoiceCommandParser(CatalogProvider applicationCatalog) : applicationCatalog_(std::move(applicationCatalog)) {}

std::optional<Application> VoiceCommandParser::launchTargetOfClause(std::string_view segment, const VoiceApplicationCatalog& catalog) {
    std::u32string t = decode(VoiceCommandText::stripCourtesyPrefixes(segment));
    const auto verb = std::find_if(launchVerbs.begin(), launchVerbs.end(), [&](auto v) { return t.starts_with(v); });
    if (verb == launchVerbs.end()) return resolveNamePart(std::move(t), catalog, Fillers::kept);

    const std::u32string afterVerb = trimSpaces(std::u32string_view(t).substr(verb->size()));
    std::u32string linked = afterVerb;
    for (std::size_t i = 0; i < linkingCharacters.size();) {
        const char32_t link = linkingCharacters[i];
        if (verb->ends_with(link) && linked.starts_with(link)) {
            linked = trimSpaces(std::u32string_view(linked).substr(1));
            i = 0;
        } else {
            ++i;
        }
    }
    // A repeated linking character is usually a stutter ("切换到到微信"), but it can also begin
    // the application's own name ("打开开心消消乐"): the name as spoken is tried first.
    if (linked != afterVerb) {
        if (auto found = resolveNamePart(afterVerb, catalog, Fillers::dropped)) return found;
    }
    return resolveNamePart(std::move(linked), catalog, Fillers::dropped);
}

std::optional<Application> VoiceCommandParser::launchTarget(std::string_view command, const VoiceApplicationCatalog& catalog) {
    if (auto whole = launchTargetOfClause(command, catalog)) return whole;
    const std::u32string c = decode(command);
    std::set<std::size_t> splitPoints;
    for (const auto* markers : {&launchVerbs, &courtesyMarkers}) {
        for (const auto& marker : *markers) {
            for (std::size_t at = c.find(marker); at != std::u32string::npos; at = c.find(marker, at + marker.size())) {
                if (at != 0) splitPoints.insert(at);
            }
        }
    }
    std::vector<std::size_t> ends(splitPoints.begin(), splitPoints.end());
    ends.push_back(c.size());
    std::vector<std::size_t> starts{0};
    std::map<std::size_t, Application> found;
    for (std::size_t end : ends) {
        for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
            if (*s >= end) continue;
            if (auto target = launchTargetOfClause(encode(std::u32string_view(c).substr(*s, end - *s)), catalog)) {
                found[end] = *target;
                starts.push_back(end);
                break;
            }
        }
    }
    if (const auto last = found.find(c.size()); last != found.end()) return last->second;
    return std::nullopt;
}

VoiceCommandEvaluation VoiceCommandParser::evaluate(std::string_view text, const std::optional<std::string>& wakeWord,
                                                    const std::map<std::string, std::string>& customAliases) const {
    const VoiceCommandAnalysis analysis = VoiceCommandText::analyze(text, wakeWord);
    if (analysis.rejection) return VoiceCommandEvaluation::rejected(*analysis.rejection);
    const std::string& c = analysis.command;
    if (c.empty()) return VoiceCommandEvaluation::rejected(VoiceCommandRejection::unclear);

    if (!analysis.precedingClauses.empty()) {
        const std::optional<std::string> w = wakeWord ? std::optional(VoiceCommandText::normalForm(*wakeWord)) : std::nullopt;
        const auto& greetings = VoiceCommandText::greetingClauses();
        for (const auto& clause : analysis.precedingClauses) {
            const std::string n = VoiceCommandText::normalForm(clause);
            if (std::find(greetings.begin(), greetings.end(), n) != greetings.end() || (w && n == *w)) continue;
            const VoiceCommandEvaluation inner = evaluate(clause, std::nullopt, customAliases);
            const auto* rejected = inner.as<VoiceCommandEvaluation::Rejected>();
            const bool passes = inner.as<VoiceCommandEvaluation::Command>() ||
                                (rejected && rejected->rejection == VoiceCommandRejection::negated);
            if (!passes) return VoiceCommandEvaluation::rejected(VoiceCommandRejection::unclear);
        }
    }

    for (const auto& row : commandTable()) {
        if (std::find(row.phrases.begin(), row.phrases.end(), c) != row.phrases.end()) {
            return VoiceCommandEvaluation::command({std::string(text), c, row.action, row.action.displayName()});
        }
    }

    if (applicationCatalog_) {
        const VoiceApplicationCatalog catalog = applicationCatalog_(customAliases);
        if (const auto target = launchTarget(c, catalog)) {
            const ActionModel action = ActionModel::launchApp(target->bundleIdentifier, target->name);
            // The launch action's own name: "Launch App: %@" with the application's name.
            return VoiceCommandEvaluation::command({std::string(text), c, action, action.displayName()});
        }
    }

    if (const auto rejection = VoiceCommandText::classifyRejection(c)) return VoiceCommandEvaluation::rejected(*rejection);
    if (VoiceCommandText::isCloseRequest(c)) return VoiceCommandEvaluation::rejected(VoiceCommandRejection::specificTarget);
    return VoiceCommandEvaluation::unrecognized(c);
}

std::optional<ParsedVoiceCommand> VoiceCommandParser::parse(std::string_view text, const std::optional<std::string>& wakeWord,
                                                            const std::map<std::string, std::string>& customAliases) const {
    VoiceCommandEvaluation result = evaluate(text, wakeWord, customAliases);
    if (auto* command = std::get_if<VoiceCommandEvaluation::Command>(&result.value)) return std::move(command->command);
    return std::nullopt;
}

} // namespace morvane
