// The app-menu picker popover and the batch menu sheet built for real offscreen: their frames at
// their own sizes, the search field's keys and a click on a row, the sheet's check boxes, stroke
// menus and footer, and the rule editor's Browse Menus button handing the picked item over.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"
#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"
#include "MorvaneApp/UI/Menus/AppMenuStateView.hpp"
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Drives the picker, the batch sheet and the rule editor as real widgets, feeding them invented
// catalogs through the same operations interface the application uses. The loader made here
// answers during the call or not at all, so tests need no waiting beyond processing Qt's events.
// Input goes in as keys, clicks or model calls, and results are read from the widgets, the models
// and callbacks that record into local variables. Entries made here alternate: even numbers have a
// shortcut and odd ones have none, so Command 4 has a key and Command 5 does not.
AppMenuFullCatalog sampleCatalog(int count = 6) {
    std::vector<AppMenuItemEntry> entries;
    for (int i = 0; i < count; ++i) {
        std::optional<CanonicalShortcutKey> key;
        if (i % 2 == 0) key = CanonicalShortcutKey{std::uint16_t(i), 1};
        const std::string title = "Command " + std::to_string(i);
        entries.push_back(AppMenuItemEntry::make("org.example.editor", "Editor", {"Tools", title}, title, key, std::nullopt, true));
    }
    return AppMenuFullCatalog::make("org.example.editor", "Editor", "1", 0, false, std::move(entries));
}

// Builds operations whose loader gives the same outcome to each request, whatever application is
// asked for. With no outcome the completion is never called and a load stays pending.
AppMenuDesktopOperations answering(std::optional<FullMenuLoadOutcome> outcome) {
    AppMenuDesktopOperations o;
    // The outcome is captured by copy because the loader outlives this function's parameter.
    o.menuLoader = [outcome](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
        if (outcome) done(*outcome);
    };
    // Launching reports failure, so no test here can start an application by way of these
    // operations.
    o.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
    o.openAccessibilitySettings = [] {};
    return o;
}

// Fixes the interface language to English around each test, since several checks compare literal
// English titles or translated texts. GoogleTest runs TearDown even when an assertion ends the
// body early, so the language is put back then too.
class AppMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

// Checks the frame arithmetic first without any widget, then walks one picker through a keyboard
// commit, a mouse commit and a search. The picker is reused, so each part depends on the state the
// one before it left.
TEST_F(AppMenuWidgetTest, PickerFramesKeysAndClicks) {
    const auto l = AppMenuPickerLayout::compute(440, 404, false, 16, false, 0);
    // The refresh button ends at 400 + 28 = 428, which leaves a margin of 12 in a width of 440.
    EXPECT_EQ(l.refresh, QRectF(400, 12, 28, 28));
    // Ends at 12 + 380 = 392, 8 short of the refresh button.
    EXPECT_EQ(l.popUp, QRectF(12, 12, 380, 28));
    EXPECT_EQ(l.search.width(), 416);
    EXPECT_EQ(l.filterBar.width(), 416);
    EXPECT_EQ(l.list.top(), 118);
    // QRectF's bottom is top plus height, so the list is 282 high and stops 4 above the lower edge
    // at 404.
    EXPECT_EQ(l.list.bottom(), 400);
    const auto locked = AppMenuPickerLayout::compute(440, 404, true, 16, true, 28);
    EXPECT_EQ(locked.heading.width(), 354);
    // The banner is 10 higher than the 28 passed in, and the list below moves down by the banner's
    // 38 and a gap of 6, to 162.
    EXPECT_EQ(locked.banner.height(), 38);
    EXPECT_EQ(locked.list.top(), 118 + 38 + 6);
    // A height of 100 is raised to 260, which leaves 138 for the list.
    EXPECT_EQ(AppMenuPickerLayout::compute(200, 100, false, 16, false, 0).list.height(), 260 - 118 - 4); // at least 320 × 260

    AppMenuPickerModel::Options o;
    o.runningAppsProvider = [] { return std::vector<AppMenuPickerModel::AppOption>{{"org.example.editor", "Editor", true}}; };
    // Holds six entries, Command 0 to Command 5, listed in that order, so a row's number is also
    // the number in its title.
    o.operations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, sampleCatalog(), {}, {}});
    AppMenuPickerPopover picker(std::move(o));
    std::vector<std::string> picked;
    // Receives the application along with the entry, because the entry alone does not say what was
    // selected in the pop-up.
    picker.onSelectEntry = [&](const AppMenuItemEntry& e, const std::optional<AppMenuPickerModel::AppOption>& app) {
        picked.push_back(e.title);
        EXPECT_EQ(app->bundleIdentifier, "org.example.editor");
    };
    picker.setWindowFlags(Qt::Widget); // offscreen: no popup grab
    picker.show();
    QApplication::processEvents();
    ASSERT_EQ(picker.model().viewState().kind, AppMenuLoadKind::loaded);
    EXPECT_FALSE(picker.table()->isHidden());
    // Down then Return in the search field commits the second row; the popover closes.
    QTest::keyClick(picker.searchField(), Qt::Key_Down);
    // A single Down reaches row 1 because the first row is already selected once the menus have
    // loaded.
    EXPECT_EQ(picker.model().selectedRow(), 1);
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    EXPECT_EQ(picked, (std::vector<std::string>{"Command 1"}));
    EXPECT_TRUE(picker.isHidden());
    // A click on a row commits that row; typing filters.
    picker.show();
    QApplication::processEvents();
    auto* row = picker.table()->viewForRow(2);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(picked.back(), "Command 2");
    // A commit closes the popover, so it is shown again before the search field can be typed into.
    picker.show();
    // Typed in lower case against the title Command 5, so this also shows that the search ignores
    // case.
    QTest::keyClicks(picker.searchField(), "command 5");
    EXPECT_EQ(picker.model().filteredEntries().size(), 1u);
    auto* cell = static_cast<AppMenuPickerRowCellView*>(picker.table()->viewForRow(0));
    ASSERT_NE(cell, nullptr);
    // Command 5 has an odd number and so no shortcut, and its pill shows the direct badge in place
    // of a key.
    EXPECT_EQ(cell->badgePill()->text(), QString::fromStdString(L10n::tr("menu_picker.badge.direct")));
    EXPECT_EQ(cell->badgePill()->geometry().top(), 14); // a 48-high row centres the 20-high pill
}

