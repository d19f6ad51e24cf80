/*
 * Measures and paints the small capsule widgets of the interface: tinted pill, stroke pill,
 * category badge, keycap and status pill. The width rules in BadgeMetrics add fixed allowances to
 * the measured text, and those allowances have to agree with the offsets the paint methods use.
 * Constructors and update methods store the content, size the widget where its width follows the
 * text, and ask for a repaint; colours are resolved while painting, so a change of appearance
 * needs no stored state here. The shared capsule helper draws the rounded body for all five.
 */
#include "MorvaneApp/UI/Common/Badges.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace BadgeMetrics {

namespace {
double natural(const TextMeasurer& m, const QString& text, const FontSpec& font) {
    return ModernUI::naturalSingleLineWidth(m, text, font, 0);
}
} // namespace

// The font floor of 11 matches the one in the pill's constructor, so measuring and painting use
// the same size. Rounding up means the later cast to int cuts nothing off: text 40.3 wide with
// padding 16 and minimum 24 gives 56.3, hence 57.
double badgePillWidth(const TextMeasurer& m, const QString& text, double fontSize, double minWidth, double padding) {
    const FontSpec font{std::max(fontSize, 11.0), FontWeight::semibold, false};
    return std::ceil(std::max(minWidth, natural(m, text, font) + padding));
}

QString strokeArrowText(const QString& pattern) {
    if (pattern.isEmpty() || pattern == QLatin1String("--")) return QStringLiteral("--");
    return QString::fromStdString(GesturePattern::displayArrows(pattern.toStdString()));
}

// The 39 covers the 15 that painting puts between arrows and letters (7, a divider of 1, 7) and
// leaves 24 for the two ends. Arrows 40 and letters 30 wide give 109; very short patterns get 58.
double strokePillNaturalWidth(const TextMeasurer& m, const QString& pattern) {
    return std::max(natural(m, strokeArrowText(pattern), strokeArrowFont) + natural(m, pattern, strokeTextFont) + 39, 58.0);
}

// Arrows and letters are measured together, so dropping one letter also shortens the arrows. A
// pattern of at most one character comes back unchanged, however small `maxWidth` is.
QString strokePillFittedText(const TextMeasurer& m, const QString& pattern, double maxWidth) {
    QString working = pattern;
    if (working.size() > 1) {
        while (true) {
            if (strokePillNaturalWidth(m, working) <= maxWidth) break;
            working.chop(1);
            // Stops at one character even if that is still too wide, so the loop ends for any
            // width.
            if (working.size() <= 1) break;
        }
    }
    // One more character makes room for the ellipsis: if "ABCDEF" first fits as "ABCD", the result
    // is "ABC…". When only one character was left, the ellipsis stands alone.
    if (working.size() < pattern.size()) {
        working.chop(1);
        working += QChar(0x2026);
    }
    return working;
}

// The 32 is the dot of 6, the gap of 6 and 10 at either end.
double categoryBadgeWidth(const TextMeasurer& m, const QString& category) {
    return std::max(natural(m, category, categoryFont) + 32, 48.0);
}

// The label is painted with an inset of 5 on both sides; 16 leaves 6 more as slack.
double keycapBadgeWidth(const TextMeasurer& m, const QString& symbol, double minWidth) {
    return std::max(minWidth, natural(m, symbol, keycapFont) + 16);
}

} // namespace BadgeMetrics

namespace {
double contrastBorder(const QWidget* w) { return ModernTheme::hairlineBorderWidth(KitAppearance::of(w)); }
QColor wc(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
QColor bc(double a) { return QColor::fromRgbF(0, 0, 0, float(a)); }

// A pen is centred on its path, so the shape and its radius shrink by half the border to keep the
// stroke inside the rectangle. With a border of 1, a 100 by 24 capsule of radius 12 is drawn as 99
// by 23 with radius 11.5. The painter keeps this pen and brush afterwards, so callers set their
// own before drawing on.
void capsule(QPainter& p, const QRectF& r, QColor fill, QColor border, double borderWidth, double radius) {
    // Width 0 needs an explicit empty pen, because Qt draws a zero-width pen as a one-pixel line.
    p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    const double inset = borderWidth / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), std::max(radius - inset, 0.0), std::max(radius - inset, 0.0));
}
} // namespace

