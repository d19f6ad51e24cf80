// The gallery's scenes: the rule editor, the AI gesture wizard, the app-menu picker and batch
// sheet, and the stroke studio.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <nlohmann/json.hpp>

namespace gallery {

namespace {

// ---- The rule editor and the stroke studio --------------------------------------------------------

// A dialog shown inside a sheet of its own size.
Sheet* dialogSheet(QWidget* dialog) {
    // The sheet takes its size from the dialog, so whatever should count in that size, such as an
    // error text, has to be in place before this function is called.
    dialog->adjustSize();
    auto* s = new Sheet(dialog->width(), dialog->height());
    // Qt::Widget drops the window flag, so the dialog is drawn inside the sheet, which now owns
    // and deletes it. setParent also hides a widget, which is why show() comes afterwards.
    dialog->setParent(s, Qt::Widget);
    dialog->move(0, 0);
    dialog->show();
    return s;
}

// ---- The app-menu picker and the batch menu sheet --------------------------------------------------

AppMenuFullCatalog galleryMenuCatalog(bool offline) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    // Both languages are given for each item, and the one in use fills the path and the title. In
    // English the first entry gets the path {"File", "New Tab"} and the title "New Tab"; nullopt
    // leaves an item without a shortcut.
    auto e = [&](const char* top, const char* topZh, const char* title, const char* titleZh, std::optional<CanonicalShortcutKey> key,
                 bool enabled = true) {
        return AppMenuItemEntry::make("org.example.Editor", zh ? "编辑器" : "Editor", {zh ? topZh : top, zh ? titleZh : title},
                                      zh ? titleZh : title, key, std::nullopt, enabled);
    };
    using K = CanonicalShortcutKey;
    // menuBatchSheet relies on three of these: it binds Find… by its key and Show Sidebar by its
    // path, and boosts Word Count by its title. A change here has to be made there too, or the row
    // is no longer bound or boosted.
    std::vector<AppMenuItemEntry> entries = {
        e("File", "文件", "New Tab", "新建标签页", K{VirtualKeyCode::t, 1}), e("File", "文件", "Open…", "打开…", K{VirtualKeyCode::o, 1}),
        e("File", "文件", "Save", "保存", K{VirtualKeyCode::s, 1}), e("File", "文件", "Save As…", "另存为…", K{VirtualKeyCode::s, 3}),
        e("File", "文件", "Print…", "打印…", std::nullopt, false), e("File", "文件", "Close Tab", "关闭标签页", K{VirtualKeyCode::w, 1}),
        e("File", "文件", "Quit", "退出", K{VirtualKeyCode::q, 1}), e("Edit", "编辑", "Find…", "查找…", K{VirtualKeyCode::f, 1}),
        e("Edit", "编辑", "Replace…", "替换…", K{VirtualKeyCode::h, 1}), e("View", "视图", "Show Sidebar", "显示侧边栏", std::nullopt),
        e("View", "视图", "Word Wrap", "自动换行", std::nullopt), e("Tools", "工具", "Word Count", "字数统计", std::nullopt),
        e("Tools", "工具", "Check Spelling", "拼写检查", K{VirtualKeyCode::f7, 0})};
    return AppMenuFullCatalog::make("org.example.Editor", zh ? "编辑器" : "Editor", "46", 0, offline, std::move(entries));
}

// Stands in for the desktop: no menus are read, no application is launched and no settings open.
// With an outcome, the loader answers inside the call; without one it never calls `done`, which is
// how the loading state is held. The outcome is captured by copy because the operations outlive
// this call.
AppMenuDesktopOperations galleryMenuOperations(std::optional<FullMenuLoadOutcome> outcome) {
    AppMenuDesktopOperations o;
    o.menuLoader = [outcome](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
        if (outcome) done(*outcome);
    };
    o.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
    o.openAccessibilitySettings = [] {};
    return o;
}

// The picker while loading, with live menus, with the saved snapshot, and without access.
Sheet* menuPickerSheet() {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    const QString editor = zh ? QStringLiteral("编辑器") : QStringLiteral("Editor");
    auto* s = new Sheet(16 * 3 + 440 * 2, 30 * 2 + 404 * 2 + 16);
    // The order is relied on: indexes 1 and 2 get their extra commands at the end of the loop.
    const std::vector<std::pair<QString, std::optional<FullMenuLoadOutcome>>> states = {
        {QStringLiteral("App-menu picker: loading"), std::nullopt},
        {QStringLiteral("live menus, second row selected"), FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, galleryMenuCatalog(false), {}, {}}},
        {QStringLiteral("saved snapshot, scope Menu Direct"),
         FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::offlineSnapshot, galleryMenuCatalog(true), {}, {}}},
        {QStringLiteral("no access to the accessibility bus"), FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::permissionDenied, std::nullopt, {}, {}}}};
    for (std::size_t i = 0; i < states.size(); ++i) {
        // Two columns of 440 and two rows of 404: i = 3 gives x = 16 + 456 = 472 and y = 30 + 434
        // = 464. The caption sits in the 20 above each picker.
        const int x = 16 + int(i % 2) * (440 + 16), y = 30 + int(i / 2) * (404 + 30);
        s->caption(states[i].first, x, y - 20)->setGeometry(x, y - 20, 440, 16);
        AppMenuPickerModel::Options o;
        o.runningAppsProvider = [editor, zh] {
            return std::vector<AppMenuPickerModel::AppOption>{{"org.example.Editor", editor.toStdString(), true},
                                                              {"org.example.Browser", zh ? "浏览器" : "Browser", true}};
        };
        o.operations = galleryMenuOperations(states[i].second);
        auto* picker = new AppMenuPickerPopover(std::move(o));
        picker->setParent(s, Qt::Widget);
        picker->move(x, y);
        picker->show();
        // Called by hand, ahead of the selection and scope commands below, which need the menus to
        // be there. The loader answers inside its own call, so nothing has to be waited for.
        picker->model().viewDidAppear();
        if (i == 1) picker->model().handleEditCommand(AppMenuPickerModel::EditCommand::moveDown, false);
        if (i == 2) picker->model().selectFilterScope(AppMenuFullCatalog::FilterScope::directOnly);
    }
    return s;
}

