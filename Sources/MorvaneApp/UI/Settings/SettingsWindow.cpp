/*
 * Builds and runs a top-level settings window: a sidebar with search, navigation and a status pill
 * beside a detail area that shows one cached page at a time. Row clicks, sub-tab changes and
 * search hits go through switchTo, which updates nav_, redraws the sidebar, rebuilds the sub-tab
 * bar and then shows the page, made on first use by a registered factory or the built-in switch.
 * Those steps depend on that order, because the later ones read nav_ and the header's visibility.
 * Language and listening notifications act through posted closures that check a QPointer first.
 * Closing only hides the window, so the presenter at the end reopens the same one with its pages.
 */
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/Settings/ListeningPresentation.hpp"
#include "MorvaneApp/UI/Common/AccessibleNames.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ScreenReaderAnnouncement.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"
#include "MorvaneApp/UI/Settings/Editor/RuleEditorLauncher.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsPlaceholderPage.hpp"
#include "MorvaneApp/UI/Settings/FeatureSettingsPages.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QTimer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QKeyEvent>
#include <QShortcut>
#include <QToolButton>

#include <fmt/format.h>

#include <unistd.h>

namespace morvane::app {

namespace {

// The length is passed along, so the view needs no terminating zero.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }
QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// A function-local static is built on first use, so a factory can be registered before any window
// exists and whatever the order of static initialisation.
std::map<SettingsSearchPage, SettingsPageFactory>& registeredFactories() {
    static std::map<SettingsSearchPage, SettingsPageFactory> factories;
    return factories;
}

// The window that catalogWindowSnapshot reports. showEvent and activation set it and closeEvent
// clears it; being a QPointer, it also turns null by itself when the window is destroyed.
QPointer<SettingsWindow>& trackedWindow() {
    static QPointer<SettingsWindow> window;
    return window;
}

// The sidebar's own backdrop.
class SidebarBackground : public QWidget {
public:
    explicit SidebarBackground(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is resolved at paint time, so a repaint after an appearance change picks up
        // the new one without any stored state.
        p.fillRect(rect(), ModernTheme::surfaceBackground().resolve(KitAppearance::of(this)));
    }
};

// Draws the application icon to fill whatever geometry the widget is given.
class AppIconView : public QWidget {
public:
    explicit AppIconView(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is asked for at 44 while the header gives this view 22 by 22, so it is
        // normally scaled down; the smooth transform above keeps that from looking jagged.
        p.drawImage(QRectF(rect()), ModernBrandIcon::appIconImage(44, devicePixelRatioF()));
    }
};

} // namespace

// A second registration for the same page replaces the first. It affects only pages made
// afterwards: a page already in a window's cache stays as it is.
void SettingsWindow::registerPageFactory(SettingsSearchPage page, SettingsPageFactory factory) { registeredFactories()[page] = std::move(factory); }

SettingsWindow::SettingsWindow(std::weak_ptr<AppState> state, QWidget* parent) : QWidget(parent, Qt::Window), state_(std::move(state)) {
    setObjectName(QStringLiteral("settings.window"));
    // The feature pages (voice, window snapping, window switcher) plug in once per process.
    static const bool featurePagesRegistered = (registerFeatureSettingsPages(), true);
    (void)featurePagesRegistered;
    // close() must hide the window rather than destroy it, since the presenter shows the same
    // object again with its pages and navigation state.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1020, 680);
    setMinimumSize(940, 600);
    // The widgets have to exist before the three calls below fill them. showHome comes last of
    // these, so a page is on screen before the observers are added.
    buildInterface();
    refreshTexts();
    refreshStatusPill();
    showHome();

    // The closures below can run after the window has gone, so they hold this guarded pointer
    // instead of capturing this.
    QPointer<SettingsWindow> self(this);
    auto& centre = platform::NotificationCenter::defaultCenter();
    languageToken_ = centre.addObserver(std::string(morvaneLanguageDidChange), std::nullopt, [self](const platform::Notification&) {
        // On a later turn of the main loop than the notification.
        platform::MainLoop::shared().post([self] {
            if (self && self->state_.lock()) self->applyLanguageChange();
        });
    });
    // Narrows the listening observer to this window's own AppState, identified by its address. The
    // pointer serves as an identity here and is not dereferenced.
    std::optional<platform::NotificationObject> object;
    if (auto s = state_.lock()) object = platform::NotificationObject(static_cast<const void*>(s.get()));
    listeningToken_ = centre.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), object,
                                         [self](const platform::Notification&) {
                                             platform::MainLoop::shared().post([self] {
                                                 if (self) self->refreshStatusPill();
                                             });
                                         });
}

