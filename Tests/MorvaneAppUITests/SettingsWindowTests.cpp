// The settings window and its home page, built for real on the offscreen platform over a real
// application state, driven with key and mouse events as a person would.
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsPlaceholderPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Gives each test a fresh application state and a shown settings window over it, standing on its
// first page with pending events already handled.
class SettingsWindowTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        // Each row starts with the General pages unplugged, as a window opened before the launch
        // presenter plugs them in; a row that wants them plugs them in itself.
        unplugGeneralSettingsPages();
        // The state comes before the window, which is built on it.
        makeState(stateOptions());
        window = std::make_unique<SettingsWindow>(state);
        window->show();
        QApplication::processEvents();
    }
    // The window goes first, while the state it uses still exists. Page factories and the language
    // are shared by the whole process, so both are put back for the next test.
    void TearDown() override {
        window.reset();
        unplugGeneralSettingsPages();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        AppStateTest::TearDown();
    }
    // The characters arrive one at a time, so the field runs through each prefix of the text and
    // the search follows it, as with a person typing.
    void type(const QString& text) {
        window->searchField()->setFocus();
        QTest::keyClicks(window->searchField(), text);
    }
    // The key goes to the search field even if the focus is elsewhere, which lets a test move
    // through the results or press Escape without focusing the field first.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window->searchField(), k, modifiers); }

    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, OpensOnHomeAndEveryPageIsMadeOnItsFirstVisit) {
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::home);
    EXPECT_TRUE(window->subtabHeader()->isHidden());
    // The sidebar takes 236 points of the width. Home starts at y 0 because it has no sub-tabs; a
    // page with sub-tabs starts below their header, at y 54.
    EXPECT_EQ(window->currentPage()->geometry(), QRect(0, 0, window->width() - 236, window->height())); // home fills the detail area
    EXPECT_EQ(window->cachedPage(SettingsSearchPage::gestures), nullptr);
    // Sub-tab 7 does not exist in this space. The index is brought back to the last one, 2, which
    // is the excluded apps page.
    window->switchTo(NavSpace::mouseScroll, 7, false);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::excludedApps);
    EXPECT_FALSE(window->subtabHeader()->isHidden());
    EXPECT_EQ(window->subtabBar()->selectedIndex(), 2);
    EXPECT_EQ(window->currentPage()->y(), 54);
    EXPECT_NE(dynamic_cast<SettingsPlaceholderPage*>(window->currentPage()), nullptr);
    // Kept to compare identity later: a page is made once and then reused, so what a person left
    // on it is still there on return.
    QWidget* excluded = window->currentPage();
    // Home, then the mouse row again: the remembered sub-tab and the same page object.
    QTest::mouseClick(window->row(0), Qt::LeftButton);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::home);
    QTest::mouseClick(window->row(2), Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), excluded);
    // The more button opens sub-tab 0 from elsewhere; the AI tab is never remembered.
    QTest::mouseClick(window->moreButton(), Qt::LeftButton);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::general);
    window->showTab(3);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::ai);
    // Clicked while the AI tab is shown, the same button leads to About instead of to sub-tab 0.
    QTest::mouseClick(window->moreButton(), Qt::LeftButton);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::about);
    // There is no tab 9, and asking for it leaves About shown.
    window->showTab(9);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::about);
    // The rows from the keyboard: down to the next row, Return chooses it.
    window->row(0)->setFocus();
    // The arrow moves only the focus; the page changes when Return is pressed on the focused row.
    QTest::keyClick(window->row(0), Qt::Key_Down);
    EXPECT_TRUE(window->row(1)->hasFocus());
    QTest::keyClick(window->row(1), Qt::Key_Return);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::gestures);
}

TEST_F(SettingsWindowTest, TheGesturesSpaceHoldsTheRulesPageAndTheStudio) {
    window->switchTo(NavSpace::gestures, 1, false);
    auto* studio = dynamic_cast<GestureStudioPage*>(window->currentPage());
    ASSERT_NE(studio, nullptr);
    // The window connects this callback when it makes the studio, and the test calls it as the
    // studio would. Without it the studio could not lead back to a rule.
    ASSERT_TRUE(studio->onLocateRule);
    ASSERT_FALSE(configuration.stored.profiles.empty());
    ASSERT_FALSE(configuration.stored.profiles.front().rules.empty());
    const auto& rule = configuration.stored.profiles.front().rules.front();
    studio->onLocateRule(rule.id, configuration.stored.profiles.front().id);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::gestures);
    EXPECT_NE(dynamic_cast<GestureRulesPage*>(window->currentPage()), nullptr);
    // The navigation's memory has to move along with the page; otherwise the next click on the
    // Gestures row would go back to the studio, the sub-tab opened first.
    EXPECT_EQ(window->navigation().rowTarget(NavSpace::gestures).second, 0);
}

// A rule card's Demo & Practice button opens the practice window as a sheet of the settings window.
TEST_F(SettingsWindowTest, ARuleCardsDemoOpensThePracticeWindowOverTheSettingsWindow) {
    window->switchTo(NavSpace::gestures, 0, false);
    ASSERT_NE(dynamic_cast<GestureRulesPage*>(window->currentPage()), nullptr);
    // Pending events are handled first so that the rule cards are in place before the button is
    // looked up.
    QApplication::processEvents();
    auto* demo = window->currentPage()->findChild<QAbstractButton*>(QStringLiteral("gestureCard.demo"));
    ASSERT_NE(demo, nullptr);
    demo->click();
    const auto panel = state->practicePanelController();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->didRegisterActivePractice);
    // The panel keeps only a weak reference to the window it is presented in, so it is locked here
    // before being compared with the settings window's sheet.
    EXPECT_EQ(panel->presentedIn.lock(), QtSheetWindow::of(window.get()));
}