// The batch sheet ranked with its recommendations; and with two commands already bound, one
// command used often, the snapshot banner and a commit refused because the profile changed.
Sheet* menuBatchSheet(bool conflicts) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    AppConfig config;
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.Editor";
    app.appName = zh ? "编辑器" : "Editor";
    if (conflicts) {
        // The two rules show two ways for a command to be bound: the first by the shortcut Find…
        // has in the catalog, the second by the menu path of Show Sidebar, which has no shortcut.
        // The path must be in the catalog's language. The key must also be one that
        // shortcutAction() can turn into an action, as its result is dereferenced.
        app.rules = {GestureRule::make(UUID::random(), "Find", "UR", GestureType::mouseStroke("UR"),
                                       ActionModel::shortcut(*CanonicalShortcutKey(VirtualKeyCode::f, 1).shortcutAction()), true),
                     GestureRule::make(UUID::random(), "Sidebar", "LD", GestureType::mouseStroke("LD"),
                                       ActionModel::menuBarItem(MenuBarCommandAction::make(app.bundleIdentifier, app.appName,
                                                                                           {zh ? "视图" : "View", zh ? "显示侧边栏" : "Show Sidebar"})),
                                       true)};
    }
    config.profiles = {app};
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = app.bundleIdentifier;
    o.targetAppName = app.appName;
    o.currentConfigProvider = [config] { return config; };
    // Every commit is refused with a conflict and the rules are dropped, so nothing is saved. Only
    // the conflicts scene commits.
    o.onCommitRules = [](const std::vector<GestureRule>&, AppMenuBatchBindModel::CommitCompletion done) {
        done(ConfigurationCommitResult::rejected(ConfigurationEditError::conflict));
    };
    o.operations = galleryMenuOperations(FullMenuLoadOutcome{conflicts ? FullMenuLoadOutcome::Kind::offlineSnapshot : FullMenuLoadOutcome::Kind::live,
                                                             galleryMenuCatalog(conflicts), {}, {}});
    o.personalBoostProvider = [conflicts, zh](const std::string&) {
        PersonalBoostMap map;
        // The key goes through the menu-title cleaning and then titleBoostKey, so it is built from
        // the title as the catalog spells it, in the language in use. Without conflicts the map
        // stays empty and no command is boosted.
        if (conflicts) map[AppMenuBatchBindModel::titleBoostKey(AppMenuCommandCatalog::cleanMenuTitleForMatching(zh ? "字数统计" : "Word Count"))] = 120;
        return map;
    };
    auto* sheet = new AppMenuBatchBindSheet(std::move(o));
    // presented() comes before the commit, and both before dialogSheet measures, so that the
    // banner and the refusal are part of the sheet's size.
    sheet->model().presented();
    if (conflicts) sheet->model().commit();
    return dialogSheet(sheet);
}


// Each call makes new random ids, so rules from two calls can be matched by stroke but not by id.
// The scenes rely on "DR" and "UR" being taken; the second rule has no name.
std::vector<GestureRule> galleryRules() {
    return {GestureRule{UUID::random(), "Close Tab", "DR", GestureType::mouseStroke("DR"),
                        ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, VirtualKeyCode::w, "W"}), true, true},
            GestureRule{UUID::random(), "", "UR", GestureType::mouseStroke("UR"), ActionModel::window(WindowActionType::maximize), true, false}};
}

