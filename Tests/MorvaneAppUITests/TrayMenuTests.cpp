// The tray menu over a real application state: an item picked on the open menu, the menu's place
// among the application's accessible children, a rebuild while it is open, the switcher chord's
// conflict it shows, and the confirmations of links put on the clipboard.
#include "StatusBarControllerFixture.hpp"

#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace morvane::app::testing {
namespace {

// The switcher chord's conflict stays shown while listening is paused and the backend, its grabs
// let go, cannot tell; it goes with the chord or the switcher.
TEST(StatusBarHeaderState, TheSwitcherChordsConflictOutlivesAPause) {
    using M = WindowSwitcherPrimaryModifier;
    const SwitcherHotkeyConflict altTab{M::option, M::command};
    WindowSwitcherConfig alt;
    WindowSwitcherConfig superKey;
    superKey.primaryModifier = M::command;
    WindowSwitcherConfig off;
    off.enabled = false;
    WindowSwitcherConfig noTab;
    noTab.enableTabShortcut = false;
    struct Step {
        const char* what;
        WindowSwitcherConfig config;
        std::optional<SwitcherHotkeyConflict> reported;
        std::optional<SwitcherHotkeyConflict> shown;
    };
    const Step steps[] = {
        {"nothing known yet", alt, std::nullopt, std::nullopt},
        {"the grab is refused", alt, altTab, altTab},
        {"paused: the grabs let go", alt, std::nullopt, altTab},
        {"resumed, before the grab is answered", alt, std::nullopt, altTab},
        {"the grab is refused again", alt, altTab, altTab},
        {"the switcher turned off", off, std::nullopt, std::nullopt},
        {"on again: known again once its grab is refused", alt, std::nullopt, std::nullopt},
        {"refused", alt, altTab, altTab},
        {"its Tab chord turned off", noTab, std::nullopt, std::nullopt},
        {"refused", alt, altTab, altTab},
        {"moved to Super+Tab, which is free", superKey, std::nullopt, std::nullopt},
    };
    HeldHotkeyConflict held;
    for (const Step& step : steps) EXPECT_EQ(held.update(step.config, step.reported), step.shown) << step.what;
}

// A command picked on the open menu rebuilds the menu; the menu that delivers the click must live
// until it has let go of it (Qt goes on writing to it after the item's signal returns: deleted
// then, the heap was damaged and the program aborted a moment later).
TEST_F(StatusBarControllerTest, AnItemPickedOnTheOpenMenuRunsOnceTheMenuHasLetGoOfTheClick) {
    make();
    struct Row {
        const char* item;
        const char* op; // what the command reaches; empty: the listening switch
    };
    for (const Row& row : {Row{"status_bar.menu.teach", "beginClickTeach"}, Row{"status_bar.menu.update", "checkForUpdates"},
                           Row{"status_bar.menu.status", ""}, Row{"status_bar.menu.status", ""}}) {
        QPointer<QMenu> menu = controller->statusMenu();
        ASSERT_TRUE(menu);
        menu->popup(QPoint(300, 200));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.data()));
        QAction* action = menuAction(row.item);
        ASSERT_TRUE(action && action->isEnabled()) << row.item;
        bool clicking = true, goneDuringClick = false;
        QObject::connect(menu.data(), &QObject::destroyed, [&] { goneDuringClick = goneDuringClick || clicking; });
        ops.clear();
        const bool listening = state->isEnabled;
        QTest::mouseClick(menu.data(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
        clicking = false;
        EXPECT_FALSE(goneDuringClick) << row.item << ": the menu was deleted while it delivered the click";
        settle();
        if (*row.op) EXPECT_EQ(ops, std::vector<std::string>{row.op}) << row.item;
        else EXPECT_NE(state->isEnabled, listening) << row.item;
        EXPECT_FALSE(menu && menu->isVisible()) << row.item;
        EXPECT_NE(controller->statusMenu(), menu.data()) << row.item << ": rebuilt for what changed";
    }
}

// The open tray menu is in the accessibility tree, under the application, with its items named;
// closed, it is gone from it.
TEST_F(StatusBarControllerTest, TheOpenMenuIsAmongTheApplicationsAccessibleChildren) {
    make();
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    ASSERT_TRUE(app);
    const auto menuIndex = [&]() -> int {
        for (int i = 0; i < app->childCount(); ++i)
            if (QAccessibleInterface* c = app->child(i); c && c->object() == controller->statusMenu()) return i;
        return -1;
    };
    EXPECT_EQ(menuIndex(), -1) << "closed";
    QMenu* menu = controller->statusMenu();
    menu->popup(QPoint(300, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const int at = menuIndex();
    ASSERT_GE(at, 0) << "open";
    QAccessibleInterface* shown = app->child(at);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    EXPECT_EQ(shown->text(QAccessible::Name), QString::fromStdString(L10n::tr("app.name")));
    EXPECT_EQ(app->indexOfChild(shown), at);
    EXPECT_EQ(shown->parent(), app);
    QStringList names;
    for (int i = 0; i < shown->childCount(); ++i) names << shown->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QString::fromStdString(L10n::tr("status_bar.check_updates")))) << names.join(u'|').toStdString();
    menu->hide();
    settle();
    EXPECT_EQ(menuIndex(), -1) << "closed again";
}

// A change while the menu is open does not pull it from under the pointer: it is shown once the
// menu closes.
TEST_F(StatusBarControllerTest, TheOpenMenuIsRebuiltWhenItCloses) {
    make();
    QPointer<QMenu> menu = controller->statusMenu();
    menu->popup(QPoint(300, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.data()));
    warning = "Competing tool running (Other)";
    controller->updateMenu();
    settle();
    EXPECT_EQ(controller->statusMenu(), menu.data());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict")));
    menu->hide();
    settle();
    ASSERT_NE(controller->statusMenu(), menu.data());
    EXPECT_TRUE(controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict")));
}

// An About page's environment in English with the version facts it shows.
AboutPage::Environment englishAbout() {
    AboutPage::Environment about;
    about.lprojName = [] { return std::string("en"); };
    about.version = [] { return std::string("9.8.7"); };
    about.architecture = [] { return std::string("x86_64"); };
    return about;
}

// Without a browser, the changelog's link goes to the clipboard: the page's status line and a
// toast (the status line is far from the button, at the foot of the page) say so.
TEST_F(StatusBarControllerTest, TheAboutPagesChangelogSaysWhenItsLinkWasCopiedInstead) {
    AboutPage::Environment about = englishAbout();
    about.openLinkOrCopy = [](const std::string& url) { return std::optional<std::string>(url); };
    AboutPage page(state, about);
    page.resize(670, 900);
    page.show();
    settle();
    click(page.findChild<QWidget*>(QStringLiteral("about.hero.changelog")));
    settle();
    const auto link = MakerSitePages::changelog(MakerSitePages::baseAddress(), "en");
    ASSERT_TRUE(link);
    const std::string said = L10n::tr("about.feedback.link_copied_fallback", *link);
    EXPECT_EQ(page.findChild<KitLabel*>(QStringLiteral("about.feedback.status"))->text(), QString::fromStdString(said));
    EXPECT_EQ(calls("toast", "showError"), std::vector<std::string>{said}) << "a link that did not open is no success";
    EXPECT_TRUE(calls("toast", "showCompleted").empty());
}

// The guide installed with the program: beside the "bin" folder that holds it (in a build folder,
// beside the program), else the system's documentation folders.
TEST(InstalledUserGuide, IsLookedForBesideTheProgramThenInTheSystemsFolders) {
    const struct {
        std::optional<std::filesystem::path> executable;
        std::vector<std::string> files;
        std::optional<std::string> expected;
    } rows[] = {
        {"/home/a/.local/opt/fenro/bin/fenro", {"/home/a/.local/opt/fenro/share/doc/fenro/USER-GUIDE.md", "/usr/share/doc/fenro/USER-GUIDE.md"},
         "/home/a/.local/opt/fenro/share/doc/fenro/USER-GUIDE.md"},
        {"/home/a/.local/opt/fenro/bin/fenro", {"/usr/share/doc/fenro/USER-GUIDE.md"}, "/usr/share/doc/fenro/USER-GUIDE.md"},
        {"/home/a/src/fenro/build/fenro", {"/home/a/src/fenro/share/doc/fenro/USER-GUIDE.md"}, std::nullopt},
        {"/home/a/src/fenro/build/fenro", {"/home/a/src/fenro/build/share/doc/fenro/USER-GUIDE.md", "/usr/share/doc/fenro/USER-GUIDE.md"},
         "/home/a/src/fenro/build/share/doc/fenro/USER-GUIDE.md"},
        {std::nullopt, {"/usr/local/share/doc/fenro/USER-GUIDE.md"}, "/usr/local/share/doc/fenro/USER-GUIDE.md"},
        {"/opt/fenro/bin/fenro", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto found = MakerSitePages::installedUserGuide(row.executable, [&](const std::filesystem::path& p) {
            return std::find(row.files.begin(), row.files.end(), p.string()) != row.files.end();
        });
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, row.expected) << row.executable.value_or("(none)");
    }
}

// "User Manual" opens the manual on the web where the desktop's opener says it took the address;
// offline, or where the opener fails or nothing takes the address, the guide installed with the
// program in Fenro's own window (never handed to a viewer, whose opener may answer success and
// show nothing). Only when nothing shows it is anything copied, and then it is said; an opener
// that never answers (a browser in its foreground) leaves the page as it is.
TEST_F(StatusBarControllerTest, TheUserManualShowsTheInstalledGuideWhereverThisMachineCan) {
    const std::filesystem::path guide = "/opt/fenro/share/doc/fenro/USER-GUIDE.md";
    enum class Opener { succeeds, fails, notTaken, neverAnswers };
    struct Row {
        const char* when;
        bool installed, offline;
        Opener opener;
        bool readable;
        const char* shownBy; // "web", "window", "" (nothing), "guide said" or "address said"
    };
    const Row rows[] = {
        {"online, the opener takes the address", true, false, Opener::succeeds, true, "web"},
        {"online, the opener fails", true, false, Opener::fails, true, "window"},
        {"online, nothing takes the address", true, false, Opener::notTaken, true, "window"},
        {"online, the opener never answers", true, false, Opener::neverAnswers, true, ""},
        {"offline: the web is not tried", true, true, Opener::succeeds, true, "window"},
        {"the guide cannot be read", true, true, Opener::notTaken, false, "guide said"},
        {"the opener fails, the guide cannot be read", true, false, Opener::fails, false, "guide said"},
        {"no guide installed, the opener fails", false, false, Opener::fails, true, "address said"},
        {"no guide installed, nothing takes the address", false, true, Opener::notTaken, true, "address said"},
    };
    const std::string address = MakerSitePages::userManual(MakerSitePages::baseAddress(), "en");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        std::vector<std::string> shown, copied;
        std::vector<std::function<void(bool)>> unanswered;
        AboutPage::Environment about = englishAbout();
        about.installedUserGuide = [&] { return row.installed ? std::optional<std::filesystem::path>(guide) : std::nullopt; };
        about.isOffline = [&] { return row.offline; };
        about.openLinkOrCopy = [&](const std::string& url) {
            ADD_FAILURE() << "the router's copying open was asked for " << url;
            return std::optional<std::string>(url);
        };
        about.openLinkIfHandled = [&](const std::string& url, std::function<void(bool)> answer) {
            EXPECT_EQ(url, address);
            switch (row.opener) {
            case Opener::notTaken: return answer(false);
            case Opener::neverAnswers: return unanswered.push_back(std::move(answer));
            case Opener::succeeds: shown.push_back("web"); [[fallthrough]];
            case Opener::fails:
                // The opener's status comes later, on the main thread.
                QTimer::singleShot(0, [answer, ok = row.opener == Opener::succeeds] { answer(ok); });
            }
        };
        about.showUserGuide = [&](const std::filesystem::path& file) {
            EXPECT_EQ(file, guide);
            if (row.readable) shown.push_back("window");
            return row.readable;
        };
        about.copyText = [&](const std::string& text) { copied.push_back(text); };
        const auto toastsBefore = calls("toast", "showError").size();
        const auto errorsSince = [&] {
            auto all = calls("toast", "showError");
            return std::vector<std::string>(all.begin() + std::ptrdiff_t(toastsBefore), all.end());
        };
        AboutPage page(state, about);
        page.resize(670, 900);
        page.show();
        settle();
        click(page.findChild<QWidget*>(QStringLiteral("about.guide.manual")));
        settle();
        auto* status = page.findChild<KitLabel*>(QStringLiteral("about.feedback.status"));
        const std::string said = std::string(row.shownBy) == "guide said" ? L10n::tr("about.guide.manual_failed", guide.string())
                                 : std::string(row.shownBy) == "address said"
                                     ? L10n::tr("about.feedback.link_copied_fallback", address)
                                     : std::string();
        if (said.empty()) {
            EXPECT_EQ(shown, *row.shownBy ? std::vector<std::string>{row.shownBy} : std::vector<std::string>{});
            EXPECT_TRUE(copied.empty()) << "the clipboard is left alone";
            EXPECT_TRUE(errorsSince().empty());
            EXPECT_TRUE(!status || status->isHidden());
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(copied, std::vector<std::string>{row.installed ? guide.string() : address});
            EXPECT_EQ(errorsSince(), std::vector<std::string>{said});
            ASSERT_TRUE(status);
            EXPECT_EQ(status->text(), QString::fromStdString(said));
        }
    }
}

// The update entry's title follows the updater, in the menu and on the card's button (its name
// and tool tip), as its disabled state does.
TEST_F(StatusBarControllerTest, TheUpdateEntryIsTitledByWhatTheUpdaterDoes) {
    struct Row {
        bool busy, installing;
        const char* title;
    };
    for (const Row& row : {Row{false, false, "status_bar.check_updates"}, Row{true, false, "update.checking"}, Row{true, true, "update.updating"}}) {
        updateBusy = row.busy;
        updating = row.installing;
        if (!controller) make();
        controller->updateMenu();
        const QString title = QString::fromStdString(L10n::tr(row.title));
        QAction* item = menuAction("status_bar.menu.update");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), title) << row.title;
        EXPECT_EQ(item->isEnabled(), !row.busy) << row.title;
        auto* button = controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.footer.update"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), title) << row.title;
        EXPECT_EQ(button->accessibleName(), title) << row.title;
        EXPECT_EQ(button->isEnabled(), !row.busy) << row.title;
    }
    EXPECT_EQ(updateLine(false, false).titleKey, std::string_view("status_bar.check_updates"));
    EXPECT_TRUE(updateLine(false, true).busy);
}

