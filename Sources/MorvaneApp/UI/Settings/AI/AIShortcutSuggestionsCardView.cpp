/*
 * Shows shortcut suggestions on a settings card and wires its widgets to a
 * ShortcutSuggestionsCardModel. Clicks call the model; when the model reports a change,
 * modelChanged copies its state into the tabs, rows, banner and buttons, lays the card out again
 * and tells the host. Store and configuration notifications reach the model through the main loop.
 * Accepting a row and picking a shortcut in the learned-shortcuts window both end in
 * acceptCandidate, which opens either practice or a confirmation card. A single layout routine
 * both measures and places, so the reported height follows the same arithmetic as the drawing.
 * Callbacks that may outlive the card test a weak reference to alive_ before touching it.
 */
#include "MorvaneApp/UI/Settings/AI/AIShortcutSuggestionsCardView.hpp"

#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// Rounds to a whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
// Height the label's text needs when wrapped at the given width. The width is raised to at least
// 1, so a layout that has run out of room still measures against a positive width.
double wrapped(const KitLabel* label, double width) {
    return ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), std::max(width, 1.0));
}

// The parent owns the button, which is why the card keeps plain pointers. Title or symbol may be
// empty: refresh is built with a symbol alone, the banner's action with a title alone.
ModernGlassButton* glassButton(const QString& title, const QString& symbol, double symbolSize, KitControlSize size, QWidget* parent) {
    auto* button = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    button->setControlSize(size);
    button->setLeadingSymbol(symbol, symbolSize);
    return button;
}

// The review before anything is sent: a modal alert with the summary of what goes out.
bool confirmPreviewWithAlert(const AIShortcutPayloadPreview& preview, QWidget* parent) {
    QMessageBox box(QMessageBox::Information, loc("ai.suggestions.preview.title"), loc("ai.suggestions.preview.title"), QMessageBox::NoButton,
                    parent);
    box.setInformativeText(qs(L10n::tr("ai.suggestions.preview.message", preview.humanReadableSummary())));
    auto* proceed = box.addButton(AlertBoxes::buttonTitle(loc("ai.suggestions.preview.confirm")), QMessageBox::AcceptRole);
    box.addButton(AlertBoxes::buttonTitle(loc("action.cancel")), QMessageBox::RejectRole);
    box.exec();
    // Only a press on the confirming button counts as consent; cancelling or closing the box gives
    // false.
    return box.clickedButton() == proceed;
}

} // namespace

// The state is copied into both arguments rather than moved: their evaluation order is
// unspecified, so a move could leave live() with an empty pointer.
AIShortcutSuggestionsCardView::AIShortcutSuggestionsCardView(std::weak_ptr<AppState> state, QWidget* parent)
    : AIShortcutSuggestionsCardView(state, ShortcutSuggestionsCardModel::Environment::live(state), parent) {}

AIShortcutSuggestionsCardView::AIShortcutSuggestionsCardView(std::weak_ptr<AppState> state, ShortcutSuggestionsCardModel::Environment environment,
                                                             QWidget* parent)
    : ModernCardBox(QRectF(), 12, parent), state_(std::move(state)), model_(ShortcutSuggestionsCardModel::make(std::move(environment))) {
    setObjectName(QStringLiteral("ai.suggestions.card"));
    // With the application state already gone the center stays null, and observe() then skips the
    // configuration observer.
    if (auto owner = state_.lock()) configurationCenter_ = owner->configuration().notifications;
    std::weak_ptr<bool> alive = alive_;
    // The model's callbacks capture a bare this, so each one tests the weak flag first and does
    // nothing once the destructor has reset alive_.
    model_->onChange = [this, alive] {
        if (!alive.expired()) modelChanged();
    };
    model_->onNavigateToAIConfig = [this, alive] {
        if (!alive.expired() && onNavigateToAIConfig) onNavigateToAIConfig();
    };
    model_->confirmAIPayloadPreview = [this, alive](const AIShortcutPayloadPreview& preview) {
        // A test process never stops at a modal alert it cannot answer.
        if (alive.expired() || RuntimeStorage::isTestProcess()) return false;
        // window() is asked at the moment of the preview, so the alert belongs to the window the
        // card sits in by then, not the one it was constructed under.
        return confirmPreviewWithAlert(preview, window());
    };
    // The widgets must exist before anything can report a change, because modelChanged uses them
    // without null checks. That is why building comes first, then the observers, then the first
    // load of candidates.
    buildCard();
    observe();
    model_->reloadLocalCandidates();
}