// ---- Badge pill -------------------------------------------------------------------------------

ModernBadgePill::ModernBadgePill(const QString& text, KitColor tint, double fontSize, double height, double minWidth, double padding,
                                 std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), text_(text), tint_(std::move(tint)), fontSize_(std::max(fontSize, 11.0)), pillHeight_(std::max(height, 18.0)),
      minPillWidth_(minWidth), horizontalPadding_(padding) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Goes through the setter so that the cursor matches the callback from the start.
    setOnClick(std::move(onClick));
    resize(int(measuredWidth()), int(pillHeight_));
}

void ModernBadgePill::setTintColor(KitColor tint) {
    tint_ = std::move(tint);
    // Qualified because this class's own update(text, tint) hides the repaint method of QWidget.
    QWidget::update();
}

// An empty function makes the pill inert again: the cursor is reset and mouse events take the base
// class's path.
void ModernBadgePill::setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    if (onClick_) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

// Omitted arguments fall back to the constructor's values; passed ones serve this measurement only
// and are not stored.
double ModernBadgePill::measuredWidth(std::optional<double> minWidth, std::optional<double> padding) const {
    return BadgeMetrics::badgePillWidth(TextMeasurer::qt(), text_, fontSize_, minWidth.value_or(minPillWidth_), padding.value_or(horizontalPadding_));
}

// Without a tint the present one stays. The size hint depends on the text, so a surrounding layout
// is told through updateGeometry; the direct resize serves pills placed by hand and keeps a height
// already given.
void ModernBadgePill::update(const QString& text, std::optional<KitColor> tint) {
    text_ = text;
    if (tint) tint_ = *tint;
    updateGeometry();
    resize(int(measuredWidth()), height() > 0 ? height() : int(pillHeight_));
    QWidget::update();
}

QSize ModernBadgePill::sizeHint() const { return QSize(int(measuredWidth()), int(pillHeight_)); }

// The tint is laid on more strongly in dark appearance, for the fill and the border alike.
QColor ModernBadgePill::fillColor() const { return tint_.withAlpha(ModernTheme::isDark(this) ? 0.22 : 0.12).resolve(KitAppearance::of(this)); }
QColor ModernBadgePill::borderColor() const { return tint_.withAlpha(ModernTheme::isDark(this) ? 0.34 : 0.22).resolve(KitAppearance::of(this)); }
QColor ModernBadgePill::textColor() const {
    return ModernTheme::highContrastTextColor(tint_, ModernTheme::isDark(this)).resolve(KitAppearance::of(this));
}

void ModernBadgePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    capsule(p, rect(), fillColor(), borderColor(), contrastBorder(this), height() / 2.0);
    p.setFont(SafeAttributedText::systemFont(fontSize_, FontWeight::semibold));
    p.setPen(textColor());
    p.drawText(QRectF(rect()).adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void ModernBadgePill::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes Qt deliver the matching release here. Without a callback the base
    // class ignores the press, so a parent can handle it.
    if (onClick_) event->accept();
    else QWidget::mousePressEvent(event);
}

void ModernBadgePill::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the pill cancels the click.
    if (onClick_ && rect().contains(event->position().toPoint())) {
        onClick_();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Stroke pill ------------------------------------------------------------------------------

ModernStrokePill::ModernStrokePill(const QString& pattern, QRectF frame, QWidget* parent) : QWidget(parent), shown_(pattern) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The frame's width is a minimum here: the whole pattern is shown, and a narrow frame is
    // widened. Only update shortens the text.
    const double width = std::max(frame.width(), BadgeMetrics::strokePillNaturalWidth(TextMeasurer::qt(), pattern));
    setGeometry(QRectF(frame.x(), frame.y(), width, frame.height()).toRect());
}