// Removing the observers stops new notifications, but a closure already posted to the main loop
// still runs; it finds its QPointer null and does nothing.
SettingsWindow::~SettingsWindow() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    if (languageToken_) centre.removeObserver(languageToken_);
    if (listeningToken_) centre.removeObserver(listeningToken_);
}

// Creates the widgets once, without their final positions: those come from layoutSidebar and
// layoutDetail, and the translated texts from refreshTexts and refreshSidebarSelection. Creation
// order matters, because among siblings it sets both the Tab order and which widget lies on top.
void SettingsWindow::buildInterface() {
    sidebar_ = new SidebarBackground(this);
    sidebar_->setObjectName(QStringLiteral("settings.sidebar"));
    // On a window shorter than the sidebar's column (a small screen, a large scale) the column
    // scrolls instead of its rows running into the more button and the status pill.
    sidebarScroll_ = ModernUI::makeOverlayScrollView(sidebar_);
    sidebarScroll_->setObjectName(QStringLiteral("settings.sidebar.scroll"));
    // The keyboard goes to the field and the rows (the column follows it), never to the frame.
    sidebarScroll_->setFocusPolicy(Qt::NoFocus);
    // Made without a parent because setWidget below hands ownership to the scroll view.
    sidebarColumn_ = new QWidget;
    sidebarColumn_->setObjectName(QStringLiteral("settings.sidebar.column"));
    sidebarColumn_->resize(236, sidebarMinimumHeight);
    sidebarScroll_->setWidget(sidebarColumn_);
    sidebarScroll_->setWidgetResizable(false);
    // After setWidget, which turns the fill on: the sidebar's backdrop shows through.
    sidebarColumn_->setAutoFillBackground(false);
    header_ = new QWidget(sidebarColumn_);
    auto* icon = new AppIconView(header_);
    icon->setGeometry(9, 5, 22, 22);
    appHeaderLabel_ = createCleanLabel(QString(), 14.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, header_);

    searchField_ = new SidebarSearchField(sidebarColumn_);
    searchField_->setObjectName(QStringLiteral("settings.search.field"));
    connect(searchField_, &QLineEdit::textChanged, this, [this] {
        // An input method's composition refreshes once, when it is committed.
        if (!searchField_->isComposing()) refreshSearchResults();
    });
    searchField_->onCommand = [this](SidebarSearchField::Command command) {
        // While the list is hidden no command is taken, and false is returned. With the list
        // shown, the four commands act on the list or end the search, and true is returned.
        if (searchResults_->isHidden()) return false;
        switch (command) {
            case SidebarSearchField::Command::moveDown: searchResults_->moveSelection(1); return true;
            case SidebarSearchField::Command::moveUp: searchResults_->moveSelection(-1); return true;
            case SidebarSearchField::Command::insertNewline: searchResults_->activateSelection(); return true;
            case SidebarSearchField::Command::cancel: clearSearch(); return true;
        }
        return false;
    };
    // Made after the search field above them, so that Tab walks the sidebar top to bottom.
    sidebarNavigation_ = new QWidget(sidebarColumn_);
    sidebarNavigation_->setObjectName(QStringLiteral("settings.sidebar.primary"));
    for (std::size_t i = 0; i < sidebarRowSpecs().size(); ++i) {
        auto* r = new SidebarPrimaryRowView(sidebarNavigation_);
        r->setObjectName(QStringLiteral("settings.sidebar.row.") + QString::number(int(i)));
        const NavSpace space = sidebarRowSpecs()[i].space;
        // The space is captured by value, so the row keeps its own target after the loop has moved
        // on.
        r->onClick = [this, space] { chooseRow(space); };
        // Moves the focus only and does not switch pages. With four rows, for example, Down on row
        // 3 gives next = 4, which equals the row count and goes to the more button; Up on row 0
        // gives -1, which matches neither test, so the focus stays.
        r->onArrow = [this, i](int delta) {
            // The more button follows the last row.
            const int next = int(i) + delta;
            if (next >= 0 && next < int(rows_.size())) rows_[std::size_t(next)]->setFocus(Qt::OtherFocusReason);
            if (next == int(rows_.size())) moreButton_->setFocus(Qt::OtherFocusReason);
        };
        rows_.push_back(r);
    }
    moreDivider_ = new ModernHairlineDivider(sidebarNavigation_);
    moreButton_ = new SidebarPrimaryRowView(sidebarNavigation_);
    moreButton_->setObjectName(QStringLiteral("settings.nav.more_button"));
    moreButton_->onClick = [this] { moreNavClicked(); };
    // Nothing follows the more button, so only an upward step does anything, and it lands on the
    // last row.
    moreButton_->onArrow = [this](int delta) {
        if (delta < 0) rows_.back()->setFocus(Qt::OtherFocusReason);
    };
    // The rows' column reaches up behind the field: the field stays on top for the pointer.
    searchField_->raise();

    // Shares the column with the navigation. refreshSearchResults shows one and hides the other,
    // depending on whether there is a query.
    searchResults_ = new SettingsSearchResultsView(sidebarColumn_);
    searchResults_->hide();
    QPointer<SettingsWindow> self(this);
    searchResults_->onActivate = [self](const SettingsSearchEntry& entry) {
        if (self) self->openSearchResult(entry);
    };
    searchResults_->onCancel = [self] {
        if (self) self->clearSearch();
    };
    statusPill_ = new ModernStatusPill(loc("settings.status.engine_running"), QRectF(12, 0, 212, 30), sidebarColumn_);
    statusPill_->setObjectName(QStringLiteral("settings.listening_status"));

    detail_ = new SettingsContentCanvasView(this);
    subtabHeader_ = new QWidget(detail_);
    subtabHeader_->setObjectName(QStringLiteral("settings.subtab.header"));
    subtabDivider_ = new ModernHairlineDivider(subtabHeader_);
    // Hidden until a space with at least two sub-tabs is shown. layoutDetail reads this hidden
    // state to decide whether the page starts at 0 or below the header.
    subtabHeader_->hide();
    edgeHairline_ = new ModernHairlineDivider(this);
    // The arrow keys in the search field move the selection in the list: a screen reader is told
    // the hit now selected, said as the field's description; a new query clears it.
    searchResults_->announce = [field = QPointer<QWidget>(searchField_)](const QString& text) { announceToScreenReader(field, text); };
    connect(searchField_, &QLineEdit::textChanged, searchField_, [field = searchField_] { announceToScreenReader(field, QString()); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { focusSettingsSearch(); });
}

// Sets the texts that do not depend on the navigation state. Row titles, sub-tab titles and the
// status pill are translated where they are refreshed, so a language change has to call those
// refreshes too, as applyLanguageChange does.
void SettingsWindow::refreshTexts() {
    setWindowTitle(loc("settings.window_title"));
    appHeaderLabel_->setText(loc("app.name"));
    const QString placeholder = loc("settings.search.placeholder");
    searchField_->setPlaceholderText(placeholder);
    searchField_->setAccessibleName(placeholder);
    searchField_->setToolTip(placeholder + QStringLiteral(" (Ctrl+F)"));
    // The field's clear button is Qt's own tool button, without a text of its own.
    for (auto* clear : searchField_->findChildren<QToolButton*>()) clear->setAccessibleName(loc("settings.search.results.clear"));
    moreButton_->setToolTip(loc(moreButtonTitleKey));
}

// Null for an index outside the rows. The more button is kept apart from rows_ and is not
// reachable through here.
SidebarPrimaryRowView* SettingsWindow::row(int index) const {
    return index >= 0 && index < int(rows_.size()) ? rows_[std::size_t(index)] : nullptr;
}

// Looks up without creating: null tells showDetailPage that it has to make the page.
QWidget* SettingsWindow::cachedPage(SettingsSearchPage page) const {
    auto it = pages_.find(page);
    return it == pages_.end() ? nullptr : it->second.data();
}

// A hidden window counts as active, so rows configured before the first show already have the
// active look instead of changing once the window appears.
bool SettingsWindow::isWindowActive() const { return !isVisible() || isActiveWindow(); }

// Sets title, symbol, selection and active look together, so it serves after a switch, an
// activation change and a language change alike.
void SettingsWindow::refreshSidebarSelection() {
    const bool active = isWindowActive();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& spec = sidebarRowSpecs()[i];
        // A row is selected when its index equals the numeric value of the active space, so the
        // order of sidebarRowSpecs has to match the order of NavSpace. The more space is excluded
        // because its own button shows it.
        const bool selected = nav_.activeSpace != NavSpace::more && int(i) == static_cast<int>(nav_.activeSpace);
        rows_[i]->configure(loc(spec.titleKey), qs(spec.symbolName), selected, active);
    }
    moreButton_->configure(loc(moreButtonTitleKey), qs(moreButtonSymbol), nav_.activeSpace == NavSpace::more, active);
}