AIShortcutSuggestionsCardView::~AIShortcutSuggestionsCardView() {
    // Resetting the flag comes first, so that closures already queued on the main loop find it
    // expired. The change callback is dropped before the request is cancelled, so that cancelling
    // cannot redraw a card that is being torn down.
    alive_.reset();
    model_->onChange = nullptr;
    model_->onNavigateToAIConfig = nullptr;
    model_->cancelAIRequest(true);
    // The learned-shortcuts window outlives the card: its "Make Gesture" opens the card of its own again.
    if (auto manager = activeRecordManager_.lock()) manager->onSelectForGestureCreation = nullptr;
    // Each token goes back to the center that issued it: the two stores use the default center,
    // the configuration its own.
    auto& center = platform::NotificationCenter::defaultCenter();
    if (storeObserver_) center.removeObserver(storeObserver_);
    if (clickStoreObserver_) center.removeObserver(clickStoreObserver_);
    if (configurationCenter_ && configObserver_) configurationCenter_->removeObserver(configObserver_);
}

void AIShortcutSuggestionsCardView::observe() {
    std::weak_ptr<bool> alive = alive_;
    // Builds an observer that calls the given model method from the main loop instead of inside
    // the notification. The flag is tested in the posted closure, since the card may be destroyed
    // between posting and running; until that test passes, this is only carried along, not used.
    auto relay = [this, alive](void (ShortcutSuggestionsCardModel::*what)()) {
        return [this, alive, what](const platform::Notification&) {
            platform::MainLoop::shared().post([this, alive, what] {
                if (!alive.expired()) (model_.get()->*what)();
            });
        };
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    storeObserver_ = center.addObserver(ShortcutLearningStore::didChangeNotification, std::nullopt,
                                        relay(&ShortcutSuggestionsCardModel::storesChanged));
    clickStoreObserver_ =
        center.addObserver(ClickCoachStore::didChangeNotification, std::nullopt, relay(&ShortcutSuggestionsCardModel::storesChanged));
    if (configurationCenter_)
        configObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                            relay(&ShortcutSuggestionsCardModel::configurationChanged));
}

// ---- Building -------------------------------------------------------------------------------