// The card's quit button names Ctrl+Q and its main panel button Ctrl+,: the chords answer from the
// tray's pop-up too, which the program's window shortcuts pass by, and from the card's window.
TEST_F(StatusBarControllerTest, TheCardsChordsAnswerFromItsPopUpAndItsWindow) {
    struct Row {
        bool tray;
        Qt::Key key;
        const char* button;
        const char* named;
        std::vector<std::string> ops, settings;
    };
    const Row rows[]{
        {true, Qt::Key_Q, "status_bar.footer.quit", "(Ctrl+Q)", {"quit"}, {}},
        {true, Qt::Key_Comma, "status_bar.footer.open_panel", "Ctrl+,", {}, {""}},
        {false, Qt::Key_Comma, "status_bar.footer.open_panel", "Ctrl+,", {}, {""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tray ? "pop-up " : "window ") + row.button);
        controller.reset();
        ops.clear();
        const std::size_t opened = calls("settings", "open").size();
        env.trayAvailable = [tray = row.tray] { return tray; };
        make();
        ASSERT_EQ(controller->hasTrayIcon(), row.tray);
        controller->popUpStatusMenu();
        QWidget* host = controller->cardHost();
        ASSERT_TRUE(host && host->isVisible());
        EXPECT_EQ(host->windowType(), row.tray ? Qt::Popup : Qt::Window);
        auto* button = qobject_cast<QAbstractButton*>(controller->card()->findChild<QWidget*>(QString::fromLatin1(row.button)));
        ASSERT_TRUE(button);
        const QString named = QString::fromLatin1(row.named);
        EXPECT_TRUE(button->toolTip().endsWith(named) || button->text().endsWith(named)) << button->text().toStdString();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && host->isAncestorOf(focused) ? focused : host, row.key, Qt::ControlModifier);
        settle();
        EXPECT_EQ(ops, row.ops);
        const auto settings = calls("settings", "open");
        EXPECT_EQ(std::vector<std::string>(settings.begin() + std::ptrdiff_t(opened), settings.end()), row.settings);
        // The pop-up closes on its chord; the card's window stays, as a tray's icon would.
        EXPECT_EQ(host->isVisible(), !row.tray);
    }
}

