/*
 * Paints the kit's push button, pop-up button and disclosure pill, and works out the colours,
 * fonts and widths they need. Each paint resolves its colours against the widget's current
 * appearance, so no resolved colour is stored. Measuring and painting are separate steps that
 * share fonts and symbol sizes: a change to a font, gap or padding in one has to be matched in the
 * other, or titles are cut or sit off centre.
 */
#include "MorvaneApp/UI/Common/GlassButtons.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
QColor w(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
QColor b(double a) { return QColor::fromRgbF(0, 0, 0, float(a)); }
} // namespace

// The emphasized look applies to the secondary kind alone; the other kinds ignore the flag. A tint
// replaces the text colour and leaves fill and border as they are.
GlassButtonColors glassButtonColors(ModernGlassButtonKind kind, bool emphasized, const std::optional<KitColor>& tint, const Appearance& ap) {
    const bool d = ap.dark;
    const double hair = ModernTheme::hairlineBorderWidth(ap);
    GlassButtonColors c;
    auto text = [&](KitColor fallback) { return tint.value_or(fallback).resolve(ap); };
    if (kind == ModernGlassButtonKind::secondary && emphasized) {
        c.fill = ModernTheme::accentBlue().withAlpha(d ? 0.22 : 0.12).resolve(ap);
        c.border = ModernTheme::accentBlue().withAlpha(d ? 0.50 : 0.42).resolve(ap);
        c.borderWidth = 1.0;
        c.text = text(ModernTheme::accentBlueText());
        return c;
    }
    switch (kind) {
    case ModernGlassButtonKind::primary:
        c.fill = ModernTheme::accentBlue().resolve(ap);
        c.border = w(d ? 0.12 : 0.16);
        c.borderWidth = hair;
        // The other kinds keep the default of 0, for which paintEvent() draws no shadow.
        c.shadowOpacity = d ? 0.14 : 0.06;
        c.text = text(KitColor::white(1));
        break;
    case ModernGlassButtonKind::secondary:
        c.fill = d ? w(0.075) : b(0.045);
        c.border = d ? w(0.11) : b(0.08);
        c.borderWidth = hair;
        c.text = text(ModernTheme::label());
        break;
    case ModernGlassButtonKind::destructive:
        c.fill = ModernTheme::accentRed().withAlpha(d ? 0.15 : 0.09).resolve(ap);
        c.border = ModernTheme::accentRed().withAlpha(d ? 0.30 : 0.22).resolve(ap);
        c.borderWidth = hair;
        c.text = text(ModernTheme::accentRedText());
        break;
    }
    return c;
}

FontSpec glassButtonFont(KitControlSize size) {
    switch (size) {
    case KitControlSize::mini: return SafeAttributedText::systemFontSpec(11, FontWeight::semibold);
    case KitControlSize::small: return SafeAttributedText::systemFontSpec(12, FontWeight::medium);
    default: return SafeAttributedText::systemFontSpec(13, FontWeight::semibold);
    }
}

// Fits the symbol's proportions to a size s held between 10 and 16. A natural size with a zero or
// negative side has no usable ratio and gives an s by s square.
QSizeF leadingSymbolDisplaySize(double requested, QSizeF natural) {
    const double s = std::clamp(requested, 10.0, 16.0);
    const double nw = natural.width();
    const double nh = natural.height();
    double width = s;
    double height = s;
    if (nw > 0 && nh > 0) {
        const double r = nw / nh;
        // Nearly square symbols stay at s by s: 15 by 14 has a ratio of about 1.07 and shows as 14
        // by 14 when s is 14.
        if (std::abs(r - 1) <= 0.12) {
        } else if (r > 1) {
            // A wide symbol keeps height s up to a ratio of 1.38; past that the width is capped
            // and the height shrinks. At s = 14 a 2:1 symbol gets 19.32 by 9.66 before rounding.
            width = std::min(r * s, 1.38 * s);
            height = width / r;
        } else {
            // A tall symbol keeps the full height and narrows instead: a ratio of 0.5 at s = 14
            // gives 7 by 14.
            width = r * s;
            height = s;
        }
    }
    return QSizeF(roundToHalfPoint(width), roundToHalfPoint(height));
}

