/*
 * Paints a text either on one line or wrapped through a text layout, and exposes it to assistive
 * technology. Every text is cut to the length limit on its way in, so measuring and painting work
 * on the stored, bounded copy. Size queries go to the shared text measurer, while wrapped painting
 * lays the lines out again for the current frame. Setters that affect the size also tell the
 * parent layout, and the others only repaint.
 */
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/AccessibleFactory.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

// A painted label reads to assistive technology as the text it shows (a static text, or a heading
// where the label was marked as one), unless it was given a name of its own.
class KitLabelAccessible final : public QAccessibleWidget {
public:
    explicit KitLabelAccessible(KitLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const KitLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty()) return label->text();
        return QAccessibleWidget::text(t);
    }
    // Read from the property at each query, so a label can be marked as a heading at any time
    // after construction.
    QAccessible::Role role() const override {
        return widget()->property(KitLabel::headingProperty).toBool() ? QAccessible::Heading : QAccessible::StaticText;
    }
};

void installAccessibleFactory() {
    installAccessibleFactoryOnce<KitLabel, KitLabelAccessible>();
}

} // namespace

void KitLabel::setAccessibleHeading(bool heading) { setProperty(headingProperty, heading); }

KitLabel::KitLabel(const QString& text, FontSpec font, KitColor color, Qt::Alignment alignment, bool wraps, QWidget* parent)
    : QWidget(parent), text_(PlainText::cut(text, longestText)), font_(font), color_(std::move(color)), alignment_(alignment), wraps_(wraps) {
    // Done in the constructor, so the factory is in place before this label can be asked for its
    // accessible interface.
    installAccessibleFactory();
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(QString());
    if (wraps_) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

void KitLabel::setText(const QString& given) {
    // Cut before comparing: two long texts that differ only beyond the limit count as the same and
    // cause no new layout.
    const QString text = PlainText::cut(given, longestText);
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
    // Only a label without a name of its own is read by its text, so only then does a new text
    // change its name.
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void KitLabel::setFontSpec(FontSpec font) {
    font_ = font;
    updateGeometry();
    update();
}

void KitLabel::setColor(KitColor color) {
    color_ = std::move(color);
    update();
}

double KitLabel::naturalWidth(double extraPadding) const {
    return ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), text_, font_, extraPadding);
}

QSize KitLabel::sizeHint() const {
    const auto& m = TextMeasurer::qt();
    // Rounded up, since a width of 50.2 cut to 50 would elide a text that should just fit. The
    // hint is the one-line size even for a wrapping label, whose height comes from
    // heightForWidth().
    return QSize(int(std::ceil(naturalWidth())), int(std::ceil(ModernUI::cjkSafeSingleLineHeight(m, font_))));
}

int KitLabel::heightForWidth(int width) const {
    return int(std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), text_, font_, width)));
}

void KitLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(alpha_);
    const QFont f = SafeAttributedText::qtFont(font_);
    p.setFont(f);
    p.setPen(color_.resolve(KitAppearance::of(this)));
    const QRectF r = rect();
    if (!wraps_) {
        QString shown = text_;
        if (overflow_ == Overflow::truncateTail) shown = QFontMetricsF(f).elidedText(text_, Qt::ElideRight, r.width());
        p.drawText(r, int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        return;
    }
    // Wrapped: lines from the top, each aligned as asked; a line break starts a new line.
    QString wrapped = text_;
    // The text layout breaks at a line separator, not at a newline. The swap is one character for
    // one, so positions in the layout stay valid in this string.
    wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(wrapped, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment_ & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 1;
    // Two points stay free on either side: a 100-wide frame gives lines of 96. The floor of 1
    // keeps the width positive in frames narrower than 5.
    const double lineWidth = std::max(r.width() - 4, 1.0);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(2, y));
        y += line.height() + lineSpacing_;
    }
    layout.endLayout();
    if (!elidesLastWrappedLine_) {
        layout.draw(&p, QPointF(0, 0));
        return;
    }
    // The lines whose whole height is inside the frame (at least the first one).
    int shown = 0;
    while (shown < layout.lineCount() && layout.lineAt(shown).rect().bottom() <= r.height() + 0.5) ++shown;
    // In a 40-high frame with lines of 16 and no spacing, the bottoms lie at 17, 33 and 49, so two
    // lines count as shown. A frame too low for even one line still gets the first.
    shown = std::max(shown, 1);
    if (shown >= layout.lineCount()) {
        layout.draw(&p, QPointF(0, 0));
        return;
    }
    // Stops one short: the last shown line is drawn separately below, from the remaining text.
    for (int i = 0; i + 1 < shown; ++i) layout.lineAt(i).draw(&p, QPointF(0, 0));
    const QTextLine last = layout.lineAt(shown - 1);
    // Takes everything from the start of that line to the end of the text, not just the line's own
    // words, so that the elision sees the text that did not fit.
    QString rest = wrapped.mid(last.textStart());
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QFontMetricsF metrics(f);
    const QString elided = metrics.elidedText(rest.trimmed(), Qt::ElideRight, lineWidth);
    const double textWidth = metrics.horizontalAdvance(elided);
    // The elided text is drawn outside the layout, so its alignment is worked out by hand. With a
    // line width of 96 and a text 90 wide, x is 2 for left, 5 for centred and 8 for right.
    double x = 2;
    if (alignment_ & Qt::AlignHCenter) x += std::max(0.0, (lineWidth - textWidth) / 2);
    else if (alignment_ & Qt::AlignRight) x += std::max(0.0, lineWidth - textWidth);
    // Drawing at a point places the baseline there, hence the ascent added to the line's top.
    p.drawText(QPointF(x, last.y() + last.ascent()), elided);
}

KitLabel* createCleanLabel(const QString& text, double size, FontWeight weight, KitColor color, Qt::Alignment alignment, QWidget* parent) {
    const FontSpec font = SafeAttributedText::systemFontSpec(std::max(SafeAttributedText::sanitizedSize(size), 11.0), weight);
    return new KitLabel(text, font, SafeAttributedText::resolvedColor(color, ModernTheme::label()), alignment, false, parent);
}

namespace ModernUI {
KitLabel* makeWrappingLabel(const QString& text, double size, FontWeight weight, KitColor color, Qt::Alignment alignment, QWidget* parent) {
    auto* label = createCleanLabel(text, size, weight, std::move(color), alignment, parent);
    label->setWraps(true);
    // The label was constructed as non-wrapping, so the constructor left out the height-for-width
    // policy, and setWraps() changes only the flag. Without this, layouts would not ask for the
    // wrapped height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}
} // namespace ModernUI

} // namespace morvane::app