// Without a tray the card's small window is what a reopen brings back: closed, or minimised to the
// panel's task list, it is shown again.
TEST_F(StatusBarControllerTest, WithoutATrayTheCardsWindowComesBackClosedOrMinimised) {
    make();
    ASSERT_FALSE(controller->hasTrayIcon());
    QWidget* host = controller->cardHost();
    ASSERT_TRUE(host && host->isVisible());
    EXPECT_FALSE(controller->cardWindowOutOfView()) << "in view: a second start opens the settings";
    host->close();
    settle();
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(controller->cardWindowOutOfView());
    controller->popUpStatusMenu();
    EXPECT_TRUE(host->isVisible());
    host->showMinimized();
    settle();
    ASSERT_TRUE(host->isMinimized());
    EXPECT_TRUE(controller->cardWindowOutOfView());
    controller->popUpStatusMenu();
    EXPECT_FALSE(host->isMinimized());
    EXPECT_TRUE(host->isVisible());
    EXPECT_FALSE(controller->cardWindowOutOfView());
}

// Teaching by click is a command: no empty check box beside it, a check mark only while a capture
// waits. Two warnings are two items, so the menu stays as narrow as its longest one.
TEST_F(StatusBarControllerTest, TheMenusTeachItemIsACommandAndEachWarningIsAnItemOfItsOwn) {
    bool armed = false;
    env.isClickTeachArmed = [&] { return armed; };
    const QString first = QStringLiteral("Alt+Tab is the window manager’s too · Ctrl+Tab is free");
    const QString second = QStringLiteral("The screen edge switches desktops · edge snapping cannot work");
    warning = (first + QLatin1Char('\n') + second).toStdString();
    make();
    QAction* teach = menuAction("status_bar.menu.teach");
    ASSERT_TRUE(teach);
    EXPECT_FALSE(teach->isCheckable());
    armed = true;
    controller->updateMenu();
    teach = menuAction("status_bar.menu.teach");
    EXPECT_TRUE(teach->isCheckable() && teach->isChecked());

    QAction* one = menuAction("status_bar.menu.conflict");
    QAction* two = controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict.2"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->text(), first);
    EXPECT_EQ(two->text(), second);
    QMenu* menu = controller->statusMenu();
    const QFontMetrics metrics(menu->font());
    EXPECT_LT(menu->sizeHint().width(), metrics.horizontalAdvance(first + QStringLiteral(" · ") + second))
        << "narrower than the two warnings in one line";
    // The card's strip wraps them as one text.
    auto* label = controller->card()->findChild<KitLabel*>(QStringLiteral("status_bar.bento.conflict_label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), first + QStringLiteral(" · ") + second);

    // The chord, the edge that flips desktops and a competing tool at once: three lines, none
    // dropped, in the menu and on the card.
    const QString third = QStringLiteral("Competing tool running (Other)");
    EXPECT_FALSE(statusWarningText({}));
    EXPECT_EQ(statusWarningText({first.toStdString()}), first.toStdString());
    warning = statusWarningText({first.toStdString(), second.toStdString(), third.toStdString()});
    controller->updateMenu();
    QAction* last = controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict.3"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text(), third);
    EXPECT_EQ(controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict.2"))->text(), second);
    label = controller->card()->findChild<KitLabel*>(QStringLiteral("status_bar.bento.conflict_label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), first + QStringLiteral(" · ") + second + QStringLiteral(" · ") + third);
}

// Every warning on the card is read whole: the chord, the desktop-flipping edge and several
// competing tools run to four lines and more in English and Japanese, and the strip grows to them
// (it cut the fourth line through its glyphs). Only a list longer than any the program finds ends
// in an ellipsis, with the whole text on hover.
TEST_F(StatusBarControllerTest, TheCardsWarningStripShowsEveryLineOfItsWarnings) {
    const AppLanguage before = LocalizationManager::shared().currentLanguage();
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        SCOPED_TRACE(std::string(app_language::toString(language)));
        const std::string tools = "Easystroke" + L10n::tr("conflict.app.list_separator") + "xbindkeys" + L10n::tr("conflict.app.list_separator") +
                                  "libinput-gestures" + L10n::tr("conflict.app.list_separator") + "Input Remapper";
        warning = statusWarningText({L10n::tr("status_bar.switcher_hotkey_held", std::string("Alt+Tab"), std::string("Ctrl+Tab")),
                                     L10n::tr("status_bar.edge_flip"), L10n::tr("status_bar.conflict_warning", tools)});
        controller.reset();
        make();
        auto* label = controller->card()->findChild<KitLabel*>(QStringLiteral("status_bar.bento.conflict_label"));
        auto* strip = controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.bento.conflict_strip"));
        ASSERT_TRUE(label && strip);
        const int needed = label->heightForWidth(label->width());
        EXPECT_GE(needed, 64) << "four lines at least";
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), strip->rect().bottom());
        EXPECT_LE(strip->geometry().bottom(), controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.tile.gestures"))->geometry().top());
        EXPECT_EQ(label->toolTip(), label->text());
    }
    // A list no running program gives: whole lines up to a limit, the last one ending "…".
    std::vector<std::string> many(30, "Competing tool running (Other Gestures)");
    warning = statusWarningText(many);
    controller.reset();
    make();
    auto* label = controller->card()->findChild<KitLabel*>(QStringLiteral("status_bar.bento.conflict_label"));
    ASSERT_TRUE(label);
    EXPECT_LT(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->height(), 200);
    EXPECT_TRUE(label->elidesLastWrappedLine());
    EXPECT_EQ(label->toolTip(), label->text());
    LocalizationManager::shared().setLanguage(before);
}

// Without a tray the small window is where the tray's menu opens: a right click on the card, or
// the Menu key, opens it at the pointer, so Restart and the help menu (which the card has no
// control for) are reached, and picking one runs it.
TEST_F(StatusBarControllerTest, WithoutATrayTheCardsWindowOpensTheTraysMenu) {
    make();
    ASSERT_FALSE(controller->hasTrayIcon());
    QWidget* host = controller->cardHost();
    ASSERT_TRUE(host && host->isVisible() && host->windowHandle());
    auto* stats = controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.bento.stats_card"));
    ASSERT_TRUE(stats);
    const QPoint inWindow = stats->mapTo(host, stats->rect().center());
    QTest::mouseClick(host->windowHandle(), Qt::RightButton, {}, inWindow);
    settle();
    QMenu* menu = controller->statusMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible()) << "a right click on the card opens the menu";
    EXPECT_EQ(menu->geometry().top(), host->mapToGlobal(inWindow).y()) << "at the pointer (moved left to stay on the screen)";
    auto* help = menu->findChild<QMenu*>(QStringLiteral("status_bar.menu.help"));
    ASSERT_TRUE(help);
    QAction* relaunch = help->findChild<QAction*>(QStringLiteral("status_bar.menu.relaunch"));
    if (!relaunch) {
        for (QAction* a : help->actions())
            if (a->objectName() == QStringLiteral("status_bar.menu.relaunch")) relaunch = a;
    }
    ASSERT_TRUE(relaunch);
    menu->hide();
    relaunch->trigger();
    settle();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), std::string("relaunch")), 1);

    // The keyboard's own road to a context menu, from the control that has the focus.
    auto* panel = controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.footer.open_panel"));
    ASSERT_TRUE(panel);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, panel->rect().center(), panel->mapToGlobal(panel->rect().center()));
    QApplication::sendEvent(panel, &key);
    settle();
    EXPECT_TRUE(controller->statusMenu()->isVisible()) << "the Menu key opens it too";
    controller->statusMenu()->hide();
    settle();
}