// The common path for changing pages. nav_ goes first, since the sidebar and the sub-tab bar are
// drawn from it; the page goes last, since its layout depends on whether rebuildSubtabBar left the
// header visible. keepSearch is true for a search hit and a language change, where the query and
// its list must survive the switch.
void SettingsWindow::switchTo(NavSpace space, std::int64_t subIndex, bool keepSearch) {
    if (!keepSearch) clearSearch();
    const SettingsSearchPage page = nav_.switchTo(space, subIndex);
    refreshSidebarSelection();
    rebuildSubtabBar();
    showDetailPage(page);
}

// A tab number without a target leaves the window as it is.
void SettingsWindow::showTab(std::int64_t tab) {
    if (auto target = SettingsNavigationState::tabTarget(tab)) switchTo(target->first, target->second, false);
}

// The switch has to come first, because it makes or shows the rules page that currentPage_ then
// refers to. If another kind of page stands there, such as the placeholder used when the AppState
// is gone, the cast gives null and only the switch takes effect.
void SettingsWindow::locateRule(const UUID& ruleID, const std::optional<UUID>& profileID) {
    switchTo(NavSpace::gestures, 0, false);
    if (auto* rules = dynamic_cast<GestureRulesPage*>(currentPage_.data())) rules->revealRule(ruleID, profileID);
}