// A refused load must hide the list and show the state view in its place, with a title and two
// buttons. The primary button is tied to the handler that opens the accessibility settings.
TEST_F(AppMenuWidgetTest, PickerWithoutAccessShowsItsRecovery) {
    AppMenuPickerModel::Options o;
    o.runningAppsProvider = [] { return std::vector<AppMenuPickerModel::AppOption>{{"org.example.editor", "Editor", true}}; };
    int opened = 0;
    o.operations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::permissionDenied, std::nullopt, {}, {}});
    // Assigned after answering() has filled the operations, because that assignment would replace
    // the counter with an empty handler.
    o.operations.openAccessibilitySettings = [&] { ++opened; };
    AppMenuPickerPopover picker(std::move(o));
    picker.setWindowFlags(Qt::Widget);
    picker.show();
    QApplication::processEvents();
    EXPECT_TRUE(picker.table()->isHidden());
    EXPECT_EQ(picker.stateTitleLabel()->text().toStdString(), L10n::tr("menu_picker.state.ax_denied_title"));
    ASSERT_FALSE(picker.statePrimaryButton()->isHidden());
    ASSERT_FALSE(picker.stateSecondaryButton()->isHidden());
    picker.statePrimaryButton()->click();
    EXPECT_EQ(opened, 1);
}

