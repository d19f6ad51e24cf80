/*
 * Shows the gesture rules of the selected profile and turns clicks, typing and keys into calls on
 * a RulesPageModel. The model answers through onChange, which runs refresh(): that copies the
 * model's state into the widgets, reuses the rule cards by position and ends in relayout(), where
 * RulesPageLayout computes the frames. The constructor has to create the model before build(), and
 * build() has to finish before the first refresh(), since both use their members without null
 * checks. The AI wizard and the menu sheet are separate windows held by guarded pointers; their
 * callbacks carry a profile id and check that the page or AppState is still there. The typed
 * wizard intent is kept in the page between two wizards.
 */
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"

#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/UncachedIcon.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"
#include "MorvaneApp/UI/Settings/Rules/StarterScenePackCard.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorCommit.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Platform/Platform.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString txt(const char* key) { return q(L10n::tr(key)); }

// Converts a layout frame to Qt's top-left coordinates. The height must be that of the widget's
// direct parent: children of the document pass the document's height, while the icon, label and
// button of a banner pass 36. A wrong height moves a widget up or down but leaves its size intact.
// The result is rounded to whole pixels.
QRect qtFrame(const platform::Rect& r, double containerHeight) {
    return flippedToQt(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), containerHeight).toRect();
}
// For the frames inside the starter-pack section, which are already measured from the top and need
// no container height. Passing one of them to qtFrame() would mirror it vertically.
QRect topDown(const platform::Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height).toRect(); }

// The parent owns the button, as with any Qt child widget, so callers keep plain pointers and
// don't delete them.
ModernGlassButton* glass(const QString& title, ModernGlassButtonKind kind, bool small, QWidget* parent) {
    auto* button = new ModernGlassButton(title, kind, parent);
    if (small) button->setControlSize(KitControlSize::small);
    return button;
}

// The button has no title, so its meaning has to come from a tooltip and an accessible name set by
// the caller. The symbol size of 12.5 is a default; the header's more button sets its symbol again
// at 14.
ModernGlassButton* iconButton(const QString& symbol, QWidget* parent) {
    auto* button = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, parent);
    button->setLeadingSymbol(symbol, 12.5);
    button->setCustomTintColor(ModernTheme::secondaryLabel());
    return button;
}

// The font relayout() uses to measure the current titles of the profile and learning pop-ups.
// Those widths are inputs of the layout, so a change here changes the room the two pop-ups ask
// for.
const FontSpec popUpTitleFont{13, FontWeight::medium};

} // namespace