// Unlike chooseRow, this has no early return: a click while the more space is already active still
// switches to the target nav_ gives.
void SettingsWindow::moreNavClicked() {
    const auto [space, sub] = nav_.moreButtonTarget();
    switchTo(space, sub, false);
}

// A click on the row of the active space is ignored, so it does not change the sub-tab the user is
// on.
void SettingsWindow::chooseRow(NavSpace space) {
    if (space == nav_.activeSpace) return;
    const auto [s, sub] = nav_.rowTarget(space);
    switchTo(s, sub, false);
}

// Selecting the old query lets the next typed character replace it.
void SettingsWindow::focusSettingsSearch() {
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
}

// Replaces the bar instead of updating it, since the number of titles and their texts depend on
// the space and the language. The old bar is deleted at once, so this must not run from inside
// that bar's own callback.
void SettingsWindow::rebuildSubtabBar() {
    if (subtabBar_) {
        delete subtabBar_;
        subtabBar_ = nullptr;
    }
    const auto& keys = subtabTitleKeys(nav_.activeSpace);
    // One sub-tab or none offers no choice, so the header is hidden and layoutDetail gives the
    // page the full height.
    if (keys.size() < 2) {
        subtabHeader_->hide();
        return;
    }
    QStringList titles;
    for (auto key : keys) titles << loc(key);
    subtabHeader_->show();
    subtabBar_ = new ModernFilterSegmentBar(titles, subtabHeader_);
    subtabBar_->setObjectName(QStringLiteral("settings.subtab.bar"));
    // Selected before onSelectionChanged is assigned, so marking the current sub-tab cannot start
    // another switch. An index outside the bar leaves the bar's initial selection alone.
    if (nav_.activeSubIndex >= 0 && nav_.activeSubIndex < subtabBar_->count()) subtabBar_->select(int(nav_.activeSubIndex));
    QPointer<SettingsWindow> self(this);
    subtabBar_->onSelectionChanged = [self](int index) {
        if (!self) return;
        // After the bar's own handling: the bar is replaced by the switch.
        platform::MainLoop::shared().post([self, index] {
            if (self) self->switchTo(self->nav_.activeSpace, index, false);
        });
    };
    subtabBar_->show();
}

