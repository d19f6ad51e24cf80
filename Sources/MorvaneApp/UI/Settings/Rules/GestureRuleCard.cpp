/*
 * Draws one gesture rule as a list card, together with the small pill that tells how an app's rule
 * differs from the global ones. configure() copies a rule's content into the child widgets, then
 * layoutCard() measures those widgets and places them. A later resize runs layoutCard() again from
 * the widgets' own state, so the rule is not needed a second time. What the user does leaves
 * through optional callbacks, and batch mode swaps the buttons for a checkbox. The reveal
 * highlight is painted by the card itself and ended by a timer that a generation number can make
 * stale.
 */
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <cmath>

namespace morvane::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString txt(const char* key) { return q(L10n::tr(key)); }

// These fonts serve both to create the labels and to measure their texts in layoutCard(); using
// another font in one of the two places would make wrapping and heights disagree with what is
// drawn.
const FontSpec nameFont{13.5, FontWeight::semibold};
const FontSpec actionFont{12, FontWeight::regular};
const FontSpec diffFont{11, FontWeight::semibold};

// The conversion depends on the container height, so pass the height the frames were computed for.
// toRect() then rounds to whole pixels.
QRect qtFrame(const platform::Rect& r, double containerHeight) {
    return flippedToQt(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), containerHeight).toRect();
}

// The button has no text, so the caller has to give it a tooltip and an accessible name. The
// parent owns it.
ModernGlassButton* iconButton(const QString& symbol, double size, QWidget* parent) {
    auto* button = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, parent);
    button->setLeadingSymbol(symbol, size);
    button->setCustomTintColor(ModernTheme::secondaryLabel());
    return button;
}

} // namespace

KitColor categoryTint(RuleCategoryTint tint) {
    switch (tint) {
    case RuleCategoryTint::purple: return ModernTheme::accentPurple();
    case RuleCategoryTint::green: return ModernTheme::accentGreen();
    case RuleCategoryTint::blue: return ModernTheme::accentBlue();
    case RuleCategoryTint::cyan: return ModernTheme::accentCyan();
    case RuleCategoryTint::orange: return ModernTheme::accentOrange();
    case RuleCategoryTint::secondary: return ModernTheme::secondaryLabel();
    }
    // Reached only by a value outside the listed enumerators. Leaving out a default case lets
    // compilers warn when a new tint is not handled above.
    return ModernTheme::secondaryLabel();
}

// ---- Difference pill ------------------------------------------------------------------------------

AppRuleDiffPill::AppRuleDiffPill(const TextMeasurer& measurer, QWidget* parent) : QWidget(parent), measurer_(measurer) {
    setObjectName(QStringLiteral("gestureCard.diffBadge"));
    hide();
}

// Sets text, tooltip and width for the kind and returns the width taken, 0 when there is nothing
// to show. The kind is stored even for none, because layoutCard() asks for it to decide whether
// the pill takes part in the layout.
double AppRuleDiffPill::configure(const AppRuleGlobalDiffKind& kind, double height) {
    kind_ = kind;
    using K = AppRuleGlobalDiffKind::Kind;
    if (kind.kind == K::none) {
        hide();
        text_.clear();
        width_ = 0;
        setToolTip({});
        return 0;
    }
    if (kind.kind == K::appExclusive) {
        text_ = txt("gestures.diff.app_exclusive");
        setToolTip(txt("gestures.diff.app_exclusive_tooltip"));
    } else {
        // Every kind other than none and appExclusive gets this text, while paintEvent() gives
        // every kind other than overridesGlobal the neutral colours; a new kind needs a branch in
        // both.
        text_ = txt("gestures.diff.overrides_global");
        setToolTip(q(L10n::tr("gestures.diff.overrides_global_tooltip_fmt", kind.globalRuleName)));
    }
    // The text is painted rather than held by a label, so assistive technology learns it only from
    // this name.
    setAccessibleName(text_);
    // Adds 16 to the text and rounds up, with a floor of 56: a text 70.2 wide gives 87, one 30
    // wide gives 56.
    width_ = std::max(56.0, std::ceil(measurer_.lineSize(text_, diffFont).width() + 16));
    // Keeps the current position; layoutCard() places the pill afterwards.
    setGeometry(x(), y(), int(width_), int(height));
    show();
    update();
    return width_;
}

void AppRuleDiffPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitAppearance::of(this);
    const bool dark = appearance.dark;
    QColor fill, border, text;
    if (kind_.kind == AppRuleGlobalDiffKind::Kind::overridesGlobal) {
        fill = ModernTheme::accentOrange().withAlpha(dark ? 0.18 : 0.11).resolve(appearance);
        border = ModernTheme::accentOrange().withAlpha(dark ? 0.36 : 0.25).resolve(appearance);
        text = ModernTheme::accentOrangeText().resolve(appearance);
    } else {
        fill = ModernTheme::label().withAlpha(dark ? 0.08 : 0.045).resolve(appearance);
        border = ModernTheme::cardBorder().resolve(appearance);
        text = ModernTheme::secondaryLabel().resolve(appearance);
    }
    const double bw = appearance.increasedContrast ? 1.0 : 0.5;
    // The pen is centred on the outline, so insetting by half its width keeps the border from
    // being clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(border, bw));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(text);
    p.setFont(SafeAttributedText::systemFont(diffFont.size, diffFont.weight));
    // Leaves 6 on each side, 12 in all. configure() added 16, so at that width the text has at
    // least 4 to spare; the floor of 10 keeps the rectangle from turning negative on a very narrow
    // pill.
    p.drawText(QRectF(6, 0, std::max(10.0, width() - 12.0), height()), Qt::AlignCenter, text_);
}

// ---- Card ---------------------------------------------------------------------------------------------

GestureRuleCard::GestureRuleCard(const TextMeasurer& measurer, QWidget* parent) : QWidget(parent), measurer_(measurer) {
    setObjectName(QStringLiteral("GestureCardTableCellView"));
    // Created first, so it stands below its later siblings. It paints nothing itself: its geometry
    // tells paintEvent() where the highlight goes.
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("gestureCard.revealPulse"));
    // Lets clicks through to the card, so a double-click still edits while the highlight is
    // showing.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    checkbox_ = new QCheckBox(this);
    checkbox_->setObjectName(QStringLiteral("gestureCard.checkbox"));
    checkbox_->hide();
    // Unlike clicked, toggled also fires when code changes the state. mousePressEvent() relies on
    // that to report a click on the card, and configure() has to block it.
    connect(checkbox_, &QCheckBox::toggled, this, [this](bool on) {
        if (onCheck) onCheck(on);
    });
    pill_ = new ModernStrokePill(QString(), QRectF(16, 24, 72, 28), this);
    name_ = createCleanLabel({}, nameFont.size, nameFont.weight, ModernTheme::label(), Qt::AlignLeft, this);
    name_->setObjectName(QStringLiteral("gestureCard.name"));
    name_->setWraps(true);
    name_->setElidesLastWrappedLine(true);
    action_ = createCleanLabel({}, actionFont.size, actionFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    action_->setObjectName(QStringLiteral("gestureCard.action"));
    action_->setWraps(true);
    action_->setElidesLastWrappedLine(true);
    diff_ = new AppRuleDiffPill(measurer_, this);
    scope_ = new CloseScopePillView(this);
    scope_->setObjectName(QStringLiteral("gestureCard.scopeBadge"));
    badge_ = new ModernCategoryBadge(QString(), ModernTheme::secondaryLabel(), QRectF(0, 0, 72, 24), this);
    badge_->setObjectName(QStringLiteral("gestureCard.badge"));
    demo_ = iconButton(QStringLiteral("play.circle"), 14, this);
    demo_->setObjectName(QStringLiteral("gestureCard.demo"));
    // Set here only; configure() does not look up the fixed button texts again.
    demo_->setToolTip(txt("teaching.context.demo_practice"));
    demo_->setAccessibleName(txt("teaching.context.demo_practice"));
    connect(demo_, &QAbstractButton::clicked, this, [this] {
        if (onDemo) onDemo();
    });
    edit_ = new ModernGlassButton(txt("gestures.card.btn_edit"), ModernGlassButtonKind::secondary, this);
    edit_->setObjectName(QStringLiteral("gestureCard.edit"));
    edit_->setControlSize(KitControlSize::small);
    edit_->setToolTip(txt("gestures.card.btn_edit_tooltip"));
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        if (onEdit) onEdit();
    });
    delete_ = iconButton(QStringLiteral("trash"), 13.5, this);
    delete_->setObjectName(QStringLiteral("gestureCard.delete"));
    delete_->setToolTip(txt("gestures.delete_tooltip"));
    delete_->setAccessibleName(txt("gestures.delete"));
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
    toggle_ = new ModernAccentSwitch(this);
    toggle_->setObjectName(QStringLiteral("gestureCard.toggle"));
    // Only the user's click reports a change; configuring the card sets the state quietly.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) {
        if (onToggle) onToggle(on);
    });
    // The switch stands between Edit and the bin.
    tabBefore(toggle_, delete_);
    divider_ = new ModernHairlineDivider(this);
    resize(600, int(rowHeight));
}

