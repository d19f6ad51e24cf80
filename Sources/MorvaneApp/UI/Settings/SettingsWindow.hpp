#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"
#include "MorvaneApp/AppState/Settings/SettingsSearchIndex.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Windows/WindowCatalogRecords.hpp"

#include "Platform/Host/NotificationCenter.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace morvane::app {

class AppState;
class KitLabel;
class ModernFilterSegmentBar;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernStatusPill;
class SettingsContentCanvasView;
class SettingsSearchResultsView;
class SettingsWindow;
class SidebarPrimaryRowView;
class SidebarSearchField;

// Makes the page of one sidebar entry the first time it is shown. Pages of later parts of the
// program plug in here; an entry without a factory shows a plain placeholder page.
using SettingsPageFactory = std::function<QWidget*(SettingsWindow& window)>;

// The one settings window: a sidebar of five spaces with a search over every setting, and a
// detail area that shows one page at a time under its sub-tab bar. Pages are made on their
// first visit and kept until the interface language changes. Main thread only.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Process-wide: the factory of one page (replacing the built-in one or the placeholder).
    static void registerPageFactory(SettingsSearchPage page, SettingsPageFactory factory);

    std::weak_ptr<AppState> appState() const { return state_; }

    // ---- Navigation -------------------------------------------------------------------------
    void switchTo(NavSpace space, std::int64_t subIndex, bool keepSearch);
    void showTab(std::int64_t tab);
    void showHome() { switchTo(NavSpace::home, 0, false); }
    void showGestures() { switchTo(NavSpace::gestures, 0, false); }
    void showMouseScroll(std::int64_t subIndex) { switchTo(NavSpace::mouseScroll, subIndex, false); }
    void showMore(std::int64_t subIndex) { switchTo(NavSpace::more, subIndex, false); }
    void moreNavClicked();
    // The stroke studio's "locate": the rules page, scrolled to the rule.
    void locateRule(const UUID& ruleID, const std::optional<UUID>& profileID);
    void chooseRow(NavSpace space);
    void focusSettingsSearch();

    // ---- Search -----------------------------------------------------------------------------
    void refreshSearchResults();
    void openSearchResult(const SettingsSearchEntry& entry);
    void clearSearch();

    // ---- Status and language ----------------------------------------------------------------
    void refreshStatusPill();
    void applyLanguageChange();

    // ---- Reading ----------------------------------------------------------------------------
    const SettingsNavigationState& navigation() const { return nav_; }
    SettingsSearchPage currentPageID() const { return currentPageID_; }
    QWidget* currentPage() const { return currentPage_; }
    QWidget* cachedPage(SettingsSearchPage page) const;
    SidebarSearchField* searchField() const { return searchField_; }
    SettingsSearchResultsView* searchResults() const { return searchResults_; }
    QWidget* sidebarNavigation() const { return sidebarNavigation_; }
    QWidget* subtabHeader() const { return subtabHeader_; }
    ModernFilterSegmentBar* subtabBar() const { return subtabBar_; }
    ModernStatusPill* statusPill() const { return statusPill_; }
    SidebarPrimaryRowView* row(int index) const;
    SidebarPrimaryRowView* moreButton() const { return moreButton_; }
    bool isWindowActive() const;

    // Starts the clock of an open request; the next paint of the window logs how long it took.
    void markOpenRequested(std::int64_t requestedAtNs);
    static std::int64_t monotonicNanoseconds();
    // Milliseconds from the last open request to the first paint after it (none until painted).
    std::optional<double> lastOpenToPaintMilliseconds() const { return openToPaint_; }

    // The window described for the window switcher (none while it is closed).
    static std::optional<WindowCatalogAXWindow> catalogWindowSnapshot();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape that no control took (a list, a recorder, the search) closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildInterface();
    void refreshSidebarSelection();
    void rebuildSubtabBar();
    void showDetailPage(SettingsSearchPage page);
    void layoutSidebar();
    void layoutDetail();
    void refreshTexts();
    QWidget* makePage(SettingsSearchPage page);
    void releaseCachedPages();

    // The sidebar column's least height: its five rows below the search field, then the more
    // button and the status pill, none over another.
    static constexpr int sidebarMinimumHeight = 126 + 5 * 38 + 9 + 97;

    std::weak_ptr<AppState> state_;
    SettingsNavigationState nav_;
    std::optional<SettingsSearchIndex> searchIndex_;
    QWidget* sidebar_ = nullptr;
    ModernOverlayScrollView* sidebarScroll_ = nullptr;
    QWidget* sidebarColumn_ = nullptr;
    QWidget* sidebarNavigation_ = nullptr;
    QWidget* header_ = nullptr;
    KitLabel* appHeaderLabel_ = nullptr;
    SidebarSearchField* searchField_ = nullptr;
    SettingsSearchResultsView* searchResults_ = nullptr;
    std::vector<SidebarPrimaryRowView*> rows_;
    ModernHairlineDivider* moreDivider_ = nullptr;
    SidebarPrimaryRowView* moreButton_ = nullptr;
    ModernStatusPill* statusPill_ = nullptr;
    SettingsContentCanvasView* detail_ = nullptr;
    QWidget* subtabHeader_ = nullptr;
    ModernHairlineDivider* subtabDivider_ = nullptr;
    ModernFilterSegmentBar* subtabBar_ = nullptr;
    ModernHairlineDivider* edgeHairline_ = nullptr;
    std::map<SettingsSearchPage, QPointer<QWidget>> pages_;
    QPointer<QWidget> currentPage_;
    SettingsSearchPage currentPageID_ = SettingsSearchPage::home;
    std::optional<std::int64_t> openRequestedAtNs_;
    std::optional<double> openToPaint_;
    platform::NotificationCenter::Token languageToken_;
    platform::NotificationCenter::Token listeningToken_;
};

// What the application state calls to open the settings window: made on first use and kept for
// the life of the process; each open shows it (restored when minimised), raises and focuses it.
class QtSettingsWindowPresenter : public SettingsWindowPresenter {
public:
    explicit QtSettingsWindowPresenter(std::shared_ptr<PresentationLog> log);
    ~QtSettingsWindowPresenter() override;
    // Set once the application state exists.
    void setAppState(std::weak_ptr<AppState> state) { state_ = std::move(state); }
    // "" (as it was), "home", "about", "<space>:<sub-tab>".
    void open(const std::string& page) override;
    SettingsWindow* window() const { return window_; }
    // Milliseconds from the last open request until its first page was shown.
    double lastOpenMilliseconds() const { return lastOpenMilliseconds_; }

private:
    std::weak_ptr<AppState> state_;
    QPointer<SettingsWindow> window_;
    double lastOpenMilliseconds_ = 0;
};

} // namespace morvane::app
