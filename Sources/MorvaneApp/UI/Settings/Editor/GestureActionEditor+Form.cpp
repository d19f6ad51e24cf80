/*
 * Creates the controls of the rule editor, connects them to the model and to the editor's own
 * state, and computes where each one goes. buildForm runs once and needs its order: the controls
 * come first, layoutForm then sizes the content, and only after that is the content put in a
 * scroll area or straight into the dialog. layoutForm stacks the rows upward from the bottom edge
 * and turns them over with placeUp once the total height is known. The stroke card is the
 * exception inside: layoutStrokeCard works from the top left, because its header depends on the
 * pattern typed and on the widths of translated texts.
 */
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"

#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorMeasure.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include "MorvaneApp/UI/Common/SystemActionItems.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The editor's form: its controls built once, then laid out for the trigger in force.

namespace morvane::app {

namespace {

QString ltr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
// Full-width rows take this width, and rows divided by hand must add up to it: the name and
// pattern fields are 264 each with 12 between them, which makes 540.
constexpr double formWidth = 540;


// Sets the font at creation, so that a caller who fits the width to the title afterwards measures
// the text as it will be drawn.
ModernGlassButton* glassButton(const QString& title, double fontSize, FontWeight weight, QWidget* parent,
                               ModernGlassButtonKind kind = ModernGlassButtonKind::secondary) {
    auto* b = new ModernGlassButton(title, kind, parent);
    b->setFont(SafeAttributedText::systemFont(fontSize, weight));
    return b;
}

// Places a widget from a frame given with the origin at the bottom left (y upward) of a container
// `height` tall.
void placeUp(QWidget* w, double x, double y, double width, double h, double height) {
    // The top edge is the height less y and h. In a container 100 tall, a widget at y 10 that is
    // 28 high gets its top at 62 and ends 10 above the bottom. Passing a container height other
    // than the real one shifts the widget by the difference.
    w->setGeometry(QRect(int(std::round(x)), int(std::round(height - y - h)), int(std::round(width)), int(std::round(h))));
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------------

void GestureActionEditor::buildForm() {
    const bool locked = model_.isActionLocked();
    const bool editing = model_.originalRule().has_value();
    setWindowTitle(ltr(locked ? (editing ? "gesture_editor.locked.title_edit" : "gesture_editor.locked.title_bind")
                             : (editing ? "gestures.modal.edit_title" : "gestures.modal.title")));

    // The alert's chrome: icon, message, informative text, the form, the buttons right to left.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 16);
    outer->setSpacing(10);
    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(ModernBrandIcon::appIconImage(64, devicePixelRatioF())));
    icon->setFixedSize(64, 64);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* message = createCleanLabel(windowTitle(), 13.5, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    message->setObjectName(QStringLiteral("gestureEditor.message"));
    auto* info = ModernUI::makeWrappingLabel(ltr(locked ? "gesture_editor.locked.info" : "gestures.modal.info"), 11.5, FontWeight::regular,
                                             ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    info->setObjectName(QStringLiteral("gestureEditor.informative"));
    info->setMinimumWidth(440);
    texts->addWidget(message);
    texts->addWidget(info);
    alertMessage_ = message;
    alertInformative_ = info;
    header->addLayout(texts, 1);
    outer->addLayout(header);

    // Made without a parent, because it goes either into the scroll area or into the dialog, and
    // that happens only after layoutForm has given it a fixed size.
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("gestureEditor.form"));
    // These controls are made for a locked action too. layoutForm hides the details card, the
    // selector, the quick actions and the step title in that case, and calls hide() on each
    // without a null check, so none of them may be left out.
    buildActionDetailControls();
    if (locked) buildLockedActionCard();
    buildQuickActionButtons();
    // An action-only editor has no name field, pattern field, trigger popup or stroke card; their
    // pointers must not be used in that mode, which is why layoutForm tests for it before it
    // places them.
    if (!model_.isActionOnly()) buildStrokeStudioCard();
    layoutForm();

    if (metrics_.usesScrollContainer) {
        // Not the kit's overlay scroll view: its style sheet reaches the form's text fields and
        // replaces their glass look (white fields in dark mode).
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The content keeps the size layoutForm gave it. A resizable widget would be stretched to
        // the viewport, and the positions computed from the form's height would no longer fit.
        scroll_->setWidgetResizable(false);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
                                                                   "QScrollBar::handle:vertical{background:rgba(128,128,128,110);border-radius:2px;min-height:24px;}"
                                                                   "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));
        scroll_->setObjectName(QStringLiteral("gestureEditor.scroll"));
        scroll_->setWidget(content_);
        // QScrollArea::setWidget turns background filling on for its widget, so this line has to
        // come after that call.
        content_->setAutoFillBackground(false); // the dialog's own background shows through
        // The form is 540 wide, which leaves 18 beside it for the vertical bar of 8 and its
        // surroundings, so the bar does not cover the controls and no sideways scrolling is
        // needed.
        scroll_->setFixedSize(558, int(metrics_.scrollContainerHeight));
        scroll_->verticalScrollBar()->setValue(0); // the top of the form: the trigger row
        outer->addWidget(scroll_);
    } else {
        content_->setParent(this);
        content_->setFixedSize(int(formWidth), int(formHeight_));
        outer->addWidget(content_);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancelButton_ = glassButton(ltr("gestures.modal.cancel"), 13, FontWeight::regular, this);
    cancelButton_->setObjectName(QStringLiteral("gestureEditor.cancel"));
    saveButton_ = glassButton(ltr("gestures.modal.save"), 13, FontWeight::semibold, this, ModernGlassButtonKind::primary);
    saveButton_->setObjectName(QStringLiteral("gestureEditor.save"));
    for (auto* b : {cancelButton_, saveButton_}) {
        fitWidthToTitle(b, 96, 28);
        b->setFixedHeight(30);
        // The fitted width is read back and fixed, so the row's layout neither stretches nor
        // squeezes the button; the stretch before the buttons takes the spare room and keeps them
        // at the right.
        b->setFixedWidth(b->width());
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(saveButton_, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { reject(); });
}

// Makes the controls for every kind of action at once and lays them over each other in one card.
// Popups, recorder, summary card and script type share the top row, while the command field and
// the help texts share the area below it. Only those that belong to the chosen kind may be visible
// together.
void GestureActionEditor::buildActionDetailControls() {
    detailsCard_ = new ModernCardBox(QRectF(0, 0, formWidth, metrics_.detailsHeight), 10, content_);
    detailsCard_->setObjectName(QStringLiteral("gestureEditor.detailsCard"));
    const double W = formWidth, D = metrics_.detailsHeight;
    const bool c = metrics_.isCompact;
    const double t = c ? 4 : 6, h = c ? 26 : 28, g = c ? 2 : 3, y0 = c ? 30 : 33;
    const double rowY = D - t - h;
    // The row hangs from the top of the card, and the body is what remains between it and the
    // footer line. In a roomy card 120 high, rowY is 120 - 6 - 28 = 86 and the body is 86 - 3 - 33
    // = 50. It never drops below 28, so a text or field always has a line.
    const double body = std::max(rowY - g - y0, 28.0);
    auto up = [&](QWidget* w, double x, double y, double width, double hh) { placeUp(w, x, y, width, hh, D); };

    windowPopup_ = new GlassPopupButton(detailsCard_);
    // Items follow the order of allWindowActionTypes(), because the handler below turns the chosen
    // index back into a type through the same list.
    for (auto type : allWindowActionTypes()) windowPopup_->addItem(qs(displayName(type)));
    windowPopup_->setObjectName(QStringLiteral("gestureEditor.windowPopup"));
    systemPopup_ = new GlassPopupButton(detailsCard_);
    fillSystemActionPopup(systemPopup_);
    systemPopup_->setObjectName(QStringLiteral("gestureEditor.systemPopup"));
    shortcutRecorder_ = new ShortcutRecorderField(detailsCard_);
    shortcutRecorder_->setObjectName(QStringLiteral("gestureEditor.shortcutRecorder"));
    menuSelectionSummaryCard_ = new ModernCardBox(QRectF(0, 0, 10, h), 8, detailsCard_);
    menuSelectionSummaryCard_->setObjectName(QStringLiteral("gestureEditor.menuSelectionCard"));
    menuSelectionSummaryCard_->hide();
    menuSelectionTitleLabel_ = createCleanLabel({}, 12.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, menuSelectionSummaryCard_);
    menuSelectionTitleLabel_->setObjectName(QStringLiteral("gestureEditor.menuSelectionTitle"));
    menuSelectionBadgePill_ = new ModernBadgePill(ltr("menu_picker.badge.direct"), ModernTheme::accentPurple(), 11, 18, 44, 10, {}, menuSelectionSummaryCard_);
    menuSelectionBadgePill_->setObjectName(QStringLiteral("gestureEditor.menuSelectionBadge"));
    clearMenuSelectionButton_ = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, menuSelectionSummaryCard_);
    clearMenuSelectionButton_->setLeadingSymbol(QStringLiteral("xmark.circle.fill"), 12.5);
    clearMenuSelectionButton_->setToolTip(ltr("menu_picker.btn.clear_selection"));
    clearMenuSelectionButton_->setObjectName(QStringLiteral("gestureEditor.clearMenuSelection"));
    browseMenuButton_ = glassButton(ltr("menu_picker.btn.browse"), 11.5, FontWeight::semibold, detailsCard_);
    browseMenuButton_->setLeadingSymbol(QStringLiteral("list.bullet.rectangle"), 11);
    browseMenuButton_->setObjectName(QStringLiteral("gestureEditor.browseMenu"));
    browseMenuButton_->setToolTip(ltr("menu_picker.btn.browse_tooltip"));
    commandField_ = new GlassTextField(detailsCard_);
    commandField_->setPlaceholderText(ltr("gestures.modal.cmd_placeholder"));
    commandField_->setAccessibleName(ltr("gestures.cat.script"));
    commandField_->setObjectName(QStringLiteral("gestureEditor.commandField"));
    scriptTypePopup_ = new GlassPopupButton(detailsCard_);
    scriptTypePopup_->addItem(QStringLiteral("Shell"));
    // The other system's script kind does not run here; an edited rule that has one keeps it as
    // the second item, named for what it is on this desktop.
    if (model_.initialControls().appleScript) scriptTypePopup_->addItem(ltr("action.prefix.applescript"));
    scriptTypePopup_->setObjectName(QStringLiteral("gestureEditor.scriptType"));
    existingActionLabel_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::regular, ModernTheme::label(), Qt::AlignLeft, detailsCard_);
    existingActionLabel_->setObjectName(QStringLiteral("gestureEditor.existingAction"));
    shortcutHelp_ = ModernUI::makeWrappingLabel(ltr("gestures.modal.shortcut_recorder.help"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                Qt::AlignLeft, detailsCard_);
    closeWindowScopeTipLabel_ = ModernUI::makeWrappingLabel(ltr("gesture_editor.close_window_scope_tip"), 11.5, FontWeight::medium,
                                                            ModernTheme::accentBlueText(), Qt::AlignLeft, detailsCard_);
    closeWindowScopeTipLabel_->setObjectName(QStringLiteral("gestureEditor.closeWindowScopeTip"));
    closeWindowScopeTipLabel_->setToolTip(closeWindowScopeTipLabel_->text());
    closeWindowScopeTipLabel_->hide();
    footerTipLabel_ = ModernUI::makeWrappingLabel(ltr("gestures.modal.tip"), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, detailsCard_);

    browseMenuButton_->resize(10, int(h));
    const double bw = std::min(fitWidthToTitle(browseMenuButton_, 108, 28), 176.0);
    up(browseMenuButton_, W - 14 - bw, rowY, bw, h);
    // The recorder and the menu summary card share this frame, as one stands in for the other. A
    // browse button 120 wide leaves 540 - 14 - 120 - 8 - 14 = 384. Even at the button's cap of 176
    // there is 328, so the floor of 180 would matter only for a narrower form.
    const double rw = std::max(W - 14 - bw - 8 - 14, 180.0);
    up(windowPopup_, 14, rowY, W - 28, h);
    up(systemPopup_, 14, rowY, W - 28, h);
    up(shortcutRecorder_, 14, rowY, rw, h);
    up(menuSelectionSummaryCard_, 14, rowY, rw, h);
    {
        // As wide as its longest item (title inset 8, chevron room 24), within the row.
        const QFontMetricsF fm(scriptTypePopup_->font());
        double widest = 0;
        for (int i = 0; i < scriptTypePopup_->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(scriptTypePopup_->itemText(i)));
        up(scriptTypePopup_, 14, rowY, std::min(std::max(184.0, std::ceil(8 + widest + 24)), W - 28), h);
    }
    const double cmdH = std::min(h, body);
    // Centred in the body: with a body of 50 and a field of 28 it starts 11 above y0, at 44. The
    // texts below start at y0 instead, and the existing-action label also covers the top row,
    // since it needs no control beside it.
    up(commandField_, 14, y0 + roundHalfAway((body - cmdH) / 2), W - 28, cmdH);
    up(existingActionLabel_, 14, y0, W - 28, rowY + h - y0);
    up(shortcutHelp_, 14, y0, W - 28, body);
    up(closeWindowScopeTipLabel_, 14, y0, W - 28, body);
    up(footerTipLabel_, 14, metrics_.smallGap(), W - 28, 26);
    // The summary card's inside (top-left coordinates).
    const double cw = rw, d = std::min(h - 4, 22.0), e = std::max(std::ceil(d), 1.0);
    // The card is filled from its right edge. For a card 384 wide and 28 high the clear button is
    // 22 square at x 358. A badge 50 wide then starts at 302, and the title gets 286 from x 10,
    // ending 6 before the badge. A wider badge takes its room from the title, down to 56.
    clearMenuSelectionButton_->setGeometry(int(cw - 4 - d), int(roundHalfAway((h - e) / 2)), int(std::max(d, 0.0)), int(e));
    const double p = std::min(std::ceil(menuSelectionBadgePill_->measuredWidth()), 110.0);
    menuSelectionBadgePill_->setGeometry(int(cw - 4 - d - 6 - p), int(roundHalfAway((h - 18) / 2)), int(p), 18);
    const double tw = std::max(cw - 4 - d - 6 - p - 10 - 6, 56.0);
    menuSelectionTitleLabel_->setGeometry(10, int(roundHalfAway((h - 18) / 2)), int(tw), 18);

    shortcutRecorder_->setConflictValidator(options_.shortcutConflictValidator);
    shortcutRecorder_->refreshConflictWarning();
    // The recorder's callbacks hold their own copy of this flag and read it before they touch a
    // member, so a call that arrives once the flag is false does nothing to the editor.
    auto alive = alive_;
    shortcutRecorder_->onShortcutChanged = [this, alive](const std::optional<ShortcutAction>&) {
        if (*alive) refreshQuickActionEmphasis();
    };
    shortcutRecorder_->onShortcutRecorded = [this, alive](const ShortcutAction& s) {
        if (!*alive) return;
        // A newly recorded shortcut replaces a picked menu command. The command and its automatic
        // title are dropped before the name is proposed, so the proposal rests on the shortcut
        // alone. The change callback above only refreshes the emphasis and leaves the picked
        // command in place.
        selectedMenuBarCommand_.reset();
        model_.setPickedMenuAutoTitle(std::nullopt);
        proposeName(ActionModel::shortcut(s));
        refreshQuickActionEmphasis();
    };
    // QComboBox sends activated only when the user chooses an item, so setting the popup from code
    // proposes no name. An index outside the list proposes nothing either, but the tip and the
    // emphasis are still refreshed.
    connect(windowPopup_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < allWindowActionTypes().size()) proposeName(ActionModel::window(allWindowActionTypes()[std::size_t(index)]));
        refreshCloseWindowScopeTip();
        refreshQuickActionEmphasis();
    });
    connect(systemPopup_, &QComboBox::activated, this, [this](int index) {
        // The index is looked up in allSystemActionTypes(), so fillSystemActionPopup must add its
        // items in that same order; otherwise the proposed name would belong to another action.
        if (index >= 0 && std::size_t(index) < allSystemActionTypes().size()) proposeName(ActionModel::system(allSystemActionTypes()[std::size_t(index)]));
        refreshQuickActionEmphasis();
    });
    connect(browseMenuButton_, &QAbstractButton::clicked, this, [this] { openMenuPicker(); });
    connect(clearMenuSelectionButton_, &QAbstractButton::clicked, this, [this] {
        // The stored command and its title are cleared before the two refreshes, so both work from
        // the state without a selection.
        selectedMenuBarCommand_.reset();
        model_.setPickedMenuAutoTitle(std::nullopt);
        refreshMenuSelectionSummary();
        showActionControls(true);
    });

    // The category selector.
    QStringList labels;
    // Segments stand in the order of the model's category ids. A segment's index is therefore a
    // position in that list and not the id itself.
    for (int id : model_.categoryIDs()) labels << ltr(ActionCategory::titleKey(id));
    category_ = new EditorSegmentedControl(labels, false, content_);
    category_->setObjectName(QStringLiteral("gestureEditor.category"));
    // The control has stored the pressed segment and moved the emphasis before it calls this, so
    // the index need not be passed on.
    category_->onSegmentPressed = [this](int) { categoryChanged(); };
}

void GestureActionEditor::buildLockedActionCard() {
    // The heights 80 and 58 are repeated in layoutForm, which gives the card its final frame; the
    // two places must change together.
    lockedActionCard_ = new ModernCardBox(QRectF(0, 0, formWidth, model_.showsAutoEnableHint() ? 80 : 58), 10, content_);
    lockedActionCard_->setObjectName(QStringLiteral("gestureEditor.lockedActionCard"));
    const double cw = formWidth;
    auto* lock = ModernUI::makeSymbolImageView(QStringLiteral("lock.fill"), 12.5, ModernTheme::secondaryLabel(), 18, lockedActionCard_);
    lock->setGeometry(14, 10, 18, 18);
    auto* caption = createCleanLabel(ltr("gesture_editor.locked.action_caption"), 11, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                     lockedActionCard_);
    const double ch = measuredLineHeight(caption);
    // The caption is centred on the lock symbol, which is 18 high and starts at 10: a caption 14
    // high goes to y 12.
    caption->setGeometry(38, int(roundHalfAway((18 - ch) / 2 + 10)), int(std::max(cw - 52, 0.0)), int(ch));
    // The locked action is dereferenced without a check, so this method may run only when the
    // model's action is locked, as buildForm ensures.
    const auto value = qs(GestureRule::autoDisplayName(*model_.lockedAction(), "", std::nullopt));
    lockedActionValueLabel_ = createCleanLabel(value, 13.5, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, lockedActionCard_);
    lockedActionValueLabel_->setToolTip(value);
    lockedActionValueLabel_->setObjectName(QStringLiteral("gestureEditor.lockedActionValue"));
    const double vh = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), lockedActionValueLabel_->font()));
    lockedActionValueLabel_->setGeometry(38, 30, int(cw - 52), int(vh));
    autoEnableHintLabel_ = createCleanLabel(ltr("gesture_editor.auto_enable_hint"), 11, FontWeight::medium, ModernTheme::accentBlueText(), Qt::AlignLeft,
                                            lockedActionCard_);
    autoEnableHintLabel_->setObjectName(QStringLiteral("gestureEditor.autoEnableHint"));
    const double hh = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), autoEnableHintLabel_->font()));
    // The hint is made and placed whether or not it shows. Below a value 18 high it starts at 52,
    // which is why the card is taller when the hint is visible.
    autoEnableHintLabel_->setGeometry(38, int(30 + vh + 4), int(cw - 52), int(hh));
    autoEnableHintLabel_->setVisible(model_.showsAutoEnableHint());
}