// Fills the card for a rule and ends with a layout. Everything layoutCard() reads, such as texts,
// badge widths, hidden flags and the pill slot, must be set before that last call.
void GestureRuleCard::configure(const Content& c, double width) {
    // Compared before the ID is overwritten: a card reused for another rule must not carry the
    // highlight over, while a refresh of the same rule lets it run on.
    if (ruleID_ != c.rule.id) cancelRevealPulse();
    ruleID_ = c.rule.id;
    batchMode_ = c.batchMode;
    // On a visible card this can run layoutCard() at once with the previous texts; the call at the
    // end of configure() puts that right.
    resize(int(width), height());

    // Blocks the checkbox's signals until configure() returns, so showing a stored selection is
    // not reported through onCheck as if the user had made it.
    const QSignalBlocker quiet(checkbox_);
    checkbox_->setVisible(c.batchMode);
    checkbox_->setChecked(c.selected);
    // Only a mouse stroke with a valid pattern gets the demo button; other gesture types have no
    // stroke to play.
    const bool validStroke = c.rule.gestureType.isMouseStroke() && GesturePattern::isValid(c.rule.pattern);
    demo_->setVisible(!c.batchMode && validStroke);
    edit_->setVisible(!c.batchMode);
    delete_->setVisible(!c.batchMode);
    toggle_->setVisible(!c.batchMode);

    pill_->update(q(c.rule.gestureType.compactTrigger()), 132);
    // Takes the widest of the pill, the requested slot and 72, so cards given the same slot start
    // their names at the same place. A pill of 80 in a slot of 96 gives 96; a pill of 110 widens
    // its own card's slot to 110.
    fixedPillSlotWidth_ = std::max<double>(pill_->width(), std::max(c.pillSlotWidth, 72.0));
    pill_->setToolTip(q(RuleCardContent::strokeCoachText(c.rule, c.triggerButton)));

    diff_->configure(c.globalDiff, 22);
    scope_->configure(c.closeScope, 24);

    const std::string summary = RuleCardContent::actionSummaryText(c.rule.action);
    const QString name = q(c.rule.localizedName());
    name_->setText(name);
    name_->setToolTip(name);
    action_->setText(q(summary + " · " + c.usageText));
    toggle_->setChecked(c.rule.isEnabled);
    // A card is reused for another rule (another profile, a scroll): its controls are named after
    // the rule they now show, never the one they showed before.
    toggle_->setAccessibleName(name);
    checkbox_->setAccessibleName(name);
    // The buttons keep their own names (Edit, Delete): the rule's is the description.
    for (QWidget* control : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(delete_), static_cast<QWidget*>(demo_)})
        control->setAccessibleDescription(name);

    // Only mouse strokes are checked, so other gesture types keep their category badge whatever
    // their pattern holds.
    invalidPattern_ = c.rule.gestureType.isMouseStroke() && !GesturePattern::isValid(c.rule.pattern);
    if (invalidPattern_) {
        // Kept apart from the badge because layoutCard() measures this string to get the badge's
        // width.
        badgeText_ = txt("gestures.rule.invalid_pattern");
        badge_->update(badgeText_, ModernTheme::accentOrange());
        action_->setToolTip(txt("gestures.modal.invalid_pattern_desc"));
    } else {
        const auto info = RuleCardContent::categoryInfo(c.rule.action);
        badgeText_ = q(L10n::tr(info.titleKey));
        badge_->update(badgeText_, categoryTint(info.tint));
        // The label may end in an ellipsis, so the tooltip carries the whole line.
        action_->setToolTip(action_->text());
    }
    // The hint is dropped in batch mode, where a double-click does not edit.
    setToolTip(c.batchMode ? QString() : txt("gestures.row.edit_hint"));
    // Needed even after the resize() above: Qt sends no resize event when the size stays the same,
    // yet the texts may have changed.
    layoutCard(width);
}

