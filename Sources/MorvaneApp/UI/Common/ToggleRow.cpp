/*
 * Lays out and runs a settings row with a switch. The functions in ToggleRowLayout are plain
 * arithmetic on an Input with y up; the widget fills that Input from its present children, and
 * `relayout` flips the frames to Qt's coordinates and applies them. Changing the badge or the help
 * button ends in a relayout within the present height. The row does not resize itself there, so
 * its owner has to ask `fittingHeight` for the height that the new content needs.
 */
#include "MorvaneApp/UI/Common/ToggleRow.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitOpacityEffect.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace ToggleRowLayout {

// At a width of 400 the text gets 316, or 266 beside a badge of 40. The 60 is a floor for narrow
// rows, where text and controls may then overlap.
double textWidth(const Input& in) {
    if (in.visibleBadgeWidth) return std::max(in.width - 16 - (*in.visibleBadgeWidth + 68 + 10), 60.0);
    return std::max(in.width - 16 - 68, 60.0);
}

double titleWidth(const Input& in, bool limitToNatural) {
    const double T = textWidth(in);
    if (!in.hasHelpButton) return T;
    // The 30 is the help button's 24 and the gap of 6 before it, as `layout` places them.
    const double w = std::max(T - 30, 60.0);
    // The natural width pulls the help button up to the end of a short title instead of leaving it
    // at the far edge of the column.
    return limitToNatural ? std::min(w, in.titleNaturalWidth) : w;
}

std::optional<Frames> layout(const Input& in) {
    const double W = in.width;
    const double H = in.height;
    if (W <= 0) return std::nullopt;
    Frames f;
    // The switch ends 13 from the right edge: at a width of 400 it runs from 343 to 387.
    f.switchFrame = QRectF(W - 57, roundHalfAway((H - 22) / 2), 44, 22);
    if (in.visibleBadgeWidth) {
        const double b = *in.visibleBadgeWidth;
        f.badge = QRectF(f.switchFrame.left() - 8 - b, roundHalfAway((H - 19) / 2), b, 19);
    }
    const double T = textWidth(in);
    const double tw = titleWidth(in, true);
    const double h1 = std::max(in.titleHeight(tw), 17.0);
    if (in.hasSubtitle) {
        const double h2 = std::max(in.subtitleHeight(T), 15.0);
        // Centres the two labels and the gap of 2 as one block. With H = 60, h1 = 17 and h2 = 15,
        // m is 13: the subtitle starts at 13 and the title above it at 30. In a row that is too
        // short, m stays at 4 and the title runs over the top.
        const double m = std::max(roundHalfAway((H - h1 - h2 - 2) / 2), 4.0);
        f.title = QRectF(16, m + h2 + 2, tw, h1);
        f.subtitle = QRectF(16, m, T, h2);
    } else {
        f.title = QRectF(16, roundHalfAway((H - h1) / 2), tw, h1);
    }
    if (in.hasHelpButton) {
        // The middle of the title's drawn text: the text sits at the top of its frame (y up: its
        // upper edge is the frame's max y).
        const double textH = std::min(in.titleTextHeight ? in.titleTextHeight(tw) : h1, f.title.height());
        const double mid = f.title.top() + f.title.height() - textH / 2;
        // Keeps the button inside the row. The inner max matters in rows lower than 24, as
        // `std::clamp` needs an upper bound that is not below the lower one.
        const double y = std::clamp(roundHalfAway(mid - 12), 0.0, std::max(H - 24, 0.0));
        f.help = QRectF(f.title.left() + f.title.width() + 6, y, 24, 24);
    }
    return f;
}

double fittingHeight(const Input& in) {
    const double T = textWidth(in);
    const double h1 = in.titleHeight(titleWidth(in, false));
    const double sub = in.hasSubtitle ? std::max(in.subtitleHeight(T), 15.0) + 2 : 0;
    // A title of 17 and a subtitle of 15 make 17 + 17 + 16 = 50. The title alone makes 33, which
    // the minimum below raises to 46.
    const double height = std::max(h1, 17.0) + sub + (in.hasHelpButton ? 18 : 16);
    return std::max(height, in.hasHelpButton ? 50.0 : 46.0);
}

} // namespace ToggleRowLayout

double measuredLabelHeight(const KitLabel* label, double width) {
    const auto& m = TextMeasurer::qt();
    // The label is measured at two slightly different widths and the larger height wins, since a
    // few points less can push a word onto a new line. The floors keep the wrap width positive in
    // very narrow rows.
    const double cell = std::ceil(m.wrappedHeight(label->text(), label->font(), std::max(width - 4, 1.0)));
    const double text = std::ceil(m.wrappedHeight(label->text(), label->font(), std::max(width - 6, 40.0)));
    return std::max(cell, text) + 1;
}

ModernToggleRow::ModernToggleRow(QRectF frame, const QString&, const QString& title, const std::optional<QString>& subtitle, bool isOn,
                                 bool, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    switch_ = new ModernAccentSwitch(this);
    switch_->setChecked(isOn);
    // An empty subtitle counts as none: no label is made and the title keeps the regular weight.
    const bool hasSubtitle = subtitle && !subtitle->isEmpty();
    title_ = ModernUI::makeWrappingLabel(title, 13, hasSubtitle ? FontWeight::medium : FontWeight::regular, ModernTheme::label(), Qt::AlignLeft, this);
    if (hasSubtitle)
        subtitle_ = ModernUI::makeWrappingLabel(*subtitle, 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    // `clicked` is sent for a user's click or a call of `click()`, not for `setChecked`, so
    // setting the state from the program does not reach `onToggle`.
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        if (onToggle) onToggle(switch_->isChecked());
    });
    // The switch is read by the row's title and described by its subtitle, in every window the row
    // is in (a window that names its controls again keeps the same name).
    switch_->setAccessibleName(title.trimmed());
    switch_->setProperty("fenroDerivedAccessibleName", title.trimmed());
    if (hasSubtitle) switch_->setAccessibleDescription(subtitle->trimmed());
    // Must follow the creation of the labels and the switch, which it reads. It is called directly
    // because Qt holds back the resize event of a widget that is not shown yet.
    relayout();
}