// Returns a new page without a parent; showDetailPage caches it and puts it into the detail area.
// A registered factory wins over the switch below, and one that returns null falls through to it.
QWidget* SettingsWindow::makePage(SettingsSearchPage page) {
    if (auto it = registeredFactories().find(page); it != registeredFactories().end() && it->second) {
        if (QWidget* made = it->second(*this)) return made;
    }
    switch (page) {
        case SettingsSearchPage::home: {
            auto* home = new HomePage(state_);
            // The page's callbacks hold the window through a guarded pointer, so one that fires
            // after the window is gone does nothing.
            QPointer<SettingsWindow> self(this);
            home->onNavigateToGestures = [self] {
                if (self) self->switchTo(NavSpace::gestures, 0, false);
            };
            home->onNavigateToMouseScroll = [self] {
                if (self) self->switchTo(NavSpace::mouseScroll, 0, false);
            };
            home->onNavigateToWindowSnap = [self] {
                if (self) self->switchTo(NavSpace::windows, 0, false);
            };
            return home;
        }
        case SettingsSearchPage::gestures:
            // The rules page needs a live AppState. Without one a placeholder is returned, and it
            // is cached like any other page.
            if (auto state = state_.lock()) {
                GestureRulesPageOptions options;
                QPointer<SettingsWindow> self(this);
                // The options live as long as the page does. Capturing the state weakly keeps an
                // open or cached page from holding the AppState alive.
                std::weak_ptr<AppState> weak = state;
                // A rule is made or edited in the rule editor, modal on this window.
                options.services.openRuleEditor = [self, weak](std::optional<GestureRule> rule, const AppProfile& profile) {
                    auto state = weak.lock();
                    if (!self || !state) return;
                    RuleEditorLauncher::Request request;
                    request.profileID = profile.id;
                    request.rule = std::move(rule);
                    RuleEditorLauncher::run(state, request, self);
                };
                // The practice window is a sheet of this window.
                options.services.openPractice = [self, weak](std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                                             std::string scopeTitle, std::function<void()> addGesture,
                                                             std::function<void()> globalGestures) {
                    if (auto state = weak.lock())
                        state->presentGesturePractice(std::move(rule), std::move(activeRules), std::move(scopeTitle),
                                                      {std::move(addGesture), std::move(globalGestures)}, QtSheetWindow::of(self.data()));
                };
                // Profiles for other applications are chosen among the desktop's applications.
                options.applicationPicker = liveApplicationPickerClient();
                return new GestureRulesPage(state, std::move(options));
            }
            return new SettingsPlaceholderPage(page);
        case SettingsSearchPage::studio: {
            auto* studio = new GestureStudioPage(state_.lock());
            QPointer<SettingsWindow> self(this);
            studio->onLocateRule = [self](const UUID& ruleID, const std::optional<UUID>& profileID) {
                if (self) self->locateRule(ruleID, profileID);
            };
            return studio;
        }
        case SettingsSearchPage::about: return new AboutPage(state_, AboutPage::Environment::live(state_));
        case SettingsSearchPage::ai: return new AISettingsViewController(state_);
        default: return new SettingsPlaceholderPage(page);
    }
}

// Makes the page on first use, swaps it in if it is not already current, and lays out the detail
// area. Asking for the current page skips the swap and only lays it out again, which is still
// needed because the sub-tab bar has just been rebuilt.
void SettingsWindow::showDetailPage(SettingsSearchPage page) {
    QWidget* view = cachedPage(page);
    if (!view) {
        view = makePage(page);
        pages_[page] = view;
    }
    if (view != currentPage_) {
        if (currentPage_) {
            // Qt passes the focus on to another widget when the one holding it is hidden. Clearing
            // it first keeps the keyboard from landing on an arbitrary control.
            QWidget* focus = QApplication::focusWidget();
            if (focus && currentPage_->isAncestorOf(focus)) focus->clearFocus();
            currentPage_->hide();
        }
        currentPage_ = view;
        currentPageID_ = page;
        // The order is fixed by Qt: setParent hides the widget, so show has to follow it, and
        // stackUnder works only between siblings, so the page must already be a child of detail_.
        // Placed directly under the header, it also covers an older page that is still waiting to
        // be deleted.
        view->setParent(detail_);
        view->stackUnder(subtabHeader_);
        view->show();
        FenroLog::info("Settings", fmt::format("settings page shown page={}", toString(page)));
    }
    layoutDetail();
    // Once laid out, every control of the page gets a name a screen reader can read: its title,
    // or its row's (rows a page adds later are named at its next showing).
    QTimer::singleShot(0, view, [view] { AccessibleNames::nameControls(view); });
}

// Drops the pages so that the next showDetailPage makes them anew, in the new language. Hidden
// pages are deleted at once. Afterwards there is no current page, so the caller has to switch to
// one, as applyLanguageChange does.
void SettingsWindow::releaseCachedPages() {
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != searchField_) focus->clearFocus();
    for (auto& [page, view] : pages_) {
        if (view && view != currentPage_) delete view.data();
    }
    // The page on screen stays until its replacement is shown.
    if (currentPage_) currentPage_->deleteLater();
    // With the cache empty and currentPage_ null, the next switch treats even the same page as new
    // and does not touch the old one awaiting deletion.
    pages_.clear();
    currentPage_ = nullptr;
}

void SettingsWindow::resizeEvent(QResizeEvent*) {
    layoutSidebar();
    // The detail area takes what the 236-wide sidebar leaves: 784 at the initial width of 1020,
    // and 0 rather than a negative width in a window narrower than the sidebar.
    detail_->setGeometry(236, 0, std::max(width() - 236, 0), height());
    // The hairline lies on the sidebar's last pixel column and is raised, because the sidebar and
    // the detail area would otherwise paint over it.
    edgeHairline_->setGeometry(235, 0, 1, height());
    edgeHairline_->raise();
    layoutDetail();
}