double ModernStrokePill::measuredNaturalWidth(const QString& pattern) const {
    return BadgeMetrics::strokePillNaturalWidth(TextMeasurer::qt(), pattern);
}

// The fitted text replaces the pattern, so the text accessors report what is shown, not what was
// passed in. The width is measured from that text and capped at `maxWidth`, since a single
// character may still be wider.
void ModernStrokePill::update(const QString& pattern, double maxWidth) {
    shown_ = BadgeMetrics::strokePillFittedText(TextMeasurer::qt(), pattern, maxWidth);
    resize(int(std::min(BadgeMetrics::strokePillNaturalWidth(TextMeasurer::qt(), shown_), maxWidth)), height());
    QWidget::update();
}

void ModernStrokePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool d = ap.dark;
    capsule(p, rect(), d ? wc(0.065) : wc(0.88), d ? wc(0.10) : bc(0.08), contrastBorder(this), height() / 2.0);
    const auto& m = TextMeasurer::qt();
    const QString arrows = arrowText();
    const double aw = ModernUI::naturalSingleLineWidth(m, arrows, BadgeMetrics::strokeArrowFont);
    const double tw = ModernUI::naturalSingleLineWidth(m, shown_, BadgeMetrics::strokeTextFont);
    const double content = aw + 7 + 1 + 7 + tw;
    // Centres the group of arrows, divider and letters, but starts no closer than 10 to the left
    // edge. At width 109 with arrows 40 and letters 30 the content is 85 and starts at 12.
    double x = std::max(10.0, (width() - content) / 2);
    p.setFont(SafeAttributedText::qtFont(BadgeMetrics::strokeArrowFont));
    p.setPen(ModernTheme::accentBlueText().resolve(ap));
    p.drawText(QRectF(x, 0, aw, height()), Qt::AlignCenter | Qt::TextSingleLine, arrows);
    x += aw + 7;
    p.fillRect(QRectF(x, (height() - 14) / 2.0, 1, 14), d ? wc(0.14) : bc(0.12));
    x += 1 + 7;
    p.setFont(SafeAttributedText::qtFont(BadgeMetrics::strokeTextFont));
    p.setPen(ModernTheme::label().resolve(ap));
    // The letters' box is cut so that it ends at least 10 before the right edge.
    p.drawText(QRectF(x, 0, std::min(tw, width() - x - 10.0), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_);
}

// ---- Category badge ---------------------------------------------------------------------------

ModernCategoryBadge::ModernCategoryBadge(const QString& category, KitColor color, QRectF frame, QWidget* parent)
    : QWidget(parent), category_(category), color_(std::move(color)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const double h = frame.height() > 0 ? frame.height() : 24;
    // A frame without a height gets 24, and a frame too narrow for the category is widened.
    const double w = std::max(frame.width(), BadgeMetrics::categoryBadgeWidth(TextMeasurer::qt(), category));
    setGeometry(QRectF(frame.x(), frame.y(), w, h).toRect());
}

void ModernCategoryBadge::update(const QString& category, KitColor color) {
    category_ = category;
    color_ = std::move(color);
    // Unlike the constructor, this follows the text alone, so the badge can become narrower than
    // its first frame.
    resize(int(std::ceil(BadgeMetrics::categoryBadgeWidth(TextMeasurer::qt(), category))), height());
    QWidget::update();
}

void ModernCategoryBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    // Border width 0 makes the helper skip the outline, so the transparent colour is never used.
    capsule(p, rect(), color_.withAlpha(ap.dark ? 0.18 : 0.12).resolve(ap), Qt::transparent, 0, height() / 2.0);
    const auto& m = TextMeasurer::qt();
    const double lw = ModernUI::naturalSingleLineWidth(m, category_, BadgeMetrics::categoryFont);
    const double content = 6 + 6 + lw;
    // A label 40 wide gives a badge of 72 and content of 52: the dot starts at 10 and the label at
    // 22. In a tighter badge the dot stays at least 9 from the edge.
    const double x = std::max(9.0, (width() - content) / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color_.resolve(ap));
    p.drawEllipse(QRectF(x, (height() - 6) / 2.0, 6, 6));
    p.setFont(SafeAttributedText::qtFont(BadgeMetrics::categoryFont));
    p.setPen(ModernTheme::highContrastTextColor(color_, ap.dark).resolve(ap));
    p.drawText(QRectF(x + 12, 0, lw, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, category_);
}

// ---- Keycap badge -----------------------------------------------------------------------------

ModernKeycapBadge::ModernKeycapBadge(const QString& symbol, QRectF frame, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setAttribute(Qt::WA_TranslucentBackground);
    const double h = frame.height() > 0 ? frame.height() : 24;
    // Measuring reads the stored symbol, which the initialiser list has already set.
    setGeometry(QRectF(frame.x(), frame.y(), std::max(frame.width(), measuredNaturalWidth(0)), h).toRect());
}

double ModernKeycapBadge::measuredNaturalWidth(double minWidth) const {
    return BadgeMetrics::keycapBadgeWidth(TextMeasurer::qt(), symbol_, minWidth);
}

void ModernKeycapBadge::update(const QString& symbol, double minWidth) {
    // Has to come before the resize, which measures the stored symbol.
    symbol_ = symbol;
    resize(int(std::ceil(measuredNaturalWidth(minWidth))), height());
    QWidget::update();
}

void ModernKeycapBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    // The last row is kept free for the key's lower edge. In a height of 24 the body is 23 high,
    // and the shadow, moved down by 1, ends at 24; it is painted first so that the body covers the
    // rest of it.
    const QRectF body = QRectF(rect()).adjusted(0, 0, 0, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(bc(ap.dark ? 0.22 : 0.08));
    p.drawRoundedRect(body.translated(0, 1), 6, 6);
    capsule(p, body, ap.dark ? wc(0.14) : wc(1), ap.dark ? wc(0.12) : bc(0.10), contrastBorder(this), 6);
    p.setFont(SafeAttributedText::qtFont(BadgeMetrics::keycapFont));
    p.setPen(ModernTheme::label().resolve(ap));
    p.drawText(body.adjusted(5, 0, -5, 0), Qt::AlignCenter | Qt::TextSingleLine, symbol_);
}

// ---- Status pill ------------------------------------------------------------------------------

ModernStatusPill::ModernStatusPill(const QString& text, QRectF frame, QWidget* parent) : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The frame is taken as it is, without measuring the text; the tooltip carries the full text
    // when painting has to shorten it.
    setGeometry(frame.toRect());
    setToolTip(text);
}

void ModernStatusPill::update(const QString& text, KitColor dotColor) {
    text_ = text;
    dot_ = std::move(dotColor);
    setToolTip(text);
    QWidget::update();
}

void ModernStatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    capsule(p, rect(), ap.dark ? wc(0.045) : bc(0.035), ap.dark ? wc(0.06) : bc(0.05), contrastBorder(this), height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_.resolve(ap));
    p.drawEllipse(QRectF(12, (height() - 7) / 2.0, 7, 7));
    const QFont font = SafeAttributedText::qtFont(BadgeMetrics::statusFont);
    p.setFont(font);
    p.setPen(ModernTheme::secondaryLabel().resolve(ap));
    // The label starts after the margin of 12, the dot of 7 and a gap of 8, and ends 12 before the
    // right edge: a pill 200 wide leaves it 161. Below 39 the width is held at 0 instead of
    // turning negative.
    const QRectF label(12 + 7 + 8, 0, std::max(width() - 27.0 - 12, 0.0), height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QFontMetricsF(font).elidedText(text_, Qt::ElideRight, label.width()));
}

} // namespace morvane::app