// A new rule: a stroke drawn, then Back chosen.
Sheet* editorNormalSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    o.existingRules = galleryRules;
    auto* e = new GestureActionEditor(o);
    std::vector<platform::Point> stroke;
    // Right along y = 40 from x = 60 to 300, then down at x = 300 to y = 104, the last step of 8
    // within 110. Right then down is neither of the strokes in galleryRules, so the new rule meets
    // no conflict.
    for (int x = 60; x <= 300; x += 8) stroke.push_back({double(x), 40});
    for (int y = 48; y <= 110; y += 8) stroke.push_back({300, double(y)});
    // Assigning the points only gives the canvas its stroke; the callback, called by hand, is what
    // reports it. Both are needed for the drawing and the recognised stroke to agree.
    e->drawCanvas()->points = stroke;
    e->drawCanvas()->onStrokeUpdated(stroke);
    e->quickActionPresetClicked(0);
    return dialogSheet(e);
}

// Editing a rule whose stroke another rule uses: the conflict hint and the red refusal.
Sheet* editorConflictSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 700; // compact, scrolling
    o.existingRules = galleryRules;
    // "DR" is the stroke of Close Tab in galleryRules, which is where the conflict comes from.
    o.initialPattern = "DR";
    auto* e = new GestureActionEditor(o);
    // The category is switched before its command is typed, and submit() comes last because the
    // refusal is its result. All of it precedes dialogSheet, so the red text counts in the
    // measured height.
    e->categoryControl()->segmentButton(3)->click();
    e->commandField()->setText(QStringLiteral("notify-send 'Hello'"));
    e->submit();
    return dialogSheet(e);
}

// Binding a stroke to a fixed action.
Sheet* editorLockedSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    // The flag and the action go together. No existing rules are given, so "L" has nothing to
    // conflict with.
    o.lockAction = true;
    o.lockedAction = ActionModel::window(WindowActionType::leftHalf);
    o.initialPattern = "L";
    return dialogSheet(new GestureActionEditor(o));
}

// Editing only the action of a rule-shaped value (a side button).
Sheet* editorActionOnlySheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    o.actionOnly = true;
    // The stroke "R" only completes the rule's shape; with actionOnly set, just the action is
    // edited.
    o.rule = GestureRule{UUID::random(), "Button 4", "R", GestureType::mouseStroke("R"), ActionModel::system(SystemActionType::showDesktop), true, true};
    auto* e = new GestureActionEditor(o);
    e->setAlertTexts(QString::fromStdString(L10n::tr("general.sidekey.alert.forward_title")),
                     QString::fromStdString(L10n::tr("general.sidekey.alert.message")));
    return dialogSheet(e);
}

// "UR" is already taken by the nameless rule in galleryRules. Unlike dialogSheet, this reads the
// pad's size as its constructor left it, without adjustSize, and the callback for a finished
// stroke does nothing.
Sheet* expandedCanvasSheet() {
    auto* pad = new ExpandedStrokeCanvas("UR", galleryRules, std::nullopt, [](const std::string&) {}, 811, {});
    auto* s = new Sheet(pad->width(), pad->height());
    pad->setParent(s, Qt::Widget);
    pad->move(0, 0);
    pad->show();
    return s;
}

Sheet* studioSheet() {
    auto* s = new Sheet(670, 580);
    auto* page = new GestureStudioPage(nullptr, s);
    page->setGeometry(0, 0, 670, 580);
    AppConfig config;
    config.profiles = {AppProfile{UUID::random(), "Global", "*", galleryRules(), true}};
    std::vector<platform::Point> stroke;
    // Up at x = 200 from y = 300 to 120, then right to x = 470. The second leg starts at 206
    // because the corner (200, 120) is already in the list. Up then right is "UR", a stroke that
    // the configuration passed to showDrawing has a rule for.
    for (int y = 300; y >= 120; y -= 6) stroke.push_back({200, double(y)});
    for (int x = 206; x <= 470; x += 6) stroke.push_back({double(x), 120});
    page->showDrawing(stroke, config);
    return s;
}