// Services the caller left empty get a default first, because the model receives the set when it
// is created. A null AppState is allowed here: the defaults that need it then answer with an empty
// result or do nothing, and opening the wizard or the menu sheet stops early.
GestureRulesPage::GestureRulesPage(std::shared_ptr<AppState> appState, GestureRulesPageOptions options, QWidget* parent)
    : QWidget(parent),
      appState_(std::move(appState)),
      options_(std::move(options)),
      measurer_(options_.measurer ? *options_.measurer : TextMeasurer::qt()) {
    setObjectName(QStringLiteral("gestures.page"));
    resize(780, 626);
    // A missing preference counts as false, so the starter packs are open until
    // toggleStarterPacksCollapsed() has stored something else.
    packsCollapsed_ = platform::UserDefaults::standard().boolValue(hideStarterPacksKey).value_or(false);
    auto services = options_.services;
    if (!services.detectConflicts) {
        services.detectConflicts = [] { return GestureConflictDetector::shared().detectRunningConflicts(); };
    }
    // The default services hold the state weakly, so a service kept by the model adds no owner to
    // AppState. With a null or already destroyed state, lock() gives null and the lambdas take
    // their empty path.
    std::weak_ptr<AppState> weakState = appState_;
    if (!services.usageSummaries) {
        // The second argument is ignored; the engine is asked with a fixed 30. An engine whose
        // usageSummaries hook is not set gives an empty map, the same answer as a missing state.
        services.usageSummaries = [weakState](const std::vector<UUID>& ids, double) -> RuleUsageMap {
            const auto state = weakState.lock();
            if (!state || !state->engine().usageSummaries) return {};
            return state->engine().usageSummaries(ids, 30);
        };
    }
    if (!services.recentBehaviorEvents) {
        services.recentBehaviorEvents = [](int days, double now, int limit) { return BehaviorJournal::shared().recentEvents(days, now, limit); };
    }
    if (!services.openShortcutAssistant) {
        QPointer<GestureRulesPage> page(this);
        services.openShortcutAssistant = [weakState, page](const std::string& query, const AppProfile& profile) {
            const auto state = weakState.lock();
            if (!state) return;
            // Stays a default rectangle when the page has gone by the time the assistant is asked
            // for. Otherwise it is the window's outer frame, title bar included, in screen
            // coordinates.
            platform::Rect near;
            if (page && page->window()) {
                const QRect frame = page->window()->frameGeometry();
                near = platform::Rect{{double(frame.x()), double(frame.y())}, {double(frame.width()), double(frame.height())}};
            }
            state->presentShortcutAssistant(profile, query, near);
        };
    }
    // Unlike the other defaults, this one is filled in only when there is an AppState. Without one
    // the function stays empty, so code that calls it has to test it first.
    if (!services.startClickTeach && appState_) {
        std::weak_ptr<AppState> weak = appState_;
        services.startClickTeach = [weak] {
            if (auto state = weak.lock()) state->startClickTeach();
        };
    }
    // This default and the next lead back to the page: the model decides that a window is wanted,
    // and the page opens and tracks it. The profile passed in is ignored, because the open methods
    // read the model's selection themselves.
    if (!services.openAIWizard) {
        QPointer<GestureRulesPage> page(this);
        services.openAIWizard = [page](const AppProfile&) {
            if (page) page->openAIWizard();
        };
    }
    if (!services.openMenuBatchWizard) {
        QPointer<GestureRulesPage> page(this);
        services.openMenuBatchWizard = [page](const AppProfile&) {
            if (page) page->openMenuBatchWizard();
        };
    }
    // Must come before build(), which reads model_->session() for the save strip and connects
    // handlers that use model_ without a check.
    model_ = RulesPageModel::create(appState_, services);
    build();
    QPointer<GestureRulesPage> self(this);
    // The page's single way from a model change to the screen. It is set only after build(),
    // because refresh() uses the widgets without null checks and a change arriving earlier would
    // reach unset pointers.
    model_->onChange = [self] {
        if (self) self->refresh();
    };
    // The ways to create a rule in a small window of the kit, over the page's window.
    model_->presentCreateChooser = [self](const std::string& message, const std::string& informative, const std::vector<std::string>& titles,
                                          std::function<void(int)> answer) {
        std::vector<QString> buttons;
        for (const auto& title : titles) buttons.push_back(QString::fromStdString(title));
        auto* chooser = new CreateGestureChooserDialog(QString::fromStdString(message), QString::fromStdString(informative), buttons,
                                                       self ? self->window() : nullptr);
        // open() returns at once, so the answer comes later through this callback and not as a
        // return value. The callback has to be in place before the dialog is shown, and the dialog
        // deletes itself once it is closed.
        chooser->onAnswer = std::move(answer);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        chooser->open();
    };
    // The advice with a tick per rule, so that a person keeps the ones they want.
    model_->presentOptimizer = [self](const std::vector<GestureOptimizationRecommendation>& advice, const std::vector<std::string>& reasons,
                                      std::function<void(const std::unordered_set<UUID>&)> disable) {
        auto* dialog = new GestureOptimizerDialog(advice, reasons, self ? self->window() : nullptr);
        // The dialog hands the ticked rule ids to the model's own callback, so the page disables
        // nothing itself. As with the chooser, the call returns before the person has answered.
        dialog->onDisable = std::move(disable);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    if (auto session = model_->session()) {
        // A session change may alter how much room the strip takes, and relayout() gives the
        // scrolled part what the strip leaves. Refreshing the strip alone would keep the old split
        // between the two.
        session->onChange = [self] {
            if (!self || !self->strip_) return;
            self->strip_->refresh();
            self->relayout();
        };
    }
    // Fills the new widgets from the model's present state; until now they hold placeholder texts
    // and frames.
    refresh();
}

GestureRulesPage::~GestureRulesPage() {
    // Both windows are children of the page's window and not of the page, so they would outlive
    // it. Deleting them here also avoids waiting for WA_DeleteOnClose, which acts only on a later
    // turn of the event loop. If closing the wizard calls wizardDidDismiss(), the pointer is
    // already clear and the delete does nothing.
    if (menuBatchSheet_) {
        menuBatchSheet_->dismissSheet();
        delete menuBatchSheet_.data();
    }
    if (aiWizardController_) {
        aiWizardController_->closeWizard();
        delete aiWizardController_.data();
    }
    // A guarded pointer to the page stays set while the destructor and the members' own
    // destructors run, so the check inside onChange is not enough in that span. Clearing the
    // callback keeps a late model change from refreshing a page that is half gone.
    model_->onChange = nullptr;
    // The session's callback stays: it is shared with the page that replaces this one for a new
    // language (this one is deleted a turn later), and ours does nothing once this page is gone.
}

// Runs once. Frames given here are placeholders that relayout() replaces. The save strip is a
// child of the page and not of the document, so it stays in place while the document scrolls.
// Siblings stack and take their default Tab order in order of creation, so moving a step changes
// both.
void GestureRulesPage::build() {
    // Everything above the save strip is in a document that scrolls when the page is shorter
    // than its header, bars and the list's least height (a small screen, a large scale).
    pageScroll_ = ModernUI::makeOverlayScrollView(this);
    pageScroll_->setObjectName(QStringLiteral("gestures.page.scroll"));
    // The keyboard goes to the page's controls, as before it scrolled, never to the frame.
    pageScroll_->setFocusPolicy(Qt::NoFocus);
    document_ = ModernUI::makeScrolledDocument(pageScroll_, QStringLiteral("gestures.document"), QSize(670, 580));

    buildHeader();
    buildProfileRow();
    buildBanners();
    buildStarterPacks();
    buildBars();
    buildRuleList();

    // The save strip of the page's session.
    strip_ = new SettingsSaveFeedback(SaveFeedbackSource::of(model_->session()), QStringLiteral("gestures"), this);
}

// The title, the subtitle, and the add, more and batch buttons.
void GestureRulesPage::buildHeader() {
    title_ = createCleanLabel(txt("gestures.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, document_);
    subtitle_ = ModernUI::makeWrappingLabel(txt("gestures.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, document_);
    addButton_ = glass(txt("gestures.btn.add"), ModernGlassButtonKind::primary, false, document_);
    addButton_->setLeadingSymbol(QStringLiteral("plus"), 13);
    addButton_->setObjectName(QStringLiteral("gestures.add"));
    // QAbstractButton::setText() replaces a button's shortcut with the mnemonic of its text. The
    // shortcut therefore has to be set after the title, and set again if the title is ever changed
    // later.
    addButton_->setShortcut(QKeySequence::New);
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_->addGesture(); });
    moreButton_ = iconButton(QStringLiteral("ellipsis.circle"), document_);
    moreButton_->setLeadingSymbol(QStringLiteral("ellipsis.circle"), 14);
    moreButton_->setObjectName(QStringLiteral("gestures.header.more"));
    moreButton_->setToolTip(txt("gestures.v2.more_tooltip"));
    moreButton_->setAccessibleName(txt("gestures.v2.more_tooltip"));
    connect(moreButton_, &QAbstractButton::clicked, this, [this] {
        // The menu is built anew for each click, so its items can follow the model's state at that
        // moment. popup() returns while the menu is still open, which is why the menu lives on the
        // heap and deletes itself on closing.
        QMenu* menu = makeMoreActionsMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(moreButton_->mapToGlobal(QPoint(0, moreButton_->height() + 4)));
    });
    batchButton_ = glass(txt("gestures.batch.manage"), ModernGlassButtonKind::secondary, false, document_);
    batchButton_->setObjectName(QStringLiteral("gestures.batch.button"));
    batchButton_->setToolTip(txt("gestures.batch.manage"));
    // refresh() shows this button in batch mode and hides it otherwise, with the exit text while
    // it is visible. In practice a click on it therefore leaves batch mode.
    batchButton_->hide();
    connect(batchButton_, &QAbstractButton::clicked, this, [this] { model_->toggleBatchMode(); });
    // Tab goes left to right: the more button sits left of New Gesture.
    QWidget::setTabOrder(moreButton_, addButton_);
}

// The profile pop-up and its buttons, the search field and the learning filter.
void GestureRulesPage::buildProfileRow() {
    profilePopUp_ = new GlassPopupButton(document_);
    profilePopUp_->setObjectName(QStringLiteral("gestures.profile"));
    profilePopUp_->setToolTip(txt("gestures.profile.auto_switch_hint"));
    // activated is emitted for a person's choice and not for setCurrentIndex(), so rebuilding the
    // list in refreshProfilePopUp() does not select a profile. currentIndexChanged would also fire
    // during the rebuild.
    connect(profilePopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { model_->selectProfile(index); });
    addProfileButton_ = iconButton(QStringLiteral("plus"), document_);
    addProfileButton_->setObjectName(QStringLiteral("gestures.profile.add"));
    addProfileButton_->setToolTip(txt("gestures.profile.add.title"));
    addProfileButton_->setAccessibleName(txt("gestures.profile.add.a11y"));
    connect(addProfileButton_, &QAbstractButton::clicked, this, [this] { addProfileClicked(); });
    removeProfileButton_ = iconButton(QStringLiteral("minus"), document_);
    removeProfileButton_->setObjectName(QStringLiteral("gestures.profile.remove"));
    removeProfileButton_->setToolTip(txt("gestures.profile.delete.title"));
    removeProfileButton_->setAccessibleName(txt("gestures.profile.remove.a11y"));
    connect(removeProfileButton_, &QAbstractButton::clicked, this, [this] { model_->removeSelectedProfile(); });
    profileInfoButton_ = iconButton(QStringLiteral("info.circle"), document_);
    profileInfoButton_->setToolTip(txt("gestures.profile.auto_switch_hint"));
    profileInfoButton_->setAccessibleName(txt("gestures.profile.info_title"));
    connect(profileInfoButton_, &QAbstractButton::clicked, this, [this] {
        // The alert needs both a state and an alert presenter; if either is missing the click has
        // no effect.
        if (auto* state = model_->appState(); state && state->windows().alerts) {
            state->windows().alerts->present({AlertPresenter::Style::informational, L10n::tr("gestures.profile.info_title"),
                                              L10n::tr("gestures.profile.info_message"), {L10n::tr("common.confirm")}},
                                             true, {});
        }
    });
    searchField_ = new GlassTextField(document_);
    searchField_->setClearsOnEscape(true);
    searchField_->setObjectName(QStringLiteral("gestures.search"));
    searchField_->setPlaceholderText(txt("gestures.search_placeholder"));
    // Read as what it searches, not as the page's subtitle above it.
    searchField_->setAccessibleName(txt("gestures.search_placeholder"));
    // textChanged also fires when refresh() writes the model's query into the field. The flag
    // tells the two apart; without it, that write would go back to the model as a new search in
    // the middle of a refresh.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!refreshing_) model_->setSearchQuery(text.toStdString());
    });
    learningPopUp_ = new GlassPopupButton(document_);
    learningPopUp_->setObjectName(QStringLiteral("gestures.learningFilter"));
    // The position in this list is the value the model stores: choosing the third entry calls
    // setLearningFilter(2), and refresh() selects index 2 again from filters().learning. A
    // reordered or inserted entry needs the same change on the model's side.
    for (const char* key : {"gestures.learning_filter.all", "gestures.learning_filter.common", "gestures.learning_filter.learning",
                            "gestures.learning_filter.unused"}) {
        learningPopUp_->addItem(txt(key));
    }
    connect(learningPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { model_->setLearningFilter(index); });
}

// The conflict and optimizer banners, hidden until they have something to say.
void GestureRulesPage::buildBanners() {
    conflictCard_ = new ModernCardBox(QRectF(24, 454, 622, 36), 10, document_);
    conflictCard_->setObjectName(QStringLiteral("gestures.conflict"));
    conflictCard_->setSemanticBorderColor(ModernTheme::accentOrange().withAlpha(0.35));
    conflictCard_->hide();
    conflictIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("exclamationmark.triangle.fill"), 14, ModernTheme::accentOrange(), 20, conflictCard_);
    conflictLabel_ = createCleanLabel({}, 12, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, conflictCard_);
    conflictAction_ = glass(txt("gestures.conflict.view_details"), ModernGlassButtonKind::secondary, true, conflictCard_);
    conflictAction_->setObjectName(QStringLiteral("gestures.conflict.details"));
    // The conflicts are read at the time of the click and not captured when the banner appeared.
    // If they have cleared since, there is nothing to list and no alert opens.
    connect(conflictAction_, &QAbstractButton::clicked, this, [this] {
        const auto& conflicts = model_->detectedConflicts();
        auto* state = model_->appState();
        if (conflicts.empty() || !state || !state->windows().alerts) return;
        state->windows().alerts->present({AlertPresenter::Style::warning, L10n::tr("gestures.conflict.details.title"),
                                          L10n::tr("gestures.conflict.details.message", GestureConflictDetector::formattedAppNames(conflicts)),
                                          {L10n::tr("common.confirm")}},
                                         true, {});
    });
    optimizerCard_ = new ModernCardBox(QRectF(24, 454, 622, 36), 10, document_);
    optimizerCard_->setObjectName(QStringLiteral("gestures.optimizer"));
    optimizerCard_->hide();
    optimizerIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("lightbulb.fill"), 14, ModernTheme::accentOrange(), 20, optimizerCard_);
    optimizerLabel_ = createCleanLabel({}, 12, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, optimizerCard_);
    optimizerAction_ = glass(txt("optimizer.banner.action"), ModernGlassButtonKind::secondary, true, optimizerCard_);
    connect(optimizerAction_, &QAbstractButton::clicked, this, [this] { model_->showOptimizer(); });
}

