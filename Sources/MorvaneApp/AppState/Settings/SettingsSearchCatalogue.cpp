/*
 * Holds the entries that the settings search works on and turns an entry into the title and path
 * shown for it. Two constant tables, one of ordinary entries and one of mouse buttons, are
 * expanded once into a single list in which each entry has a page, a title key, search words and,
 * for a single control, an anchor. Entries store localization keys instead of texts, so titles and
 * paths are looked up whenever they are asked for. The names, symbols and path keys of the pages
 * are kept beside the tables and must cover every page.
 */
#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizedArgument.hpp"
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

#include <mutex>

namespace morvane::app {

// Gives each page the spelling of its enumerator. The switch has no default, so a compiler with
// switch warnings on can point out a page that was added without a name.
std::string_view toString(SettingsSearchPage page) {
    switch (page) {
        case SettingsSearchPage::home: return "home";
        case SettingsSearchPage::gestures: return "gestures";
        case SettingsSearchPage::studio: return "studio";
        case SettingsSearchPage::mouseScroll: return "mouseScroll";
        case SettingsSearchPage::triggerFeedback: return "triggerFeedback";
        case SettingsSearchPage::excludedApps: return "excludedApps";
        case SettingsSearchPage::windowSnap: return "windowSnap";
        case SettingsSearchPage::windowSwitcher: return "windowSwitcher";
        case SettingsSearchPage::general: return "general";
        case SettingsSearchPage::voice: return "voice";
        case SettingsSearchPage::about: return "about";
        case SettingsSearchPage::ai: return "ai";
    }
    // Reached only by a value that is none of the enumerators; symbolName falls back to the home
    // page in the same way.
    return "home";
}

// A new page needs its own case here too, or it would be shown with the house symbol.
std::string_view symbolName(SettingsSearchPage page) {
    switch (page) {
        case SettingsSearchPage::home: return "house";
        case SettingsSearchPage::gestures: return "hand.draw";
        case SettingsSearchPage::studio: return "scribble";
        case SettingsSearchPage::mouseScroll: return "computermouse";
        case SettingsSearchPage::triggerFeedback: return "paintbrush";
        case SettingsSearchPage::excludedApps: return "nosign";
        case SettingsSearchPage::windowSnap: return "rectangle.split.2x1";
        case SettingsSearchPage::windowSwitcher: return "macwindow.on.rectangle";
        case SettingsSearchPage::general: return "gearshape";
        case SettingsSearchPage::voice: return "mic";
        case SettingsSearchPage::about: return "info.circle";
        case SettingsSearchPage::ai: return "sparkles";
    }
    return "house";
}

// The title keys from the space down to the sub-tab: two for the pages inside a space, one for
// home, which has no sub-tabs. pathText relies on both the count and the order.
const std::vector<std::string_view>& pathKeys(SettingsSearchPage page) {
    // Indexed by the page's numeric value, so the rows must stay in the order of the enumerators;
    // a row out of place would give a page the path of another. The second key of a row is the one
    // the sub-tab bar uses for the same page.
    static const std::array<std::vector<std::string_view>, 12> keys{{
        {"settings.nav.v2.home"},
        {"settings.nav.v2.gestures", "settings.subtab.gestures_list"},
        {"settings.nav.v2.gestures", "settings.subtab.gestures_studio"},
        {"settings.nav.v2.mouse_scroll", "settings.subtab.mouse_scroll"},
        {"settings.nav.v2.mouse_scroll", "settings.subtab.mouse_trigger"},
        {"settings.nav.v2.mouse_scroll", "settings.subtab.mouse_excluded"},
        {"settings.nav.v2.windows", "settings.subtab.window_snap"},
        {"settings.nav.v2.windows", "settings.subtab.window_switcher"},
        {"settings.nav.v2.more", "settings.subtab.more_general"},
        {"settings.nav.v2.more", "settings.subtab.more_voice"},
        {"settings.nav.v2.more", "settings.subtab.more_about"},
        {"settings.nav.v2.more", "settings.subtab.more_ai"},
    }};
    return keys[static_cast<std::size_t>(page)];
}

namespace {

// Splits a list such as "quit|exit" into its words. Each word is copied into a string of its own,
// so the result does not depend on the text passed in. Spaces are kept, which allows words like
// "try gesture".
std::vector<std::string> splitAliases(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Less-or-equal lets the scan stand at the very end after a trailing bar; find then gives npos
    // and the loop stops. For "a|" the start moves from 0 to 2, which equals the size.
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
        // Skips empty pieces, so "a||b" gives "a" and "b", and an empty text gives no words at
        // all. An empty search word would be a match for any input in a plain substring search.
        if (end > start) out.emplace_back(text.substr(start, end - start));
        // The last piece has no bar after it. Without this exit, npos + 1 would wrap to 0 and the
        // scan would start over.
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

// One row of the constant table. It holds plain pointers to literals, so the table itself needs no
// allocation; buildCatalogue makes the strings.
struct Fixed {
    // The page a result leads to. The rows need not be grouped by page, since each carries its
    // own.
    SettingsSearchPage page;
    const char* anchor; // nullptr: the page entry
    // A localization key, not a text; displayTitle looks it up and trims it.
    const char* titleKey;
    // Search words separated by bars, with no bar needed at either end. A bar cannot be part of a
    // word.
    const char* aliases;
};

using P = SettingsSearchPage;

// Chinese words first, then English ones: the setting, its effect, the feature behind it and the
// problem it solves.
// A control this desktop hides or leaves out has no entry (the taskbar switch of Home, the
// permission records reset of About): every result lands on a control that is there.
const Fixed fixedEntries[] = {
    {P::home, nullptr, "settings.nav.v2.home", "首页|overview|dashboard|手势监听|输入监听|input monitoring"},
    {P::home, "home.sandbox.canvas", "home.sandbox.title", "练习|试一试|画板|沙盒|practice|try gesture|sandbox|practice pad"},

    {P::gestures, nullptr, "settings.subtab.gestures_list", "手势管理|gesture rules|gesture management|脚本命令|system actions"},
    {P::gestures, "gestures.add", "gestures.btn.add", "添加手势|新建手势|新规则|add gesture|new gesture|new rule|create rule"},
    {P::gestures, "gestures.profile", "gestures.profile_label", "配置文件|应用配置|应用专属|当前配置|profile|app profile|per app|application profile"},
    {P::gestures, "gestures.packs.strip", "gestures.packs.title", "手势包|入门包|模板|预设|starter packs|gesture packs|templates|presets"},
    {P::gestures, "gestures.header.more", "gestures.v2.more_tooltip", "更多操作|导入|导出|批量|more actions|import|export|batch"},

    {P::studio, nullptr, "settings.subtab.gestures_studio", "练习工作室|笔画练习|画笔画|practice studio|stroke studio|drawing"},
    {P::studio, "studio.demo", "teaching.btn.watch_demo", "演示|观看演示|动画|教学|watch demo|demonstration|tutorial|animation"},

    {P::mouseScroll, nullptr, "settings.subtab.mouse_scroll", "鼠标|滚轮|平滑滚动|侧键|mouse|scroll wheel|smooth scrolling|side buttons"},
    {P::mouseScroll, "general.sideButtons.title", "general.sidebuttons.title", "侧键|鼠标侧键|前进后退键|按键映射|side buttons|mouse buttons|button mapping|back forward buttons"},
    {P::mouseScroll, "general.enableSmoothMouseScrolling", "general.mouse_scroll_smooth.title", "平滑滚动|顺滑滚动|滚动卡顿|滚轮一格一格|smooth scrolling|smooth scroll|choppy scrolling|scroll stutter"},
    {P::mouseScroll, "general.invertMouseScrollDirection", "general.mouse_scroll_invert.title",
     "反向滚动|反向滚轮|反转滚动|滚动反转|鼠标滚轮反向|鼠标滚轮反转|滚动方向|滚轮反向|自然滚动|滚轮方向|滚轮反转|横向滚动反转|纵向滚动反转|reverse scroll|natural scrolling|invert scrolling|vertical scroll direction|horizontal scroll direction"},
    {P::mouseScroll, "general.smoothScrollSpeed", "general.mouse_scroll_speed.title", "滚动速度|滚轮速度|滚动太慢|滚动太快|scroll speed|wheel speed|scrolling too slow|scrolling too fast"},
    {P::mouseScroll, "general.externalMousePointerSpeed", "general.pointer_speed.title", "指针速度|鼠标速度|光标速度|灵敏度|pointer speed|mouse speed|cursor speed|sensitivity|dpi"},
    {P::mouseScroll, "general.enableEdgeScrollControl", "general.edge_scroll.title", "边缘滚动|角落滚动|音量|亮度|edge scroll|corner scroll|volume|brightness"},

    {P::triggerFeedback, nullptr, "settings.subtab.mouse_trigger", "触发|轨迹|反馈|trigger|trail|feedback"},
    {P::triggerFeedback, "general.trigger", "general.trigger.title", "触发键|触发按钮|右键|中键|trigger button|right click|middle click|mouse button"},
    {P::triggerFeedback, "general.showGestureTrail", "general.trail_visible.title", "显示轨迹|手势轨迹|画线|隐藏轨迹|show trail|gesture trail|stroke line|hide trail"},
    {P::triggerFeedback, "general.color.0", "general.color.title", "轨迹颜色|线条颜色|颜色|trail color|stroke color|colour"},
    {P::triggerFeedback, "general.feel.segment", "general.feel.title", "手感|灵敏度|识别灵敏|误触|feel|sensitivity|accidental gestures"},
    {P::triggerFeedback, "general.minStrokeDistance", "general.feel.fine_tune_title", "最小距离|笔画距离|触发距离|微调|minimum distance|stroke distance|threshold|fine tune"},
    {P::triggerFeedback, "general.trail_preset.segment", "general.trail_preset.title", "轨迹样式|线条样式|轨迹预设|trail style|trail preset|line style"},
    {P::triggerFeedback, "general.trailWidth", "general.trail_preset.fine_tune_title", "轨迹粗细|线条宽度|线宽|trail width|line width|thickness"},
    {P::triggerFeedback, "general.showClickCoachHints", "general.click_coach_hints.title", "点击提示|教练提示|快捷提示|click hints|coach hints|tips"},
    {P::triggerFeedback, "general.enablePassiveClickCoach", "general.click_coach.title", "点击教练|点击学习|推荐手势|click coach|learn clicks|suggest gestures"},
    {P::triggerFeedback, "general.showActionHUD", "general.hud.title", "操作提示|动作提示|浮窗|执行提示|action hud|action toast|overlay|notification"},
    {P::triggerFeedback, "general.hudInstantDismiss", "general.hud_instant.title", "立即消失|快速关闭提示|提示停留|instant dismiss|hide hud quickly|toast duration"},
    {P::triggerFeedback, "general.holdRightClickForImmediateMenu", "general.hold_right_click_menu.title",
     "按住右键|长按右键|右键菜单|立即菜单|右键延迟|菜单延迟|右键慢|右键卡顿|hold right click|long press right click|context menu|right click delay|menu delay|menu lag"},
    {P::triggerFeedback, "general.soundFeedback", "general.sound.title", "声音|音效|提示音|静音|sound|sound effects|feedback sound|mute"},
    {P::triggerFeedback, "general.enableTrackpadGestures", "general.trackpad_gestures.title", "触控板|多指手势|三指|四指|trackpad|touchpad|multi finger|three finger"},

    {P::excludedApps, nullptr, "settings.subtab.mouse_excluded", "排除应用|忽略应用|黑名单|excluded apps|ignored apps|blacklist|exclusions"},
    {P::excludedApps, "general.ignored_apps.add", "general.ignored_apps.btn_add_picker", "添加应用|选择应用|排除某个应用|add app|choose application|exclude app"},
    {P::excludedApps, "general.ignored_apps.builtin_protection", "general.ignored_apps.builtin.title", "内置保护|游戏|绘图软件|远程桌面|built in protection|games|drawing apps|remote desktop"},
    {P::excludedApps, "general.ignored_apps.web_canvas_bypass", "general.web_canvas_bypass.title",
     "网页画布|画布|白板|远程控制台|figma|miro|excalidraw|comfyui|blender|threejs|spline|novnc|parsec|moonlight|kasm|guacamole|web canvas|canvas|whiteboard|3d viewport|remote console"},

    {P::windowSnap, nullptr, "settings.subtab.window_snap", "窗口吸附|分屏|window snapping|split screen|随处拖动|盲抓缩放|drag anywhere|anydrag"},
    {P::windowSnap, "snap.presets", "snap.preset.banner.title", "预设|吸附预设|布局预设|presets|snap presets|layout presets"},
    {P::windowSnap, "snap.anywhere.drag", "snap.anywhere.drag.title", "随处拖动|按住拖动窗口|移动窗口|drag anywhere|move window|drag window"},
    {P::windowSnap, "snap.anywhere.resize", "snap.anywhere.resize.title", "随处缩放|调整窗口大小|盲抓缩放|resize anywhere|resize window"},
    {P::windowSnap, "snap.anywhere.resizeIndicator", "snap.anywhere.resize_indicator.title", "缩放指示|尺寸提示|大小提示|resize indicator|size badge"},
    {P::windowSnap, "snap.anywhere.doubleClick", "snap.anywhere.double_click.title", "双击|双击最大化|双击标题栏|double click|double click maximize"},
    {P::windowSnap, "snap.anywhere.modifier", "snap.anywhere.modifier.title", "修饰键|组合键|按住键|modifier key|hold key|alt|super"},
    {P::windowSnap, "snap.drag", "snap.toggle.drag.title", "拖到边缘|边缘吸附|拖拽吸附|drag to edge|edge snapping|drag snap"},
    {P::windowSnap, "snap.shortcuts", "snap.toggle.shortcuts.title", "窗口快捷键|吸附快捷键|键盘吸附|window shortcuts|snap shortcuts|keyboard snapping"},
    {P::windowSnap, "snap.ideAutoYield", "snap.ide_auto_yield.title",
     "编辑器|代码编辑器|ide|xcode|vscode|vs code|visual studio code|cursor|windsurf|zed|antigravity|sublime|jetbrains|idea|intellij|pycharm|webstorm|goland|clion|单字母|重构快捷键|快捷键冲突|auto yield|code editor"},
    {P::windowSnap, "snap.autoFocus", "snap.toggle.auto_focus.title", "自动聚焦|焦点|关闭窗口后聚焦|auto focus|focus next window|focus follows"},
    {P::windowSnap, "snap.gap", "snap.gap.title", "间隙|窗口间距|边距|gap|window gap|spacing|padding"},

    {P::windowSwitcher, nullptr, "settings.subtab.window_switcher", "窗口切换|切换器|切换窗口|window switcher|switcher|alt tab"},
    {P::windowSwitcher, "switcher.enabled", "switcher.toggle.enabled.title", "启用切换器|开启窗口切换|enable switcher|turn on switcher"},
    {P::windowSwitcher, "switcher.modifier", "switcher.modifier.title", "切换修饰键|主键|快捷键|modifier|switcher shortcut|hotkey"},
    {P::windowSwitcher, "switcher.tab", "switcher.toggle.tab.title", "切换键|tab键|tab shortcut|alt tab|ctrl tab"},
    {P::windowSwitcher, "switcher.backquote", "switcher.toggle.backquote.title", "同应用切换|反引号|同一应用窗口|backquote|same app windows|grave"},
    {P::windowSwitcher, "switcher.layout", "switcher.layout.title", "布局|网格|列表|layout|grid|list"},
    {P::windowSwitcher, "switcher.thumbnails", "switcher.toggle.thumbnails.title", "缩略图|预览图|窗口预览|thumbnails|previews|window preview"},
    {P::windowSwitcher, "switcher.screens", "switcher.screens.title", "屏幕|显示器|多屏|screens|displays|multi monitor"},
    {P::windowSwitcher, "switcher.minimized", "switcher.toggle.minimized.title", "最小化窗口|包含最小化|minimized windows|include minimized"},
    {P::windowSwitcher, "switcher.hidden", "switcher.toggle.hidden.title", "隐藏窗口|隐藏应用|hidden windows|hidden apps"},
    {P::windowSwitcher, "switcher.windowless", "switcher.toggle.windowless.title", "无窗口应用|后台应用|windowless apps|apps without windows"},

    {P::general, nullptr, "settings.subtab.more_general", "通用|偏好|备份|general|preferences|backup"},
    {P::general, "general.language", "general.language.title", "语言|界面语言|language|中文|繁体|英文|English|日本語|language settings"},
    {P::general, "general.launchAtLogin", "general.login.title", "开机启动|登录启动|自动启动|launch at login|start at login|autostart"},
    {P::general, "general.enableGlobalEmergencyShortcuts", "general.emergency_shortcuts.title",
     "紧急暂停|恢复监听|全局热键|刘海|刘海屏|菜单栏消失|找不到图标|bartender|ice|notch|menu bar hidden|missing icon|panic hotkey|emergency pause|global shortcut"},
    {P::general, "general.keyboardShortcutLearning", "shortcut_learning.toggle.title", "快捷键学习|学习快捷键|键盘学习|shortcut learning|learn shortcuts|keyboard learning"},
    {P::general, "general.enableBehaviorJournal", "general.behavior.title", "行为记录|使用记录|隐私|behavior journal|usage history|privacy"},
    {P::general, "general.manageShortcutRecords", "shortcut_learning.btn.manage_records", "管理记录|快捷键记录|清除记录|manage records|shortcut records|clear records"},
    {P::general, "general.clickCoach.clearHistory", "general.click_coach.clear", "清除点击历史|点击记录|重置教练|clear click history|reset coach"},
    {P::general, "general.backup", "general.backup.title", "备份|同步|配置|backup|sync|configuration"},
    {P::general, "general.backup.export", "general.backup.btn_export", "导出|导出配置|保存配置|export|export settings|save configuration"},
    {P::general, "general.backup.import", "general.backup.btn_import", "导入|导入配置|恢复配置|import|import settings|load configuration"},
    {P::general, "general.backup.sync", "general.backup.btn_sync", "同步|云同步|同步文件夹|sync|cloud sync|sync folder"},
    {P::general, "general.backup.restore", "general.backup.btn_restore", "恢复|还原|恢复备份|restore|restore backup|roll back"},
    // The program keeps running with its windows closed: the way to its card (the tray's, or the
    // small window that stands in for it) and to Quit.
    {P::general, "general.showControlCentre", "general.background.show_card",
     "控制中心|控制卡片|小窗口|托盘|系统托盘|后台运行|control centre|control center|card|small window|tray|tray icon|background|show window"},
    {P::general, "general.quit", "status_bar.quit", "退出|退出程序|关闭程序|结束运行|quit|exit|close fenro|stop fenro|shut down"},

    {P::voice, nullptr, "settings.subtab.more_voice", "语音|语音控制|说话|voice|voice control|speech"},
    {P::voice, "voice.enable", "voice.enable", "启用语音|开启语音|语音命令|enable voice|voice commands"},
    {P::voice, "voice.mode", "voice.trigger_mode", "触发方式|唤醒方式|按键说话|trigger mode|push to talk|wake mode"},
    {P::voice, "voice.wake_word", "voice.wake_word", "唤醒词|口令|wake word|hotword|hey"},
    {P::voice, "voice.language", "voice.recognition_language", "识别语言|语音语言|recognition language|speech language"},
    {P::voice, "voice.hud", "voice.hud_toggle", "语音提示|语音浮窗|voice hud|voice overlay"},
    {P::voice, "voice.ai", "voice.ai_service", "语音智能|语音理解|ai intent|voice ai|language model"},
    {P::voice, "voice.microphone", "voice.mic_settings_btn", "麦克风|麦克风权限|录音|microphone|mic permission|audio input"},
    {P::voice, "voice.speech", "voice.speech_settings_btn", "语音识别|语音识别权限|speech recognition|speech permission"},

    {P::about, nullptr, "settings.subtab.more_about", "关于|版本|about fenro"},
    {P::about, "about.update", "about.check_updates", "检查更新|更新|新版本|check for updates|update|new version"},
    {P::about, "about.accessibility", "about.perm.title", "权限|辅助功能|输入监听|permissions|accessibility|input monitoring"},
    {P::about, "about.feedback.email", "about.feedback.btn_email", "邮件反馈|联系我们|问题反馈|email feedback|contact|report a problem"},
    {P::about, "about.feedback.export", "about.feedback.btn_export", "导出日志|诊断|日志|export logs|diagnostics|logs"},
    {P::about, "about.guide.manual", "about.guide.btn_manual", "用户手册|使用手册|说明书|帮助文档|user manual|manual|user guide|help|documentation"},

    {P::home, "home.replay_guide", "about.guide.btn_replay", "新手引导|重新引导|教程|replay guide|onboarding|tutorial|walkthrough"},

    {P::ai, nullptr, "settings.subtab.more_ai", "人工智能|ai助手|大模型|ai assistant|ai|llm|chatgpt|openai"},
    {P::ai, "ai.assistants", "ai.toggle.assistants.title", "ai助手|启用ai|智能助手|ai assistants|enable ai"},
    {P::ai, "ai.provider", "ai.card.api_config", "服务商|接口配置|供应商|provider|api configuration|service"},
    {P::ai, "ai.detectOllama", "ai.provider.detect_ollama", "本地模型|检测本地|ollama|local model|detect local"},
    {P::ai, "ai.protocol", "ai.field.protocol", "协议|接口协议|protocol|chat completions|responses api"},
    {P::ai, "ai.endpoint", "ai.field.base_url", "服务地址|接口地址|网址|base url|endpoint|api url"},
    {P::ai, "ai.model", "ai.field.model", "模型|模型名称|model|model name"},
    {P::ai, "ai.apiKey", "ai.field.api_key", "密钥|api密钥|令牌|api key|secret|token"},
    {P::ai, "ai.proxyToggle", "ai.toggle.proxy", "代理|网络代理|proxy|http proxy"},
    {P::ai, "ai.test", "ai.btn.test_connection", "测试连接|连接测试|test connection|check connection"},
    {P::ai, "ai.dataTransfer", "ai.toggle.data_transfer", "数据传输|隐私同意|发送数据|data transfer|privacy consent|send data"},
    {P::ai, "ai.suggestions.title", "ai.suggestions.title", "快捷建议|手势建议|推荐|shortcut suggestions|gesture suggestions|recommendations"},
    {P::ai, "ai.suggestions.localOnly", "ai.suggestions.local_only", "仅本地|离线|本地分析|local only|offline|on device"},
};

// A mouse button with two controls, one for its action and one for its hold gesture. One row here
// becomes two entries, so the shared words are written once.
struct SideButton {
    // Becomes part of both anchors, so it has to match the number in the controls' identifiers.
    int number;
    const char* titleKey;
    // Used as they stand for the action entry and with three more words for the hold entry.
    const char* aliases;
};
const SideButton sideButtons[] = {
    {2, "general.sidebuttons.middle_button", "中键|滚轮按键|滚轮中键|middle click|wheel click"},
    {3, "general.sidebuttons.back_button", "侧键3|侧键 3|后侧键|后退侧键|大拇指后键|button 3|mouse 3|side button 3|thumb back"},
    {4, "general.sidebuttons.forward_button", "侧键4|侧键 4|前侧键|前进侧键|大拇指前键|button 4|mouse 4|side button 4|thumb forward"},
    {5, "general.sidebuttons.extra_button", "侧键5|侧键 5|扩展侧键|扩展按键|button 5|mouse 5|side button 5|extra thumb"},
};

// Expands both tables in order, the ordinary entries first and then the action and hold entries of
// each button. Called through catalogue(), which keeps the result.
std::vector<SettingsSearchEntry> buildCatalogue() {
    std::vector<SettingsSearchEntry> out;
    // One entry for each fixed row and two for each button, which is exactly the number added
    // below, so the vector does not have to grow while it is filled.
    out.reserve(std::size(fixedEntries) + 2 * std::size(sideButtons));
    for (const Fixed& fixed : fixedEntries) {
        SettingsSearchEntry entry;
        entry.page = fixed.page;
        // The anchor is left unset for a row that stands for a whole page; pathText tells the two
        // kinds apart by that.
        if (fixed.anchor) entry.anchorID = fixed.anchor;
        entry.titleKey = fixed.titleKey;
        entry.aliases = splitAliases(fixed.aliases);
        out.push_back(std::move(entry));
    }
    for (const SideButton& button : sideButtons) {
        const std::string number = std::to_string(button.number);
        SettingsSearchEntry action;
        action.page = P::mouseScroll;
        // Built from the number: button 3 gives "general.sideButton3Action" here and
        // "general.sideButton3Gesture" for the hold entry.
        action.anchorID = "general.sideButton" + number + "Action";
        action.titleKey = button.titleKey;
        action.aliases = splitAliases(button.aliases);
        // Copied and not moved, because the hold entry below starts from this one and still needs
        // its page and title key.
        out.push_back(action);
        SettingsSearchEntry hold = action;
        // Replaces the anchor taken over from the action entry; otherwise both results would lead
        // to the same control.
        hold.anchorID = "general.sideButton" + number + "Gesture";
        // The added text begins with a bar so that the button's last word stays separate from the
        // first new one. The middle button's 5 words become 8. The joined string is a temporary,
        // which is enough because splitAliases copies each word before the statement ends.
        hold.aliases = splitAliases(std::string(button.aliases) + "|侧键划线|按住划线|hold gesture");
        // The two entries of a button share a title key, so this second key is what tells their
        // titles apart on screen.
        hold.qualifier = "general.sidebuttons.hold_gesture";
        out.push_back(std::move(hold));
    }
    return out;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal and
// needs no length check.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
// The length is checked first, because for a shorter text the unsigned subtraction would wrap and
// substr would throw std::out_of_range.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// Strips spaces, colons, full stops and ellipses from both ends and leaves those inside: "Speed: "
// gives "Speed" and "A: B:" gives "A: B". A text made of nothing else comes back empty.
std::string trimmedSettingsTitle(std::string_view text) {
    // The two escaped entries are the UTF-8 bytes of the full-width colon and of the ellipsis
    // character. They are compared as whole sequences, so a character that merely shares some of
    // the bytes is not cut apart.
    static constexpr std::array<std::string_view, 5> trims{" ", ":", "\xEF\xBC\x9A", ".", "\xE2\x80\xA6"};
    // Repeats until a pass removes nothing, because removing one mark can bare another that was
    // already tried. For "Name:…" the first pass takes the ellipsis, the second the colon, and the
    // third changes nothing and ends the loop. Three full stops at the end take a pass each.
    for (bool changed = true; changed && !text.empty();) {
        changed = false;
        for (std::string_view t : trims) {
            if (startsWith(text, t)) {
                text.remove_prefix(t.size());
                changed = true;
            }
            // Tested against what the prefix step left over. For the text "." the prefix step has
            // already emptied it, and endsWith then fails on the length.
            if (endsWith(text, t)) {
                text.remove_suffix(t.size());
                changed = true;
            }
        }
    }
    // The view still points into the caller's text, so the result is copied into a string of its
    // own.
    return std::string(text);
}

// The list is built on the first call and shared by later ones. The reference stays valid after
// the call because the vector is a static, and nothing here changes it again.
const std::vector<SettingsSearchEntry>& SettingsSearchEntry::catalogue() {
    static std::once_flag once;
    static std::vector<SettingsSearchEntry> entries;
    // Threads that arrive during the build wait until it is done. If the build throws, the flag
    // stays unset and the next call tries again. The lambda needs no capture, as the vector has
    // static storage.
    std::call_once(once, [] { entries = buildCatalogue(); });
    return entries;
}

// Takes the lookup as a parameter, so a title can be made from another source of texts than the
// current language. The steps run in a fixed order: look up, fill in the number, trim, add the
// qualifier.
std::string SettingsSearchEntry::displayTitle(const Lookup& lookup) const {
    std::string text = lookup(titleKey);
    // An entry with a button number has a title text with a place for it, so the number goes in
    // before trimming; the trim then sees the finished title.
    if (buttonNumber) {
        const std::vector<LocalizedArgument> arguments{LocalizedArgument(*buttonNumber)};
        text = SafeLocalizedFormat::format(text, arguments);
    }
    // Labels written for the settings page may end in a colon or an ellipsis, which would look out
    // of place in a list of results and in front of the qualifier.
    text = trimmedSettingsTitle(text);
    // Added after the trim, so the qualifier's text is kept as looked up. The bytes are a middle
    // dot: a title "Back button:" with the qualifier "Hold gesture" gives "Back button · Hold
    // gesture".
    if (qualifier) text += " \xC2\xB7 " + lookup(*qualifier);
    return text;
}

// The same title in the localization in use; the key is looked up on each call and the text is not
// stored in the entry.
std::string SettingsSearchEntry::displayTitle() const {
    return displayTitle([](std::string_view key) { return L10n::tr(key); });
}

// The line that says where a result is found. A control shows its page's full path, a page shows
// what lies above it.
std::string SettingsSearchEntry::pathText() const {
    const auto& keys = pathKeys(page);
    std::size_t count = keys.size();
    // A page's own title is already the last part of its path, so that part is dropped: the studio
    // page shows just the gestures space, while a control on it shows space and sub-tab.
    if (!anchorID) {
        // Home has a single key, and dropping it would leave an empty path, so the application's
        // name stands in. A control on the home page does not come here and shows the home title.
        if (count == 1) return L10n::tr("app.name");
        --count;
    }
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // The separator, a single right-pointing angle mark between spaces, goes before every part
        // but the first, so a path of one part has none.
        if (i) out += " \xE2\x80\xBA ";
        out += L10n::tr(keys[i]);
    }
    return out;
}

} // namespace morvane::app
