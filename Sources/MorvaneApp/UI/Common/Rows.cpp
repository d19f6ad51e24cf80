/*
 * Two row widgets that compute their children's geometry themselves instead of using a Qt layout.
 * The icon row paints its symbol and leaves the title to a label. The slider row maps a range of
 * doubles onto an integer slider from 0 to 1000 and reports moves through its formatter and
 * callback. Changes of title, badge or row width go through updateTitleColumnWidth, which settles
 * the column first because the slider's position depends on it.
 */
#include "MorvaneApp/UI/Common/Rows.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane::app {

ModernIconLabelRow::ModernIconLabelRow(const QString& symbolName, const QString& title, double symbolSize, FontWeight symbolWeight,
                                       KitColor iconTint, double fontSize, FontWeight fontWeight, KitColor textColor, double slotSize,
                                       double leadingInset, double spacing, QWidget* parent)
    : QWidget(parent), shownSymbol_(symbolName), shownSymbolSize_(symbolSize), symbolSize_(symbolSize), symbolWeight_(symbolWeight),
      iconTint_(std::move(iconTint)), slotSize_(slotSize), leadingInset_(leadingInset), spacing_(spacing) {
    setAttribute(Qt::WA_TranslucentBackground);
    title_ = createCleanLabel(title, fontSize, fontWeight, std::move(textColor), Qt::AlignLeft, this);
    title_->setToolTip(title);
}

void ModernIconLabelRow::configure(const Change& c) {
    // Kept even when no symbol name comes with it, so a later change that only names a symbol uses
    // this size.
    if (c.symbolSize) symbolSize_ = *c.symbolSize;
    if (c.symbolWeight) symbolWeight_ = *c.symbolWeight;
    if (c.symbolName) {
        // A new size or weight takes effect only with a symbol name.
        shownSymbol_ = *c.symbolName;
        shownSymbolSize_ = symbolSize_;
        if (c.iconTint) iconTint_ = *c.iconTint;
    } else if (c.iconTint) {
        iconTint_ = *c.iconTint;
    }
    if (c.title) {
        title_->setText(*c.title);
        title_->setToolTip(*c.title);
    }
    if (c.fontWeight) {
        FontSpec f = title_->font();
        f.weight = *c.fontWeight;
        title_->setFontSpec(f);
    }
    if (c.textColor) title_->setColor(*c.textColor);
    update();
}

void ModernIconLabelRow::resizeEvent(QResizeEvent*) {
    // With an inset of 8, a slot of 20 and a spacing of 6 the title starts at 34; a row 200 wide
    // then leaves it 200 - 4 - 34 = 162.
    const double x = leadingInset_ + slotSize_ + spacing_;
    const double h = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), title_->font()));
    title_->setGeometry(QRectF(x, (height() - h) / 2, std::max(width() - 4 - x, 0.0), h).toRect());
}

void ModernIconLabelRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF slot(leadingInset_, (height() - slotSize_) / 2, slotSize_, slotSize_);
    // The tint is resolved on each paint, so it follows the widget's appearance at that moment.
    SymbolRegistry::drawCentred(p, shownSymbol_, shownSymbolSize_, slot, iconTint_.resolve(KitAppearance::of(this)), devicePixelRatioF());
}

namespace SliderRowLayout {
// A title of 70.4 with a badge of 34 and pads of 2 and 2 needs 114.4, so 115. The cap is applied
// last and wins over the minimum of 88.
double requiredTitleColumnWidth(double naturalTitleWidth, std::optional<double> badgeWidth, double lp, double tp, double maxWidth) {
    const double badgeRoom = badgeWidth ? *badgeWidth + 6 : 0;
    const double width = std::ceil(naturalTitleWidth + badgeRoom + lp + tp);
    return std::min(std::max(width, 88.0), maxWidth);
}
// The 24 is the two gaps of 12 beside the slider, and the 116 is the width kept for the slider
// itself. With no leading inset, a trailing inset of 2, a value slot of 44 and 115 desired, a row
// of 420 allows 234 and gives 115; a row of 250 allows 64, which is raised to 84. Rows of 160 or
// less take the desired width unchanged.
double columnWidth(double W, double cli, double eti, double vsw, double desired) {
    if (W > 160) return std::min(std::max(W - cli - eti - vsw - 24 - 116, 84.0), desired);
    return desired;
}
} // namespace SliderRowLayout

