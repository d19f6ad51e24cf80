/*
 * Runs the modal editor that turns a name, a trigger or drawn stroke, and an action into a
 * GestureRule. The widgets hold what the user enters. The model turns them into a rule or an
 * error, and the commit callback stores the rule. Data goes in through loadControls, comes back
 * through currentControls and leaves through submit, finishCommit and the return value of
 * runModal. Callbacks that may outlive the dialog check a shared alive flag or a QPointer, and
 * save and presentation IDs reject answers that arrive too late. Name, pattern and trigger widgets
 * can be null, so code that runs in every mode tests them first.
 */
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"

#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include "MorvaneCore/Actions/SemanticActionType.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

// Looks up a localization key and converts the text for Qt. qs below converts text that is already
// final, such as names and patterns.
QString ltr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Places a widget from a frame given with the origin at the bottom left (y upward) of a container
// `height` tall.
void placeUp(QWidget* w, double x, double y, double width, double h, double height) {
    // Qt measures y downward from the top, so the top edge is height - y - h. In a container 100
    // tall, a widget at y 10 with height 20 gets its top at 70 and ends at 90, which leaves the 10
    // below it.
    w->setGeometry(QRect(int(std::round(x)), int(std::round(height - y - h)), int(std::round(width)), int(std::round(h))));
}

} // namespace

// model_ is built from options_, not from the parameter, which has been moved from by then.
// Members are initialized in declaration order, so options_ has to stay declared before model_.
GestureActionEditor::GestureActionEditor(Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)),
      model_({options_.rule, options_.actionOnly, options_.lockAction, options_.autoEnableOnSave, options_.lockedAction, options_.initialPattern}) {
    setObjectName(QStringLiteral("gestureEditor.dialog"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // A height given in the options wins over the primary screen's. With neither, the member keeps
    // its default value.
    if (options_.availableScreenHeight) {
        availableScreenHeight_ = *options_.availableScreenHeight;
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        availableScreenHeight_ = screen->availableGeometry().height();
    }
    if (!options_.commit) {
        // Without a commit callback every rule counts as saved. This one calls done before it
        // returns, so submit must have its save state complete before it calls commit.
        options_.commit = [](const GestureRule&, RuleEditorCommit::Completion done) { done(ConfigurationCommitResult::saved()); };
    }
    // The metrics depend on the model's mode and on the screen height, so both are settled first.
    metrics_ = AdaptiveLayoutMetrics::make(model_.isActionOnly(), model_.isActionLocked(), model_.showsAutoEnableHint(), availableScreenHeight_);
    buildForm();

    // The initial state: texts, trigger, action controls, feedback.
    mousePatternDraft_ = model_.initialPatternText();
    // Widgets are filled only after buildForm has created them. The null checks cover modes that
    // have no name or pattern field.
    if (nameField_) nameField_->setText(qs(model_.initialNameText()));
    if (patternField_) patternField_->setText(qs(mousePatternDraft_));
    loadControls(model_.initialControls());
    if (!model_.isActionOnly()) {
        triggerPopup_->setCurrentIndex(int(model_.initialTriggerIndex()));
        updateTrigger();
    }
    // Runs after loadControls because the visible fields follow from the selected category and the
    // stored menu command. No focus is moved here; runModal picks the first field.
    showActionControls(false);
    if (isMouseStrokeInForce()) refreshStrokeFeedback(true);
}

// Callbacks hold their own copy of the alive handle, so they can still read it after the editor is
// gone and return without touching members. Cancelling the request ends an application choice that
// is still pending.
GestureActionEditor::~GestureActionEditor() {
    *alive_ = false;
    applicationRequest_->cancel();
}

void GestureActionEditor::setAlertTexts(const QString& message, const QString& informative) {
    setWindowTitle(message);
    if (alertMessage_) alertMessage_->setText(message);
    if (alertInformative_) alertInformative_->setText(informative);
}

// ---- Presentation --------------------------------------------------------------------------------

std::optional<GestureRule> GestureActionEditor::runModal() {
    if (presentationID_ || saveID_) return std::nullopt;
    // A new ID for each presentation lets finishCommit tell this showing from an earlier one of
    // the same object.
    presentationID_ = UUID::random();
    result_.reset();
    errorLabel_->setText({});
    errorLabel_->setColor(ModernTheme::accentRed());
    errorIsRed_ = true;
    // The canvas is redrawn from the pattern only when it is empty, so a stroke that is already on
    // it stays.
    if (isMouseStrokeInForce()) refreshStrokeFeedback(drawCanvas_->points.empty());
    refreshQuickActionEmphasis();
    // Focus starts at the first thing the user can edit: the category when only the action is
    // edited, the pattern when the action is locked, otherwise the name.
    QWidget* first = model_.isActionOnly() ? static_cast<QWidget*>(category_)
                                          : model_.isActionLocked() ? static_cast<QWidget*>(patternField_) : static_cast<QWidget*>(nameField_);
    first->setFocus();
    const auto alive = alive_;
    refreshPracticeRects();
    const int code = exec();
    // exec runs a nested event loop in which the editor can be destroyed. The local copy of the
    // handle is tested before any member is used again.
    if (!*alive) return std::nullopt;
    // This also covers a dialog closed while a save is pending. With saveID_ cleared, finishCommit
    // drops the late answer, so the controls disabled by submit have to be given back their
    // recorded state here.
    dismissExpandedCanvas();
    presentationID_.reset();
    saveID_.reset();
    for (auto& [control, enabled] : savedControls_) {
        if (control) control->setEnabled(enabled);
    }
    savedControls_.clear();
    refreshPracticeRects();
    return code == QDialog::Accepted ? result_ : std::nullopt;
}

void GestureActionEditor::keyPressEvent(QKeyEvent* event) {
    // Return is offered to the save button first. Only keys not taken there reach QDialog, which
    // among other things closes the dialog on Escape.
    if (pressButtonForReturn(this, *event, saveButton_)) return;
    QDialog::keyPressEvent(event);
}

void GestureActionEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zero timer puts the refresh off until control is back in the event loop, after the show
    // event has been handled. With this as its context, the timer does nothing if the dialog is
    // destroyed first.
    QTimer::singleShot(0, this, [] { refreshPracticeRects(); });
}

void GestureActionEditor::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (isVisible()) refreshPracticeRects();
}