ToggleRowLayout::Input ModernToggleRow::layoutInput() const {
    ToggleRowLayout::Input in;
    in.width = width();
    in.height = height();
    in.hasSubtitle = subtitle_ != nullptr;
    // `isHidden` rather than `isVisible`: a badge that was shown in a row not yet on screen must
    // still take its space.
    if (badge_ && !badge_->isHidden()) in.visibleBadgeWidth = badge_->measuredWidth();
    in.hasHelpButton = help_ != nullptr && !help_->isHidden();
    in.titleNaturalWidth = title_->naturalWidth(0);
    // These functions hold `this` and read the labels when called, so the Input must not outlive
    // the row.
    in.titleHeight = [this](double w) { return measuredLabelHeight(title_, w); };
    in.subtitleHeight = [this](double w) { return subtitle_ ? measuredLabelHeight(subtitle_, w) : 0.0; };
    in.titleTextHeight = [this](double w) { return std::ceil(TextMeasurer::qt().wrappedHeight(title_->text(), title_->font(), std::max(w - 4, 1.0))); };
    return in;
}

double ModernToggleRow::fittingHeight(double width) const {
    auto in = layoutInput();
    // Only the width is replaced; the row's present height plays no part in the fitting height.
    in.width = width;
    return ToggleRowLayout::fittingHeight(in);
}

void ModernToggleRow::relayout() {
    const auto frames = ToggleRowLayout::layout(layoutInput());
    // With no width yet the children keep their geometry until a later resize brings one.
    if (!frames) return;
    const double H = height();
    switch_->setGeometry(flippedToQt(frames->switchFrame, H).toRect());
    title_->setGeometry(flippedToQt(frames->title, H).toRect());
    if (subtitle_ && frames->subtitle) subtitle_->setGeometry(flippedToQt(*frames->subtitle, H).toRect());
    if (badge_ && frames->badge) badge_->setGeometry(flippedToQt(*frames->badge, H).toRect());
    if (help_ && frames->help) help_->setGeometry(flippedToQt(*frames->help, H).toRect());
}

void ModernToggleRow::resizeEvent(QResizeEvent*) { relayout(); }

void ModernToggleRow::setInfoPopover(const QString& title, const QString& body, const std::optional<QString>& accessibilityLabel,
                                     const std::optional<QString>& identifier) {
    if (help_) {
        help_->dismissPopover();
        // `deleteLater` leaves the old button alive until the event loop runs, so it is hidden at
        // once and the pointer cleared before the new layout. With both title and body empty the
        // row ends up without a button.
        help_->hide();
        help_->deleteLater();
        help_ = nullptr;
    }
    if (!title.isEmpty() || !body.isEmpty()) {
        const QString label = accessibilityLabel.value_or(title_->text() + QStringLiteral(" — ") +
                                                          QString::fromStdString(L10n::tr("info_popover.a11y.more_info")));
        help_ = new HelpInfoButton(title, body, label, HelpInfoButton::Edge::maxY, this);
        if (identifier) help_->setObjectName(*identifier);
        // It stands left of the switch, beside the title.
        tabBefore(help_, switch_);
        // A new child counts as hidden until it is shown, and `layoutInput` skips a hidden button,
        // so this has to come before the relayout.
        help_->show();
    }
    relayout();
}

void ModernToggleRow::setTrailingBadge(const std::optional<QString>& text, KitColor tint, std::function<void()> onClick) {
    if (badge_) {
        badge_->hide();
        badge_->deleteLater();
        badge_ = nullptr;
    }
    // No text or an empty one leaves the row without a badge, and the text column gets the room
    // back.
    if (text && !text->isEmpty()) {
        badge_ = new ModernBadgePill(*text, std::move(tint), 11, 19, 34, 14, std::move(onClick), this);
        badge_->show();
    }
    relayout();
}

void ModernToggleRow::setOn(bool on) {
    const QSignalBlocker block(switch_);
    switch_->setChecked(on);
}

void ModernToggleRow::setEnabled(bool enabled) {
    // Only the switch is disabled, so this call leaves the help button and the badge able to take
    // clicks.
    switch_->setEnabled(enabled);
    alpha_ = enabled ? 1.0 : 0.45;
    if (enabled) {
        // Qt deletes the effect that was installed, so the row is drawn at full strength again.
        setGraphicsEffect(nullptr);
    } else {
        new KitOpacityEffect(this, 0.45);
    }
}

// A row without a badge also answers true.
bool ModernToggleRow::isTrailingBadgeHidden() const { return !badge_ || badge_->isHidden(); }

void ModernToggleRow::setTrailingBadgeHidden(bool hidden) {
    if (badge_) badge_->setHidden(hidden);
    // Hiding keeps the badge for later but frees its width and the gap of 10, so a badge of 40
    // gives the text 50 more.
    relayout();
}

} // namespace morvane::app