// The window as the running program opens it, through the presenter it makes at launch: every
// page of the sidebar and the search is the program's own, none a placeholder.
TEST_F(SettingsWindowTest, TheProgramsSettingsWindowShowsNoPlaceholderPage) {
    // This presenter makes a window of its own, apart from the fixture's. SetUp has unplugged the
    // General pages and the test does not plug them in, so they are real only if the presenter
    // does it.
    QtSettingsWindowPresenter presenter(std::make_shared<PresentationLog>());
    presenter.setAppState(state);
    presenter.open("home");
    ASSERT_NE(presenter.window(), nullptr);
    for (const auto page : allSettingsSearchPages) {
        // Only the page is given, with no anchor, so this checks the way to each page and not the
        // reveal of a control on it.
        presenter.window()->openSearchResult({.page = page});
        QApplication::processEvents();
        EXPECT_EQ(presenter.window()->currentPageID(), page) << toString(page);
        EXPECT_EQ(dynamic_cast<SettingsPlaceholderPage*>(presenter.window()->currentPage()), nullptr) << toString(page);
    }
}

TEST_F(SettingsWindowTest, APluggedInPageReplacesThePlaceholder) {
    // The window is already open, but the studio page is made on its first visit, so a factory
    // registered before that visit still takes effect.
    SettingsWindow::registerPageFactory(SettingsSearchPage::studio, [](SettingsWindow&) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("plugged.studio"));
        return page;
    });
    window->switchTo(NavSpace::gestures, 1, false);
    EXPECT_EQ(window->currentPage()->objectName(), QStringLiteral("plugged.studio"));
    // The registry is shared by all windows of the process; an empty factory takes the entry out
    // again so that later tests get the usual studio.
    SettingsWindow::registerPageFactory(SettingsSearchPage::studio, {});
}

// The visible children of a container whose frames overlap, named, and those reaching outside it.
std::vector<std::string> overlapsAmongChildren(const QWidget* container) {
    std::vector<const QWidget*> shown;
    for (const QObject* o : container->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // isHidden() asks for the widget's own flag, so children count even while an ancestor is
        // not on screen. Widgets that let the mouse through are left out because they may lie over
        // others on purpose, as the search outline does.
        if (w && !w->isHidden() && !w->isWindow() && !w->geometry().isEmpty() && !w->testAttribute(Qt::WA_TransparentForMouseEvents)) shown.push_back(w);
    }
    const auto name = [](const QWidget* w) {
        return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString()) + " " +
               ::testing::PrintToString(std::vector<int>{w->x(), w->y(), w->width(), w->height()});
    };
    std::vector<std::string> found;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A child's geometry is in its parent's coordinates, so it is compared with the
        // container's rect(), which starts at 0, 0, and not with its geometry().
        if (!container->rect().contains(shown[i]->geometry())) found.push_back(name(shown[i]) + " outside " + name(container));
        // Starting after i looks at each pair once and never compares a widget with itself. Frames
        // that only touch do not intersect: one covering x 0 to 9 is clear of one starting at 10.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry())) found.push_back(name(shown[i]) + " over " + name(shown[j]));
        }
    }
    return found;
}

TEST_F(SettingsWindowTest, InAWindowShorterThanItsPagesEveryPageScrollsAndNothingOverlaps) {
    // Has to come before the General pages are visited, since a placeholder made on a first visit
    // would stay cached.
    registerGeneralSettingsPages();
    // 1366 × 768 at scale 2, as the presenter fits the window: 667 × 344, its minimum yielding.
    const WindowFit fit = fitWindowToArea(window->size(), window->minimumSize(), QRect(0, 0, 683, 384));
    // The minimum is lowered before the resize; a widget cannot be made smaller than its minimum,
    // and the window would stay too large for the test.
    window->setMinimumSize(fit.minimum);
    window->resize(fit.geometry.size());
    QApplication::processEvents();
    ASSERT_EQ(window->size(), QSize(667, 344));
    // The sidebar's column scrolls too, its rows clear of the more button and the pill.
    auto* column = window->findChild<QWidget*>(QStringLiteral("settings.sidebar.column"));
    ASSERT_NE(column, nullptr);
    EXPECT_GT(column->height(), window->height());
    std::vector<QWidget*> sidebar{window->searchField(), window->moreButton(), window->statusPill()};
    // row() gives null past the last row, which ends the loop, so the check covers a row added
    // later without a change here.
    for (int i = 0; window->row(i); ++i) sidebar.push_back(window->row(i));
    for (std::size_t i = 0; i < sidebar.size(); ++i) {
        // The items can have different parents, so their own positions are not comparable; mapping
        // them into the column gives one set of coordinates.
        const QRect a(sidebar[i]->mapTo(column, QPoint()), sidebar[i]->size());
        EXPECT_TRUE(column->rect().contains(a)) << sidebar[i]->objectName().toStdString();
        for (std::size_t j = i + 1; j < sidebar.size(); ++j) {
            const QRect b(sidebar[j]->mapTo(column, QPoint()), sidebar[j]->size());
            EXPECT_FALSE(a.intersects(b)) << sidebar[i]->objectName().toStdString() << " over " << sidebar[j]->objectName().toStdString();
        }
    }
    const SettingsSearchPage pages[] = {SettingsSearchPage::home,           SettingsSearchPage::gestures, SettingsSearchPage::studio,
                                        SettingsSearchPage::triggerFeedback, SettingsSearchPage::general,  SettingsSearchPage::windowSnap,
                                        SettingsSearchPage::windowSwitcher,  SettingsSearchPage::voice,    SettingsSearchPage::ai,
                                        SettingsSearchPage::about};
    for (const SettingsSearchPage page : pages) {
        SCOPED_TRACE(std::string(toString(page)));
        const auto [space, sub] = locationOf(page);
        window->switchTo(space, sub, false);
        QApplication::processEvents();
        ASSERT_EQ(window->currentPageID(), page);
        QWidget* view = window->currentPage();
        // The page takes the detail area below its sub-tabs, no more.
        EXPECT_EQ(view->geometry().bottom() + 1, window->height());
        // Comparing with an empty list instead of testing for emptiness makes a failure print the
        // names and frames of the widgets involved.
        EXPECT_EQ(overlapsAmongChildren(view), std::vector<std::string>{});
        // Only a direct child counts, so that a small scroll area inside a card is not taken for
        // the page's own.
        auto* scroll = view->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(scroll, nullptr);
        QWidget* document = scroll->widget();
        ASSERT_NE(document, nullptr);
        // Taller than the window: the page has a scroll range that reaches its last card.
        EXPECT_GT(document->height(), scroll->viewport()->height());
        // The range must match exactly. A document of 1000 in a viewport of 290, for example,
        // needs a maximum of 710: less would cut off the last card, more would scroll into
        // nothing.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), document->height() - scroll->viewport()->height());
        EXPECT_EQ(overlapsAmongChildren(document), std::vector<std::string>{});
    }
}