void GestureActionEditor::refreshPracticeRects() { MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(); }

// ---- Trigger --------------------------------------------------------------------------------------

bool GestureActionEditor::isMouseStrokeInForce() const {
    if (model_.isActionOnly() || !triggerPopup_) return false;
    return model_.isMouseStroke(triggerPopup_->currentIndex());
}

void GestureActionEditor::selectTrigger(const GestureType& type) {
    if (!triggerPopup_) return;
    // A type the model does not list leaves the current selection as it is, and the form is still
    // brought up to date.
    if (auto index = model_.triggerIndex(type)) triggerPopup_->setCurrentIndex(int(*index));
    updateTrigger();
}

void GestureActionEditor::updateTrigger() {
    if (model_.isActionOnly() || !triggerPopup_) return;
    // The pattern field has two uses: an editable pattern for mouse strokes and a read-only
    // display name for other triggers. patternEditable_ still describes the previous trigger here,
    // so the text is kept as a draft only if it really was a pattern. Switching from a mouse
    // stroke to another trigger and back therefore restores the typed pattern. Updating the flag
    // before this line would store a display name as the draft.
    if (patternEditable_) mousePatternDraft_ = patternField_->text().toStdString();
    const bool mouse = isMouseStrokeInForce();
    patternEditable_ = mouse;
    patternField_->setReadOnly(!mouse);
    const auto current = model_.currentGestureType(triggerPopup_->currentIndex());
    patternField_->setText(mouse ? qs(mousePatternDraft_) : qs(current.displayName()));
    patternField_->setToolTip(mouse ? QString() : qs(current.displayName()));
    strokeStudioCard_->setVisible(mouse);
    strokeStudioCard_->setEnabled(mouse);
    triggerHint_->setVisible(!mouse);
    // The stroke card and the hint have just been shown or hidden, so the form is laid out before
    // the feedback is drawn into it.
    layoutForm();
    if (mouse) {
        refreshStrokeFeedback(true);
    } else {
        dismissExpandedCanvas();
    }
    refreshPracticeRects();
}

// ---- Stroke entry ----------------------------------------------------------------------------------