ModernSliderRow::ModernSliderRow(Options o, QWidget* parent)
    : QWidget(parent), valueFormatter(std::move(o.valueFormatter)), onValueChanged(std::move(o.onValueChanged)), minValue_(o.minValue),
      maxValue_(o.maxValue) {
    setAttribute(Qt::WA_TranslucentBackground);
    valueSlotWidth_ = std::max(o.valueWidth, 44.0);
    title_ = createCleanLabel(o.title, 13, FontWeight::regular, ModernTheme::label(), Qt::AlignLeft, this);
    title_->setToolTip(o.title);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 1000);
    // Set after the range, which would otherwise clamp it, and before the signal is connected, so
    // building a row does not call onValueChanged.
    slider_->setValue(valueToSlider(o.currentValue));
    // An empty range is skipped, as it would divide by zero. For 0 to 300 with a step of 1, 3.33
    // positions become 4, and the page step is 16.
    if (o.keyStep && *o.keyStep > 0 && maxValue_ > minValue_) {
        // Rounded up, so that a step always reaches the next whole unit from the knob's position.
        const int step = std::clamp(int(std::ceil(*o.keyStep / (maxValue_ - minValue_) * 1000)), 1, 1000);
        slider_->setSingleStep(step);
        slider_->setPageStep(std::min(step * 4, 1000));
    }
    if (o.sliderAccessibilityIdentifier) slider_->setObjectName(*o.sliderAccessibilityIdentifier);
    value_ = createCleanLabel(valueFormatter ? valueFormatter(o.currentValue) : QString(), 12, FontWeight::medium, ModernTheme::secondaryLabel(),
                              Qt::AlignRight, this);
    value_->setOverflow(KitLabel::Overflow::clip);
    // The title is drawn one pad inside the column, so taking the pad off here puts its text
    // exactly at the requested inset: 16 gives a column at 14 and a title at 16.
    containerLeadingInset_ = std::max(o.leadingInset - titleLeadingPad, 0.0);
    effectiveTrailingInset_ = std::max(o.trailingInset, 2.0);
    resize(420, 32);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double v = sliderToValue(position);
        // The text is set before the callback runs, so the callback can replace it through
        // setFormattedValueText.
        if (valueFormatter) value_->setText(valueFormatter(v));
        if (onValueChanged) onValueChanged(v);
    });
    if (o.badgeText && !o.badgeText->isEmpty()) setBadge(o.badgeText, o.badgeTint, o.onBadgeClick);
    updateTitleColumnWidth();
}

double ModernSliderRow::sliderToValue(int position) const { return minValue_ + (maxValue_ - minValue_) * position / 1000.0; }
int ModernSliderRow::valueToSlider(double v) const {
    // An empty or reversed range maps to position 0, which reads back as the minimum.
    if (maxValue_ <= minValue_) return 0;
    return int(std::lround(std::clamp((v - minValue_) / (maxValue_ - minValue_), 0.0, 1.0) * 1000));
}

double ModernSliderRow::recommendedHeight() const { return std::max(std::ceil(double(slider_->sizeHint().height())) + 10, 32.0); }
QSize ModernSliderRow::sizeHint() const { return QSize(420, int(recommendedHeight())); }

double ModernSliderRow::requiredTitleColumnWidth(double maxWidth) const {
    std::optional<double> badge;
    // Tests isHidden rather than isVisible, so the badge also counts while the row itself is not
    // yet on screen.
    if (badge_ && !badge_->isHidden()) badge = badge_->measuredWidth();
    return SliderRowLayout::requiredTitleColumnWidth(title_->naturalWidth(0), badge, titleLeadingPad, titleTrailingPad, maxWidth);
}

void ModernSliderRow::setTitleColumnWidth(std::optional<double> width) {
    titleColumnWidth_ = width;
    updateTitleColumnWidth();
}