// The AI gesture wizard on each of its steps, the model answering at once with `answer` (in the
// interface language), over a profile whose L and R strokes are taken.
// `variant` 1: the script holds hidden control characters; 2: the shortcut is one the X server
// takes for itself; 3: the window manager's.
Sheet* wizardSheet(int steps, bool script, int variant = 0) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    AIGestureWizardModel::Options o;
    AIConfig ai;
    // The model is set up as enabled and acknowledged, so the wizard can go ahead; the endpoint is
    // never contacted, since streamClient.start is replaced below.
    ai.isEnabled = true;
    ai.endpoint = "http://127.0.0.1:9/v1";
    ai.modelName = "m";
    ai.hasAcknowledgedDataTransfer = true;
    o.initialConfiguration = ai;
    o.environment = {[ai] { return ai; }, nullptr, nullptr};
    AppProfile browser;
    browser.bundleIdentifier = "org.example.Browser";
    browser.appName = "org.example.Browser";
    o.profileName = presentedProfileName(browser);
    o.rulesSource = [] {
        return std::vector<GestureRule>{
            GestureRule::make(UUID::random(), "Back", "L", GestureType::mouseStroke("L"), ActionModel::window(WindowActionType::leftHalf), true),
            GestureRule::make(UUID::random(), "Next", "R", GestureType::mouseStroke("R"), ActionModel::window(WindowActionType::rightHalf), true)};
    };
    // Only the shortcut answer carries a pattern, "D", which is free beside the taken L and R. The
    // script answer names none.
    nlohmann::json answer;
    if (script) {
        answer = {{"name", zh ? "清理下载文件夹" : "Tidy downloads"},
                  {"category", "script"},
                  {"action", "find ~/Downloads -name '*.part' -mtime +7 -delete && notify-send \"Downloads tidied\" && printf '%s\\n' \"$(date)\" >> "
                             "~/tidy.log"},
                  {"explanation", zh ? "删除七天前未下载完的文件。" : "Removes partial downloads older than a week."}};
    } else {
        answer = {{"name", zh ? "关闭标签页" : "Close tab"},
                  {"category", "shortcut"},
                  {"action", "Ctrl+W"},
                  {"explanation", zh ? "用快捷键关闭当前标签页。" : "Closes the current tab with its shortcut."},
                  {"pattern", "D"}};
    }
    // Variants replace only the action; the name, category and explanation stay. So variant 1
    // belongs with `script` true and variants 2 and 3 with it false, as the scene table calls
    // them. The bytes \xE2\x80\xAE are the UTF-8 form of the right-to-left override; they must
    // stay valid UTF-8, because dump() throws on anything else.
    if (variant == 1) answer["action"] = "printf 'tidy\\n'\r\x1b[2Krm -rf ~/Downloads/*.part \xE2\x80\xAEtxt.sh";
    if (variant == 2) answer["action"] = "Ctrl+Alt+Backspace";
    if (variant == 3) answer["action"] = "Alt+Tab";
    const std::string text = answer.dump();
    // The whole answer goes to the second of the three callbacks before the task is returned, so
    // the wizard handles it while still inside start.
    o.streamClient.start = [text](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                  AIStreamClient::Callback, AIStreamClient::Callback complete, AIStreamClient::Callback) {
        complete(text);
        return std::make_shared<AIStreamTask>();
    };
    // Work is run at once instead of being queued. Together with the immediate answer, this lets
    // the loop below step through the wizard without an event loop.
    o.post = [](std::function<void()> work) { work(); };
    o.scriptRiskAcknowledged = [] { return true; };
    o.initialIntent = script ? (zh ? "用命令清理下载文件夹里的半截文件" : "Clean the partial files out of my downloads with a command")
                             : (zh ? "关闭当前标签页" : "Close the current tab");
    auto* wizard = new AIGestureWizardWindowController(std::move(o));
    // The count picks the page: 0 stays on the intent, 1 reaches the action, 2 the stroke and 3
    // the review.
    for (int i = 0; i < steps; ++i) wizard->model().handleNext();
    return dialogSheet(wizard);
}

} // namespace

// The lambdas fix the arguments where one builder serves several scenes; the other builders are
// listed directly.
void addEditorScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"editor-new", editorNormalSheet},
        {"editor-conflict", editorConflictSheet},
        {"editor-locked", editorLockedSheet},
        {"wizard-intent", [] { return wizardSheet(0, false); }},
        {"wizard-action", [] { return wizardSheet(1, false); }},
        {"wizard-stroke", [] { return wizardSheet(2, false); }},
        {"wizard-review", [] { return wizardSheet(3, false); }},
        {"wizard-script-review", [] { return wizardSheet(3, true); }},
        {"wizard-hidden-characters-review", [] { return wizardSheet(3, true, 1); }},
        {"wizard-reserved-chord-review", [] { return wizardSheet(3, false, 2); }},
        {"wizard-window-manager-chord-review", [] { return wizardSheet(3, false, 3); }},
        {"menu-picker", menuPickerSheet},
        {"menu-sheet-ranked", [] { return menuBatchSheet(false); }},
        {"menu-sheet-conflicts", [] { return menuBatchSheet(true); }},
        {"editor-action-only", editorActionOnlySheet},
        {"editor-expanded-canvas", expandedCanvasSheet},
        {"studio", studioSheet}
    });
}

} // namespace gallery