QString GestureActionEditor::patternText() const { return patternField_ ? patternField_->text() : QString(); }
QString GestureActionEditor::nameText() const { return nameField_ ? nameField_->text() : QString(); }

// Asks the provider on every call, so conflict checks and saving work with the rules as they are
// at that moment. Without a provider the list is empty.
std::vector<GestureRule> GestureActionEditor::existingRules() const {
    return options_.existingRules ? options_.existingRules() : std::vector<GestureRule>{};
}

// Keeps the field and the draft equal, so a later change of trigger restores this pattern. Callers
// make sure a mouse stroke trigger is selected.
void GestureActionEditor::setPattern(const QString& text) {
    patternField_->setText(text);
    mousePatternDraft_ = text.toStdString();
}

void GestureActionEditor::appendToken(std::string_view token) {
    if (!isMouseStrokeInForce()) return;
    setPattern(qs(StrokeEntry::appendToken(patternText().toStdString(), token)));
    clearRedMessage();
    refreshStrokeFeedback(true);
}

void GestureActionEditor::undoDirectionClicked() {
    if (!isMouseStrokeInForce()) return;
    setPattern(qs(StrokeEntry::undoToken(patternText().toStdString())));
    refreshStrokeFeedback(true);
}

void GestureActionEditor::clearDirectionClicked() {
    if (!isMouseStrokeInForce()) return;
    setPattern({});
    refreshStrokeFeedback(true);
}

void GestureActionEditor::strokeUpdated(const std::vector<platform::Point>& points) {
    // Fewer than two points make no stroke. An unrecognized stroke also returns early and leaves
    // the earlier pattern in place.
    if (!isMouseStrokeInForce() || points.size() < 2) return;
    const auto pattern = StrokeEntry::recognizeRecordingStroke(points, existingRules());
    if (pattern.empty()) return;
    setPattern(qs(pattern));
    clearRedMessage();
    // The canvas is not redrawn, so the user's own line stays visible instead of being replaced by
    // the generated preview.
    refreshStrokeFeedback(false);
}

void GestureActionEditor::refreshStrokeFeedback(bool redrawCanvas) {
    if (!strokeStudioCard_) return;
    const auto text = patternText().toStdString();
    // The rule being edited is left out of the conflict check, otherwise an unchanged pattern
    // would conflict with itself.
    const auto excluding = model_.originalRule() ? std::optional<UUID>(model_.originalRule()->id) : std::nullopt;
    const auto hint = StrokeEntry::hint(PatternText::trimmingWhitespaceAndNewlines(text), existingRules(), excluding);
    conflictHintLabel_->setText(qs(hint.text));
    conflictHintLabel_->setToolTip(qs(hint.text));
    switch (hint.kind) {
    case StrokeEntry::Hint::Kind::waiting: conflictHintLabel_->setColor(ModernTheme::secondaryLabel()); break;
    case StrokeEntry::Hint::Kind::invalid:
    case StrokeEntry::Hint::Kind::conflict: conflictHintLabel_->setColor(ModernTheme::accentOrangeText()); break;
    case StrokeEntry::Hint::Kind::available: conflictHintLabel_->setColor(ModernTheme::accentGreenText()); break;
    }
    // The card is laid out before the preview is made, because the preview points are scaled to
    // the canvas's current width and height.
    layoutStrokeCard();
    if (redrawCanvas) {
        const auto P = GesturePattern::normalized(PatternText::trimmingWhitespaceAndNewlines(text));
        drawCanvas_->points = StrokePreview::strokePreviewPoints(P, drawCanvas_->width(), drawCanvas_->height());
        drawCanvas_->update();
    }
}

void GestureActionEditor::expandCanvasClicked() {
    if (isSaveInProgress() || !isMouseStrokeInForce()) return;
    // Any pad that is already open is closed first, so expanded_ refers to at most one.
    dismissExpandedCanvas();
    auto alive = alive_;
    const auto excluding = model_.originalRule() ? std::optional<UUID>(model_.originalRule()->id) : std::nullopt;
    expanded_ = new ExpandedStrokeCanvas(
        GesturePattern::normalized(patternText().toStdString()), [this, alive] { return *alive ? existingRules() : std::vector<GestureRule>{}; }, excluding,
        [this, alive](const std::string& pattern) {
            // The trigger is tested again when the pattern arrives, since the answer comes later
            // than the click that opened the pad.
            if (!*alive || !isMouseStrokeInForce()) return;
            setPattern(qs(pattern));
            clearRedMessage();
            refreshStrokeFeedback(true);
        },
        availableScreenHeight_,
        [this, alive] {
            if (!*alive) return;
            if (expanded_) expanded_->deleteLater();
            expanded_ = nullptr;
        },
        this);
    expanded_->present(this);
}