ModernGlassButton::ModernGlassButton(const QString& title, ModernGlassButtonKind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Measured with the regular font and no symbol. Later setters call updateGeometry(), which
    // tells a layout but does not resize a button that stands outside one; fitWidthToTitle() does
    // that.
    resize(sizeHint());
}

// Counts requests, not paints: Qt may merge several update() calls into one paintEvent(), while
// the counter rises with each.
void ModernGlassButton::requestRepaint() {
    ++repaints_;
    update();
}

void ModernGlassButton::setKind(ModernGlassButtonKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    requestRepaint();
}

void ModernGlassButton::setCustomTintColor(std::optional<KitColor> tint) {
    customTint_ = std::move(tint);
    requestRepaint();
}

void ModernGlassButton::setEmphasizedSelection(bool emphasized) {
    emphasized_ = emphasized;
    requestRepaint();
}

void ModernGlassButton::setControlSize(KitControlSize size) {
    controlSize_ = size;
    updateGeometry();
    requestRepaint();
}

void ModernGlassButton::setLeadingSymbol(const QString& name, double symbolSize) {
    // Clamped before it is stored, because measuredContentWidth() reads the stored value as well.
    leadingSymbolSize_ = std::clamp(symbolSize, 10.0, 16.0);
    // An unknown name removes the current symbol, so measuring and painting fall back to the title
    // alone.
    if (!SymbolRegistry::contains(name)) {
        symbol_.clear();
        symbolImageSize_ = QSizeF();
    } else {
        symbol_ = name;
        symbolImageSize_ = leadingSymbolDisplaySize(leadingSymbolSize_, SymbolRegistry::naturalSize(name, leadingSymbolSize_));
    }
    updateGeometry();
    requestRepaint();
}

GlassButtonColors ModernGlassButton::colors() const { return glassButtonColors(kind_, emphasized_, customTint_, KitAppearance::of(this)); }

double ModernGlassButton::measuredContentWidth() const {
    double width = TextMeasurer::qt().lineSize(text(), glassButtonFont(controlSize_)).width();
    // A narrow symbol still reserves its requested size: one 7 wide at size 14 adds 14 + 8 = 22.
    if (!symbol_.isEmpty()) width += std::max(leadingSymbolSize_, symbolImageSize_.width()) + 8;
    return width;
}

// The padding of 20 is more than the 12 that paintEvent() holds back from the title.
QSize ModernGlassButton::sizeHint() const { return QSize(int(std::ceil(measuredContentWidth() + 20)), 30); }

void ModernGlassButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(contentAlpha());
    const GlassButtonColors c = colors();
    // The larger inset at the bottom makes room for the shadow, which is drawn one point lower: at
    // height 30 the shape ends at 28.5 and its shadow at 29.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    const double radius = ModernTheme::buttonCornerRadius;
    if (c.shadowOpacity > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(c.shadowOpacity)));
        p.drawRoundedRect(r.translated(0, 1), radius, radius);
    }
    p.setPen(QPen(c.border, c.borderWidth));
    p.setBrush(c.fill);
    // Inset by half the border width so that the stroke stays inside the shape.
    p.drawRoundedRect(r.adjusted(c.borderWidth / 2, c.borderWidth / 2, -c.borderWidth / 2, -c.borderWidth / 2), radius, radius);
    if (isDown()) {
        // The momentary highlight of a press.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
        // Drawn over fill and border but before symbol and title, which therefore are not
        // darkened.
        p.drawRoundedRect(r, radius, radius);
    }
    const FontSpec fontSpec = glassButtonFont(controlSize_);
    const QFont font = SafeAttributedText::qtFont(fontSpec);
    p.setFont(font);
    p.setPen(c.text);
    const QFontMetricsF fm(font);
    if (!symbol_.isEmpty() && text().isEmpty()) {
        // An image-only button: the symbol alone, centred.
        const QImage img = SymbolRegistry::image(symbol_, symbolImageSize_, c.text, devicePixelRatioF());
        p.drawImage(QPointF(r.left() + roundHalfAway((r.width() - symbolImageSize_.width()) / 2),
                            r.top() + roundHalfAway((r.height() - symbolImageSize_.height()) / 2)),
                    img);
        return;
    }
    // With one of the two missing there is no group to lay out, and the title is centred by
    // itself. The max keeps the elision width from going negative on a very narrow button.
    if (symbol_.isEmpty() || text().isEmpty()) {
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, fm.elidedText(text(), Qt::ElideRight, std::max(r.width() - 12, 0.0)));
        return;
    }
    const double sp = 5.5;
    const double iw = symbolImageSize_.width();
    const double ih = symbolImageSize_.height();
    // The title gets its own width plus 2, or the room left if that is less. With r 100 wide and a
    // symbol 14 wide the room is 100 - 12 - 14 - 5.5 = 68.5, so a title of 50 gets 52 and one of
    // 80 is elided to 68.5.
    const double tW = std::min(std::max(0.0, r.width() - 12 - iw - sp), std::ceil(fm.horizontalAdvance(text())) + 2);
    const double cW = iw + sp + tW;
    // Symbol, gap and title are centred as one group: 14 + 5.5 + 52 = 71.5 in 100 starts at
    // floor(14.25) = 14.
    const double x0 = r.left() + std::floor((r.width() - cW) / 2);
    const QImage img = SymbolRegistry::image(symbol_, symbolImageSize_, c.text, devicePixelRatioF());
    p.drawImage(QPointF(x0, r.top() + roundHalfAway((r.height() - ih) / 2)), img);
    p.drawText(QRectF(x0 + iw + sp, r.top(), tW, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, tW));
}