// Every result of the settings search lands on a control the page shows.
TEST_F(SettingsWindowTest, EverySearchResultLandsOnAControlThatIsThere) {
    // The catalogue names controls on the General pages too; on a placeholder they could not be
    // found.
    registerGeneralSettingsPages();
    for (const SettingsSearchEntry& entry : SettingsSearchEntry::catalogue()) {
        window->openSearchResult(entry);
        QApplication::processEvents();
        ASSERT_EQ(window->currentPageID(), entry.page) << entry.titleKey;
        // The window's own reveal finds the anchor's view shown on the page and brings it into view.
        EXPECT_TRUE(revealSettingsSearchTarget(entry.anchorID, window->currentPage()))
            << entry.anchorID.value_or("the page") << " (" << entry.titleKey << ") leads nowhere";
    }
}

TEST_F(SettingsWindowTest, TypingListsResultsAndTheKeyboardOpensOneWithItsOutline) {
    // The search starts away from Home so that opening the hit has to change the page.
    window->switchTo(NavSpace::gestures, 0, false);
    type(QStringLiteral("practice pad"));
    auto* results = window->searchResults();
    EXPECT_FALSE(results->isHidden());
    EXPECT_TRUE(window->sidebarNavigation()->isHidden());
    ASSERT_FALSE(results->entries().empty());
    EXPECT_EQ(results->entries().front().anchorID, "home.sandbox.canvas");
    EXPECT_EQ(results->selectedRow(), 0);
    const int count = int(results->entries().size());
    EXPECT_EQ(results->countLabel()->text(), count == 1 ? QStringLiteral("1 result") : QStringLiteral("%1 results").arg(count));
    // Down on the last row stays there; up comes back to the first.
    for (int i = 0; i < count + 2; ++i) key(Qt::Key_Down);
    EXPECT_EQ(results->selectedRow(), count - 1);
    for (int i = 0; i < count + 2; ++i) key(Qt::Key_Up);
    EXPECT_EQ(results->selectedRow(), 0);

    key(Qt::Key_Return);
    EXPECT_EQ(window->currentPageID(), SettingsSearchPage::home);
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("practice pad")); // the search stays
    EXPECT_FALSE(results->isHidden());
    auto* home = dynamic_cast<HomePage*>(window->currentPage());
    ASSERT_NE(home, nullptr);
    SettingsSearchHighlight* outline = activeSettingsSearchHighlight();
    ASSERT_NE(outline, nullptr);
    // The outline is a child of the control it marks, so it lies over it; letting the mouse
    // through keeps the practice canvas usable while it shows.
    EXPECT_EQ(outline->parentWidget(), home->sandboxCanvas());
    EXPECT_TRUE(outline->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The outline lasts 1.6 s: it is still there after 1.5 s and gone after 1.7 s.
    loop().runFor(1.5);
    EXPECT_NE(activeSettingsSearchHighlight(), nullptr);
    loop().runFor(0.2);
    EXPECT_EQ(activeSettingsSearchHighlight(), nullptr);

    // Escape has two steps. With a query in the field it empties the field and brings the
    // navigation back; the window closes only when there is nothing left to clear.
    key(Qt::Key_Escape);
    EXPECT_TRUE(window->searchField()->text().isEmpty());
    EXPECT_TRUE(results->isHidden());
    EXPECT_FALSE(window->sidebarNavigation()->isHidden());
    EXPECT_TRUE(window->isVisible()) << "the first Escape ends the search only";
}

// Each arrow press in the search field tells a screen reader the hit it selected (its title and
// where it is), as the field's accessible description; with the focus in the list nothing is
// said, and a new query leaves no stale description behind.
TEST_F(SettingsWindowTest, TheArrowKeysTellAScreenReaderWhichHitIsSelected) {
    type(QStringLiteral("scroll"));
    auto* results = window->searchResults();
    ASSERT_GE(results->entries().size(), 2u);
    EXPECT_TRUE(window->searchField()->accessibleDescription().isEmpty()) << "typing selects the best hit without a word";
    // Builds the expected words from the entry itself, title first and then the path, so the test
    // does not depend on which settings match.
    const auto said = [&](int row) {
        const auto& hit = results->entries()[std::size_t(row)];
        return QString::fromStdString(hit.displayTitle()) + QStringLiteral(", ") + QString::fromStdString(hit.pathText());
    };
    key(Qt::Key_Down);
    // Typing has already selected row 0 in silence, so the first Down says row 1.
    EXPECT_EQ(window->searchField()->accessibleDescription(), said(1));
    key(Qt::Key_Up);
    EXPECT_EQ(window->searchField()->accessibleDescription(), said(0));
    results->setFocus();
    // The selection does move to row 1, but the field's description stays at the last thing it
    // said, row 0.
    results->moveSelection(1);
    EXPECT_EQ(window->searchField()->accessibleDescription(), said(0)) << "the list itself has the focus";
    type(QStringLiteral("x"));
    EXPECT_TRUE(window->searchField()->accessibleDescription().isEmpty());
}