void GestureActionEditor::dismissExpandedCanvas() {
    if (auto pad = expanded_) {
        // The member is cleared before dismiss, so if dismissing leads to the close callback, that
        // callback finds null and does not handle the pad a second time.
        expanded_ = nullptr;
        pad->dismiss();
        pad->deleteLater();
    }
}

// ---- Messages -------------------------------------------------------------------------------------

void GestureActionEditor::showMessage(const QString& text, KitColor colour) {
    errorLabel_->setText(text);
    errorLabel_->setColor(colour);
    // Remembers whether the message is an error. Both red shades count; the orange script warning
    // and the progress text do not.
    errorIsRed_ = colour == ModernTheme::accentRedText() || colour == ModernTheme::accentRed();
}

// Called when the user changes the pattern or the action, which may have settled the error.
// Messages in other colours stay.
void GestureActionEditor::clearRedMessage() {
    if (errorIsRed_) errorLabel_->setText({});
}

void GestureActionEditor::focusControl(EditorControl control) {
    QWidget* target = nullptr;
    switch (control) {
    case EditorControl::patternField: target = patternField_; break;
    case EditorControl::triggerPopup: target = triggerPopup_; break;
    case EditorControl::shortcutRecorder: target = shortcutRecorder_; break;
    case EditorControl::commandField: target = commandField_; break;
    case EditorControl::nameField: target = nameField_; break;
    case EditorControl::none: break;
    }
    if (target) target->setFocus();
}

// ---- Actions --------------------------------------------------------------------------------------

int GestureActionEditor::currentCategoryID() const {
    // No selection, or a segment beyond the model's list, gives the category none. selectCategory
    // is the reverse and selects -1 for an ID the model does not offer, so an unknown ID reads
    // back as none.
    const int s = category_->selectedSegment();
    if (s < 0 || std::size_t(s) >= model_.categoryIDs().size()) return ActionCategory::none;
    return model_.categoryIDs()[std::size_t(s)];
}

void GestureActionEditor::selectCategory(int id) {
    const auto& ids = model_.categoryIDs();
    const auto found = std::find(ids.begin(), ids.end(), id);
    category_->setSelectedSegment(found == ids.end() ? -1 : int(found - ids.begin()));
}

// Takes a snapshot of all action widgets, hidden ones included. The category says which of the
// values count.
ActionControls GestureActionEditor::currentControls() const {
    ActionControls c;
    c.categoryID = currentCategoryID();
    c.windowIndex = windowPopup_->currentIndex();
    c.systemIndex = systemPopup_->currentIndex();
    c.recordedShortcut = shortcutRecorder_->recordedShortcut();
    c.menuCommand = selectedMenuBarCommand_;
    c.scriptText = commandField_->text().toStdString();
    c.appleScript = scriptTypePopup_->currentIndex() == 1;
    return c;
}

// Changes only what the given controls speak for. A negative popup index keeps the current entry,
// and the script text is replaced only for the script category, so a typed command survives
// loading another kind of action. Callers follow up with showActionControls, since visibility is
// not set here.
void GestureActionEditor::loadControls(const ActionControls& c) {
    selectCategory(c.categoryID);
    if (c.windowIndex >= 0) windowPopup_->setCurrentIndex(c.windowIndex);
    if (c.systemIndex >= 0) systemPopup_->setCurrentIndex(c.systemIndex);
    selectedMenuBarCommand_ = c.menuCommand;
    if (c.recordedShortcut || c.categoryID == ActionCategory::shortcut) shortcutRecorder_->setRecordedShortcut(c.recordedShortcut);
    if (c.categoryID == ActionCategory::script) {
        commandField_->setText(qs(c.scriptText));
        // The second entry is chosen only when the popup has one; otherwise the first is used even
        // if AppleScript was asked for.
        scriptTypePopup_->setCurrentIndex(c.appleScript && scriptTypePopup_->count() > 1 ? 1 : 0);
    }
    if (c.categoryID == ActionCategory::current && model_.originalRule()) {
        existingActionLabel_->setText(qs(L10n::tr("gestures.editor.keep_action", model_.originalRule()->action.displayName())));
    }
    refreshMenuSelectionSummary();
}