double fitWidthToTitle(QAbstractButton* button, double minWidth, double horizontalPadding) {
    double content = 0;
    double padding = horizontalPadding;
    // A glass button paints with the font of its control size, not with the widget's font, and may
    // carry a symbol, so it has to measure itself.
    if (auto* glass = qobject_cast<ModernGlassButton*>(button)) {
        content = glass->measuredContentWidth();
        padding = std::max(horizontalPadding, 20.0);
    } else {
        content = QFontMetricsF(button->font()).horizontalAdvance(button->text());
    }
    // Content of 70.3 with padding 24 gives ceil(94.3) = 95, unless minWidth is larger.
    const double width = std::max(minWidth, std::ceil(padding + content));
    button->resize(int(width), button->height());
    return width;
}

// ---- Pop-up -----------------------------------------------------------------------------------

GlassPopupButton::GlassPopupButton(QWidget* parent) : QComboBox(parent) {
    // paintEvent() draws the title with the widget's font and elides it by the same font, so
    // setting it here serves both.
    setFont(SafeAttributedText::systemFont(13));
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlassPopupButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (isEnabled() && count() > 0) showPopup();
        // Accepted even when no list opens, so the key neither reaches QComboBox, which would
        // change the value, nor travels on to the parent.
        event->accept();
        return;
    default: QComboBox::keyPressEvent(event);
    }
}

// An ignored event is passed on to the parent widget.
void GlassPopupButton::wheelEvent(QWheelEvent* event) { event->ignore(); }

QRectF GlassPopupButton::chevronFrame() const {
    // The frame is 12 wide and ends 7 from the right edge: at width 100 it runs from 81 to 93. On
    // a very narrow button it stops at 4 from the left.
    return QRectF(std::max(4.0, width() - 12.0 - 7.0), std::floor((height() - 14) / 2.0), 12, 14);
}

QRectF GlassPopupButton::titleRect() const {
    const double x = 8;
    // Ends 24 from the right, which leaves 5 before the chevron's frame: at width 100 the title
    // runs from 8 to 76. A narrow button still gets a rectangle 12 wide.
    const double right = std::max(x + 12, width() - 24.0);
    return QRectF(x, 0, right - x, height());
}

double GlassPopupButton::leadingIconWidth() const {
    // The 16 wide icon that paintEvent() draws plus a gap of 5. With no current item the index is
    // -1 and no room is taken.
    return currentIndex() >= 0 && !itemIcon(currentIndex()).isNull() ? 21.0 : 0.0;
}

void GlassPopupButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    const Appearance ap = KitAppearance::of(this);
    const bool d = ap.dark;
    const double bw = ModernTheme::hairlineBorderWidth(ap);
    p.setPen(QPen(d ? w(0.11) : b(0.085), bw));
    p.setBrush(d ? w(0.065) : b(0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 8, 8);
    p.setPen(ModernTheme::label().resolve(ap));
    QRectF t = titleRect();
    if (const double room = leadingIconWidth(); room > 0) {
        const QIcon icon = itemIcon(currentIndex());
        icon.paint(&p, QRect(int(t.x()), int(std::round(t.center().y() - 8)), 16, 16));
        // Moved before the title is drawn, so that it is elided to the width left beside the icon.
        t.setLeft(t.left() + room);
    }
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QFontMetricsF(font()).elidedText(currentText(), Qt::ElideRight, t.width()));
    const QSizeF natural = SymbolRegistry::naturalSize("chevron.up.chevron.down", 10);
    const QRectF cf = chevronFrame();
    const QImage img = SymbolRegistry::image("chevron.up.chevron.down", natural, ModernTheme::secondaryLabel().resolve(ap), devicePixelRatioF());
    p.drawImage(QPointF(cf.x() + std::floor((cf.width() - natural.width()) / 2), cf.y() + std::floor((cf.height() - natural.height()) / 2)), img);
}

// ---- Disclosure pill --------------------------------------------------------------------------

ModernDisclosurePillButton::ModernDisclosurePillButton(const QString& expandTitle, const QString& collapseTitle, QWidget* parent)
    : QAbstractButton(parent), expandTitle_(expandTitle), collapseTitle_(collapseTitle) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(180, 26);
    updateTitle();
}

void ModernDisclosurePillButton::setExpandedState(bool expanded) {
    expanded_ = expanded;
    updateTitle();
}

void ModernDisclosurePillButton::updateTitles(const QString& expand, const QString& collapse) {
    if (expand == expandTitle_ && collapse == collapseTitle_) return;
    expandTitle_ = expand;
    collapseTitle_ = collapse;
    updateTitle();
}

// Changes of state and of titles both end here, so text and width stay in step. The width is the
// title's plus 24, but at least 120: a title of 80.2 gives 105 and so 120, one of 110.5 gives 135.
void ModernDisclosurePillButton::updateTitle() {
    setText(expanded_ ? collapseTitle_ : expandTitle_);
    // Has to be the font paintEvent() sets, since the pill's title is drawn without eliding and
    // relies on this width.
    const double tw = TextMeasurer::qt().lineSize(text(), SafeAttributedText::systemFontSpec(12, FontWeight::medium)).width();
    resize(int(std::max(120.0, std::ceil(tw) + 24)), 26);
    update();
}

void ModernDisclosurePillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool d = ap.dark;
    const double bw = ModernTheme::hairlineBorderWidth(ap);
    QColor fill, border, tint;
    if (expanded_) {
        tint = ModernTheme::accentBlueText().resolve(ap);
        fill = ModernTheme::accentBlue().withAlpha(d ? 0.14 : 0.08).resolve(ap);
        border = ModernTheme::accentBlue().withAlpha(d ? 0.28 : 0.20).resolve(ap);
    } else {
        tint = ModernTheme::secondaryLabel().resolve(ap);
        fill = d ? w(0.05) : b(0.03);
        border = d ? w(0.09) : b(0.07);
    }
    p.setPen(QPen(border, bw));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 8, 8);
    p.setFont(SafeAttributedText::systemFont(12, FontWeight::medium));
    p.setPen(tint);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace morvane::app

namespace morvane::app {

std::vector<double> columnWidthsForTitles(const std::vector<double>& neededWidths, double total) {
    const std::size_t n = neededWidths.size();
    std::vector<double> widths(n, 0);
    // The last column is written at n - 1 below, which would wrap around for an empty grid.
    if (n == 0) return widths;
    double needed = 0;
    // Each need is rounded up before summing, because the columns are handed out in those rounded
    // widths.
    for (double w : neededWidths) needed += std::ceil(w);
    const bool fits = needed <= total;
    const double spare = fits ? std::floor((total - needed) / double(n)) : 0;
    double used = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Needs of 40.2, 60 and 30 in 201 round to a sum of 131, so the spare is floor(70 / 3) =
        // 23 and the first two get 64 and 83. In a total of 100 they do not fit, and the first two
        // get 33 each.
        widths[i] = fits ? std::ceil(neededWidths[i]) + spare : std::floor(total / double(n));
        used += widths[i];
    }
    // Taking the remainder makes the widths add up to the total: 201 - 147 = 54 in the first case
    // above, 100 - 66 = 34 in the second.
    widths[n - 1] = total - used;
    return widths;
}

} // namespace morvane::app