// The starter-pack section: its capsule, title, buttons and one card per pack.
void GestureRulesPage::buildStarterPacks() {
    packsSection_ = new QWidget(document_);
    packsSection_->setObjectName(QStringLiteral("gestures.packs.strip"));
    packsCapsule_ = new ModernCardBox(QRectF(0, 0, 622, 38), 10, packsSection_);
    packsSparkle_ = ModernUI::makeSymbolImageView(QStringLiteral("sparkles"), 13.5, ModernTheme::secondaryLabel(), 20, packsSection_);
    packsTitle_ = createCleanLabel({}, 12.5, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, packsSection_);
    packsTitle_->setObjectName(QStringLiteral("gestures.packs.title"));
    packsClearFilter_ = glass(txt("gestures.packs.btn_clear_filter"), ModernGlassButtonKind::secondary, true, packsSection_);
    packsClearFilter_->setObjectName(QStringLiteral("gestures.packs.clear_filter"));
    packsClearFilter_->hide();
    connect(packsClearFilter_, &QAbstractButton::clicked, this, [this] { model_->clearScenePackFilter(); });
    packsCollapse_ = glass({}, ModernGlassButtonKind::secondary, true, packsSection_);
    packsCollapse_->setObjectName(QStringLiteral("gestures.packs.toggle"));
    connect(packsCollapse_, &QAbstractButton::clicked, this, [this] { toggleStarterPacksCollapsed(); });
    // The cards are made once, in the order of StarterScenePack::all(), and refreshPacks() pairs
    // cards and packs by index, so both must keep the same order. The callbacks capture a copy of
    // the id, which stays valid whatever becomes of the pack object.
    for (const auto& pack : StarterScenePack::all()) {
        auto* card = new StarterScenePackCard(pack, measurer_, packsSection_);
        const std::string id = pack.id;
        card->onEnablePack = [this, id] { model_->enableStarterPack(id); };
        card->onFilterPack = [this, id] { model_->toggleScenePackFilter(id); };
        card->onPracticePack = [this, id] { model_->practiceStarterPack(id); };
        packCards_.push_back(card);
    }
}

// The category filter bar and the batch bar over it.
void GestureRulesPage::buildBars() {
    // As with the learning filter, a segment's position is the category index given to the model:
    // all is 0 and script is 4. refresh() selects the segment by the same number, so the order
    // here is part of the model's contract.
    filterBar_ = new ModernFilterSegmentBar(
        {txt("gestures.filter.all"), txt("gestures.filter.window"), txt("gestures.filter.shortcut"), txt("gestures.filter.system"),
         txt("gestures.filter.script")},
        document_);
    filterBar_->setObjectName(QStringLiteral("gestures.filterBar"));
    filterBar_->onSelectionChanged = [this](int index) { model_->setCategoryFilter(index); };
    batchBar_ = new ModernCardBox(QRectF(24, 404, 622, 32), 10, document_);
    batchBar_->setObjectName(QStringLiteral("gestures.batchBar"));
    batchBar_->hide();
    batchSelectAll_ = glass(txt("gestures.batch.select_all"), ModernGlassButtonKind::secondary, true, batchBar_);
    connect(batchSelectAll_, &QAbstractButton::clicked, this, [this] { model_->selectAll(); });
    batchDeselectAll_ = glass(txt("gestures.batch.deselect_all"), ModernGlassButtonKind::secondary, true, batchBar_);
    connect(batchDeselectAll_, &QAbstractButton::clicked, this, [this] { model_->deselectAll(); });
    batchCopyToGlobal_ = glass(txt("gestures.batch.copy_to_global"), ModernGlassButtonKind::secondary, true, batchBar_);
    batchCopyToGlobal_->setObjectName(QStringLiteral("gestures.batch.copyToGlobal"));
    connect(batchCopyToGlobal_, &QAbstractButton::clicked, this, [this] { model_->batchCopyToGlobal(); });
    batchCount_ = createCleanLabel(QStringLiteral("0 / 0"), 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, batchBar_);
    batchCount_->setFontSpec(FontSpec{12, FontWeight::medium, true});
    // The zero is a starting value; refreshBatchBar() puts the real count into the title and
    // disables the button while nothing is selected.
    batchDelete_ = glass(q(L10n::tr("gestures.batch.delete_selected", 0)), ModernGlassButtonKind::destructive, true, batchBar_);
    batchDelete_->setObjectName(QStringLiteral("gestures.batch.delete"));
    connect(batchDelete_, &QAbstractButton::clicked, this, [this] { model_->performBatchDelete(); });
}