// Escape that no control takes closes the window, from the search field or from a page's control;
// a pop-up's open list takes it for itself.
TEST_F(SettingsWindowTest, EscapeClosesTheWindow) {
    key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "from the search field";
    // The program's own General pages (this test may run alone in its process, where nothing else
    // has plugged them in and the page would be a placeholder with no control).
    registerGeneralSettingsPages();
    // Closing only hides the window, so the same object can be shown again for the second half.
    window->show();
    window->switchTo(NavSpace::mouseScroll, 0, false);
    QApplication::processEvents();
    QWidget* control = nullptr;
    // Takes the last button that is shown and can have the focus. Which one does not matter: the
    // button leaves Escape alone and Qt hands the key up to the window.
    for (auto* button : window->currentPage()->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window.get()) && button->focusPolicy() != Qt::NoFocus) control = button;
    ASSERT_TRUE(control);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "from a page's control";
}

// Escape in the Gestures page's filter clears it and the window stays; the next Escape closes it.
TEST_F(SettingsWindowTest, EscapeInAFilterClearsItBeforeItClosesTheWindow) {
    window->switchTo(NavSpace::gestures, 0, false);
    QApplication::processEvents();
    auto* filter = window->currentPage()->findChild<QLineEdit*>(QStringLiteral("gestures.search"));
    ASSERT_TRUE(filter);
    filter->setFocus();
    // The filter needs a text to clear: the first Escape uses itself up on it, and the second
    // finds the field empty and goes on to the window.
    QTest::keyClicks(filter, QStringLiteral("zzz"));
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(filter->text().isEmpty());
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsWindowTest, ClicksOpenHitsAndANewRevealReplacesTheOutline) {
    type(QStringLiteral("practice pad"));
    auto* results = window->searchResults();
    ASSERT_NE(results->cell(0), nullptr);
    QTest::mouseClick(results->cell(0), Qt::LeftButton);
    SettingsSearchHighlight* first = activeSettingsSearchHighlight();
    ASSERT_NE(first, nullptr);
    // The second outline appears 1.0 s after the first. Another 0.7 s makes 1.7 s since the first,
    // so a timer left over from it would have removed the second by then. One more second makes
    // 1.7 s for the second, which is gone in its turn.
    loop().runFor(1.0);
    // Opening again within 1.6 s leaves only the second outline, for its own 1.6 s.
    results->activateSelection();
    SettingsSearchHighlight* second = activeSettingsSearchHighlight();
    ASSERT_NE(second, nullptr);
    // The old outline must already be gone from the canvas, not just hidden or waiting to be
    // deleted.
    EXPECT_EQ(dynamic_cast<HomePage*>(window->currentPage())->sandboxCanvas()->findChildren<SettingsSearchHighlight*>().size(), 1);
    loop().runFor(0.7);
    EXPECT_EQ(activeSettingsSearchHighlight(), second);
    loop().runFor(1.0);
    EXPECT_EQ(activeSettingsSearchHighlight(), nullptr);
}

// The starter packs found by the search are shown to be outlined: batch mode is left with its
// ticks kept and a folded section opened, while the person's own folding choice stays stored.
TEST_F(SettingsWindowTest, TheStarterPacksFoundBySearchAreOpenedOutOfBatchModeAndFoldedSections) {
    window->switchTo(NavSpace::gestures, 0, false);
    QApplication::processEvents();
    auto* page = dynamic_cast<GestureRulesPage*>(window->currentPage());
    ASSERT_NE(page, nullptr);
    auto* fold = page->findChild<QAbstractButton*>(QStringLiteral("gestures.packs.toggle"));
    ASSERT_NE(fold, nullptr);
    // The section is folded with a click, if it is open, so that the choice is stored as a
    // person's would be. That stored value is what the search must leave alone.
    if (!page->isStarterPacksCollapsed()) QTest::mouseClick(fold, Qt::LeftButton);
    ASSERT_TRUE(page->isStarterPacksCollapsed());
    ASSERT_FALSE(page->model().filteredRules().empty());
    // The id is copied before batch mode starts, because the list it comes from may be rebuilt by
    // the changes that follow.
    const UUID ticked = page->model().filteredRules().front().rule.id;
    page->model().toggleBatchMode();
    page->model().setRuleSelected(ticked, true);
    QApplication::processEvents();

    const auto& catalogue = SettingsSearchEntry::catalogue();
    const auto entry = std::ranges::find_if(catalogue, [](const SettingsSearchEntry& e) { return e.anchorID == "gestures.packs.strip"; });
    ASSERT_NE(entry, catalogue.end());
    window->openSearchResult(*entry);
    QApplication::processEvents();
    EXPECT_FALSE(page->model().isBatchMode());
    EXPECT_TRUE(page->model().selectedRuleIDs().contains(ticked)) << "leaving batch mode for the search keeps the ticks";
    EXPECT_FALSE(page->isStarterPacksCollapsed());
    SettingsSearchHighlight* outline = activeSettingsSearchHighlight();
    ASSERT_NE(outline, nullptr) << "the section is outlined";
    EXPECT_EQ(outline->parentWidget()->objectName(), QStringLiteral("gestures.packs.strip"));
    // The section is open on the page while the stored value still says hidden, so the two differ
    // on purpose until the person folds or unfolds it.
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(GestureRulesPage::hideStarterPacksKey), true)
        << "the opening forced by the search is not stored";
    QTest::mouseClick(fold, Qt::LeftButton);
}