// Places the sidebar by fixed offsets, the upper parts from the top and the lower ones from the
// bottom, so extra height goes to the space between. At H = 680 the field ends at 114, the rows
// start at 126, the more button covers 592 to 630 and the pill 638 to 668.
void SettingsWindow::layoutSidebar() {
    sidebar_->setGeometry(0, 0, 236, height());
    sidebarScroll_->setGeometry(0, 0, 236, height());
    // The column is as tall as the window, never shorter than its rows, more button and pill
    // need; taller than the window it scrolls, narrower by the bar.
    const int H = std::max(height(), sidebarMinimumHeight);
    // The scroll bar's width is taken off only when the column is taller than the window. With a
    // bar 10 wide, W is 226 and inner is 202.
    const int W = H > height() ? 236 - sidebarScroll_->verticalScrollBar()->sizeHint().width() : 236;
    sidebarColumn_->resize(W, H);
    // From the bottom-left frames: the header 74 below the top, the field 114 below it.
    // The insets keep their figures; a column narrowed by the bar takes it from the right.
    const int inner = W - 24;
    header_->setGeometry(12, 42, inner, 32);
    const int lh = appHeaderLabel_->sizeHint().height();
    // The label starts at 38, clear of the icon that ends at 31, and is centred in the 32-high
    // header by its own text height.
    appHeaderLabel_->setGeometry(38, (32 - lh) / 2, inner - 38 - 6, lh);
    searchField_->setGeometry(12, 86, inner, 28);
    const int navHeight = std::max(H - 230, 120);
    // The navigation spans the whole column, so its children are placed in column coordinates. The
    // search field, which lies over it, was raised in buildInterface so that clicks reach it.
    sidebarNavigation_->setGeometry(0, 0, W, H);
    // For H of 350 or more the two heights cancel out and this is 126: at 680, navHeight is 450
    // and 680 - 104 - 450 = 126. Rows are 38 high, so the third starts at 202.
    const int navTop = H - 104 - navHeight;
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setGeometry(0, navTop + int(i) * 38, W, 38);
    moreDivider_->setGeometry(16, H - 97, W - 32, 1);
    moreButton_->setGeometry(0, H - 88, W, 38);
    // The list starts where the rows do and ends 46 above the bottom, clear of the pill: at H =
    // 680 it is 508 high and starts at 126. Below H = 252 it keeps a height of 80.
    const int resultsHeight = std::max(H - 172, 80);
    searchResults_->setGeometry(0, H - 46 - resultsHeight, W, resultsHeight);
    statusPill_->setGeometry(12, H - 42, inner, 30);
}

// Fits the header and the current page into detail_. With a visible header in a detail area 680
// high, the page starts at 54 and is 626 high; without one it starts at 0 and takes all 680.
void SettingsWindow::layoutDetail() {
    const int W = detail_->width();
    const int H = detail_->height();
    int top = 0;
    if (!subtabHeader_->isHidden()) {
        subtabHeader_->setGeometry(0, 0, W, 54);
        subtabDivider_->setGeometry(0, 53, W, 1);
        top = 54;
        if (subtabBar_) {
            std::vector<double> widths;
            const auto font = SafeAttributedText::systemFontSpec(13, FontWeight::medium);
            for (auto key : subtabTitleKeys(nav_.activeSpace)) {
                // Widths are rounded up to whole pixels, so a title is not given less room than it
                // measures. They follow the order of the sub-tab keys.
                widths.push_back(std::ceil(ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), loc(key), font)));
            }
            const auto g = subtabBarGeometry(W, widths);
            subtabBar_->setGeometry(int(g.x), 12, int(g.width), 30);
        }
        subtabHeader_->raise();
    }
    if (currentPage_) currentPage_->setGeometry(0, top, W, std::max(H - top, 0));
    // Runs after the page has its new geometry, so the refresh does not work from the old layout.
    MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(std::nullopt);
}

// Brings the sidebar in line with the field's text. The query is trimmed first, so a field holding
// only spaces counts as empty and the navigation stays.
void SettingsWindow::refreshSearchResults() {
    const std::string query = PatternText::trimmingWhitespaceAndNewlines(searchField_->text().toStdString());
    sidebarNavigation_->setVisible(query.empty());
    searchResults_->setVisible(!query.empty());
    std::vector<SettingsSearchEntry> hits;
    if (!query.empty()) {
        // The index is built at the first real query and then kept; applyLanguageChange replaces
        // it.
        if (!searchIndex_) searchIndex_.emplace();
        hits = searchIndex_->search(query, true);
    }
    // Called for an empty query as well, with no hits, so the list does not hold on to results of
    // the previous search.
    searchResults_->update(query, hits);
}

// The switch comes first, so the page is made, shown and laid out before the reveal looks for the
// anchor in it. The search is kept: the list stays for choosing another hit, and it is not
// refreshed while entry is still being read.
void SettingsWindow::openSearchResult(const SettingsSearchEntry& entry) {
    const auto [space, sub] = locationOf(entry.page);
    switchTo(space, sub, true);
    if (currentPage_) revealSettingsSearchTarget(entry.anchorID, currentPage_);
}