// Without a tray the walkthrough's last pointer is to the card's window: the spotlight opens
// beside it (brought back when the person closed it), says that window is where the commands are,
// and holds its whole text.
TEST_F(StatusBarControllerTest, WithoutATrayTheSpotlightPointsAtTheCardsWindow) {
    env.availableArea = [] { return QRect(0, 0, 1280, 800); };
    make();
    QWidget* host = controller->cardHost();
    ASSERT_TRUE(host);
    host->close();
    settle();
    controller->showOnboardingSpotlight();
    settle();
    ASSERT_TRUE(controller->spotlight() && controller->spotlight()->isVisible());
    EXPECT_TRUE(host->isVisible()) << "the window it points at is on screen";
    QWidget* panel = controller->spotlight();
    EXPECT_FALSE(panel->geometry().intersects(host->frameGeometry())) << "beside the window, not over it";
    EXPECT_LE((panel->geometry().right() + 1 - host->frameGeometry().left()), 0);
    EXPECT_LE(std::abs(panel->geometry().top() - host->frameGeometry().top()), 1);
    KitLabel* body = nullptr;
    for (auto* label : panel->findChildren<KitLabel*>())
        if (label->text() == QString::fromStdString(L10n::tr("status_bar.spotlight.body_window"))) body = label;
    ASSERT_TRUE(body) << "the window's wording, not the tray icon's";
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    auto* gotIt = panel->findChild<QWidget*>(QStringLiteral("status_bar.spotlight.got_it"));
    ASSERT_TRUE(gotIt);
    EXPECT_GE(gotIt->geometry().top(), body->geometry().bottom());
    EXPECT_LE(gotIt->geometry().bottom(), panel->height());
    click(gotIt);
    settle();
    EXPECT_FALSE(controller->spotlight());
}