// Follows one sheet from loading to dismissal: three ready rows, one unticked, a commit that is
// refused, then Escape. The refusal must leave the sheet open with its message, so dismissal is
// counted separately from commits.
TEST_F(AppMenuWidgetTest, SheetRowsFooterAndKeys) {
    AppConfig config;
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.editor";
    app.appName = "Editor";
    config.profiles = {app};
    std::vector<std::size_t> commits;
    int dismissed = 0;
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = app.bundleIdentifier;
    o.targetAppName = app.appName;
    // Hands out the local configuration by reference capture, so config has to outlive the sheet;
    // it is declared first and destroyed last.
    o.currentConfigProvider = [&] { return config; };
    // Records only how many rules were sent and refuses them before returning, so the error is
    // already showing when the key press below comes back.
    o.onCommitRules = [&](const std::vector<GestureRule>& rules, AppMenuBatchBindModel::CommitCompletion done) {
        commits.push_back(rules.size());
        done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
    };
    o.onDismiss = [&] { ++dismissed; };
    o.operations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, sampleCatalog(3), {}, {}});
    // An empty map keeps any learned preferences out of the result.
    o.personalBoostProvider = [](const std::string&) { return PersonalBoostMap{}; };
    AppMenuBatchBindSheet sheet(std::move(o));
    sheet.present(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(sheet.filterBar()->width(), 288);
    EXPECT_EQ(sheet.searchField()->width(), 302);
    // All three sample entries start ticked, including Command 1, which has no shortcut.
    EXPECT_EQ(sheet.model().readyCount(), 3u);
    EXPECT_EQ(sheet.commitButton()->text().toStdString(), L10n::tr("menu_wizard.btn.commit_fmt", 3));

    // Unticking a row through its check box updates the footer; a ticked row offers its strokes.
    auto* row = static_cast<AppMenuBatchRowCellView*>(sheet.table()->viewForRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->strokePopUp()->isHidden());
    EXPECT_LE(row->patternOptions().size(), AppMenuBatchBindModel::maxStrokeChoices);
    row->checkbox()->click();
    EXPECT_EQ(sheet.model().readyCount(), 2u);
    // The row's view is looked up again, since after the update the earlier pointer need not be
    // the view that shows row 0.
    EXPECT_TRUE(static_cast<AppMenuBatchRowCellView*>(sheet.table()->viewForRow(0))->strokePopUp()->isHidden());

    // Return commits; the refusal stays in the sheet, which shortens its list for the message.
    const int cardBottom = sheet.table()->parentWidget()->geometry().bottom();
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Two rules and a single call: the unticked row is left out, and Return commits once.
    ASSERT_EQ(commits, (std::vector<std::size_t>{2}));
    EXPECT_FALSE(sheet.errorLabel()->isHidden());
    EXPECT_EQ(sheet.errorLabel()->text().toStdString(), ConfigurationEditError::targetRemoved.localizedMessage());
    EXPECT_LT(sheet.table()->parentWidget()->geometry().bottom(), cardBottom);
    EXPECT_EQ(dismissed, 0);
    // Escape closes through Skip, once.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(sheet.isHidden());
    // Calling dismiss on a sheet that is already closed must not report a second dismissal.
    sheet.dismissSheet();
    EXPECT_EQ(dismissed, 1);
}

// Follows a pick from the editor's button through the picker's model and back into the editor,
// which must keep the whole menu path and the application's identifier, not just the title.
TEST_F(AppMenuWidgetTest, BrowseMenusHandsThePickedItemToTheRuleEditor) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.initialPattern = "R";
    options.targetBundleIdentifier = "org.example.editor";
    options.targetAppName = "Editor";
    options.menuOperations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, sampleCatalog(), {}, {}});
    GestureActionEditor editor(options);
    editor.show();
    QApplication::processEvents();
    editor.browseMenuButton()->click();
    auto* picker = editor.menuPicker();
    ASSERT_NE(picker, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(picker->model().selectedApp()->bundleIdentifier, "org.example.editor");
    ASSERT_EQ(picker->model().viewState().kind, AppMenuLoadKind::loaded);
    // Row 1 is Command 1, which has no shortcut and is therefore bound as a menu command. Row 0
    // has one and would be bound as a shortcut, leaving the menu command checked below empty.
    picker->model().commitEntrySelection(1);
    ASSERT_TRUE(editor.selectedMenuBarCommand());
    EXPECT_EQ(editor.selectedMenuBarCommand()->menuPath, (std::vector<std::string>{"Tools", "Command 1"}));
    EXPECT_EQ(editor.selectedMenuBarCommand()->bundleIdentifier, "org.example.editor");
}