// Returns early when there is nothing to clear, which is the usual case, since ordinary switches
// call this.
void SettingsWindow::clearSearch() {
    if (searchField_->text().isEmpty() && searchResults_->isHidden()) return;
    // The focus moves to the field before the list is hidden, so Qt does not pass it to some other
    // widget.
    if (QWidget* focus = QApplication::focusWidget(); focus && searchResults_->isAncestorOf(focus)) searchField_->setFocus();
    searchField_->clear();
    // Clearing a field that was already empty sends no change signal, and one sent during
    // composition is ignored, so the list is refreshed here explicitly.
    refreshSearchResults();
}

// Recomputes the pill from the current AppState. Once that state is gone, the pill keeps what it
// last showed.
void SettingsWindow::refreshStatusPill() {
    auto state = state_.lock();
    if (!state) return;
    const auto pill = statusPillPresentation(ListeningSnapshot::of(*state, false, false, false));
    statusPill_->update(loc(pill.textKey), statusTintColor(pill.dot));
    statusPill_->setToolTip(loc(pill.textKey));
}

// Brings the window into the new language without losing the user's place: the space, the sub-tab,
// the query and the focus in the field are kept, while the pages are made again.
void SettingsWindow::applyLanguageChange() {
    refreshTexts();
    // Remembered before the pages are replaced, so that a user who was typing gets the keyboard
    // back at the end.
    const bool editing = searchField_->hasFocus();
    // The index is replaced before refreshSearchResults runs below, so the query that is still in
    // the field is searched in the new one.
    searchIndex_.emplace();
    refreshStatusPill();
    refreshSidebarSelection();
    // An open practice panel speaks the old language: it closes.
    if (auto state = state_.lock(); state && state->practicePanelController()) state->practicePanelController()->closePanel();
    releaseCachedPages();
    // releaseCachedPages left no current page, so switching to the place already active makes a
    // fresh page. The search is kept for the refresh that follows.
    switchTo(nav_.activeSpace, nav_.activeSubIndex, true);
    refreshSearchResults();
    if (editing) searchField_->setFocus();
}

// Counts from the first call in the process, so a single value means nothing and only differences
// do. The presenter's request time and paintEvent both use it, which makes them comparable.
std::int64_t SettingsWindow::monotonicNanoseconds() {
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.nsecsElapsed();
}

// Arms the measurement that the next paintEvent completes. The old result is dropped, so
// openToPaint_ stays empty until this opening has been painted.
void SettingsWindow::markOpenRequested(std::int64_t requestedAtNs) {
    openRequestedAtNs_ = requestedAtNs;
    openToPaint_.reset();
}

void SettingsWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Only the first paint after an open request is measured; resetting the request makes later
    // repaints skip this. Nanoseconds become milliseconds, so 25,000,000 gives 25.0.
    if (openRequestedAtNs_) {
        openToPaint_ = double(monotonicNanoseconds() - *openRequestedAtNs_) / 1e6;
        openRequestedAtNs_.reset();
        FenroLog::info("Settings", fmt::format("settings window first painted elapsed_ms={:.1f} page={}", *openToPaint_, toString(currentPageID_)));
    }
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard starts in the search field, not on whichever row comes first.
    if (!focusWidget()) searchField_->setFocus(Qt::ActiveWindowFocusReason);
    trackedWindow() = this;
    // Visibility is part of isWindowActive, so the rows' active look is worked out again now that
    // the window is shown.
    refreshSidebarSelection();
}

// Runs for both gaining and losing activation. Losing it only redraws the rows: the window stays
// tracked, so the catalogue still finds it behind other windows.
void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            trackedWindow() = this;
            const auto id = static_cast<std::uint64_t>(winId());
            // Window ids are recorded as platform::WindowID only when they are non-zero and fit in
            // 32 bits; others are skipped rather than cut short.
            if (id > 0 && id < 4294967296ULL) WindowMRUTracker::shared().recordSettingsWindowFocused(static_cast<platform::WindowID>(id));
        }
        refreshSidebarSelection();
    }
}