// Arranges the presets in two rows of four, with each column as wide as its titles need. The grid
// has room for eight: an index of 8 or more would land on the second row again, over the buttons
// already there.
void GestureActionEditor::buildQuickActionButtons() {
    quickActionsContainer_ = new QWidget(content_);
    quickActionsContainer_->setObjectName(QStringLiteral("gestureEditor.quickActions"));
    const double b = metrics_.quickButtonHeight, r = metrics_.quickRowGap;
    const auto& presets = quickActionPresets();
    std::vector<double> needed(4, 0);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        auto* button = glassButton(qs(presets[i].title()), 11.5, FontWeight::semibold, quickActionsContainer_);
        button->setToolTip(button->text());
        button->setLeadingSymbol(qs(presets[i].iconName), 11);
        button->setObjectName(qs("gestureEditor.quickAction." + presets[i].id));
        connect(button, &QAbstractButton::clicked, this, [this, i] { quickActionPresetClicked(int(i)); });
        quickActionButtons_.push_back(button);
        // Measured with the font the button draws with: a column is as wide as its longest title.
        needed[i % 4] = std::max(needed[i % 4], fitWidthToTitle(button, 0, 20));
    }
    // The 24 taken off the width are the three gaps of 8 between four columns, so 516 is left to
    // share among them.
    const std::vector<double> columns = columnWidthsForTitles(needed, formWidth - 24);
    for (std::size_t i = 0; i < quickActionButtons_.size(); ++i) {
        double x = 0;
        // The left edge is the sum of the columns before it and their gaps. With columns 120 wide,
        // button 6 is in column 2 at x 256, in the lower row.
        for (std::size_t c = 0; c < i % 4; ++c) x += columns[c] + 8;
        // Top row first (y-up: the first four at b + r); the container is 2b + r tall.
        const double yUp = i < 4 ? b + r : 0;
        placeUp(quickActionButtons_[i], x, yUp, columns[i % 4], b, 2 * b + r);
    }
    step2TitleLabel_ = createCleanLabel(ltr(model_.isActionOnly() ? "gesture_editor.v2.step2_action_only_title" : "gesture_editor.v2.step2_title"),
                                        metrics_.isCompact ? 11.5 : 12, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, content_);
}