// The rule list's container, its scrolled rows and the empty state.
void GestureRulesPage::buildRuleList() {
    cardContainer_ = new ModernCardBox(QRectF(24, 24, 622, 372), 12, document_);
    cardContainer_->setObjectName(QStringLiteral("gestures.list"));
    scroll_ = ModernUI::makeOverlayScrollView(cardContainer_);
    // Created without a parent because setWidget() takes ownership of it.
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("gestures.rows"));
    scroll_->setWidget(list_);
    // relayout() sizes the rows widget by hand from the number of cards. With a resizable widget
    // the scroll area would set the size itself and work against that.
    scroll_->setWidgetResizable(false);
    // The cards sit on the container's own surface.
    list_->setAutoFillBackground(false);
    // A sibling of the scroll area inside the same container, so it covers the list instead of
    // taking a row in it. relayout() raises it whenever it has a frame.
    emptyState_ = new QWidget(cardContainer_);
    emptyState_->setObjectName(QStringLiteral("gestures.empty"));
    emptyState_->hide();
    emptyTitle_ = createCleanLabel({}, 15, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignHCenter, emptyState_);
    emptySubtitle_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::regular, ModernTheme::tertiaryLabel(), Qt::AlignHCenter, emptyState_);
    emptyAdd_ = glass(txt("teaching.empty.add_gesture"), ModernGlassButtonKind::primary, false, emptyState_);
    connect(emptyAdd_, &QAbstractButton::clicked, this, [this] { model_->addGesture(); });
    emptyMenuWizard_ = glass(txt("menu_wizard.empty_btn"), ModernGlassButtonKind::secondary, false, emptyState_);
    emptyMenuWizard_->setLeadingSymbol(QStringLiteral("list.bullet.rectangle"), 11.5);
    emptyMenuWizard_->setObjectName(QStringLiteral("gestures.empty.menuWizard"));
    connect(emptyMenuWizard_, &QAbstractButton::clicked, this, [this] { model_->openMenuBatchWizard(); });
    emptyGlobal_ = glass(txt("teaching.empty.choose_global"), ModernGlassButtonKind::secondary, false, emptyState_);
    connect(emptyGlobal_, &QAbstractButton::clicked, this, [this] { model_->selectGlobalProfile(); });
}

// For a kit button the padding is at least 20 and the sum is rounded up, so the title is not cut
// by a fraction of a pixel. With a content width of 61.3, a padding of 12 and a minimum of 70, the
// result is ceil(20 + 61.3) = 82. Other button types are measured by fitWidthToTitle().
double GestureRulesPage::fitWidth(QAbstractButton* button, double minWidth, double padding) const {
    if (auto* g = qobject_cast<ModernGlassButton*>(button)) {
        const double width = std::max(minWidth, std::ceil(std::max(padding, 20.0) + g->measuredContentWidth()));
        return width;
    }
    return fitWidthToTitle(button, minWidth, padding);
}

// Brings the whole page in line with the model and may be called at any time after build(). Texts,
// visibility and cards come first and relayout() after them, because the layout measures the
// current texts and places the cards that exist by then.
void GestureRulesPage::refresh() {
    refreshing_ = true;
    refreshProfilePopUp();
    const auto& filters = model_->filters();
    // While a person types, the model already holds the same text and the field is left alone.
    // Writing it anyway would move the cursor to the end and drop the selection and undo history
    // after each letter.
    if (searchField_->text().toStdString() != filters.searchQuery) searchField_->setText(q(filters.searchQuery));
    if (learningPopUp_->currentIndex() != filters.learning) learningPopUp_->setCurrentIndex(filters.learning);
    if (filterBar_->selectedIndex() != filters.category) filterBar_->select(filters.category);
    refreshing_ = false;

    batchButton_->setVisible(model_->isBatchMode());
    batchButton_->setText(txt(model_->isBatchMode() ? "gestures.batch.exit" : "gestures.batch.manage"));
    // The filter bar and the batch bar take turns: exactly one of them is visible, depending on
    // batch mode.
    filterBar_->setVisible(!model_->isBatchMode());
    batchBar_->setVisible(model_->isBatchMode());
    refreshBanners();
    refreshPacks();
    refreshBatchBar();
    refreshCards();

    const auto empty = model_->emptyState();
    emptyState_->setVisible(empty.visible);
    if (empty.visible) {
        emptyTitle_->setText(q(L10n::tr(empty.titleKey)));
        emptySubtitle_->setText(q(L10n::tr(empty.subtitleKey)));
        emptyAdd_->setVisible(empty.showAdd);
        emptyMenuWizard_->setVisible(empty.showMenuWizard);
        emptyGlobal_->setVisible(empty.showGlobal);
    }
    strip_->refresh();
    relayout();
    // This follows relayout() because scrolling to a card needs its final position. If the rule
    // has no card yet, for example because a filter leaves it out, the request stays pending and a
    // later refresh tries again. consumeReveal() comes before the pulse so that the next refresh
    // does not scroll and highlight once more.
    if (const auto reveal = model_->pendingRevealRuleID()) {
        if (auto* card = cardFor(*reveal)) {
            model_->consumeReveal();
            scroll_->ensureWidgetVisible(card, 0, 8);
            // On a page that scrolls itself, the list comes into view too.
            pageScroll_->ensureWidgetVisible(cardContainer_, 0, 0);
            card->startRevealPulse();
        }
    }
}

void GestureRulesPage::refreshProfilePopUp() {
    // Clearing and refilling a combo box changes its current index several times. The blocker
    // keeps those passing values from reaching listeners.
    const QSignalBlocker quiet(profilePopUp_);
    profilePopUp_->clear();
    // An application's profile carries the application's icon; one not read yet comes later.
    bool iconPending = false;
    for (const auto& profile : model_->profiles()) {
        const std::string name = profile.displayName();
        std::optional<QImage> icon;
        if (!profile.isGlobal() && !profile.bundleIdentifier.empty()) {
            QPointer<GestureRulesPage> page(this);
            // Only the first icon that is still missing gets a callback; later ones are requested
            // with an empty one. With three icons unread, one arrival rebuilds the pop-up once,
            // and that pass attaches a new callback to whichever icon is still missing. One
            // callback for each icon would rebuild the list for each arrival.
            icon = ApplicationIconImage::cachedOrRead({profile.bundleIdentifier, 0, ""}, name, 16, devicePixelRatioF(), iconPending ? std::function<void()>{} : [page] {
                if (page) page->refreshProfilePopUp();
            });
            iconPending = iconPending || !icon;
        }
        if (icon) {
            profilePopUp_->addItem(QIcon(QPixmap::fromImage(*icon)), q(name));
        } else {
            profilePopUp_->addItem(q(name));
        }
    }
    // The index is held to the last entry, so a selection of 4 in a list of three profiles shows
    // index 2. An empty list is skipped, as it has no entry to show.
    if (profilePopUp_->count() > 0) profilePopUp_->setCurrentIndex(std::min(model_->selectedProfileIndex(), profilePopUp_->count() - 1));
    const bool removable = model_->isProfileRemovable();
    removeProfileButton_->setEnabled(removable);
    removeProfileButton_->setVisible(removable);
}