void GestureActionEditor::proposeName(const ActionModel& action) {
    if (!nameField_) return;
    // The model decides whether the proposal may replace the current name. When it returns
    // nothing, the field keeps its text.
    if (auto name = model_.applyProposal(RuleEditorModel::proposalFor(action), nameText().toStdString())) nameField_->setText(qs(*name));
}

void GestureActionEditor::quickActionPresetClicked(int index) {
    if (index < 0) return;
    // The preset is applied on top of the current controls, and the model may refuse it. Nothing
    // has been changed up to this point, so a refusal leaves the form as it was.
    const auto controls = model_.applyingPreset(std::size_t(index), currentControls());
    if (!controls) return;
    // The title remembered from a picked menu item belongs to the action now being replaced, so it
    // is dropped before a new name is proposed.
    model_.setPickedMenuAutoTitle(std::nullopt);
    loadControls(*controls);
    if (nameField_) {
        if (auto name = model_.applyProposal(quickActionPresets()[std::size_t(index)].title(), nameText().toStdString())) nameField_->setText(qs(*name));
    }
    clearRedMessage();
    showActionControls(false);
}

void GestureActionEditor::categoryChanged() { showActionControls(true); }

void GestureActionEditor::showActionControls(bool focus) {
    if (model_.isActionLocked()) return;
    const int c = currentCategoryID();
    // The shortcut category has two faces: the recorder when keys are to be pressed, and the
    // summary card when a menu command is set. The browse button and the help text are there for
    // both.
    const bool menu = selectedMenuBarCommand_.has_value();
    windowPopup_->setVisible(c == ActionCategory::window);
    systemPopup_->setVisible(c == ActionCategory::system);
    shortcutRecorder_->setVisible(c == ActionCategory::shortcut && !menu);
    menuSelectionSummaryCard_->setVisible(c == ActionCategory::shortcut && menu);
    browseMenuButton_->setVisible(c == ActionCategory::shortcut);
    shortcutHelp_->setVisible(c == ActionCategory::shortcut);
    commandField_->setVisible(c == ActionCategory::script);
    scriptTypePopup_->setVisible(c == ActionCategory::script);
    existingActionLabel_->setVisible(c == ActionCategory::current);
    if (c == ActionCategory::shortcut) refreshMenuSelectionSummary();
    // When only the action is edited the footer is needed just for the script placeholder. In the
    // full form it shows either that or the general tip.
    if (model_.isActionOnly() && c != ActionCategory::script) {
        footerTipLabel_->hide();
    } else {
        footerTipLabel_->show();
        footerTipLabel_->setText(ltr(c == ActionCategory::script ? "gestures.modal.cmd_placeholder" : "gestures.modal.tip"));
    }
    refreshCloseWindowScopeTip();
    refreshQuickActionEmphasis();
    // The form stacks from the bottom up and its fields change with the kind of action.
    tabInScreenOrder(content_);
    // A category picked by the user moves the focus to its main field. Calls made while loading or
    // after a preset pass false and leave the focus alone.
    if (!focus) return;
    switch (c) {
    case ActionCategory::window: windowPopup_->setFocus(); break;
    case ActionCategory::system: systemPopup_->setFocus(); break;
    case ActionCategory::shortcut: (menu ? static_cast<QWidget*>(browseMenuButton_) : static_cast<QWidget*>(shortcutRecorder_))->setFocus(); break;
    case ActionCategory::script: commandField_->setFocus(); break;
    case ActionCategory::current:
        if (nameField_) nameField_->setFocus();
        break;
    default: break;
    }
}

void GestureActionEditor::refreshQuickActionEmphasis() {
    if (model_.isActionLocked()) return;
    const auto described = RuleEditorModel::describedAction(currentControls());
    const auto& presets = quickActionPresets();
    // The loop stops at the shorter of the two lists. If the controls describe no action, each
    // button loses its emphasis.
    for (std::size_t i = 0; i < quickActionButtons_.size() && i < presets.size(); ++i) {
        quickActionButtons_[i]->setEmphasizedSelection(described && actionsMatch(*described, presets[i].action));
    }
}