void ModernSliderRow::updateTitleColumnWidth() {
    // Without a width set from outside, the row uses its own need, capped at 260.
    const double desired = titleColumnWidth_.value_or(requiredTitleColumnWidth(260));
    appliedColumnWidth_ = SliderRowLayout::columnWidth(width(), containerLeadingInset_, effectiveTrailingInset_, valueSlotWidth_, desired);
    layoutChildren();
}

void ModernSliderRow::layoutChildren() {
    const double H = height();
    const double col = appliedColumnWidth_;
    const double colX = containerLeadingInset_;
    const double lineH = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), title_->font()));
    double titleW = col - titleLeadingPad - titleTrailingPad;
    if (badge_ && !badge_->isHidden()) {
        const double bw = badge_->measuredWidth();
        // The badge keeps its full width and the title gives way. When there is room to spare, the
        // badge follows the title's text by 6 instead of sitting at the column's end.
        titleW = std::min(title_->naturalWidth(0), std::max(col - titleLeadingPad - bw - 6, 0.0));
        badge_->setGeometry(QRectF(colX + titleLeadingPad + titleW + 6, roundHalfAway((H - badge_->pillHeight()) / 2), bw, badge_->pillHeight()).toRect());
    }
    title_->setGeometry(QRectF(colX + titleLeadingPad, (H - lineH) / 2, std::max(titleW, 0.0), lineH).toRect());
    // A value text wider than its slot grows to the left and takes the room from the slider, whose
    // width is held at 0 or more below.
    const double valueW = std::max(valueSlotWidth_, value_->naturalWidth(0));
    const double valueX = width() - effectiveTrailingInset_ - valueW;
    const double valueH = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), value_->font()));
    value_->setGeometry(QRectF(valueX, (H - valueH) / 2, valueW, valueH).toRect());
    const double sliderX = colX + col + 12;
    const double sliderH = slider_->sizeHint().height();
    slider_->setGeometry(QRectF(sliderX, (H - sliderH) / 2, std::max(valueX - 12 - sliderX, 0.0), sliderH).toRect());
}

void ModernSliderRow::resizeEvent(QResizeEvent*) { updateTitleColumnWidth(); }

void ModernSliderRow::setTitle(const QString& title) {
    title_->setText(title);
    title_->setToolTip(title);
    updateTitleColumnWidth();
}

void ModernSliderRow::setValue(double v) {
    // Blocking the signal keeps a value set by code from reaching onValueChanged, so the text has
    // to be updated here. It shows the exact value, while value() reads the slider's nearest step:
    // 7 in a range of 0 to 60 is stored as 117 and reads back as 7.02.
    const QSignalBlocker block(slider_);
    slider_->setValue(valueToSlider(v));
    if (valueFormatter) value_->setText(valueFormatter(v));
}

double ModernSliderRow::value() const { return sliderToValue(slider_->value()); }

void ModernSliderRow::setFormattedValueText(const QString& text) { value_->setText(text); }

// QWidget's function of this name is not virtual, so a call through a QWidget pointer does not
// come here. The row itself and its badge stay enabled.
void ModernSliderRow::setEnabled(bool enabled) {
    slider_->setEnabled(enabled);
    title_->setContentAlpha(enabled ? 1.0 : 0.45);
    value_->setContentAlpha(enabled ? 1.0 : 0.45);
}

void ModernSliderRow::setBadge(std::optional<QString> text, KitColor tint, std::function<void()> onClick) {
    if (badge_) {
        // The old pill's click callback may be what called this, so the pill is deleted later;
        // hiding and detaching it removes it from the row at once.
        badge_->deleteLater();
        badge_->hide();
        badge_->setParent(nullptr);
        badge_ = nullptr;
    }
    if (text && !text->isEmpty()) {
        badge_ = new ModernBadgePill(*text, std::move(tint), 11, 19, 34, 14, std::move(onClick), this);
        // A child created under a visible parent stays hidden until shown, and the layout would
        // then leave no room for it.
        badge_->show();
    }
    updateTitleColumnWidth();
}

void ModernSliderRow::setBadgeHidden(bool hidden) {
    // Nothing is remembered without a badge, so one set later starts out shown.
    if (!badge_) return;
    badge_->setHidden(hidden);
    updateTitleColumnWidth();
}

} // namespace morvane::app