// Qt passes a key up to the window only when the focused widget does not accept it, so a child can
// use Escape for itself first. The keypad flag is masked out, while Shift, Ctrl or Alt with Escape
// goes to the base class.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Closing only orders the window out: its state and pages stay for the next open.
    clearSearch();
    // The style files pixmaps of what the pages drew in Qt's pixmap cache, whose trimming timer
    // would then wake the program every half minute until they age out: nothing drawn from it is
    // on screen once the window is gone.
    QPixmapCache::clear();
    // Only the tracked window clears the pointer and its entry in the usage order, so closing one
    // window does not drop another that was tracked since.
    if (trackedWindow() == this) {
        trackedWindow() = nullptr;
        const auto id = static_cast<std::uint64_t>(winId());
        if (id > 0 && id < 4294967296ULL) WindowMRUTracker::shared().removeWindow(static_cast<platform::ProcessID>(::getpid()), static_cast<platform::WindowID>(id));
    }
    event->accept();
}

// Describes the tracked window for the window catalogue. The result is empty when no window is
// tracked, when its id is zero or does not fit in 32 bits, or when it is hidden without being
// minimised.
std::optional<WindowCatalogAXWindow> SettingsWindow::catalogWindowSnapshot() {
    SettingsWindow* window = trackedWindow().data();
    if (!window) return std::nullopt;
    const auto id = static_cast<std::uint64_t>(window->winId());
    if (id == 0 || id > 4294967295ULL) return std::nullopt;
    if (!window->isVisible() && !window->isMinimized()) return std::nullopt;
    WindowCatalogAXWindow w;
    w.windowID = static_cast<platform::WindowID>(id);
    w.title = window->windowTitle().toStdString();
    w.role = "AXWindow";
    w.subrole = "AXStandardWindow";
    // The outer frame, with the title bar and borders the window system adds, not just the client
    // area.
    const QRect frame = window->frameGeometry();
    w.frame = platform::Rect{{double(frame.x()), double(frame.y())}, {double(frame.width()), double(frame.height())}};
    w.isMinimized = window->isMinimized();
    w.isFullscreen = window->isFullScreen();
    w.isMain = window->isActiveWindow();
    w.isFocused = window->isActiveWindow();
    return w;
}

QtSettingsWindowPresenter::QtSettingsWindowPresenter(std::shared_ptr<PresentationLog> log) : SettingsWindowPresenter(std::move(log)) {
    // The General pages plug in with the presenter the program makes at launch, so the window a
    // person opens can never fall back to their placeholders.
    registerGeneralSettingsPages();
}

// The window is made without a parent, so nothing else deletes it. window_ is null if it was never
// opened or is already gone.
QtSettingsWindowPresenter::~QtSettingsWindowPresenter() {
    if (window_) delete window_.data();
}

// Opens the one window, making it if needed, on the page the string names: "home", "about", or a
// space and a sub-tab as numbers, so "1:0" asks for the space with raw value 1 and its first
// sub-tab. Other text without a colon, the empty string included, leaves the window on its current
// page.
void QtSettingsWindowPresenter::open(const std::string& page) {
    SettingsWindowPresenter::open(page);
    QElapsedTimer timer;
    timer.start();
    // Taken before the window is made, so the time to first paint includes building it.
    const std::int64_t requested = SettingsWindow::monotonicNanoseconds();
    if (!window_) {
        window_ = new SettingsWindow(state_);
        // Centred the first time, and no larger than the screen (its minimum yields, the pages
        // scroll); afterwards wherever the user put it during the run.
        fitWindowToScreen(window_, window_->size(), window_->minimumSize());
    }
    SettingsWindow& w = *window_;
    // Close to zero when the window already existed, which tells a reopening from a first opening
    // in the log.
    const double builtMs = double(timer.nsecsElapsed()) / 1e6;
    w.markOpenRequested(requested);
    if (page == "home") {
        w.showHome();
    } else if (page == "about") {
        w.showMore(2);
    } else if (const auto colon = page.find(':'); colon != std::string::npos) {
        try {
            // stoll throws when a part does not start with a number or is out of range; the
            // handler logs that and the window still opens on its current page. A number that
            // matches no space is skipped without a log line.
            const auto space = navSpaceFromRaw(std::stoll(page.substr(0, colon)));
            if (space) w.switchTo(*space, std::stoll(page.substr(colon + 1)), false);
        } catch (const std::exception&) {
            FenroLog::warning("Settings", "unknown settings page: " + page);
        }
    }
    // show alone would leave a minimised window minimised, so it is restored first.
    if (w.isMinimized()) w.showNormal();
    w.show();
    w.raise();
    w.activateWindow();
    // Covers the work up to the activation request. The time until something is actually drawn is
    // measured separately in SettingsWindow::paintEvent.
    lastOpenMilliseconds_ = double(timer.nsecsElapsed()) / 1e6;
    FenroLog::info("Settings", fmt::format("settings window opened page={} elapsed_ms={:.1f} built_ms={:.1f}", page.empty() ? "current" : page,
                                           lastOpenMilliseconds_, builtMs));
}

} // namespace morvane::app