void GestureRulesPage::refreshBanners() {
    const auto& conflicts = model_->detectedConflicts();
    conflictCard_->setVisible(!conflicts.empty());
    if (!conflicts.empty()) {
        conflictLabel_->setText(q(L10n::tr("gestures.conflict.banner", GestureConflictDetector::formattedAppNames(conflicts))));
    }
    const auto& advice = model_->pendingRecommendations();
    const bool shown = model_->showsOptimizerBanner();
    optimizerCard_->setVisible(shown);
    // One card serves two messages, and recommendations win over a behaviour insight. The tooltip
    // is cleared on the paths without an insight, so the text of an earlier one does not linger on
    // a label that now says something else. The texts are set even while the card is hidden.
    if (!advice.empty()) {
        optimizerLabel_->setText(q(L10n::tr("optimizer.banner.desc", advice.size())));
        optimizerLabel_->setToolTip({});
        optimizerAction_->setText(txt("optimizer.banner.action"));
    } else if (shown && model_->behaviorInsight()) {
        // The label cuts the insight at its tail; the tooltip holds all of it.
        const auto message = q(model_->behaviorInsight()->message);
        optimizerLabel_->setText(message);
        optimizerLabel_->setToolTip(message);
        optimizerAction_->setText(txt("behavior.banner.action"));
    } else {
        optimizerLabel_->setToolTip({});
    }
}

void GestureRulesPage::refreshPacks() {
    packsCollapse_->setText(txt(packsCollapsed_ ? "gestures.v2.packs_btn_expand_short" : "gestures.v2.packs_btn_collapse_short"));
    // An optional id: an empty one means that no pack filter is active. It then equals no pack's
    // id below, so no card is marked as the active filter.
    const auto& active = model_->filters().scenePackID;
    packsClearFilter_->setVisible(active.has_value());
    packsTitle_->setText(txt(packsCollapsed_ ? "gestures.v2.packs_collapsed_summary" : "gestures.packs.title"));
    packsTitle_->setFontSpec(FontSpec{12.5, packsCollapsed_ ? FontWeight::medium : FontWeight::semibold});
    packsTitle_->setToolTip(packsCollapsed_ ? packsTitle_->text() : QString());
    const auto* profile = model_->selectedProfile();
    const auto& packs = StarterScenePack::all();
    // The loop stops at the shorter of the two lists, so a difference in length cannot run past
    // the end of either. Without a selected profile there is nothing to count and the cards keep
    // their last numbers.
    for (std::size_t i = 0; i < packs.size() && i < packCards_.size(); ++i) {
        if (profile) packCards_[i]->update(packs[i].activeCounts(*profile), active == packs[i].id);
    }
}

void GestureRulesPage::refreshBatchBar() {
    const auto selected = static_cast<std::int64_t>(model_->selectedRuleIDs().size());
    // Selected rules against the rules that pass the filters: three ticked with twelve rows shown
    // reads "3 / 12".
    batchCount_->setText(QStringLiteral("%1 / %2").arg(selected).arg(model_->filteredRules().size()));
    batchDelete_->setText(q(L10n::tr("gestures.batch.delete_selected", selected)));
    batchDelete_->setEnabled(selected > 0);
    // Index 0 is treated as the global profile, from which there is nothing to copy to global.
    // refreshCards() uses the same test for the cards' merge item.
    batchCopyToGlobal_->setEnabled(selected > 0 && model_->selectedProfileIndex() > 0);
}

// Cards are reused by position: card 0 shows whatever rule is first after filtering. Callbacks and
// content are therefore set again for all rows on each refresh, or a card would go on acting for
// the rule it showed before. Cards are added or removed only when the number of rows changes.
void GestureRulesPage::refreshCards() {
    const auto& rows = model_->filteredRules();
    // One common pill column: the widest trigger of the rows, between 72 and 132.
    double slot = 72;
    for (const auto& row : rows) {
        // Caps a single pill at 132 and keeps the widest so far. Natural widths of 60, 95 and 110
        // give a common slot of 110; widths of 60 and 150 give 132; no rows at all give 72.
        slot = std::max(slot, std::min(132.0, BadgeMetrics::strokePillNaturalWidth(measurer_, q(row.rule.gestureType.compactTrigger()))));
    }
    pillSlotWidth_ = std::min(slot, 132.0);
    while (cards_.size() < rows.size()) {
        auto* card = new GestureRuleCard(measurer_, list_);
        cards_.push_back(card);
    }
    while (cards_.size() > rows.size()) {
        // A card may be the one whose click led here: it goes once its event has been handled.
        cards_.back()->hide();
        cards_.back()->deleteLater();
        cards_.pop_back();
    }
    // The viewport can still be very narrow before the first real layout, so a card is never
    // configured for less than 200. relayout() corrects the width once the scroll area has its
    // frame.
    const double width = std::max(200.0, scroll_->viewport()->width() * 1.0);
    const auto trigger = model_->triggerButton();
    const bool mergeEnabled = model_->selectedProfileIndex() > 0;
    // The shown application decides what a close shortcut closes (none for the global profile).
    std::optional<std::string> closeScopeApplication;
    if (const auto* profile = model_->selectedAppProfile()) closeScopeApplication = profile->bundleIdentifier;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* card = cards_[i];
        const auto& rule = rows[i].rule;
        // The values are matched to Content by position. Batch mode and the selected flag are
        // neighbouring booleans, so swapping them would still compile; keep this list in the order
        // of the struct's fields.
        GestureRuleCard::Content content{rule,
                                         model_->usageText(rule),
                                         model_->isBatchMode(),
                                         model_->selectedRuleIDs().contains(rule.id),
                                         pillSlotWidth_,
                                         trigger,
                                         model_->globalDiff(rule),
                                         CloseScopeUI::inferScope(rule.action, closeScopeApplication)};
        // The callbacks capture copies, an id or a whole rule, and not references into
        // filteredRules(), whose rows can change before a click arrives. Toggle, delete and tick
        // need only the id; edit, demo and merge work with the rule as it was at this refresh.
        const UUID id = rule.id;
        card->onToggle = [this, id](bool on) { model_->setRuleEnabled(id, on); };
        card->onDelete = [this, id] { model_->confirmDeleteRule(id); };
        card->onEdit = [this, rule] {
            // In batch mode a click on the card ticks it, so a request to edit is dropped here.
            if (!model_->isBatchMode()) model_->editRule(rule);
        };
        card->onDemo = [this, rule] { model_->openPractice(rule); };
        card->onCheck = [this, id](bool on) { model_->setRuleSelected(id, on); };
        card->onMergeToGlobal = [this, rule] { model_->copyRuleToGlobal(rule); };
        card->mergeEnabled = mergeEnabled;
        // Rows are 78 apart: 76 for the card and 2 for the gap. This is a first position;
        // relayout() adds a top margin of 6, so the fourth card goes from 234 to 240.
        card->setGeometry(0, int(i) * 78, int(width), int(GestureRuleCard::rowHeight));
        card->configure(content, width);
        card->show();
    }
}

// Answers null when the rule has no card, which callers have to expect because filters can hide
// it. A card that was never configured holds no id and so matches nothing.
GestureRuleCard* GestureRulesPage::cardFor(const UUID& ruleID) const {
    for (auto* card : cards_) {
        if (card->representedRuleID() == ruleID) return card;
    }
    return nullptr;
}