void GestureActionEditor::refreshCloseWindowScopeTip() {
    const int c = currentCategoryID();
    // The popup index is used directly as an index into allWindowActionTypes(), so the popup must
    // list its entries in that same order. The second case covers an existing action that is kept
    // unchanged.
    const bool closeWindow = (c == ActionCategory::window && windowPopup_->currentIndex() >= 0 &&
                              allWindowActionTypes()[std::size_t(windowPopup_->currentIndex())] == WindowActionType::closeWindow) ||
                             (c == ActionCategory::current && model_.originalRule() &&
                              model_.originalRule()->action == ActionModel::semantic(SemanticActionType::closeWindow));
    closeWindowScopeTipLabel_->setVisible(closeWindow);
    if (c == ActionCategory::current) {
        const double D = metrics_.detailsHeight, top = D - (metrics_.isCompact ? 4 : 6);
        // The label is shortened to make room for the tip. In the compact form it starts 4 below
        // the card's top and is 26 tall when the tip shows; without the tip it reaches down to 30
        // above the card's bottom. The regular form uses 6, 28 and 33.
        const double bottom = closeWindow ? top - (metrics_.isCompact ? 26 : 28) : (metrics_.isCompact ? 30 : 33);
        placeUp(existingActionLabel_, 14, bottom, detailsCard_->width() - 28, top - bottom, D);
    }
}

AppMenuPickerPopover* GestureActionEditor::menuPicker() const { return menuPicker_.data(); }

void GestureActionEditor::openMenuPicker(std::optional<AppMenuPickerModel::AppOption> chosen) {
    // Only one picker is open at a time. A second request raises the open one, and its chosen
    // application is not used.
    if (menuPicker_) {
        menuPicker_->raise();
        return;
    }
    AppMenuPickerModel::Options o;
    // The preselected application is taken in order of preference: the one just chosen, then the
    // editor's target, then the one of the menu command already set. If none applies, the picker
    // opens without a preselection.
    if (chosen) {
        o.preselectedApp = std::move(chosen);
    } else if (options_.targetBundleIdentifier && !options_.targetBundleIdentifier->empty()) {
        const std::string& identifier = *options_.targetBundleIdentifier;
        o.preselectedApp = AppMenuPickerModel::AppOption{identifier, shownApplicationName(identifier, options_.targetAppName.value_or(std::string())),
                                                         false};
    } else if (selectedMenuBarCommand_ && !selectedMenuBarCommand_->bundleIdentifier.empty()) {
        o.preselectedApp = AppMenuPickerModel::AppOption{selectedMenuBarCommand_->bundleIdentifier, selectedMenuBarCommand_->appName, false};
    }
    if (options_.configuredProfiles) o.configuredProfiles = options_.configuredProfiles();
    o.operations = options_.menuOperations;
    // The chooser answers later, so it holds a QPointer, which turns null if the editor is
    // destroyed in the meantime.
    QPointer<GestureActionEditor> owner(this);
    // The popover closes when the chooser takes the focus: a choice made after that opens a new
    // picker on the chosen application.
    // The same chooser as every screen's: the desktop's applications (Flatpak ones included),
    // without hidden entries or ones that cannot start.
    auto chooser = [owner](std::function<void(std::optional<std::pair<std::string, std::string>>)> done) {
        if (!owner) return;
        const ApplicationPickerClient client = owner->applicationPicker_ ? *owner->applicationPicker_ : liveApplicationPickerClient();
        owner->applicationRequest_->start(client, HostWindows::id(owner->window()), L10n::tr("menu_picker.app.choose_other"),
                                          [owner, done](ApplicationPickerOutcome outcome) {
                                              if (!owner) return;
                                              const auto* chosen = outcome.selection();
                                              std::optional<std::pair<std::string, std::string>> result;
                                              if (chosen) result = std::make_pair(chosen->bundleIdentifier, chosen->name);
                                              // While the picker is still there it gets the answer
                                              // itself, and a cancelled choice reaches it as an
                                              // empty result. If it has closed, a new one is
                                              // opened only for a real choice.
                                              if (owner->menuPicker_) return done(result);
                                              if (result) owner->openMenuPicker(AppMenuPickerModel::AppOption{result->first, result->second, false});
                                          });
    };
    auto* picker = new AppMenuPickerPopover(std::move(o), chooser, this);
    // Closing deletes the picker, which resets the guarded menuPicker_ pointer. The test at the
    // start of this method then allows a new one to be opened.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    menuPicker_ = picker;
    auto alive = alive_;
    picker->onSelectEntry = [this, alive](const AppMenuItemEntry& entry, const std::optional<AppMenuPickerModel::AppOption>& app) {
        if (!*alive) return;
        applyPickedMenuEntry(entry, app);
    };
    picker->presentRelativeTo(browseMenuButton_);
}