// The card's controls and figures are read with names: the listening switch by what it does, the
// warning strip by its warning, a figure with its caption.
TEST_F(StatusBarControllerTest, TheCardsSwitchWarningAndFiguresHaveAccessibleNames) {
    weekly = 4;
    warning = "Competing tool running (Other)";
    make();
    StatusBarControlCenterView* card = controller->card();
    ASSERT_TRUE(card);
    const auto name = [&](const char* id) {
        auto* w = card->findChild<QWidget*>(QString::fromLatin1(id));
        EXPECT_TRUE(w) << id;
        QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
    };
    EXPECT_EQ(name("status_bar.header.switch"), L10n::tr("status_bar.listening_active_gestures"));
    EXPECT_EQ(name("status_bar.bento.conflict_hit"), "Competing tool running (Other)");
    const std::string weeklyName = name("status_bar.bento.weekly_value");
    EXPECT_NE(weeklyName.find('4'), std::string::npos) << weeklyName;
    EXPECT_NE(weeklyName.find(card->findChild<KitLabel*>(QStringLiteral("status_bar.bento.weekly_value"))->text().toStdString()), std::string::npos);
    EXPECT_GT(weeklyName.size(), 2u) << "the figure is read with its caption: " << weeklyName;
}

} // namespace
} // namespace morvane::app::testing