TEST_F(SettingsWindowTest, QueriesThatFindNothingOrOnlySpacesAndTheInputMethod) {
    type(QStringLiteral("zzqx"));
    auto* results = window->searchResults();
    EXPECT_TRUE(results->entries().empty());
    EXPECT_FALSE(results->emptyTitle()->isHidden());
    EXPECT_EQ(results->emptyTitle()->text(), QStringLiteral("No settings found"));
    QTest::mouseClick(results->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(window->searchField()->text().isEmpty());
    EXPECT_TRUE(results->isHidden());
    // A query of spaces counts as no query: the navigation stays, and there is no message about
    // nothing found.
    type(QStringLiteral("   "));
    EXPECT_TRUE(results->isHidden());
    EXPECT_FALSE(window->sidebarNavigation()->isHidden());
    // Takes the spaces out of the field, so that the composed text below is searched by itself.
    window->clearSearch();

    // An input method composing does not search; its commit does.
    window->searchField()->setFocus();
    // This event carries only composing text and nothing committed, so the field's own text is
    // still empty and there is nothing to search for.
    QInputMethodEvent composing(QStringLiteral("gundong"), {});
    QApplication::sendEvent(window->searchField(), &composing);
    EXPECT_TRUE(window->searchField()->isComposing());
    EXPECT_TRUE(results->isHidden());
    // An event without composing text ends the composition, and its commit string is what enters
    // the field.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("滚动方向"));
    QApplication::sendEvent(window->searchField(), &commit);
    EXPECT_FALSE(window->searchField()->isComposing());
    EXPECT_FALSE(results->isHidden());
    ASSERT_FALSE(results->entries().empty());
    // The Chinese words find the entry although the test never changes the interface language.
    EXPECT_EQ(results->entries().front().anchorID, "general.invertMouseScrollDirection");
}

TEST_F(SettingsWindowTest, ALanguageChangeKeepsTheQueryAndRemakesTheShownPage) {
    type(QStringLiteral("scroll"));
    // Opened only so that the language change has a practice panel to close.
    state->presentGesturePractice(std::nullopt, {}, std::nullopt);
    ASSERT_TRUE(state->practicePanelController());
    QWidget* before = window->currentPage();
    // A copy, to be compared with the entries after the change. The entries themselves stay equal;
    // only the words shown for them differ.
    const auto hits = window->searchResults()->entries();
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    // Setting the language does not by itself stand for the window's update in this test; the call
    // remakes the page and the titles, and the checks below follow from it.
    window->applyLanguageChange();
    QApplication::processEvents();
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("scroll"));
    EXPECT_NE(window->currentPage(), before);
    EXPECT_EQ(window->searchResults()->entries(), hits);
    EXPECT_EQ(window->searchResults()->cell(0)->titleText().toStdString(), hits.front().displayTitle());
    EXPECT_EQ(window->windowTitle().toStdString(), L10n::tr("settings.window_title"));
    EXPECT_TRUE(state->practicePanelController()->isClosingPanel) << "the practice panel closes";
}

TEST_F(SettingsWindowTest, TheStatusPillFollowsTheListeningState) {
    // The state is changed directly, so the pill is asked to read it again.
    state->isEnabled = false;
    window->refreshStatusPill();
    EXPECT_EQ(window->statusPill()->text(), QStringLiteral("Gestures Paused"));
}

// Reads the cached page and does not navigate, so the result is null as long as Home has not been
// made.
HomePage* homeOf(SettingsWindow& w) { return dynamic_cast<HomePage*>(w.cachedPage(SettingsSearchPage::home)); }

// Plays a whole stroke on a widget: a press at the first point, a move to each further one, and a
// release at the last. The list must not be empty; with one point there is a press and a release
// and no move.
void drag(QWidget* canvas, Qt::MouseButton button, const std::vector<QPointF>& points) {
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, canvas->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, points.front(), button);
    for (std::size_t i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points[i], button);
    // The released button is no longer held, so the held buttons are empty, as in a release that
    // Qt itself delivers.
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