// Works in four steps: place the save strip, gather measurements and visibility into the input,
// compute the frames, and apply them. It reads the widgets' present texts, so it has to run again
// after a change of text, font or visibility that affects size.
void GestureRulesPage::relayout() {
    // Inside a window that is not shown nothing moves; the page lays itself out when it appears.
    if (parentWidget() && !window()->isVisible()) return;
    // The save strip stands in the content column, as on the other settings pages.
    const double column = std::clamp(width() - 48.0, 320.0, RulesPageLayout::maximumContentWidth);
    // Laying out the strip also answers how much height it takes at the bottom. It comes first
    // because the scrolled part gets what is left, held at zero if the strip needs more than the
    // page has.
    const double stripSpace = strip_ ? strip_->layout(this, SettingsSaveFeedback::visibleWidth(width(), column)) : 0;
    const double room = std::max(height() - stripSpace, 0.0);
    pageScroll_->setGeometry(0, 0, width(), int(room));
    RulesPageLayoutInput in;
    in.width = width();
    in.height = room;
    in.batchMode = model_->isBatchMode();
    in.packsCollapsed = packsCollapsed_;
    in.profileRemovable = model_->isProfileRemovable();
    in.showConflictBanner = !model_->detectedConflicts().empty();
    in.showOptimizerBanner = model_->showsOptimizerBanner();
    in.clearFilterVisible = model_->filters().scenePackID.has_value();
    in.mergeButtonShown = model_->selectedProfileIndex() > 0;
    const auto empty = model_->emptyState();
    in.emptyStateVisible = empty.visible;
    in.emptyAddVisible = empty.showAdd;
    in.emptyMenuWizardVisible = empty.showMenuWizard;
    in.emptyGlobalVisible = empty.showGlobal;
    in.packCardCount = packCards_.size();
    // All pack cards get one common height: that of the tallest card at the offered width, and at
    // least 114. If the cards need 98, 120 and 131, each is laid out 131 high. The width is a
    // parameter because the layout decides it, and text may wrap differently at each width.
    in.packCardHeight = [&](double w) {
        double h = 114;
        for (const auto* card : packCards_) h = std::max(h, card->neededHeight(w));
        return h;
    };
    in.titleHeight = std::ceil(measurer_.lineSize(title_->text(), FontSpec{20, FontWeight::bold}).height());
    const QString subtitle = subtitle_->text();
    in.subtitleHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, subtitle, FontSpec{12}, w); };
    // The layout knows buttons only by enum value and asks for their widths through fit, which
    // looks them up here. at() throws for a missing key, so a button that the layout starts to
    // measure has to be added to this map as well.
    const std::map<RulesPageButton, QAbstractButton*> buttons = {
        {RulesPageButton::add, addButton_},
        {RulesPageButton::batch, batchButton_},
        {RulesPageButton::conflictAction, conflictAction_},
        {RulesPageButton::optimizerAction, optimizerAction_},
        {RulesPageButton::packsCollapse, packsCollapse_},
        {RulesPageButton::packsClearFilter, packsClearFilter_},
        {RulesPageButton::batchSelectAll, batchSelectAll_},
        {RulesPageButton::batchDeselectAll, batchDeselectAll_},
        {RulesPageButton::batchCopyToGlobal, batchCopyToGlobal_},
        {RulesPageButton::batchDelete, batchDelete_},
        {RulesPageButton::emptyAdd, emptyAdd_},
        {RulesPageButton::emptyMenuWizard, emptyMenuWizard_},
        {RulesPageButton::emptyGlobal, emptyGlobal_},
    };
    // This and the other functions in the input capture local variables by reference. They are
    // valid only while relayout() runs, so the input must not be stored for later use.
    in.fit = [&](RulesPageButton b, double minWidth, double padding) { return fitWidth(buttons.at(b), minWidth, padding); };
    in.learningTitleWidth = measurer_.lineSize(learningPopUp_->currentText(), popUpTitleFont).width();
    in.profileTitleWidth = measurer_.lineSize(profilePopUp_->currentText(), popUpTitleFont).width() + profilePopUp_->leadingIconWidth();
    in.searchFittingHeight = searchField_->sizeHint().height();
    // A fixed sample with an ascender and a descender gives the height of a line even while the
    // label itself has no text. The title of the empty state is measured the same way.
    in.bannerLabelHeight = std::ceil(measurer_.lineSize(QStringLiteral("Ag"), FontSpec{12, FontWeight::medium}).height());
    in.packsTitleNaturalWidth = ModernUI::naturalSingleLineWidth(measurer_, packsTitle_->text(), packsTitle_->font());
    in.packsTitleHeight = std::ceil(measurer_.lineSize(packsTitle_->text(), packsTitle_->font()).height());
    in.batchCountHeight = std::ceil(measurer_.lineSize(batchCount_->text(), batchCount_->font()).height());
    in.emptyTitleHeight = std::ceil(measurer_.lineSize(QStringLiteral("Ag"), FontSpec{15, FontWeight::semibold}).height());
    const QString emptyText = emptySubtitle_->text();
    in.emptySubtitleHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, emptyText, FontSpec{12}, w); };
    layout_ = RulesPageLayout::compute(in);
    // The list keeps room for two rules: a shorter page is laid out taller, narrower by the bar,
    // and scrolls (the narrower column may wrap the subtitle once more, hence the second look).
    for (int pass = 0; pass < 2 && layout_.cardContainer.size.height < minimumListHeight; ++pass) {
        // The scroll bar's width is taken off once, in the first pass. The second pass keeps that
        // width and only adds the height that is still missing.
        if (pass == 0) in.width = std::max(width() - double(pageScroll_->verticalScrollBar()->sizeHint().width()), 0.0);
        // Adds exactly what the list lacks: a list frame 50 too short makes the document 50
        // taller. The document is then higher than the scroll area's room, and that is what makes
        // the page scroll.
        in.height += minimumListHeight - layout_.cardContainer.size.height;
        layout_ = RulesPageLayout::compute(in);
    }
    // Read after the passes above, since these may have changed both values. The frames are
    // flipped against this height, so using the page's own height on a page that scrolls would
    // shift the document's children.
    const double W = in.width;
    const double H = in.height;
    document_->resize(int(W), int(H));
    const auto& o = layout_;

    title_->setGeometry(qtFrame(o.title, H));
    subtitle_->setGeometry(qtFrame(o.subtitle, H));
    addButton_->setGeometry(qtFrame(o.addButton, H));
    moreButton_->setGeometry(qtFrame(o.moreButton, H));
    if (o.batchButtonVisible) batchButton_->setGeometry(qtFrame(o.batchButton, H));
    profilePopUp_->setGeometry(qtFrame(o.profilePopUp, H));
    addProfileButton_->setGeometry(qtFrame(o.addProfileButton, H));
    removeProfileButton_->setGeometry(qtFrame(o.removeProfileButton, H));
    removeProfileButton_->setVisible(o.removeProfileVisible);
    profileInfoButton_->setGeometry(qtFrame(o.profileInfoButton, H));
    searchField_->setGeometry(qtFrame(o.searchField, H));
    learningPopUp_->setGeometry(qtFrame(o.learningFilter, H));
    if (in.showConflictBanner) {
        conflictCard_->setGeometry(qtFrame(o.conflictBanner, H));
        // The parts of a banner are placed within the banner, so they are flipped against its
        // height of 36 and not the document's. If the height of the banners changes in the layout,
        // these numbers have to change with it.
        conflictIcon_->setGeometry(qtFrame(o.conflictIcon, 36));
        conflictLabel_->setGeometry(qtFrame(o.conflictLabel, 36));
        conflictAction_->setGeometry(qtFrame(o.conflictAction, 36));
    }
    if (in.showOptimizerBanner) {
        optimizerCard_->setGeometry(qtFrame(o.optimizerBanner, H));
        optimizerIcon_->setGeometry(qtFrame(o.optimizerIcon, 36));
        optimizerLabel_->setGeometry(qtFrame(o.optimizerLabel, 36));
        optimizerAction_->setGeometry(qtFrame(o.optimizerAction, 36));
    }
    packsSection_->setVisible(o.packsSectionVisible);
    if (o.packsSectionVisible) {
        packsSection_->setGeometry(qtFrame(o.packsSection, H));
        packsCapsule_->setVisible(o.packsCapsuleVisible);
        if (o.packsCapsuleVisible) packsCapsule_->setGeometry(topDown(o.packsCapsule));
        packsSparkle_->setGeometry(topDown(o.packsSparkle));
        packsCollapse_->setGeometry(topDown(o.packsCollapseButton));
        packsTitle_->setGeometry(topDown(o.packsTitle));
        if (in.clearFilterVisible) packsClearFilter_->setGeometry(topDown(o.packsClearFilter));
        for (std::size_t i = 0; i < packCards_.size(); ++i) {
            packCards_[i]->setVisible(o.packCardsVisible);
            // The second test covers a layout that returns fewer frames than there are cards; such
            // a card keeps its old frame. The contents get the unrounded size, while the card's
            // own geometry is rounded to pixels.
            if (o.packCardsVisible && i < o.packCards.size()) {
                packCards_[i]->setGeometry(topDown(o.packCards[i]));
                packCards_[i]->layoutContents(o.packCards[i].size.width, o.packCards[i].size.height);
            }
        }
    }
    filterBar_->setGeometry(qtFrame(o.filterBar, H));
    batchBar_->setGeometry(qtFrame(o.batchBar, H));
    // The buttons in the batch bar are flipped against the bar's height of 32, in the same way as
    // the banners' parts are against 36.
    batchSelectAll_->setGeometry(qtFrame(o.batchSelectAll, 32));
    batchDeselectAll_->setGeometry(qtFrame(o.batchDeselectAll, 32));
    batchCopyToGlobal_->setVisible(in.mergeButtonShown);
    if (in.mergeButtonShown) batchCopyToGlobal_->setGeometry(qtFrame(o.batchCopyToGlobal, 32));
    batchDelete_->setGeometry(qtFrame(o.batchDelete, 32));
    batchCount_->setGeometry(qtFrame(o.batchCount, 32));
    cardContainer_->setGeometry(qtFrame(o.cardContainer, H));
    // The inset of 2 keeps the rows off the container's border. It must precede the width reading
    // below, because the viewport takes its width from this geometry.
    scroll_->setGeometry(cardContainer_->rect().adjusted(2, 2, -2, -2));
    // Three cards give 3 * 78 + 12 = 246. The first starts at 6 and the last ends at 6 + 156 + 76
    // = 238, which leaves 8 below it.
    const int rowsHeight = int(cards_.size()) * 78 + 12;
    const int listWidth = std::max(200, scroll_->viewport()->width());
    list_->resize(listWidth, rowsHeight);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        auto* card = cards_[i];
        // A card whose width is within one pixel of the list's is only moved, which spares it a
        // resize event. A larger difference sets the full geometry and so makes the card lay out
        // its contents again.
        if (std::abs(card->width() - listWidth) > 1) card->setGeometry(0, 6 + int(i) * 78, listWidth, int(GestureRuleCard::rowHeight));
        else card->move(0, 6 + int(i) * 78);
    }
    // A zero width means that the layout gave the empty state no frame, so its parts stay where
    // they were. Frames here are flipped against the height of the list's container, the parent of
    // the empty state.
    if (o.emptyState.size.width > 0) {
        const double ch = o.cardContainer.size.height;
        emptyState_->setGeometry(qtFrame(o.emptyState, ch));
        emptyTitle_->setGeometry(qtFrame(o.emptyTitle, ch));
        emptySubtitle_->setGeometry(qtFrame(o.emptySubtitle, ch));
        if (in.emptyAddVisible) emptyAdd_->setGeometry(qtFrame(o.emptyAdd, ch));
        if (in.emptyMenuWizardVisible) emptyMenuWizard_->setGeometry(qtFrame(o.emptyMenuWizard, ch));
        if (in.emptyGlobalVisible) emptyGlobal_->setGeometry(qtFrame(o.emptyGlobal, ch));
        emptyState_->raise();
    }
}