void AIShortcutSuggestionsCardView::buildCard() {
    // Holds everything on the card and is resized to the card's full rectangle, so positions in
    // layoutContent count from the card's own corner.
    contentView_ = new QWidget(this);
    QWidget* c = contentView_;

    titleIcon_ = new SymbolImageView(c);
    titleIcon_->setSymbol(QStringLiteral("sparkles"), 15);
    titleIcon_->setTint(ModernTheme::secondaryLabel());
    titleLabel_ = ModernUI::makeWrappingLabel(loc("ai.suggestions.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, c);
    titleLabel_->setObjectName(QStringLiteral("ai.suggestions.title"));
    manualRecordButton_ = glassButton(loc("ai.suggestions.btn_manual_record"), QStringLiteral("plus.square.on.square"), 12, KitControlSize::small, c);
    manualRecordButton_->setObjectName(QStringLiteral("ai.suggestions.manualRecord"));
    connect(manualRecordButton_, &QAbstractButton::clicked, this, [this] { openRecordManagerClicked(); });
    refreshButton_ = glassButton(QString(), QStringLiteral("arrow.clockwise"), 12, KitControlSize::small, c);
    refreshButton_->setToolTip(loc("ai.suggestions.btn_refresh"));
    refreshButton_->setAccessibleName(loc("ai.suggestions.btn_refresh"));
    refreshButton_->setObjectName(QStringLiteral("ai.suggestions.refresh"));
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { model_->refresh(); });
    subtitleLabel_ =
        ModernUI::makeWrappingLabel(loc("ai.suggestions.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, c);
    subtitleLabel_->setObjectName(QStringLiteral("ai.suggestions.subtitle"));

    bucketSegmentedControl_ = new EditorSegmentedControl(
        {qs(L10n::tr("ai.suggestions.tab.to_add", 0)), qs(L10n::tr("ai.suggestions.tab.bound", 0))}, false, c);
    bucketSegmentedControl_->setObjectName(QStringLiteral("ai.suggestions.bucketTabs"));
    bucketSegmentedControl_->setSelectedSegment(0);
    // The press goes to the model alone; refreshBucketSegments sets the selected segment from the
    // model's bucket at the next change.
    bucketSegmentedControl_->onSegmentPressed = [this](int segment) { model_->selectSegment(segment); };

    aiSortButton_ = glassButton(loc("ai.suggestions.btn_ai_organize"), QStringLiteral("sparkles"), 12.5, KitControlSize::regular, c);
    aiSortButton_->setObjectName(QStringLiteral("ai.suggestions.aiOrganize"));
    connect(aiSortButton_, &QAbstractButton::clicked, this, [this] { model_->requestAISuggestions(); });
    spinner_ = new ActivitySpinner(c);
    spinner_->hide();
    localOnlyCheckbox_ = new ThemedCheckBox(loc("ai.suggestions.local_only"), c);
    localOnlyCheckbox_->setFont(SafeAttributedText::systemFont(12, FontWeight::regular));
    localOnlyCheckbox_->setObjectName(QStringLiteral("ai.suggestions.localOnly"));
    // clicked is emitted for the person's own action, not for a setChecked call, so changing the
    // box from code would not reach the model.
    connect(localOnlyCheckbox_, &QCheckBox::clicked, this, [this](bool on) { model_->setLocalOnly(on); });

    statusBanner_ = new SemanticStatusBannerView(c);
    statusBanner_->setObjectName(QStringLiteral("ai.suggestions.statusBanner"));
    statusBanner_->hide();
    // Label and action button are children of the banner: they disappear with it, and
    // layoutContent places them in the banner's coordinates.
    statusLabel_ = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, statusBanner_);
    statusLabel_->setObjectName(QStringLiteral("ai.suggestions.statusLabel"));
    statusActionButton_ = glassButton(loc("ai.suggestions.btn_undo"), QString(), 12, KitControlSize::small, statusBanner_);
    statusActionButton_->setObjectName(QStringLiteral("ai.suggestions.statusAction"));
    statusActionButton_->hide();
    connect(statusActionButton_, &QAbstractButton::clicked, this, [this] { model_->statusActionClicked(); });

    rowsContainer_ = new QWidget(c);

    emptyBox_ = new TonalSubsurfaceView(10, c);
    emptyBox_->setObjectName(QStringLiteral("ai.suggestions.empty"));
    emptyIconView_ = new SymbolImageView(emptyBox_);
    emptyIconView_->setSymbol(QStringLiteral("sparkles"), 24);
    emptyIconView_->setTint(ModernTheme::secondaryLabel());
    emptyTitleLabel_ = ModernUI::makeWrappingLabel(loc("ai.suggestions.empty.title"), 13, FontWeight::semibold, ModernTheme::label(),
                                                   Qt::AlignHCenter, emptyBox_);
    emptyTitleLabel_->setObjectName(QStringLiteral("ai.suggestions.emptyTitle"));
    emptyBodyLabel_ = ModernUI::makeWrappingLabel(loc("ai.suggestions.empty.body"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                  Qt::AlignHCenter, emptyBox_);
    emptyEnableLearningButton_ =
        glassButton(loc("ai.suggestions.btn_enable_keyboard_learning"), QStringLiteral("keyboard"), 12, KitControlSize::small, emptyBox_);
    emptyEnableLearningButton_->setObjectName(QStringLiteral("ai.suggestions.emptyEnableLearning"));
    // The hook is read at click time, so the host may set it after construction; without one the
    // button does nothing.
    connect(emptyEnableLearningButton_, &QAbstractButton::clicked, this, [this] {
        if (onOpenKeyboardLearning) onOpenKeyboardLearning();
    });
    emptyViewBoundButton_ = glassButton(loc("ai.suggestions.btn_view_bound"), QStringLiteral("checkmark.circle"), 12, KitControlSize::small, emptyBox_);
    emptyViewBoundButton_->setObjectName(QStringLiteral("ai.suggestions.emptyViewBound"));
    emptyViewBoundButton_->hide();
    connect(emptyViewBoundButton_, &QAbstractButton::clicked, this, [this] { model_->viewBound(); });
    emptyRecordButton_ =
        glassButton(loc("ai.suggestions.btn_manual_record"), QStringLiteral("plus.square.on.square"), 12, KitControlSize::small, emptyBox_);
    emptyRecordButton_->setObjectName(QStringLiteral("ai.suggestions.emptyManualRecord"));
    connect(emptyRecordButton_, &QAbstractButton::clicked, this, [this] { openRecordManagerClicked(); });
}

// ---- Showing the model ----------------------------------------------------------------------

void AIShortcutSuggestionsCardView::modelChanged() {
    // Order matters here: tab titles, rows and banner text are all measured by layoutContent, so
    // they are updated before it runs. The host is told last, when the new height can be asked
    // for.
    refreshBucketSegments();
    rebuildRows();
    spinner_->setVisible(model_->isRequestingAI());
    const BannerAction& action = model_->statusAction();
    statusLabel_->setText(model_->statusMessage() ? qs(*model_->statusMessage()) : QString());
    // The title is replaced only while there is an action; otherwise the button keeps its old text
    // and is hidden.
    if (action.kind != BannerAction::Kind::none) statusActionButton_->setText(loc(action.titleKey()));
    statusActionButton_->setVisible(action.kind != BannerAction::Kind::none);
    layoutContent(true, std::max(double(width()), 300.0));
    update();
    if (onHeightChanged) onHeightChanged();
}

void AIShortcutSuggestionsCardView::refreshBucketSegments() {
    bucketSegmentedControl_->segmentButton(0)->setText(qs(L10n::tr("ai.suggestions.tab.to_add", std::int64_t(model_->unboundPool().size()))));
    bucketSegmentedControl_->segmentButton(1)->setText(qs(L10n::tr("ai.suggestions.tab.bound", std::int64_t(model_->boundPool().size()))));
    // The bucket's enum value is used directly as the segment index, so the enum's order has to
    // match the order of the tabs: to add first, bound second.
    bucketSegmentedControl_->setSelectedSegment(int(model_->selectedBucket()));
}

// A focused control that is disabled or goes with its row hands the focus on down the chain: from
// "Optimize with AI" to "Local sorting only", whose Space would tick it and silently cancel the
// request just started (and the banner's Cancel is no better). The card itself holds the focus
// instead, and gives it back to the AI button once the button is enabled again.
void AIShortcutSuggestionsCardView::keepFocusOffCancellingControls(bool aiEnabled) {
    // Asks the window which child holds its focus, which also works while the window is not the
    // active one.
    QWidget* focused = window()->focusWidget();
    if (focused == aiSortButton_ && !aiEnabled) {
        setFocus(Qt::OtherFocusReason);
        aiButtonFocusParked_ = true;
        // Returning here keeps the parked flag set. On later rebuilds during the same request the
        // card itself is the focused widget, so the flag survives the last check below; if the
        // focus has moved elsewhere, that check clears it.
        return;
    }
    if (focused && rowsContainer_->isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
    // The person moved the focus on while the AI answered: it stays where they put it.
    if (focused != this) aiButtonFocusParked_ = false;
}

void AIShortcutSuggestionsCardView::rebuildRows() {
    // Has to run before the old rows are hidden and the AI button is disabled, because either step
    // would make Qt move the focus on by itself.
    keepFocusOffCancellingControls(model_->aiSortEnabled());
    // The rebuild may have been started by a click inside one of these rows, so they are deleted
    // from the event loop and not on the spot, while their code may still be running. Hiding them
    // takes them off the card at once.
    for (auto* row : rowViews_) row->deleteLater();
    for (auto* row : rowViews_) row->hide();
    rowViews_.clear();
    // Rows are built disabled while an AI request is running and enabled again by the rebuild that
    // follows its end.
    const bool enabled = !model_->isRequestingAI();
    std::weak_ptr<bool> alive = alive_;
    int index = 0;
    for (const auto& candidate : model_->currentCandidates()) {
        // Both closures keep their own copy of the candidate, since the loop's reference does not
        // last until the click and the model's list may have changed by then.
        auto* row = new CandidateRowView(
            index++, candidate, enabled,
            [this, alive, candidate] {
                if (!alive.expired()) acceptCandidate(candidate);
            },
            [this, alive, candidate] {
                if (!alive.expired()) model_->dismissCandidate(candidate);
            },
            rowsContainer_);
        row->show();
        rowViews_.push_back(row);
    }
    const bool empty = model_->currentCandidates().empty();
    emptyBox_->setVisible(empty);
    rowsContainer_->setVisible(!empty);
    updateEmptyState();
    const bool aiEnabled = model_->aiSortEnabled();
    aiSortButton_->setEnabled(aiEnabled);
    aiSortButton_->update();
    // The focus returns to the AI button only if the card still holds it. The flag is cleared
    // either way, so one parking leads to at most one return.
    if (aiButtonFocusParked_ && aiEnabled) {
        aiButtonFocusParked_ = false;
        if (window()->focusWidget() == this) aiSortButton_->setFocus(Qt::OtherFocusReason);
    }
}

void AIShortcutSuggestionsCardView::updateEmptyState() {
    // Picks one of three states. Everything bound: offer the bound list. Learning off: offer to
    // switch it on. Learning on: only manual adding. At most one of the first two buttons is
    // shown, and layoutContent relies on that when it picks the primary button.
    const bool allBound = model_->emptyStateIsAllBound();
    emptyIconView_->setSymbol(allBound ? QStringLiteral("checkmark.circle") : QStringLiteral("sparkles"), 22);
    // While learning is on, the person is asked to use their shortcuts, not to switch it on.
    const bool learning = !allBound && model_->isKeyboardLearningOn();
    emptyTitleLabel_->setText(loc(allBound ? "ai.suggestions.empty_unbound.title" : "ai.suggestions.empty.title"));
    emptyBodyLabel_->setText(loc(allBound ? "ai.suggestions.empty_unbound.body" : learning ? "ai.suggestions.empty_learning.body" : "ai.suggestions.empty.body"));
    emptyViewBoundButton_->setVisible(allBound);
    emptyEnableLearningButton_->setVisible(!allBound && !learning);
    emptyRecordButton_->show();
}

// ---- Turning a suggestion into a gesture ------------------------------------------------------

void AIShortcutSuggestionsCardView::acceptCandidate(const ShortcutGestureCandidate& candidate) {
    // The model decides where the suggestion leads and this method only opens it. Anything that is
    // not practice is read as a confirmation, and std::get would throw on another alternative, so
    // a new kind of decision needs its own branch before that line.
    const auto decision = model_->acceptDecision(candidate);
    if (const auto* practice = std::get_if<ShortcutSuggestionsCardModel::OpenPractice>(&decision)) {
        if (auto owner = state_.lock())
            owner->presentGesturePractice(practice->rule, practice->activeRules, practice->scopeTitle, {}, QtSheetWindow::of(this));
        return;
    }
    const auto& confirm = std::get<ShortcutSuggestionsCardModel::OpenConfirmation>(decision);
    // A host that sets this hook takes over the confirmation: no card is opened here and no
    // receipt comes back through this method.
    if (onOpenConfirmationCard) return onOpenConfirmationCard(confirm.candidate);
    if (!state_.lock()) return;
    std::weak_ptr<bool> alive = alive_;
    // The keys are copied because the receipt arrives after this call has returned, when the
    // decision they come from is gone.
    const std::string feedbackKey = confirm.candidate.feedbackKey;
    const auto canonicalKey = confirm.canonicalKey;
    // The one card open at a time: opening it closes the one opened before. It goes over the
    // learned-shortcuts window while that one is open, else over this card's window.
    activeConfirmationCard_ = ShortcutLearningWindows::presentShortcutGestureCard(
        state_, confirm.candidate, ShortcutLearningManagerWindowController::cardParent(activeRecordManager_.lock(), window()), [this, alive, feedbackKey, canonicalKey](const SavedShortcutGestureReceipt& receipt) {
            if (!alive.expired()) model_->handleSavedGesture(receipt, feedbackKey, canonicalKey);
        });
}

void AIShortcutSuggestionsCardView::openRecordManagerClicked() {
    // As with the confirmation card, a host's hook replaces the built-in window entirely.
    if (onOpenRecordManager) return onOpenRecordManager();
    if (!state_.lock()) return;
    auto manager = ShortcutLearningWindows::presentShortcutLearningManager(state_, window());
    if (!manager) return;
    std::weak_ptr<bool> alive = alive_;
    // Connects the window's pick to this card for as long as the card lives; the destructor takes
    // the callback out again.
    manager->onSelectForGestureCreation = [this, alive](const std::string& bundleId, const std::string& appName, const std::string& title,
                                                        const ShortcutAction& shortcut) {
        if (!alive.expired()) addManualShortcut(bundleId, appName, title, shortcut);
    };
    // Kept so that acceptCandidate can put the confirmation card over this window, and so that the
    // destructor can reach it. It is locked before each use, as the window may have closed by
    // then.
    activeRecordManager_ = manager;
}

void AIShortcutSuggestionsCardView::addManualShortcut(const std::string& appBundleId, const std::string& appName, const std::string& title,
                                                      const ShortcutAction& shortcut) {
    if (!state_.lock()) return;
    // A manual pick takes the same route as a row's accept button. When the model returns no
    // candidate, nothing opens.
    if (const auto candidate = model_->manualCandidate(appBundleId, appName, title, shortcut)) acceptCandidate(*candidate);
}

// ---- Geometry -------------------------------------------------------------------------------

double AIShortcutSuggestionsCardView::fittingHeight(double width) { return layoutContent(false, std::max(width, 300.0)); }

int AIShortcutSuggestionsCardView::heightForWidth(int width) const {
    // The cast is needed because measuring sets the re-entry flag, though it moves no widget of
    // the card. Rounding up keeps a fractional height from cutting off the last pixel row.
    return int(std::ceil(const_cast<AIShortcutSuggestionsCardView*>(this)->fittingHeight(width)));
}

void AIShortcutSuggestionsCardView::resizeEvent(QResizeEvent* event) {
    ModernCardBox::resizeEvent(event);
    if (contentView_) contentView_->setGeometry(rect());
    layoutContent(true, std::max(double(width()), 300.0));
}

double AIShortcutSuggestionsCardView::layoutContent(bool apply, double width) {
    // Placing widgets can bring Qt back in here through a resize or a height query. Such a nested
    // call returns 0 straight away, which is not a height to use.
    if (inLayout_) return 0;
    inLayout_ = true;
    const auto& measurer = TextMeasurer::qt();
    // Moves a widget only when applying, so a measuring pass runs the same arithmetic without side
    // effects on geometry. Negative sizes become 0.
    const auto set = [apply](QWidget* view, double x, double y, double w, double h) {
        if (apply) view->setGeometry(QRectF(x, y, std::max(w, 0.0), std::max(h, 0.0)).toRect());
    };
    // Content width between the 16-point side margins: a card 300 wide gives 268. The floor of 240
    // keeps the later subtractions workable.
    const double W = std::max(width - 32, 240.0);

    // Header.
    const double M = fitWidthToTitle(manualRecordButton_, 92, 20);
    // The title gets what the icon on its left and the two buttons on its right leave over. With W
    // 268 and M 92 that is 284 - 124 - 10 - 44 = 106; it is never set below 90.
    const double T = std::max(16 + W - (6 + M + 26) - 10 - 44, 90.0);
    const double h = wrapped(titleLabel_, T);
    // The header is as tall as the title or the 26-point buttons, whichever is taller, and
    // everything in it is centred on that height. A title 40 high puts the buttons at 16 + 7 = 23.
    const double H = std::max(h, 26.0);
    const double t = std::max(std::ceil(h), 1.0);
    set(titleIcon_, 16, roundHalfAway(16 + (H - 20) / 2), 20, 20);
    set(titleLabel_, 44, roundHalfAway(16 + (H - t) / 2), T, t);
    const double yButtons = roundHalfAway(16 + (H - 26) / 2);
    set(refreshButton_, 16 + W - 26, yButtons, 26, 26);
    set(manualRecordButton_, 16 + W - 26 - 6 - M, yButtons, M, 26);

    // Subtitle and the list switch.
    const double ySub = 16 + H + 4;
    const double sub = wrapped(subtitleLabel_, W);
    set(subtitleLabel_, 16, ySub, W, sub);
    const double ySeg = ySub + sub + 12;
    const FontSpec segmentFont = glassButtonFont(KitControlSize::regular);
    // Both segments take the width of the wider title, measured on every pass because the counts
    // in the titles change. A title 70 wide gives S = 100 and a control of 212, raised to the
    // minimum of 240.
    const double S = std::ceil(std::max(measurer.lineSize(bucketSegmentedControl_->segmentButton(0)->text(), segmentFont).width(),
                                        measurer.lineSize(bucketSegmentedControl_->segmentButton(1)->text(), segmentFont).width())) +
                     30;
    set(bucketSegmentedControl_, 16, ySeg, std::min(std::max(2 * S + 12, 240.0), W), 28);

    // Toolbar.
    const double y0 = ySeg + 38;
    const double A = fitWidthToTitle(aiSortButton_, 116, 22);
    const QSize fit = localOnlyCheckbox_->sizeHint();
    const double C = std::min(std::max(std::ceil(double(fit.width())) + 6, 116.0), W);
    const double K = std::max(std::ceil(double(fit.height())), 18.0);
    double toolbarEnd = 0;
    double aiWidth = A;
    // The 24 is the spinner's gap of 8 plus its width of 16, reserved even while it is hidden so
    // that starting a request shifts nothing. With W 268 and both controls at 116 the sum is
    // exactly 268 and they share a line; one point more and the checkbox drops to a second line.
    if (W >= 24 + A + 12 + C) {
        set(aiSortButton_, 16, y0, A, 28);
        set(localOnlyCheckbox_, 16 + W - C, roundHalfAway(y0 + (28 - K) / 2), C, K);
        toolbarEnd = y0 + 28;
    } else {
        // On a line of its own the button may still be too wide, so it is cut to leave the spinner
        // its 24.
        aiWidth = std::min(W - 24, A);
        set(aiSortButton_, 16, y0, aiWidth, 28);
        set(localOnlyCheckbox_, 16, y0 + 36, C, K);
        toolbarEnd = y0 + 36 + K;
    }
    set(spinner_, 16 + aiWidth + 8, roundHalfAway(y0 + 6), 16, 16);

    // Status banner.
    const double y1 = toolbarEnd + 12;
    // Without a status y2 stays at y1, so the rows move up and no gap is left for the banner.
    double y2 = y1;
    if (model_->showsStatus()) {
        const bool hasAction = model_->statusAction().kind != BannerAction::Kind::none;
        const double buttonWidth = hasAction ? fitWidthToTitle(statusActionButton_, 64, 18) : 0;
        // The text has insets of 12 on both sides and, with an action, a gap of 10 before the
        // button: W 268 and a button of 64 leave 244 - 74 = 170.
        double L = W - 24;
        if (hasAction && buttonWidth > 0) L -= buttonWidth + 10;
        L = std::max(L, 120.0);
        const double labelH = std::ceil(wrapped(statusLabel_, L));
        const double B = std::max(labelH + 14, 38.0);
        // Visibility, tone and colours change only when applying; a height query must leave the
        // banner as it is.
        if (apply) {
            statusBanner_->show();
            switch (model_->statusTone()) {
                case BannerTone::neutral:
                    statusBanner_->setTone(SemanticStatusBannerView::Tone::neutral);
                    statusLabel_->setColor(ModernTheme::secondaryLabel());
                    break;
                case BannerTone::success:
                    statusBanner_->setTone(SemanticStatusBannerView::Tone::success);
                    statusLabel_->setColor(ModernTheme::accentGreenText());
                    break;
                case BannerTone::error:
                    statusBanner_->setTone(SemanticStatusBannerView::Tone::error);
                    statusLabel_->setColor(ModernTheme::accentRedText());
                    break;
            }
            set(statusBanner_, 16, y1, W, B);
            statusActionButton_->setVisible(hasAction);
            if (hasAction) set(statusActionButton_, W - 12 - buttonWidth, std::floor((B - 26) / 2), buttonWidth, 26);
            set(statusLabel_, 12, std::floor((B - labelH) / 2), L, labelH);
        }
        y2 = y1 + B + 10;
    } else if (apply) {
        statusBanner_->hide();
        statusActionButton_->hide();
    }

    // Rows, or the empty state.
    double content = 0;
    if (!rowViews_.empty()) {
        double y = 0;
        for (std::size_t i = 0; i < rowViews_.size(); ++i) {
            const double rowH = rowViews_[i]->layoutRow(W, false);
            set(rowViews_[i], 0, y, W, rowH);
            // Rows are stacked from 0 inside their container, with 10 between neighbours and none
            // after the last: two rows of 50 make 110.
            y += rowH + (i + 1 < rowViews_.size() ? 10 : 0);
        }
        content = y;
        set(rowsContainer_, 16, y2, W, content);
    } else {
        // Text width inside the box, with insets of 20. The primary button below is chosen with
        // isHidden, which reflects the button's own hide and not that of a parent, so the choice
        // also holds when the card is measured before it is on screen.
        const double E = std::max(W - 40, 180.0);
        const double a = std::ceil(wrapped(emptyTitleLabel_, E));
        const double b = std::ceil(wrapped(emptyBodyLabel_, E));
        // With learning on there is nothing to switch on: "Add Manually…" stands alone.
        ModernGlassButton* primary = !emptyViewBoundButton_->isHidden()     ? emptyViewBoundButton_
                                     : !emptyEnableLearningButton_->isHidden() ? emptyEnableLearningButton_
                                                                               : nullptr;
        const double P = primary ? fitWidthToTitle(primary, 112, 20) : 0;
        const double R = fitWidthToTitle(emptyRecordButton_, 96, 20);
        // The two buttons stand side by side if they fit with a gap of 10. At E 228, widths of 112
        // and 96 need 218 and fit; 130 and 96 need 236 and are stacked.
        const bool stacked = primary && P + 10 + R > E;
        // Adds up the box from top to bottom: 56 down to the title, title, 6, body, 14, buttons,
        // 20. Stacked buttons take 64, two of 28 with 8 between. A title of 16 and a body of 30
        // over one line of buttons give 170.
        const double D = 56 + a + 6 + b + 14 + (stacked ? 64 : 28) + 20;
        set(emptyBox_, 16, y2, W, D);
        set(emptyIconView_, std::floor((W - 28) / 2), 20, 28, 28);
        set(emptyTitleLabel_, 20, 56, E, a);
        set(emptyBodyLabel_, 20, 56 + a + 6, E, b);
        const double yb = 56 + a + 6 + b + 14;
        if (!primary) {
            set(emptyRecordButton_, std::floor((W - std::min(R, E)) / 2), yb, std::min(R, E), 28);
        } else if (!stacked) {
            const double x = std::floor((W - (P + 10 + R)) / 2);
            set(primary, x, yb, P, 28);
            set(emptyRecordButton_, x + P + 10, yb, R, 28);
        } else {
            const double pw = std::min(P, E), rw = std::min(R, E);
            set(primary, std::floor((W - pw) / 2), yb, pw, 28);
            set(emptyRecordButton_, std::floor((W - rw) / 2), yb + 36, rw, 28);
        }
        content = D;
    }
    // The flag is cleared only here, so a return added anywhere above would leave every later
    // layout stuck at 0.
    inLayout_ = false;
    // The full card height, bottom margin of 16 included, is returned by measuring and applying
    // passes alike.
    return y2 + content + 16;
}

} // namespace morvane::app