void GestureActionEditor::applyPickedMenuEntry(const AppMenuItemEntry& entry, const std::optional<AppMenuPickerModel::AppOption>& app) {
    if (model_.isActionLocked()) return;
    selectCategory(ActionCategory::shortcut);
    clearRedMessage();
    std::optional<ActionModel> action;
    if (auto shortcut = entry.shortcutAction()) {
        // An item with a shortcut binds the shortcut: the stroke presses it, and the recorder
        // shows it.
        selectedMenuBarCommand_.reset();
        // The recorder gets the shortcut with its display text as found in the menu. The
        // upper-casing and the move into the action come afterwards and do not affect it.
        shortcutRecorder_->setRecordedShortcut(shortcut);
        shortcut->keyDisplay = PatternText::uppercased(shortcut->keyDisplay);
        action = ActionModel::shortcut(std::move(*shortcut));
    } else {
        // Without one the stroke runs the menu command itself.
        const std::string bundle = app ? app->bundleIdentifier : entry.appBundleId;
        const std::string name = app ? app->appName : entry.appName;
        selectedMenuBarCommand_ = MenuBarCommandAction::make(bundle, name, entry.menuPath);
        action = ActionModel::menuBarItem(*selectedMenuBarCommand_);
    }
    const std::string title = AppMenuItemEntry::cleanDisplayTitle(entry.title);
    // The model gets the title together with its action before the name is proposed. An empty
    // title is handed over too, but it never replaces the name.
    model_.setPickedMenuAutoTitle(std::make_pair(title, std::move(*action)));
    if (nameField_ && !title.empty()) {
        if (auto proposed = model_.applyProposal(title, nameText().toStdString())) nameField_->setText(qs(*proposed));
    }
    refreshMenuSelectionSummary();
    // Has to follow the change of selectedMenuBarCommand_, which decides between the recorder and
    // the summary card.
    showActionControls(false);
    refreshQuickActionEmphasis();
}

void GestureActionEditor::refreshMenuSelectionSummary() {
    // Without a menu command the card's texts are cleared and the general recorder help returns,
    // so nothing of an earlier choice remains.
    if (!selectedMenuBarCommand_) {
        menuSelectionTitleLabel_->setText({});
        menuSelectionTitleLabel_->setToolTip({});
        menuSelectionSummaryCard_->setToolTip({});
        shortcutHelp_->setText(ltr("gestures.modal.shortcut_recorder.help"));
        shortcutHelp_->setToolTip(shortcutHelp_->text());
        return;
    }
    const auto breadcrumb = qs(selectedMenuBarCommand_->breadcrumbDisplay());
    menuSelectionTitleLabel_->setText(qs(selectedMenuBarCommand_->cleanTitle()));
    menuSelectionTitleLabel_->setToolTip(breadcrumb);
    menuSelectionSummaryCard_->setToolTip(breadcrumb);
    shortcutHelp_->setText(qs(L10n::tr("menu_picker.summary.direct_help_fmt", breadcrumb.toStdString())));
    shortcutHelp_->setToolTip(shortcutHelp_->text());
}

// ---- Saving ---------------------------------------------------------------------------------------