void GestureRulesPage::resizeEvent(QResizeEvent*) { relayout(); }

void GestureRulesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshing the conflict check also lays the page out for the size it appears at.
    model_->refreshConflicts();
}

void GestureRulesPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is resolved at paint time for the widget's current appearance, so a switch
    // between light and dark needs only a repaint.
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

void GestureRulesPage::keyPressEvent(QKeyEvent* event) {
    // Reached when the focused control has not used the key itself; Backspace in the search field
    // goes on editing the text. Outside batch mode, or with nothing selected, the key takes the
    // normal path to the parent.
    if (model_->isBatchMode() && !model_->selectedRuleIDs().empty() && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        model_->performBatchDelete();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GestureRulesPage::hideEvent(QHideEvent* event) {
    // Leaving the page keeps the typed intent for the next wizard and closes the open one, and
    // closes the chooser of a new profile's application, whose choice would land out of sight.
    pickerRequest_->cancel();
    if (aiWizardController_) {
        // The draft has to be read before closeWizard(), because closing may run
        // wizardDidDismiss() and clear the pointer. makeAIWizard() passes the text to the next
        // wizard as its initial intent.
        aiWizardDraftIntent_ = aiWizardController_->draftIntentText();
        aiWizardController_->closeWizard();
    }
    QWidget::hideEvent(event);
}

AIGestureWizardWindowController* GestureRulesPage::aiWizardController() const { return aiWizardController_.data(); }

// Keeps at most one wizard: a second request brings the open one to the front with its text
// intact. Nothing opens without a selected profile, without an AppState, or when the profile is no
// longer in the stored configuration. The pointer is stored before present(), so a dismissal
// during it already finds the right window.
void GestureRulesPage::openAIWizard() {
    if (aiWizardController_) {
        aiWizardController_->raise();
        aiWizardController_->activateWindow();
        return;
    }
    const auto* profile = model_->selectedProfile();
    if (!profile) return;
    auto* wizard = makeAIWizard(profile->id);
    if (!wizard) return;
    aiWizardController_ = wizard;
    wizard->present(window());
}

AppMenuBatchBindSheet* GestureRulesPage::menuBatchSheet() const { return menuBatchSheet_.data(); }

// Needs an application profile, so with the global profile selected nothing opens. In contrast to
// the wizard, a sheet that is already open is dismissed and replaced, because the selection may
// have moved to another application since.
void GestureRulesPage::openMenuBatchWizard() {
    const auto* profile = model_->selectedAppProfile();
    if (!profile || !appState_) return;
    if (menuBatchSheet_) {
        menuBatchSheet_->dismissSheet();
        menuBatchSheet_.clear();
    }
    // Copied because the profile pointer belongs to the model and may not outlast a change there.
    // The rules go to the profile the sheet was opened for, even if another one is selected by the
    // time they are committed.
    const UUID profileID = profile->id;
    QPointer<GestureRulesPage> self(this);
    std::weak_ptr<AppState> weak = appState_;
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = profile->bundleIdentifier;
    o.targetAppName = profile->displayName();
    o.currentConfigProvider = [weak] {
        auto state = weak.lock();
        return state ? state->readCurrentConfiguration() : AppConfig{};
    };
    o.onCommitRules = [self, profileID](const std::vector<GestureRule>& rules, AppMenuBatchBindModel::CommitCompletion done) {
        // The completion is called even when the page is gone, with a rejection, so the sheet is
        // not left waiting for an answer.
        if (!self) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        self->model_->addMenuBatchRules(profileID, rules, std::move(done));
    };
    o.operations = options_.menuOperations;
    o.personalBoostProvider = options_.menuBoostProvider;
    auto* sheet = new AppMenuBatchBindSheet(std::move(o), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the destruction of a replaced sheet from clearing the pointer to its successor. When
    // destroyed is emitted, Qt has already nulled the guards of the dying sheet, so a newer sheet
    // compares unequal to this one and stays tracked.
    QPointer<AppMenuBatchBindSheet> guard(sheet);
    // The page forgets the sheet once it is gone; the sheet itself closes its window.
    connect(sheet, &QObject::destroyed, this, [self, guard] {
        if (self && self->menuBatchSheet_ == guard) self->menuBatchSheet_.clear();
    });
    menuBatchSheet_ = sheet;
    sheet->present(window());
}

// Builds a wizard for one profile without showing it or storing it in the page; openAIWizard()
// does both. The answer is null without an AppState or when the stored configuration lacks the
// profile. The window belongs to the page's window and deletes itself on closing.
AIGestureWizardWindowController* GestureRulesPage::makeAIWizard(const UUID& profileID) {
    if (!appState_) return nullptr;
    const auto config = appState_->readCurrentConfiguration();
    const auto found = std::find_if(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.id == profileID; });
    if (found == config.profiles.end()) return nullptr;
    QPointer<GestureRulesPage> self(this);
    std::weak_ptr<AppState> weak = appState_;
    AIGestureWizardModel::Options o;
    o.initialConfiguration = config.ai;
    // Asked again whenever the wizard needs the rules, so it sees those added since it opened.
    // With the page gone the answer is an empty list.
    o.rulesSource = [self, profileID] { return self ? self->currentRules(profileID) : std::vector<GestureRule>{}; };
    o.profileName = presentedProfileName(*found);
    o.environment.read = [weak] {
        auto state = weak.lock();
        return state ? state->readCurrentConfiguration().ai : AIConfig{};
    };
    o.environment.notifications = appState_->configuration().notifications;
    // A plain pointer into AppState, unlike the weak pointers in the callbacks around it. It keeps
    // nothing alive, so AppState has to exist for as long as the wizard uses it.
    o.environment.privacy = &appState_->privacy();
    o.streamClient = options_.wizardStreamClient ? *options_.wizardStreamClient : AIStreamClient::live();
    o.initialIntent = aiWizardDraftIntent_;
    // The profile id is fixed when the wizard is made, so the rule goes to that profile whatever
    // is selected when saving. If the page is gone the save is rejected, but the completion still
    // runs.
    o.onSave = [self, profileID](const GestureRule& rule, AIGestureWizardModel::SaveCompletion completion) {
        if (!self) return completion(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        self->saveWizardRule(rule, profileID, std::move(completion));
    };
    o.onDismiss = [self] {
        if (self) self->wizardDidDismiss();
    };
    // An empty answer means that there is nothing to add to the prompt, either because the state
    // is gone or because the journal yields no brief. The configuration is read at each call and
    // not captured.
    o.behaviorBlock = [weak](const std::set<std::string>& occupied) -> std::optional<std::string> {
        auto state = weak.lock();
        if (!state) return std::nullopt;
        const auto brief = BehaviorLearning::briefForAI(state->readCurrentConfiguration(), occupied, BehaviorJournal::shared(), state->privacy(),
                                                        platform::clock().wall());
        if (!brief) return std::nullopt;
        return brief->promptBlock();
    };
    // The script-risk question, asked once for the wizard and the rule editor alike.
    o.confirmScriptRisk = [weak](std::function<void(bool)> answer) {
        auto state = weak.lock();
        // If the question cannot be shown the answer is no, so a risky script is not confirmed by
        // default. Below, only the first button, save, counts as yes; any other response is a
        // refusal.
        if (!state || !state->windows().alerts) return answer(false);
        AlertPresenter::Alert box{AlertPresenter::Style::warning, L10n::tr("gestures.editor.script_risk.title"),
                                  L10n::tr("gestures.editor.script_risk.message"),
                                  {L10n::tr("gestures.ai_wizard.save"), L10n::tr("gestures.modal.cancel")}};
        state->windows().alerts->present(box, true, [answer](int response) { answer(response == AlertPresenter::firstButton); });
    };
    // The buttons are the other way round from the script question: firstButton is cancel and
    // answers false, firstButton + 1 is keep and answers true. Changing the order of the titles
    // means changing that comparison too. Without an alert presenter the answer is no.
    o.confirmControlCharacters = [weak](std::size_t hidden, std::function<void(bool)> answer) {
        auto state = weak.lock();
        if (!state || !state->windows().alerts) return answer(false);
        AlertPresenter::Alert box{AlertPresenter::Style::warning, L10n::tr("gestures.ai_wizard.control_characters.confirm_title"),
                                  L10n::tr("gestures.ai_wizard.control_characters.confirm_message", std::int64_t(hidden)),
                                  {L10n::tr("gestures.modal.cancel"), L10n::tr("gestures.ai_wizard.control_characters.keep")}};
        // Cancel is the first button, so Return does not keep them.
        state->windows().alerts->present(box, true, [answer](int response) { answer(response == AlertPresenter::firstButton + 1); });
    };
    auto* wizard = new AIGestureWizardWindowController(std::move(o), window());
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    return wizard;
}

std::vector<GestureRule> GestureRulesPage::currentRules(const UUID& profileID) const {
    if (!appState_) return {};
    // rulesOf() returns a function that reads the rules; the second pair of parentheses calls it
    // straight away.
    return RuleEditorCommit::rulesOf(appState_, profileID)();
}

// Only a successful save clears the kept draft and reloads the model, so after a rejection the
// text is still there for another try. The model is refreshed before the completion runs, so the
// page already knows the new rule when the wizard reacts. The completion gets the result even if
// the page has gone in the meantime.
void GestureRulesPage::saveWizardRule(const GestureRule& rule, const UUID& profileID, std::function<void(ConfigurationCommitResult)> completion) {
    QPointer<GestureRulesPage> self(this);
    RuleEditorCommit::into(appState_, profileID, std::nullopt)(rule, [self, completion](ConfigurationCommitResult result) {
        if (self && result.isSaved()) {
            self->aiWizardDraftIntent_.clear();
            self->model_->refreshFromStoredConfiguration();
        }
        completion(result);
    });
}

// The wizard still exists at this point, so its text can be kept for the next one. The pointer is
// only cleared and the window not deleted, since WA_DeleteOnClose takes care of that.
void GestureRulesPage::wizardDidDismiss() {
    if (aiWizardController_) aiWizardDraftIntent_ = aiWizardController_->draftIntentText();
    aiWizardController_.clear();
}

// Only files the request with the model. The scrolling and the highlight happen in refresh(), once
// the rule has a card.
void GestureRulesPage::revealRule(const UUID& ruleID, std::optional<UUID> profileID) { model_->revealRule(ruleID, profileID); }

void GestureRulesPage::setBatchMode(bool on) { model_->setBatchMode(on); }

// Changes the page without storing the choice; toggleStarterPacksCollapsed() does the storing.
// refreshPacks() comes before relayout() because the layout measures the title and the button
// text, and both differ between the two states.
void GestureRulesPage::setStarterPacksCollapsed(bool collapsed) {
    packsCollapsed_ = collapsed;
    refreshPacks();
    relayout();
}

// Makes a target in the starter-pack section visible before it is pointed out; other targets leave
// the page as it is. Batch mode and the collapsed state both feed the layout that decides what the
// section shows, so both are undone. The stored collapse preference stays as the person left it.
void GestureRulesPage::prepareToRevealSearchTarget(QWidget* target) {
    if (!target || !packsSection_ || (target != packsSection_ && !packsSection_->isAncestorOf(target))) return;
    if (model_->isBatchMode()) setBatchMode(false);
    if (packsCollapsed_) setStarterPacksCollapsed(false);
}

// The path for a person's own click: it flips the state and then stores the new value, which the
// constructor reads for the next page.
void GestureRulesPage::toggleStarterPacksCollapsed() {
    setStarterPacksCollapsed(!packsCollapsed_);
    (void)platform::UserDefaults::standard().setBool(hideStarterPacksKey, packsCollapsed_);
}

} // namespace morvane::app