// An item with a shortcut (Mousepad's File › Close Tab, Ctrl+W) binds the shortcut: the recorder
// shows it, its title is the proposed name, and the saved rule presses the shortcut. An item
// without one binds the menu command.
TEST_F(AppMenuWidgetTest, APickedItemWithAShortcutBindsTheShortcut) {
    const CanonicalShortcutKey ctrlW{13, 1};
    const auto catalog = AppMenuFullCatalog::make(
        "org.xfce.mousepad", "Mousepad", "1", 0, false,
        {AppMenuItemEntry::make("org.xfce.mousepad", "Mousepad", {"File", "Close Tab"}, "Close Tab", ctrlW, std::nullopt, true),
         AppMenuItemEntry::make("org.xfce.mousepad", "Mousepad", {"File", "Reload"}, "Reload", std::nullopt, std::nullopt, true)});
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.initialPattern = "R";
    options.targetBundleIdentifier = "org.xfce.mousepad";
    options.targetAppName = "Mousepad";
    options.menuOperations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, catalog, {}, {}});
    std::optional<GestureRule> committed;
    // Copies the rule out and reports it saved before returning, so the result can be checked
    // straight after submit().
    options.commit = [&](const GestureRule& rule, RuleEditorCommit::Completion done) {
        committed = rule;
        done(ConfigurationCommitResult::saved());
    };
    GestureActionEditor editor(options);
    editor.show();
    QApplication::processEvents();
    // Opens the picker, finds an entry by its title and commits its row. A failed ASSERT returns
    // only from this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the test as
    // well.
    const auto pick = [&](const std::string& title) {
        editor.browseMenuButton()->click();
        auto* picker = editor.menuPicker();
        ASSERT_NE(picker, nullptr);
        QApplication::processEvents();
        ASSERT_EQ(picker->model().viewState().kind, AppMenuLoadKind::loaded);
        const auto& entries = picker->model().filteredEntries();
        const auto found = std::ranges::find_if(entries, [&](const AppMenuItemEntry& e) { return e.title == title; });
        ASSERT_NE(found, entries.end()) << title;
        // The commit takes a position in the filtered list, so the iterator is turned into an
        // offset from that list's beginning.
        picker->model().commitEntrySelection(int(found - entries.begin()));
        QApplication::processEvents();
    };
    ASSERT_NO_FATAL_FAILURE(pick("Reload"));
    ASSERT_TRUE(editor.selectedMenuBarCommand()) << "no shortcut: the menu command";
    EXPECT_EQ(editor.selectedMenuBarCommand()->menuPath, (std::vector<std::string>{"File", "Reload"}));

    // A second pick in the same editor also shows that binding a shortcut clears the menu command
    // left by the first.
    ASSERT_NO_FATAL_FAILURE(pick("Close Tab"));
    EXPECT_FALSE(editor.selectedMenuBarCommand()) << "the shortcut, not the menu command";
    ASSERT_TRUE(editor.shortcutRecorder()->recordedShortcut());
    // Both sides are brought to the canonical form, since the recorder keeps its shortcut in
    // another type.
    EXPECT_EQ(CanonicalShortcutKey(*editor.shortcutRecorder()->recordedShortcut()), ctrlW);
    // Asks whether the recorder is shown within the editor, regardless of whether the editor's own
    // window is visible.
    EXPECT_TRUE(editor.shortcutRecorder()->isVisibleTo(&editor)) << "the recorder shows it";
    EXPECT_EQ(editor.nameField()->text().toStdString(), "Close Tab");
    editor.submit();
    ASSERT_TRUE(committed);
    // Gives null when the action is of another kind, and the message then names the action that
    // was bound.
    const auto* bound = committed->action.as<ActionModel::Shortcut>();
    ASSERT_TRUE(bound) << committed->action.displayName();
    EXPECT_EQ(CanonicalShortcutKey(bound->shortcut), ctrlW);
    EXPECT_EQ(committed->name, "Close Tab");
    EXPECT_TRUE(committed->nameIsCustom) << "the picked title is kept as the rule's name";
}