void GestureActionEditor::buildStrokeStudioCard() {
    const bool compact = metrics_.isCompact;
    nameField_ = new GlassTextField(content_);
    nameField_->setObjectName(QStringLiteral("gestureEditor.nameField"));
    nameField_->setPlaceholderText(ltr("gestures.modal.name_placeholder"));
    patternField_ = new GlassTextField(content_);
    patternField_->setObjectName(QStringLiteral("gestureEditor.patternField"));
    patternField_->setPlaceholderText(ltr("gestures.modal.pattern_placeholder"));
    // Read by their captions, which the placeholders repeat and which stay when text is typed.
    nameField_->setAccessibleName(ltr("gestures.modal.name_placeholder"));
    patternField_->setAccessibleName(ltr("gestures.modal.pattern_placeholder"));
    // textEdited is sent for the person's typing and not for setText, so writing the name back
    // below does not start this handler again. When nameEdited returns nothing, the field is left
    // as typed.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto own = model_.nameEdited(text.toStdString())) {
            // What the person typed replaces the suggestion; the caret stays after it.
            const QString typed = QString::fromStdString(*own);
            nameField_->setText(typed);
            nameField_->setCursorPosition(int(typed.size()));
        }
    });
    connect(patternField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The text is kept as typed; trimming and normalizing happen where the pattern is read, so
        // the field is not rewritten under the caret. It is stored before the refresh so that the
        // feedback sees the new draft.
        mousePatternDraft_ = text.toStdString();
        refreshStrokeFeedback(true);
    });
    const double captionSize = compact ? 11 : 11.5;
    nameCaption_ = createCleanLabel(ltr("gestures.modal.name_placeholder"), captionSize, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    patternCaption_ = createCleanLabel(ltr("gestures.modal.pattern_placeholder"), captionSize, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    nameAutoHintLabel_ = createCleanLabel(ltr("gesture_editor.name_auto_hint"), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    nameAutoHintLabel_->setToolTip(nameAutoHintLabel_->text());
    nameAutoHintLabel_->setObjectName(QStringLiteral("gestureEditor.nameAutoHint"));
    triggerTitleLabel_ = createCleanLabel(ltr("gestures.editor.trigger"), 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    triggerPopup_ = new GlassPopupButton(content_);
    triggerPopup_->setObjectName(QStringLiteral("gestureEditor.triggerPopup"));
    triggerPopup_->setAccessibleName(ltr("gestures.editor.trigger"));
    // Items follow the order of the model's trigger choices, so an item's index is also its
    // position in that list. The mouse stroke gets its own translated text in place of its display
    // name.
    for (const auto& choice : model_.triggerChoices()) {
        triggerPopup_->addItem(choice.isMouseStroke() ? ltr("gestures.editor.mouse_trigger") : qs(choice.displayName()));
    }
    connect(triggerPopup_, &QComboBox::activated, this, [this](int) { updateTrigger(); });
    triggerHint_ = ModernUI::makeWrappingLabel(ltr("gestures.editor.trackpad_hint"), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    triggerHint_->setToolTip(triggerHint_->text());
    triggerHint_->hide();

    // This size is a starting value; layoutForm sets the final frame, and layoutStrokeCard fills
    // the card from its width.
    strokeStudioCard_ = new ModernCardBox(QRectF(0, 0, formWidth, metrics_.strokeCardBaseHeight() + metrics_.canvasHeight), 12, content_);
    strokeStudioCard_->setObjectName(QStringLiteral("gestureEditor.strokeStudio"));
    auto* card = strokeStudioCard_;
    step1TitleLabel_ = createCleanLabel(ltr("gesture_editor.v2.step1_title"), 12, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, card);
    livePill_ = new ModernStrokePill(QStringLiteral("--"), QRectF(0, 0, 64, 22), card);
    livePill_->setObjectName(QStringLiteral("gestureEditor.livePill"));
    conflictHintLabel_ = createCleanLabel(ltr("gesture_editor.v2.hint_waiting"), 11.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    conflictHintLabel_->setObjectName(QStringLiteral("gestureEditor.conflictHint"));
    expandCanvasBtn_ = glassButton(ltr("gesture_editor.expand_canvas_btn"), 11, FontWeight::semibold, card);
    expandCanvasBtn_->setLeadingSymbol(QStringLiteral("arrow.up.left.and.arrow.down.right"), 10.5);
    expandCanvasBtn_->setToolTip(ltr("gesture_editor.expand_canvas_tooltip"));
    expandCanvasBtn_->setObjectName(QStringLiteral("gestureEditor.expandCanvas"));
    connect(expandCanvasBtn_, &QAbstractButton::clicked, this, [this] { expandCanvasClicked(); });
    drawCanvas_ = new StudioCanvasView(card);
    drawCanvas_->setObjectName(QStringLiteral("gestureEditor.drawCanvas"));
    drawCanvas_->cornerRadius = 8;
    drawCanvas_->strokeWidth = 4;
    drawCanvas_->customGuidePromptKey = "gesture_editor.v2.canvas_prompt";
    // Painted, so it names itself for assistive tools with the prompt it shows.
    drawCanvas_->setAccessibleName(ltr("gesture_editor.v2.canvas_prompt"));
    auto alive = alive_;
    drawCanvas_->onStrokeUpdated = [this, alive](const std::vector<platform::Point>& points) {
        if (*alive) strokeUpdated(points);
    };
    const std::pair<const char*, const char*> dirs[] = {{"gesture_editor.v2.dir_left", "gestureEditor.dir.L"},
                                                        {"gesture_editor.v2.dir_right", "gestureEditor.dir.R"},
                                                        {"gesture_editor.v2.dir_up", "gestureEditor.dir.U"},
                                                        {"gesture_editor.v2.dir_down", "gestureEditor.dir.D"}};
    // The position in the list is the tag passed to cardinalToken, so the order left, right, up,
    // down must stay in step with it. A tag without a token makes the press do nothing.
    for (int tag = 0; tag < 4; ++tag) {
        auto* b = glassButton(ltr(dirs[tag].first), 11, FontWeight::semibold, card);
        b->setObjectName(QString::fromLatin1(dirs[tag].second));
        connect(b, &QAbstractButton::clicked, this, [this, tag] {
            if (auto token = StrokeEntry::cardinalToken(tag)) appendToken(*token);
        });
        directionButtons_.push_back(b);
    }
    // The arrows, the tooltips and the index passed to diagonalToken share one order: up left, up
    // right, down left, down right. The control is momentary, since each press adds a token and no
    // direction is a lasting choice.
    diagonals_ = new EditorSegmentedControl({QStringLiteral("↖"), QStringLiteral("↗"), QStringLiteral("↙"), QStringLiteral("↘")}, true, card);
    diagonals_->setObjectName(QStringLiteral("gestureEditor.dir.diagonals"));
    const char* tips[] = {"gestures.diagonal.up_left", "gestures.diagonal.up_right", "gestures.diagonal.down_left", "gestures.diagonal.down_right"};
    for (int i = 0; i < 4; ++i) diagonals_->setSegmentToolTip(i, ltr(tips[i]));
    diagonals_->setAccessibleName(ltr("gestures.modal.diagonal_label"));
    diagonals_->onSegmentPressed = [this](int segment) {
        if (auto token = StrokeEntry::diagonalToken(segment)) appendToken(*token);
    };
    undoDirBtn_ = glassButton(ltr("gesture_editor.v2.btn_undo"), 11, FontWeight::semibold, card);
    undoDirBtn_->setObjectName(QStringLiteral("gestureEditor.dir.undo"));
    connect(undoDirBtn_, &QAbstractButton::clicked, this, [this] { undoDirectionClicked(); });
    clearDirBtn_ = glassButton(ltr("gesture_editor.v2.btn_clear"), 11, FontWeight::semibold, card);
    clearDirBtn_->setObjectName(QStringLiteral("gestureEditor.dir.clear"));
    connect(clearDirBtn_, &QAbstractButton::clicked, this, [this] { clearDirectionClicked(); });
}

// ---- Layout -----------------------------------------------------------------------------------

void GestureActionEditor::layoutForm() {
    const auto& m = metrics_;
    const bool locked = model_.isActionLocked();
    // Frames are collected first and applied at the end, because turning them over needs the full
    // height, and that is known only after the trigger row. Each add returns the top edge of its
    // row, from which the next row up is measured.
    std::vector<std::pair<QWidget*, QRectF>> frames;
    auto add = [&](QWidget* w, double x, double y, double width, double h) {
        frames.emplace_back(w, QRectF(x, y, width, h));
        return y + h; // the top edge
    };
    // Made on the first run and kept afterwards, so the layout can run again for another trigger
    // without leaving a second label behind.
    errorLabel_ = errorLabel_ ? errorLabel_ : ModernUI::makeWrappingLabel({}, m.isCompact ? 11 : 11.5, FontWeight::regular, ModernTheme::accentRedText(),
                                                                           Qt::AlignLeft, content_);
    errorLabel_->setObjectName(QStringLiteral("gestureEditor.validation"));
    add(errorLabel_, 0, 2, formWidth, m.errorHeight);
    const double y = 2 + m.errorHeight + (locked ? 6 : m.smallGap());
    double top = 0;
    if (!locked) {
        const double detailsTop = add(detailsCard_, 0, y, formWidth, m.detailsHeight);
        const double categoryTop = add(category_, 0, detailsTop + m.sectionGap(), formWidth, m.categoryHeight);
        const double quickTop = add(quickActionsContainer_, 0, categoryTop + m.sectionGap(), formWidth, 2 * m.quickButtonHeight + m.quickRowGap);
        top = add(step2TitleLabel_, 0, quickTop + (m.isCompact ? 2 : 4), formWidth, m.isCompact ? 16 : 18);
    } else {
        top = add(lockedActionCard_, 0, y, formWidth, model_.showsAutoEnableHint() ? 80 : 58);
        for (QWidget* w : {static_cast<QWidget*>(detailsCard_), static_cast<QWidget*>(category_), quickActionsContainer_,
                           static_cast<QWidget*>(step2TitleLabel_)}) {
            w->hide();
        }
    }
    // This height stands for an action-only form; with a stroke section it is replaced below by
    // one computed from the rows.
    double height = m.contentHeight;
    if (!model_.isActionOnly()) {
        double row = 0;
        if (locked) {
            nameAutoHintLabel_->hide();
            row = top + 10;
        } else {
            row = add(nameAutoHintLabel_, 2, top + m.smallGap(), 536, m.captionHeight()) + 2;
        }
        const double fieldsTop = add(nameField_, 0, row, 264, m.fieldHeight);
        add(patternField_, 276, row, 264, m.fieldHeight);
        const double captionTop = add(nameCaption_, 2, fieldsTop + 2, 260, m.captionHeight());
        add(patternCaption_, 278, fieldsTop + 2, 260, m.captionHeight());
        // Both the stroke card and the trackpad hint start from this line. They take the same
        // place, so only the one that suits the trigger may be visible.
        strokeAnchorMinY_ = captionTop + (locked ? 10 : m.sectionGap());
        const double cardTop = add(strokeStudioCard_, 0, strokeAnchorMinY_, formWidth, m.strokeCardBaseHeight() + m.canvasHeight);
        const double hintHeight = std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), triggerHint_->text(), triggerHint_->font(), 536));
        add(triggerHint_, 2, strokeAnchorMinY_, 536, hintHeight);
        const double R = m.rowHeight();
        double rowY = 0;
        // Computed for either trigger, so the height of the full mouse form is known even while
        // the shorter one is shown.
        fullMouseContentHeight_ = cardTop + m.sectionGap() + R + m.smallGap();
        if (isMouseStrokeInForce()) {
            rowY = cardTop + m.sectionGap();
            height = fullMouseContentHeight_;
        } else {
            // Without a mouse stroke the trigger row moves down to just above the hint and the
            // form shrinks. With the anchor at 200, a hint 15 high and a row of 26, the row starts
            // at 221 and a roomy form is 251 high. The rows beneath keep their distance from the
            // bottom edge.
            rowY = strokeAnchorMinY_ + hintHeight + 6;
            height = R + rowY + (m.isCompact ? 2 : 4);
        }
        const double labelHeight = measuredLineHeight(triggerTitleLabel_);
        add(triggerTitleLabel_, 2, rowY + roundHalfAway((R - labelHeight) / 2), 126, labelHeight);
        add(triggerPopup_, 132, rowY, 408, R);
    }
    formHeight_ = height;
    content_->setFixedSize(int(formWidth), int(height));
    for (const auto& [w, f] : frames) placeUp(w, f.x(), f.y(), f.width(), f.height(), height);
    // Must follow the placing above, because the card's width is the base of everything inside it.
    // The tab order comes last for a like reason: it is taken from the final positions.
    if (strokeStudioCard_) layoutStrokeCard();
    if (scroll_) scroll_->verticalScrollBar()->setValue(0);
    tabInScreenOrder(content_);
}

// Fits the header, the canvas and the direction buttons into the card, in coordinates from its top
// left. Title, pill, hint and expand button compete for the header's width, so their places are
// worked out from measured texts; the canvas gives up height if the hint needs a line of its own.
void GestureActionEditor::layoutStrokeCard() {
    const bool compact = metrics_.isCompact;
    const double W = strokeStudioCard_->width();
    const double baseHeader = compact ? 28 : 32, Hc = metrics_.canvasHeight;
    auto centred = [](double container, double own) { return roundHalfAway((container - own) / 2); };
    const double eh = compact ? 20 : 22;
    expandCanvasBtn_->resize(10, int(eh));
    // As wide as its title needs in the font used, up to a third of the card.
    const double ew = std::min(std::max(104.0, std::floor(W / 3)), fitWidthToTitle(expandCanvasBtn_, 66, 22));
    const double ex = W - 12 - ew;
    const double th = measuredLineHeight(step1TitleLabel_);
    const double tw = std::min(176.0, std::ceil(step1TitleLabel_->naturalWidth()));
    // Trimmed and normalized before it is shown, so spaces around a typed pattern do not reach the
    // pill; an empty result shows two dashes.
    const auto P = GesturePattern::normalized(PatternText::trimmingWhitespaceAndNewlines(patternField_->text().toStdString()));
    const double px = 12 + tw + 6;
    // The pill shows the whole stroke as far as the header has room up to the expand button; only
    // a stroke longer than that room is cut. The hint's place is decided for the widest pill the
    // header plans for (the room left after the hint, widened to a four-segment stroke in the font
    // used), so it stays put while the person draws.
    const double pillRoom = std::max(ex - 6 - px, 56.0);
    const double pillMax =
        std::min(std::max(std::clamp(ex - (12 + tw) - 96, 56.0, 104.0), std::ceil(livePill_->measuredNaturalWidth(QStringLiteral("URDL")))), pillRoom);
    // The pill has to be updated before its width is read on the next line, since the hint's left
    // edge follows the pill's present width while its row was planned for the widest one.
    livePill_->update(P.empty() ? QStringLiteral("--") : qs(P), pillRoom);
    const double hx = px + livePill_->width() + 6;
    const double hw = ex - 6 - hx;
    // The hint sits beside the pill when the editor's own hints (waiting, refused, available)
    // each fit on one line in the room the widest pill leaves; else it takes a line of its own
    // under the title, the card wide. Either way the header stays put while the person draws or
    // types, and a taller header takes its height from the canvas (the card keeps its own).
    const double besideWidth = ex - 6 - (px + pillMax + 6), ownLineWidth = W - 24;
    const auto& measurer = TextMeasurer::qt();
    bool beside = besideWidth >= 24;
    double ownLineHeight = measuredLineHeight(conflictHintLabel_);
    for (const char* key : {"gesture_editor.v2.hint_waiting", "gesture_editor.v2.hint_invalid", "gesture_editor.v2.hint_available"}) {
        const QString hint = ltr(key);
        if (ModernUI::naturalSingleLineWidth(measurer, hint, conflictHintLabel_->font()) > besideWidth) beside = false;
        if (ModernUI::naturalSingleLineWidth(measurer, hint, conflictHintLabel_->font()) > ownLineWidth) {
            ownLineHeight = std::max(ownLineHeight, std::ceil(ModernUI::measuredWrappedHeight(measurer, hint, conflictHintLabel_->font(), ownLineWidth)));
        }
    }
    const double hintTop = beside ? 0 : baseHeader - 4;
    // The header may grow only as long as the canvas keeps 90. With a base of 32, a canvas of 150
    // and a hint line of 15, the hint starts at 28, the header becomes 47 and the canvas 135. If
    // the planned canvas is 90 or less, the header stays at its base height.
    const double Hh = beside ? baseHeader : std::min(hintTop + ownLineHeight + 4, baseHeader + std::max(Hc - 90, 0.0));
    const double hintRow = Hh - hintTop;
    const double canvasHeight = Hc - (Hh - baseHeader);
    // Centred in the base header, not in the taller one, so the title, the pill and the button
    // stay on the first line when the hint moves below them.
    const double ey = centred(baseHeader, eh);
    expandCanvasBtn_->setGeometry(int(ex), int(ey), int(ew), int(eh));
    step1TitleLabel_->setGeometry(12, int(centred(baseHeader, th)), int(tw), int(th));
    livePill_->setGeometry(int(px), int(ey), livePill_->width(), int(eh));
    const double hintX = beside ? hx : 12, hintWidth = beside ? hw : ownLineWidth;
    conflictHintLabel_->setVisible(hintWidth >= 24);
    if (hintWidth >= 24) {
        // One line where it fits, else wrapped in its row. Only a text longer still (a long rule
        // name in the conflict hint) is cut to one line, whole in its tooltip.
        const double line = measuredLineHeight(conflictHintLabel_);
        // Wrapping is switched off first, so that a wrap left from an earlier text does not stay
        // on one that now fits. It is switched on only for a text too wide for its room, and off
        // again if the wrapped text is taller than the row.
        conflictHintLabel_->setWraps(false);
        double hh = line;
        if (conflictHintLabel_->naturalWidth() > hintWidth) {
            conflictHintLabel_->setWraps(true);
            hh = conflictHintLabel_->heightForWidth(int(hintWidth));
            if (hh > hintRow) {
                conflictHintLabel_->setWraps(false);
                hh = line;
            }
        }
        conflictHintLabel_->setGeometry(int(hintX), int(hintTop + centred(hintRow, hh)), int(hintWidth), int(hh));
    }
    drawCanvas_->setGeometry(12, int(Hh), int(W - 24), int(canvasHeight));
    // Measured from the planned header and canvas, whose sum the hint's extra line does not
    // change, so the buttons stay where they are when the header grows.
    const double rowY = baseHeader + Hc + (compact ? 2 : 4), Hr = compact ? 24 : 26;
    clearDirBtn_->resize(10, int(Hr));
    const double cw = std::min(68.0, fitWidthToTitle(clearDirBtn_, 48, 16));
    const double cx = W - 12 - cw;
    clearDirBtn_->setGeometry(int(cx), int(rowY), int(cw), int(Hr));
    undoDirBtn_->resize(10, int(Hr));
    const double uw = std::min(88.0, fitWidthToTitle(undoDirBtn_, 62, 16));
    const double ux = cx - 5 - uw;
    undoDirBtn_->setGeometry(int(ux), int(rowY), int(uw), int(Hr));
    // The 118 is the fixed width of the four diagonals and the 6 is the gap before Undo. This row
    // is filled from the right, so wider Clear and Undo titles, up to their caps of 68 and 88,
    // push the diagonals to the left.
    const double dx = ux - 6 - 118;
    diagonals_->setGeometry(int(dx), int(rowY), 118, int(Hr));
    // The four directions share what is left: 18 is the card's margin of 12 and a gap of 6, and
    // the other 12 are three gaps of 4. With dx at 273 each gets floor(243 / 4) = 60, so they
    // start at 12, 76, 140 and 204. Rounding down keeps the last one clear of the diagonals.
    const double C = std::floor((std::max(dx - 18, 168.0) - 12) / 4);
    for (int i = 0; i < 4; ++i) directionButtons_[std::size_t(i)]->setGeometry(int(12 + i * (C + 4)), int(rowY), int(C), int(Hr));
}

} // namespace morvane::app