TEST_F(SettingsWindowTest, TheSandboxRecognisesADrawnStrokeAndItsDemonstrations) {
    HomePage* home = homeOf(*window);
    ASSERT_NE(home, nullptr);
    StudioCanvasView* canvas = home->sandboxCanvas();
    ASSERT_GT(canvas->width(), 300);
    // The text shown while nothing is recognised, kept so that the press without movement can be
    // compared with it in any wording.
    const QString waiting = home->sandboxMatchText();
    // A press alone changes nothing.
    drag(canvas, Qt::RightButton, {{300, 70}});
    EXPECT_EQ(home->currentSandboxPattern(), "--");
    EXPECT_EQ(home->sandboxMatchText(), waiting);
    std::vector<QPointF> left;
    // 21 points, 12 apart, run from x 400 to x 160 at one height: a plain stroke to the left, read
    // as "L".
    for (int i = 0; i <= 20; ++i) left.emplace_back(400 - i * 12, 75);
    drag(canvas, Qt::RightButton, left);
    EXPECT_EQ(home->currentSandboxPattern(), "L");
    // Whether "L" has a rule depends on the stored profiles, so the expected readout is worked out
    // with the resolver over the same configuration instead of being assumed.
    const auto rule = GestureRuleResolver::findRule("L", std::nullopt, configuration.stored.profiles, &configuration.stored.ai);
    if (rule) {
        EXPECT_TRUE(home->sandboxMatchText().startsWith(QStringLiteral("✓ Matched: "))) << home->sandboxMatchText().toStdString();
    } else {
        EXPECT_EQ(home->sandboxMatchText(), QStringLiteral("Unassigned stroke (add it in Gestures)"));
    }
    // A chip plays its stroke (at once in a test host) and the readout follows it.
    auto* chip = home->findChild<QWidget*>(QStringLiteral("home.sandbox.chip.RD"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(home->currentSandboxPattern(), "RD");
    EXPECT_EQ(canvas->points.size(), 21u);
    // Clearing resets the pattern and also removes the drawn points; otherwise the old stroke
    // would stay on the canvas.
    QTest::mouseClick(home->findChild<QWidget*>(QStringLiteral("home.sandbox.clear")), Qt::LeftButton);
    EXPECT_EQ(home->currentSandboxPattern(), "--");
    EXPECT_TRUE(canvas->points.empty());
}

TEST_F(SettingsWindowTest, TheHealthCardShowsTheListeningState) {
    HomePage* home = homeOf(*window);
    ASSERT_NE(home, nullptr);
    auto* title = home->findChild<KitLabel*>(QStringLiteral("home.health.title"));
    ASSERT_NE(title, nullptr);
    state->isEnabled = false;
    // The card is refreshed by hand after the state was changed behind its back. The click further
    // down needs no such call: the button's own action brings the card up to date.
    home->refreshHealthCard();
    EXPECT_EQ(title->text(), QStringLiteral("Gestures Paused"));
    auto* action = home->findChild<ModernGlassButton*>(QStringLiteral("home.health.action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Resume"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_TRUE(state->isEnabled);
    // The one button serves both directions, so after resuming it offers to pause.
    EXPECT_EQ(home->healthPresentation().mode, HealthActionMode::pause);
    EXPECT_EQ(title->text(), QStringLiteral("All Set")); // from the bundle's English string file
}

TEST_F(SettingsWindowTest, ThePresenterOpensTheOneWindowOnTheAskedPage) {
    QtSettingsWindowPresenter presenter(windows.log);
    presenter.setAppState(state);
    // An empty target means Home.
    presenter.open("");
    ASSERT_NE(presenter.window(), nullptr);
    SettingsWindow* first = presenter.window();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->currentPageID(), SettingsSearchPage::home);
    // The time is printed for information and not checked, so a slow machine does not fail the
    // test.
    std::printf("settings window opened in %.1f ms\n", presenter.lastOpenMilliseconds());
    // A target can also be written as space and sub-tab: 4:3 is the fourth sub-tab of the last
    // space, the AI page.
    presenter.open("4:3");
    EXPECT_EQ(presenter.window(), first);
    EXPECT_EQ(first->currentPageID(), SettingsSearchPage::ai);
    // Closing must leave the window alive, since the presenter shows the same object again and
    // keeps its pages.
    first->close();
    presenter.open("about");
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->currentPageID(), SettingsSearchPage::about);
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

TEST(SettingsWindowChrome, ColoursFollowTheAppearanceAndIncreasedContrast) {
    struct Row {
        // The first flag turns the black tints into white ones. The second leaves the colours
        // alone and only widens the borders: the field's from 0.5 to 1.0, the selected capsule's
        // from none to 0.5.
        Appearance look;
        QColor fill, border;
        double fieldBorder, capsuleBorder;
    };
    const Row rows[] = {
        {{false, false}, QColor::fromRgbF(0, 0, 0, 0.04f), QColor::fromRgbF(0, 0, 0, 0.08f), 0.5, 0},
        {{true, false}, QColor::fromRgbF(1, 1, 1, 0.06f), QColor::fromRgbF(1, 1, 1, 0.09f), 0.5, 0},
        {{false, true}, QColor::fromRgbF(0, 0, 0, 0.04f), QColor::fromRgbF(0, 0, 0, 0.08f), 1.0, 0.5},
    };
    for (const auto& row : rows) {
        QWidget host;
        // The appearance is set on the parent before its children are made, and they take it from
        // there, so the test does not depend on the look of the system.
        KitAppearance::setOverride(&host, row.look);
        SidebarSearchField field(&host);
        SidebarSelectionCapsuleView capsule(&host);
        EXPECT_EQ(field.fillColor(), row.fill);
        EXPECT_EQ(field.borderColor(), row.border);
        EXPECT_EQ(field.borderWidth(), row.fieldBorder);
        EXPECT_EQ(capsule.borderWidth(), 0) << "an unselected capsule never has a border";
        capsule.setSelectedState(true);
        EXPECT_EQ(capsule.borderWidth(), row.capsuleBorder);
        EXPECT_EQ(capsule.fillColor(), ModernTheme::sidebarSelectionFill().resolve(row.look));
    }
    // A window that is neither key nor main mutes the rows.
    const auto activeSelected = SidebarRowLook::of(true, true);
    const auto mutedSelected = SidebarRowLook::of(true, false);
    const auto mutedPlain = SidebarRowLook::of(false, false);
    EXPECT_EQ(activeSelected.iconTint, ModernTheme::accentBlue());
    EXPECT_EQ(mutedSelected.iconTint, ModernTheme::secondaryLabel());
    EXPECT_EQ(mutedPlain.titleColor, ModernTheme::secondaryLabel());
    EXPECT_EQ(mutedPlain.iconTint, ModernTheme::tertiaryLabel());
}

TEST(SettingsSearchResults, ARepeatedQueryKeepsTheSelectedEntryAndANewOneStartsAtTheTop) {
    SettingsSearchResultsView view;
    view.resize(236, 500);
    const auto& all = SettingsSearchEntry::catalogue();
    std::vector<SettingsSearchEntry> hits{all[3], all[4], all[5]};
    view.update("gest", hits);
    view.moveSelection(2);
    EXPECT_EQ(view.selectedRow(), 2);
    // The same query with the entries in another order: the selection follows its entry.
    std::vector<SettingsSearchEntry> reordered{all[5], all[3], all[4]};
    // Row 2 held the entry that the new order puts first, so following it means moving to row 0.
    view.update("gest", reordered);
    EXPECT_EQ(view.selectedRow(), 0);
    view.update("gestu", reordered);
    EXPECT_EQ(view.selectedRow(), 0);
    // Moved off the top first, so that the next query has a selection to reset.
    view.moveSelection(1);
    view.update("gestur", hits);
    EXPECT_EQ(view.selectedRow(), 0);
    // Return with Control does not open a hit; with Shift it does.
    int opened = 0;
    view.onActivate = [&](const SettingsSearchEntry&) { ++opened; };
    // The key is sent to the view itself, so this is the list's own handling and not the search
    // field's.
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened, 0);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(opened, 2);
    // A single hit has its own wording. The list carries the same words as its accessible name, so
    // a screen reader hears the count as well.
    view.update("x", {all[0]});
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 result"));
    EXPECT_EQ(view.table()->accessibleName(), QStringLiteral("1 result"));
    // No query at all is different from a query without hits: neither the count nor the message
    // about nothing found is shown.
    view.update("", {});
    EXPECT_TRUE(view.emptyTitle()->isHidden());
    EXPECT_TRUE(view.countLabel()->isHidden());
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

// Builds home pages over a real state but with an environment that records copied texts and opened
// links, and that reports a chosen number of gestures, so nothing leaves the test.
class HomePageCardsTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
        // These defaults are shared by the process. An old last seen version makes the card about
        // new features due; the two keys removed below make the milestone card and the first
        // greeting possible again.
        auto& defaults = platform::UserDefaults::standard();
        (void)defaults.setString(WhatsNewTracker::lastSeenVersionKey, "0.0.1");
        defaults.remove("fenro.home.milestone_referral_dismissed_v1");
        defaults.remove("fenro.home.greeted_v1");
    }
    // The same keys are removed afterwards, so that a dismissal or a greeting made here does not
    // reach the next test.
    void TearDown() override {
        auto& defaults = platform::UserDefaults::standard();
        defaults.remove(WhatsNewTracker::lastSeenVersionKey);
        defaults.remove("fenro.home.milestone_referral_dismissed_v1");
        defaults.remove("fenro.home.greeted_v1");
        AppStateTest::TearDown();
    }
    HomePage::Environment environment() {
        auto env = HomePage::Environment::live(state);
        // The page is told that it is not under test, so that whatever it does differently in a
        // test host is off here.
        env.isTestProcess = [] { return false; };
        env.copyText = [this](const QString& text) { copied.push_back(text); };
        env.openExternalURL = [this](const std::string& url) { opened.push_back(url); };
        // Only the request for 365 days gets an answer, and only for the first id, so the total is
        // exactly the chosen number and not that number times the rules. The field is read on each
        // call, so a test can change it between pages.
        env.usageSummaries = [this](const std::vector<UUID>& ids, int days) {
            HomeStatistics::Summaries out;
            if (days == 365 && !ids.empty()) out[ids.front()] = GestureUsageSummary{ids.front(), lifetime, 0, 0, 0};
            return out;
        };
        return env;
    }
    std::vector<QString> copied;
    std::vector<std::string> opened;
    // Enough for the milestone card by default; a test sets another number before it makes its
    // page.
    std::int64_t lifetime = 150;
};

// The first opening of the settings ever welcomes, even after gestures were drawn (in the
// walkthrough, or before the settings were opened), for as long as that opening lasts; a later
// opening welcomes back, and only a person who has drawn one.
TEST_F(HomePageCardsTest, TheFirstOpeningWelcomesAndALaterOneWelcomesBack) {
    const QString first = QStringLiteral("Welcome to Fenro"), back = QStringLiteral("Welcome Back — Just Fenro");
    // Gives an empty text if the title is not found, so the comparison fails with a readable
    // message instead of following a null pointer.
    const auto titleOf = [](HomePage& page) {
        auto* title = page.findChild<KitLabel*>(QStringLiteral("home.header.title"));
        return title ? title->text() : QString();
    };
    QWidget window;
    window.resize(800, 1400);
    auto* page = new HomePage(state, environment(), &window);
    page->resize(800, 1400);
    window.show();
    EXPECT_EQ(titleOf(*page), first) << "150 gestures drawn before the first opening";
    page->refreshStatistics(); // a gesture drawn while it is open
    EXPECT_EQ(titleOf(*page), first);
    // Hiding the page alone is a change of space and keeps the greeting. Hiding the window and
    // showing it again, below, is what counts as a new opening.
    page->hide(); // another space, then home again, in the same opening
    page->show();
    EXPECT_EQ(titleOf(*page), first);
    window.hide();
    window.show();
    EXPECT_EQ(titleOf(*page), back) << "the next opening";

    struct Row {
        std::int64_t lifetime;
        QString title;
    };
    // The first greeting has been used up by now, so only the number of gestures decides: with 3
    // the page welcomes back, with 0 it still gives the first welcome.
    for (const Row& row : {Row{3, back}, Row{0, first}}) {
        lifetime = row.lifetime;
        HomePage next(state, environment()); // the next start's window
        next.resize(800, 1400);
        next.show();
        EXPECT_EQ(titleOf(next), row.title) << row.lifetime;
    }
}

TEST_F(HomePageCardsTest, WhatsNewAndMilestoneShowWhenDueAndStayDismissed) {
    ASSERT_FALSE(configuration.stored.profiles.empty());
    auto env = environment();
    // Only the language of the web pages is changed. It shows up as "/ja/" in the link below,
    // while the card's own words are still looked up in the interface language.
    env.lprojName = [] { return std::string("ja"); };
    HomePage page(state, env);
    page.resize(800, 1400);
    page.show();
    auto* whatsNew = page.findChild<QWidget*>(QStringLiteral("home.whats_new.card"));
    auto* milestone = page.findChild<QWidget*>(QStringLiteral("home.milestone.card"));
    ASSERT_TRUE(whatsNew && milestone);
    EXPECT_FALSE(whatsNew->isHidden());
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("home.whats_new.try.gesturePacks")), nullptr);
    EXPECT_FALSE(milestone->isHidden()) << "150 gestures while listening is healthy";
    // The y origins grow downwards here, so the milestone card has to lie below the comfort card.
    EXPECT_GT(page.frames().milestoneCard.origin.y, page.frames().comfortCard.origin.y);
    // The card's changelog link says where the visit came from: this card, not the About page.
    QAbstractButton* changelog = nullptr;
    // The link is found by its text, within the card only; the same words are used on the About
    // page.
    for (auto* button : whatsNew->findChildren<QAbstractButton*>()) {
        if (button->text() == QString::fromStdString(L10n::tr("about.hero.btn_changelog"))) changelog = button;
    }
    ASSERT_TRUE(changelog);
    QTest::mouseClick(changelog, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), MakerSitePages::baseAddress() + "/ja/changelog/?utm_source=linux_app&utm_medium=whats_new");

    // Its report button makes the card at once, as it says, rather than opening the share menu.
    auto* tryReport = page.findChild<QAbstractButton*>(QStringLiteral("home.whats_new.try.efficiencyReport"));
    ASSERT_TRUE(tryReport);
    QTest::mouseClick(tryReport, Qt::LeftButton);
    // The share menu would be an active pop-up, so there must be none; the image on the clipboard
    // and the single toast show that the card was made instead.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(QApplication::clipboard()->mimeData());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    std::vector<std::string> toasts;
    for (const auto& c : windows.log->calls("toast", "showCompleted")) toasts.push_back(c.detail);
    EXPECT_EQ(toasts, std::vector<std::string>{L10n::tr("report.toast.copied")});

    QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("home.whats_new.dismiss")), Qt::LeftButton);
    EXPECT_TRUE(whatsNew->isHidden());
    // Dismissing stores the running version as seen. The card therefore stays away for this
    // version and can come back with a later one.
    EXPECT_EQ(platform::UserDefaults::standard().stringValue(WhatsNewTracker::lastSeenVersionKey), WhatsNewTracker::currentAppVersion());
    QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("home.milestone.copy_link")), Qt::LeftButton);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_TRUE(copied.front().contains(QStringLiteral("utm_source=app_share"))) << copied.front().toStdString();
    QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("home.milestone.dismiss")), Qt::LeftButton);
    EXPECT_TRUE(milestone->isHidden());
    // A refresh decides again from the stored values, so this shows that the dismissals were saved
    // and the cards not merely hidden.
    page.refreshAllData();
    EXPECT_TRUE(whatsNew->isHidden());
    EXPECT_TRUE(milestone->isHidden());

    state->isEnabled = false;
    // The dismissal is taken back first, so that only the paused listening can be what keeps the
    // card hidden.
    platform::UserDefaults::standard().remove("fenro.home.milestone_referral_dismissed_v1");
    page.refreshAllData();
    EXPECT_TRUE(milestone->isHidden()) << "not while listening is paused";
}