// Covers reading an application's identifier and name from a desktop entry file, then what the
// picker's model does with such a choice. The two halves share no state.
TEST_F(AppMenuWidgetTest, AChosenDesktopEntryNamesTheApplication) {
    QTemporaryDir folder;
    auto write = [&](const char* name, const char* text) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        // EXPECT is used because ASSERT needs a function returning void and this lambda returns
        // the path. The file is closed, and so flushed, when the lambda ends, before the path is
        // read by the caller.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    // The identifier is the file name without its suffix. The name comes from the main group, so
    // Name=Other in the later action group must not replace Notes.
    EXPECT_EQ(applicationFromDesktopFile(write("org.example.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nIcon=notes\n[Desktop Action new]\nName=Other\n")),
              (std::optional<std::pair<std::string, std::string>>{{"org.example.Notes", "Notes"}}));
    // An entry of another type is not an application, even with a valid suffix and a name.
    EXPECT_EQ(applicationFromDesktopFile(write("link.desktop", "[Desktop Entry]\nType=Link\nName=Site\n")), std::nullopt);
    // The contents would do, but the suffix is not .desktop, so the file is turned down.
    EXPECT_EQ(applicationFromDesktopFile(write("notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n")), std::nullopt);
    // Without a Name line the identifier serves as the name too.
    EXPECT_EQ(applicationFromDesktopFile(write("untitled.desktop", "[Desktop Entry]\nType=Application\n")),
              (std::optional<std::pair<std::string, std::string>>{{"untitled", "untitled"}}));
    // In the interface language, as the other views name it.
    const QString polyglot = write("org.example.Polyglot.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nName[ja]=ノート\n");
    // The language is set on a shared object, so it is cleared again after this check; otherwise
    // later lookups in the process would still prefer Japanese names.
    platform::ApplicationPresentation::shared().setInterfaceLanguage("ja");
    EXPECT_EQ(applicationFromDesktopFile(polyglot), (std::optional<std::pair<std::string, std::string>>{{"org.example.Polyglot", "ノート"}}));
    platform::ApplicationPresentation::shared().setInterfaceLanguage("");

    // The picker's model adds a chosen application once, at the front.
    AppMenuPickerModel::Options o;
    o.runningAppsProvider = [] { return std::vector<AppMenuPickerModel::AppOption>{{"org.example.editor", "Editor", true}}; };
    // The loader never answers, so the checks below depend on the application list and the
    // selection alone.
    o.operations = answering(std::nullopt);
    auto model = AppMenuPickerModel::create(std::move(o));
    model->handleApplicationChoice("org.example.Notes", "Notes", false);
    // Identifiers are matched without regard to case, so this finds the entry already listed. It
    // is selected but keeps its own name and running state, and the passed name and false are
    // ignored.
    model->handleApplicationChoice("ORG.EXAMPLE.EDITOR", "Other name", false);
    EXPECT_EQ(model->appOptions(), (std::vector<AppMenuPickerModel::AppOption>{{"org.example.Notes", "Notes", false}, {"org.example.editor", "Editor", true}}));
    EXPECT_EQ(model->selectedApp()->appName, "Editor");
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

// Escape in the open application list closes that list alone, the picker staying open on the
// application it showed. On X11 the list closes on the key's shortcut check and the key itself
// is then delivered to the pop-up button: the row sends the two as that server delivers them.
TEST_F(AppMenuWidgetTest, EscapeInTheApplicationListClosesOnlyTheList) {
    AppMenuPickerModel::Options o;
    o.runningAppsProvider = [] {
        // Two applications, so a key that leaked through and changed the selection would show up
        // as an index other than 0.
        return std::vector<AppMenuPickerModel::AppOption>{{"org.example.editor", "Editor", true}, {"org.example.viewer", "Viewer", true}};
    };
    o.operations = answering(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, sampleCatalog(), {}, {}});
    AppMenuPickerPopover picker(std::move(o), [](auto) {});
    // The window flags are left as the picker sets them, unlike in the tests above, because
    // closing on Escape is what is checked.
    picker.show();
    QApplication::processEvents();
    ASSERT_TRUE(picker.isVisible());
    picker.appPopUp()->showPopup();
    QApplication::processEvents();
    // Qt sends this event ahead of a key press to ask whether a widget wants the key itself. It
    // goes to the list's view, which has the keyboard while the list is open.
    QKeyEvent check(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(picker.appPopUp()->view(), &check);
    // Closes the list by hand, so the key sent next reaches the pop-up button with no list open,
    // which is the case that could close the picker by mistake.
    picker.appPopUp()->hidePopup();
    QTest::keyClick(picker.appPopUp(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.appPopUp()->currentIndex(), 0);
    // With the list closed, Escape closes the picker as before.
    QTest::keyClick(picker.appPopUp(), Qt::Key_Escape);
    // Only the one Escape that belongs to the list is held back; the next must act normally, so
    // whatever marks it cannot stay set.
    EXPECT_FALSE(picker.isVisible());
}

// The not-running state's button is read as it shows: "Open in Background & Read Menus", its "&"
// kept (the toolkit would take it for a mnemonic and drop it).
TEST_F(AppMenuWidgetTest, TheStateButtonsAreReadWithTheirAmpersand) {
    // The state view is built alone, without a sheet or a model, and is given the not-running
    // presentation directly.
    AppMenuStateView view(AppMenuStateView::Metrics::sheet(), QStringLiteral("menuSheet"));
    view.apply(appMenuStatePresentation(AppMenuLoadKind::appNotRunning, "Editor", true), false);
    const QString title = view.primaryButton()->text();
    ASSERT_EQ(title.toStdString(), L10n::tr("menu_picker.btn.launch_and_read"));
    // Guards the test itself: if the text lost its ampersand, the last comparison would hold
    // without proving anything.
    ASSERT_TRUE(title.contains(QLatin1Char('&')));
    // Asks for the object a screen reader would use, so the name is checked as it is exposed and
    // not as the button stores it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view.primaryButton());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), title);
}

} // namespace
} // namespace morvane::app::testing