void GestureActionEditor::submit() {
    // A second press does nothing while a save is running or once a rule has been accepted.
    if (isSaveInProgress() || result_) return;
    dismissExpandedCanvas();
    // Missing widgets are passed as empty text and trigger index 0.
    RuleEditorModel::Input in{nameText().toStdString(), patternText().toStdString(), triggerPopup_ ? triggerPopup_->currentIndex() : 0, currentControls()};
    const auto built = model_.buildRule(in, existingRules());
    if (!built) {
        // An error without a message ends the attempt silently; otherwise the focus goes to the
        // field that caused it.
        if (!built.error().message.empty()) {
            showMessage(qs(built.error().message), ModernTheme::accentRedText());
            focusControl(built.error().focus);
        }
        return;
    }
    const GestureRule rule = *built;
    errorLabel_->setText({});
    auto& defaults = platform::UserDefaults::standard();
    const bool acknowledged = defaults.boolValue(RuleEditorModel::scriptRiskAcknowledgedKey).value_or(false);
    // A warning ends this attempt without saving. The next submit asks the model again, and if the
    // answer is to acknowledge, the setting is stored before the save goes on.
    switch (model_.scriptRiskStep(rule.action, acknowledged)) {
    case RuleEditorModel::ScriptRiskStep::warn:
        showMessage(ltr("gestures.editor.script_risk.message"), ModernTheme::accentOrange());
        return;
    case RuleEditorModel::ScriptRiskStep::acknowledgeAndProceed: (void)defaults.setBool(RuleEditorModel::scriptRiskAcknowledgedKey, true); break;
    case RuleEditorModel::ScriptRiskStep::proceed: break;
    }
    const UUID save = UUID::random();
    saveID_ = save;
    const UUID presentation = presentationID_.value_or(UUID::random());
    // Qt passes the focus to another widget when the focused one is disabled. Clearing it first
    // keeps it from wandering through the form while the controls are turned off one by one.
    if (auto* focused = focusWidget()) focused->clearFocus();
    // Every control of the form and the buttons are disabled while the rule is stored.
    savedControls_.clear();
    std::vector<QWidget*> controls;
    std::function<void(QWidget*)> collect = [&](QWidget* w) {
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            if (!cw) continue;
            if (qobject_cast<QAbstractButton*>(cw) || qobject_cast<QLineEdit*>(cw) || qobject_cast<QComboBox*>(cw) ||
                qobject_cast<ShortcutRecorderField*>(cw) || qobject_cast<StudioCanvasView*>(cw) || qobject_cast<EditorSegmentedControl*>(cw)) {
                // The search stops at a control it recognizes and does not enter its children.
                // Other widgets are only containers and are searched further, so labels stay
                // enabled and readable.
                controls.push_back(cw);
            } else {
                collect(cw);
            }
        }
    };
    collect(content_);
    controls.push_back(saveButton_);
    controls.push_back(cancelButton_);
    for (auto* c : controls) {
        // The state is recorded before the control is turned off, so that finishCommit or runModal
        // can put back that value instead of enabling everything.
        savedControls_.emplace_back(c, c->isEnabled());
        c->setEnabled(false);
    }
    showMessage(ltr("settings.save.working"), ModernTheme::secondaryLabel());
    auto alive = alive_;
    options_.commit(rule, [this, alive, save, presentation, rule](ConfigurationCommitResult result) {
        // The completion may come after the dialog was closed or destroyed, so the handle is
        // tested before the member call, and the IDs captured here are checked inside it.
        if (*alive) finishCommit(save, presentation, rule, result);
    });
}

void GestureActionEditor::finishCommit(const UUID& save, const UUID& presentation, const GestureRule& rule, const ConfigurationCommitResult& result) {
    // An answer counts only for the save and the presentation that asked for it. If the dialog was
    // closed, or closed and shown again, the IDs differ and the answer is dropped.
    if (saveID_ != save || presentationID_ != presentation) return;
    saveID_.reset();
    for (auto& [control, enabled] : savedControls_) {
        if (control) control->setEnabled(enabled);
    }
    savedControls_.clear();
    if (result.isSaved()) {
        errorLabel_->setText({});
        // The result is set before accept, because runModal reads it as soon as exec returns.
        result_ = rule;
        if (isVisible()) accept();
        return;
    }
    // After a rejection the dialog stays open with its controls given back and saveID_ cleared, so
    // the user can change the rule and submit again.
    showMessage(qs(result.rejection->localizedMessage()), ModernTheme::accentRedText());
}

} // namespace morvane::app