TEST_F(HomePageCardsTest, TheSupportInfoButtonSaysCopiedForTwoSecondsAfterTheLastClick) {
    // No gestures, so the milestone card is not due; the last check relies on it.
    lifetime = 0;
    HomePage page(state, environment());
    page.resize(800, 1200);
    page.show();
    auto* copy = page.findChild<ModernGlassButton*>(QStringLiteral("home.diagnostic.copy"));
    ASSERT_NE(copy, nullptr);
    const int width = copy->width();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), QStringLiteral("✓ Copied Support Info"));
    ASSERT_EQ(copied.size(), 1u);
    // The clicks are 1.0 s apart. At 2.5 s the first click's two seconds are over but the second's
    // are not, so the text still says copied; at 3.1 s the second's have ended at 3.0 and the
    // title is back.
    loop().runFor(1.0);
    QTest::mouseClick(copy, Qt::LeftButton);
    loop().runFor(1.5);
    EXPECT_EQ(copy->text(), QStringLiteral("✓ Copied Support Info"));
    loop().runFor(0.6);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Support Info"));
    // Laid out again with the usual title back in place, so a width measured from the current text
    // would show up here.
    page.layOut();
    EXPECT_EQ(copy->width(), width) << "switching titles keeps the width";
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("home.milestone.card"))->isHidden());
}

TEST_F(HomePageCardsTest, TheFeedbackButtonOpensTheFeedbackSheet) {
    QWidget window;
    auto* page = new HomePage(state, environment(), &window);
    window.resize(800, 1200);
    page->resize(800, 1200);
    window.show();
    auto* feedback = page->findChild<ModernGlassButton*>(QStringLiteral("home.quick.feedback"));
    ASSERT_NE(feedback, nullptr);
    QTest::mouseClick(feedback, Qt::LeftButton);
    // The sheet is one object shared by the process, so the test dismisses it at the end and does
    // not leave it open for others.
    auto& sheet = FeedbackSheetController::shared();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.selectedCategory(), "bug");
    EXPECT_TRUE(opened.empty()); // no mail program is asked
    sheet.dismissSheet();
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace morvane::app::testing