// Collects measurements from the children, lets layoutRuleCard() compute the frames, then applies
// them. It may run a second time when a text cannot wrap in the column it was given.
void GestureRuleCard::layoutCard(double width) {
    RuleCardLayoutInput in;
    in.width = width;
    in.height = height();
    in.batchMode = batchMode_;
    in.fixedPillSlotWidth = fixedPillSlotWidth_;
    in.pillWidth = pill_->width();
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the card's window is not shown, and a layout made then would leave no room for the button.
    in.demoVisible = !demo_->isHidden();
    // Content plus 18, rounded up, and at least 48: content of 35.2 gives 54, content of 25 gives
    // 48.
    in.editFittedWidth = std::max(48.0, std::ceil(18 + edit_->measuredContentWidth()));
    in.nameNaturalWidth = measurer_.lineSize(name_->text(), nameFont).width();
    in.categoryBadgeWidth = BadgeMetrics::categoryBadgeWidth(measurer_, badgeText_);
    // Asks for the kind rather than the pill's visibility, because this method hides the pill when
    // the layout has no place for it; going by visibility would keep it hidden after the card grew
    // wide again.
    in.diffBadgeShown = diff_->kind().kind != AppRuleGlobalDiffKind::Kind::none;
    in.scopeBadgeShown = scope_->scope().has_value();
    in.scopeBadgeWidth = scope_->intrinsicWidth();
    in.diffBadgeWidth = diff_->intrinsicWidth();
    in.nameLineHeight = ModernUI::cjkSafeSingleLineHeight(measurer_, nameFont);
    in.actionLineHeight = ModernUI::cjkSafeSingleLineHeight(measurer_, actionFont);
    const QString nameText = name_->text();
    const QString actionText = action_->text();
    // Captures locals by reference, which holds only because layoutRuleCard() is called within
    // this function; the input must not be kept beyond it.
    in.nameWrappedHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, nameText, nameFont, w); };
    in.actionWrappedHeight = [&](double w) { return ModernUI::measuredWrappedHeight(measurer_, actionText, actionFont, w); };
    auto out = layoutRuleCard(in);
    // On an invalid result every child keeps its earlier geometry and visibility.
    if (!out.valid) return;
    // A column too narrow for a text's first unbreakable piece would cut that word across lines:
    // such a text takes one line ending in an ellipsis instead.
    const auto firstPieceFits = [&](const QString& text, const FontSpec& font, double width) {
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        // Gives the end of the first piece that may stand alone on a line, or -1 if there is none,
        // in which case the whole text is measured. "Close window" breaks after the space, at 6,
        // and trimming leaves "Close".
        const qsizetype end = lines.toNextBoundary();
        const QString piece = end > 0 ? text.left(end).trimmed() : text;
        // Asks for 4 more than the piece itself: one 41 wide needs a column of at least 45.
        return measurer_.lineSize(piece, font).width() + 4 <= width;
    };
    const bool nameWraps = firstPieceFits(nameText, nameFont, out.name.size.width);
    const bool actionWraps = firstPieceFits(actionText, actionFont, out.action.size.width);
    if (!nameWraps || !actionWraps) {
        // Without this function the second pass has no wrapped height for the name, so its row is
        // computed for a single line.
        if (!nameWraps) in.nameWrappedHeight = nullptr;
        if (!actionWraps) in.actionWrappedHeight = nullptr;
        out = layoutRuleCard(in);
    }
    // Has to match the mode the final frames were computed for, otherwise a wrapped text would be
    // drawn into a one-line frame.
    name_->setWraps(nameWraps);
    action_->setWraps(actionWraps);
    // The frames are converted against the height the layout reports, not the widget's own height.
    const double h = out.height;
    checkbox_->setGeometry(qtFrame(out.checkbox, h));
    pill_->setGeometry(qtFrame(out.pill, h));
    // The buttons are hidden in batch mode and keep their old frames; leaving the mode through
    // configure() lays them out again.
    if (!batchMode_) {
        delete_->setGeometry(qtFrame(out.deleteButton, h));
        toggle_->setGeometry(qtFrame(out.toggle, h));
        edit_->setGeometry(qtFrame(out.editButton, h));
        if (!demo_->isHidden()) demo_->setGeometry(qtFrame(out.demoButton, h));
    }
    badge_->setVisible(out.categoryBadgeVisible);
    if (out.categoryBadgeVisible) badge_->setGeometry(qtFrame(out.categoryBadge, h));
    scope_->setVisible(out.scopeBadgeVisible);
    if (out.scopeBadgeVisible) scope_->setGeometry(qtFrame(out.scopeBadge, h));
    // The layout has the last word on the pill: the show() in its configure() holds only until
    // here.
    diff_->setVisible(out.diffBadgeVisible);
    if (out.diffBadgeVisible) diff_->setGeometry(qtFrame(out.diffBadge, h));
    name_->setGeometry(qtFrame(out.name, h));
    action_->setGeometry(qtFrame(out.action, h));
    divider_->setGeometry(qtFrame(out.divider, h));
    overlay_->setGeometry(qtFrame(out.revealOverlay, h));
}

