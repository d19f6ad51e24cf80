// The factory configuration: the program's built-in vocabulary of default gestures.

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Actions/FactoryChordTable.hpp"

namespace morvane {

namespace {

// One factory rule: its stored (Simplified Chinese) name, its stroke and its action.
struct FactoryRule {
    std::string_view name;
    std::string_view pattern;
    ActionModel action;
};

ActionModel shortcut(std::vector<KeyModifier> modifiers, std::uint16_t keyCode, std::string_view keyDisplay) {
    return ActionModel::shortcut({std::move(modifiers), keyCode, std::string(keyDisplay)});
}

// Everywhere, after an application's own rules.
const std::vector<FactoryRule>& globalRules() {
    static const std::vector<FactoryRule> rules{
        {"后退", "L", shortcut({KeyModifier::command}, 33, "[")},
        {"前进", "R", shortcut({KeyModifier::command}, 30, "]")},
        {"关闭当前标签页 / 窗口", "RD", shortcut({KeyModifier::command}, 13, "w")},
        {"切换窗口", "D", ActionModel::system(SystemActionType::showWindowSwitcher)},
        {"关闭当前应用所有窗口", "DL", ActionModel::window(WindowActionType::closeAll)},
        {"刷新页面 / 重载", "UD", shortcut({KeyModifier::command}, 15, "r")},
        {"窗口最大化", "U", ActionModel::window(WindowActionType::maximize)},
        {"窗口左半屏", "UL", ActionModel::window(WindowActionType::leftHalf)},
        {"窗口右半屏", "UR", ActionModel::window(WindowActionType::rightHalf)},
        {"窗口左上角 1/4", "LU", ActionModel::window(WindowActionType::topLeftQuarter)},
        {"窗口右上角 1/4", "RU", ActionModel::window(WindowActionType::topRightQuarter)},
        {"窗口左下角 1/4", "LD", ActionModel::window(WindowActionType::bottomLeftQuarter)},
        {"窗口居中", "LDR", ActionModel::window(WindowActionType::center)},
        {"切换同应用上一窗口", "RL", ActionModel::system(SystemActionType::switchToPreviousWindow)},
        {"返回/切换上一个应用", "LR", ActionModel::system(SystemActionType::switchToPreviousApp)},
        {"向左切换桌面", "LRL", ActionModel::system(SystemActionType::switchSpaceLeft)},
        {"向右切换桌面", "RLR", ActionModel::system(SystemActionType::switchSpaceRight)},
        {"最小化窗口", "↖", ActionModel::window(WindowActionType::minimize)},
        {"显示桌面", "DR", ActionModel::system(SystemActionType::showDesktop)},
        {"锁定屏幕", "DLU", ActionModel::system(SystemActionType::lockScreen)},
        {"退出当前应用", "DLD", ActionModel::system(SystemActionType::quitActiveApp)},
    };
    return rules;
}

// Finder.
const std::vector<FactoryRule>& finderRules() {
    static const std::vector<FactoryRule> rules{
        {"返回上一级文件夹", "L", shortcut({KeyModifier::command}, 126, "↑")},
        {"进入选中文件夹", "R", shortcut({KeyModifier::command}, 125, "↓")},
        {"在当前文件夹搜索", "DR", shortcut({KeyModifier::command}, 3, "f")},
        {"显示/隐藏隐藏文件", "UD", shortcut({KeyModifier::command, KeyModifier::shift}, 47, ".")},
        {"关闭当前访达窗口", "RD", shortcut({KeyModifier::command}, 13, "w")},
    };
    return rules;
}

// Web browsers.
const std::vector<FactoryRule>& browserRules() {
    static const std::vector<FactoryRule> rules{
        {"后退", "L", shortcut({KeyModifier::command}, 33, "[")},
        {"前进", "R", shortcut({KeyModifier::command}, 30, "]")},
        {"关闭当前网页标签", "RD", shortcut({KeyModifier::command}, 13, "w")},
        {"关闭整个浏览器窗口", "RDL", ActionModel::window(WindowActionType::closeWindow)},
        {"重新打开关闭的标签页", "RU", shortcut({KeyModifier::command, KeyModifier::shift}, 17, "t")},
        {"新建标签页", "DR", shortcut({KeyModifier::command}, 17, "t")},
        {"刷新页面 / 重载", "UD", shortcut({KeyModifier::command}, 15, "r")},
        {"页面内搜索", "UR", shortcut({KeyModifier::command}, 3, "f")},
    };
    return rules;
}

// Code editors.
const std::vector<FactoryRule>& codeEditorRules() {
    static const std::vector<FactoryRule> rules{
        {"光标跳转后退", "L", shortcut({KeyModifier::control}, 27, "-")},
        {"光标跳转前进", "R", shortcut({KeyModifier::control, KeyModifier::shift}, 27, "-")},
        {"快速打开文件/搜索", "DR", shortcut({KeyModifier::command}, 35, "p")},
        {"保存文档", "UD", shortcut({KeyModifier::command}, 1, "s")},
        {"关闭编辑区标签页", "RD", shortcut({KeyModifier::command}, 13, "w")},
        {"关闭整个项目窗口", "RDL", ActionModel::window(WindowActionType::closeWindow)},
        {"重新打开关闭的编辑器", "RU", shortcut({KeyModifier::command, KeyModifier::shift}, 17, "t")},
    };
    return rules;
}

// Rules with new identifiers, each chord in its Linux form for the application the set is made
// for; profiles that share a set share these very values.
std::vector<GestureRule> makeRules(const std::vector<FactoryRule>& set, std::string_view bundleIdentifier) {
    const FactoryChordTable& chords = FactoryChordTable::shared();
    std::vector<GestureRule> rules;
    rules.reserve(set.size());
    for (const FactoryRule& rule : set) {
        rules.push_back(GestureRule::make(UUID::random(), std::string(rule.name), std::string(rule.pattern),
                                          GestureType::mouseStroke(std::string(rule.pattern)),
                                          chords.linuxForm(rule.action, bundleIdentifier), true));
    }
    return rules;
}

AppProfile makeProfile(std::string_view appName, std::string_view bundleIdentifier, std::vector<GestureRule> rules) {
    return AppProfile{UUID::random(), std::string(appName), std::string(bundleIdentifier), std::move(rules), true};
}

} // namespace

AppConfig AppConfig::makeFactoryDefault() {
    // The shared sets are made for their first application; the chord table gives every
    // application of a set the same chords. The application profiles are of programs a Linux
    // desktop has, under the identifiers Resources/Linux/ApplicationIdentities.json knows them
    // by (the file manager row holds Nautilus, Dolphin, Thunar, Nemo...): the other system's own
    // browser, IDE and dual-pane file manager have no Linux program to stand for and are left out.
    const std::vector<GestureRule> browsers = makeRules(browserRules(), "org.mozilla.firefox");
    const std::vector<GestureRule> codeEditors = makeRules(codeEditorRules(), "com.microsoft.VSCode");
    AppConfig config;
    config.defaultCatalogVersion = currentDefaultCatalogVersion;
    config.profiles = {
        makeProfile("全局默认手势", "*", makeRules(globalRules(), "*")),
        makeProfile(AppProfile::factoryFileManagerName, "com.apple.finder", makeRules(finderRules(), "com.apple.finder")),
        makeProfile("Firefox", "org.mozilla.firefox", browsers),
        makeProfile("Google Chrome", "com.google.Chrome", browsers),
        makeProfile("Chromium", "org.chromium.Chromium", browsers),
        makeProfile("Visual Studio Code", "com.microsoft.VSCode", codeEditors),
        makeProfile("Cursor", "com.todesktop.230313mzl4w4u92", codeEditors),
    };
    return config;
}

AppProfile AppConfig::antigravityIDEFactoryProfile() {
    return makeProfile("Antigravity IDE", "com.google.antigravity-ide", makeRules(codeEditorRules(), "com.google.antigravity-ide"));
}

} // namespace morvane