void GestureRuleCard::resizeEvent(QResizeEvent*) { layoutCard(width()); }

// Shows the highlight for 1070 ms. Starting again during a pulse extends it: with starts at 0 and
// 500 ms, the first timer fires at 1070, finds a newer generation and does nothing, and the second
// ends the pulse at 1570.
void GestureRuleCard::startRevealPulse() {
    const auto generation = ++revealGeneration_;
    // Counts starts only; cancelling does not lower it.
    ++revealCount_;
    revealActive_ = true;
    overlay_->show();
    update();
    QPointer<GestureRuleCard> self(this);
    // With the card as context object, Qt drops the call if the card is destroyed first.
    QTimer::singleShot(1070, this, [self, generation] {
        if (!self || self->revealGeneration_ != generation) return;
        self->revealActive_ = false;
        self->overlay_->hide();
        self->update();
    });
}

void GestureRuleCard::cancelRevealPulse() {
    // Makes a pending timer stale, so it cannot end a pulse started after this cancel.
    ++revealGeneration_;
    revealActive_ = false;
    overlay_->hide();
    update();
}

// Paints the reveal highlight and nothing else; the rest of the card's look comes from its child
// widgets.
void GestureRuleCard::paintEvent(QPaintEvent*) {
    if (!revealActive_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = KitAppearance::of(this);
    // The inset is half of the 1.25 pen, which keeps the outline inside the overlay's frame.
    const QRectF r = QRectF(overlay_->geometry()).adjusted(0.625, 0.625, -0.625, -0.625);
    p.setPen(QPen(ModernTheme::accentBlue().withAlpha(appearance.dark ? 0.55 : 0.42).resolve(appearance), 1.25));
    p.setBrush(ModernTheme::accentBlue().withAlpha(appearance.dark ? 0.22 : 0.14).resolve(appearance));
    p.drawRoundedRect(r, 8, 8);
}

void GestureRuleCard::mousePressEvent(QMouseEvent* event) {
    if (batchMode_ && event->button() == Qt::LeftButton) {
        // Goes through the checkbox so that its toggled signal reports the change through onCheck,
        // just as a click on the box does. Returning leaves the event accepted, so the press does
        // not travel on to the parent.
        checkbox_->setChecked(!checkbox_->isChecked());
        return;
    }
    QWidget::mousePressEvent(event);
}

void GestureRuleCard::mouseDoubleClickEvent(QMouseEvent* event) {
    // In batch mode the event goes to the base class instead, whose default is to call
    // mousePressEvent(), so the second click of a quick pair toggles the selection as well.
    if (!batchMode_ && event->button() == Qt::LeftButton && onEdit) return onEdit();
    QWidget::mouseDoubleClickEvent(event);
}

void GestureRuleCard::contextMenuEvent(QContextMenuEvent* event) {
    if (batchMode_) return;
    // Lives on the stack: exec() below blocks until the menu closes, and the chosen callback runs
    // before the menu is destroyed.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("gestureCard.contextMenu"));
    // A menu item takes "&" for its keyboard letter: "Demo & Practice…" is written out as it reads.
    const auto item = [](const char* key) { return txt(key).replace(QLatin1Char('&'), QStringLiteral("&&")); };
    menu.addAction(item("teaching.context.demo_practice"), this, [this] {
        if (onDemo) onDemo();
    });
    menu.addAction(item("gestures.context.edit"), this, [this] {
        if (onEdit) onEdit();
    });
    menu.addAction(item("gestures.context.delete"), this, [this] {
        if (onDelete) onDelete();
    });
    auto* merge = menu.addAction(item("gestures.context.copy_to_global"), this, [this] {
        if (onMergeToGlobal) onMergeToGlobal();
    });
    // Read each time the menu opens, so a change to the flag shows the next time.
    merge->setEnabled(mergeEnabled);
    menu.exec(event->globalPos());
}

} // namespace morvane::app
