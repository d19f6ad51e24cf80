/*
 * Supplies the small hand-painted widgets that the suggestion card and its rows are built from:
 * tinted boxes, a status banner, a strip of keycaps, a pill for bound gestures and a quiet dismiss
 * button. The box-like ones share drawBox() and pick their colours while painting, so a repaint
 * follows the current appearance. The strip and the pill report a natural width for the parent's
 * layout and then place their contents in relayout() within whatever size they were given.
 */
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

// The painted widgets here read this once, in their constructors, so a change of the contrast
// setting reaches only widgets made afterwards.
double borderWidthNow() { return AppearanceProvider::shared().current().increasedContrast ? 1.0 : 0.5; }
QColor white(double a) { return QColor::fromRgbF(1, 1, 1, a); }
QColor black(double a) { return QColor::fromRgbF(0, 0, 0, a); }

void drawBox(QWidget* w, double radius, QColor fill, QColor border, double borderWidth) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path is inset by half the border to keep the whole
    // line inside the widget. With a border of 1 on a 100 wide widget, the path runs from 0.5 to
    // 99.5 and the ink from 0 to 100.
    const QRectF r = QRectF(w->rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    // A fully transparent border turns the pen off altogether.
    p.setPen(border.alpha() > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

} // namespace

// ---- TonalSubsurfaceView ---------------------------------------------------------------------

TonalSubsurfaceView::TonalSubsurfaceView(double radius, QWidget* parent) : QWidget(parent), radius_(radius), borderWidth_(borderWidthNow()) {}

QColor TonalSubsurfaceView::fillColor() const { return ModernTheme::isDark(this) ? white(0.035) : black(0.025); }
QColor TonalSubsurfaceView::borderColor() const { return ModernTheme::isDark(this) ? white(0.08) : black(0.06); }
void TonalSubsurfaceView::paintEvent(QPaintEvent*) { drawBox(this, radius_, fillColor(), borderColor(), borderWidth_); }

// ---- SemanticStatusBannerView ------------------------------------------------------------------

SemanticStatusBannerView::SemanticStatusBannerView(QWidget* parent) : QWidget(parent), borderWidth_(borderWidthNow()) {}

void SemanticStatusBannerView::setTone(Tone tone) {
    // The tone affects colours only, so a repaint is enough and no layout has to run.
    tone_ = tone;
    update();
}

QColor SemanticStatusBannerView::fillColor() const {
    const Appearance ap = KitAppearance::of(this);
    switch (tone_) {
        case Tone::success: return ModernTheme::accentGreen().withAlpha(ap.dark ? 0.14 : 0.10).resolve(ap);
        case Tone::error: return ModernTheme::accentRed().withAlpha(ap.dark ? 0.14 : 0.10).resolve(ap);
        // Neutral leaves the switch for the plain white or black tint below, which has no accent
        // colour. borderColor() is built the same way, so a new tone needs a case in both.
        case Tone::neutral: break;
    }
    return ap.dark ? white(0.05) : black(0.04);
}

QColor SemanticStatusBannerView::borderColor() const {
    const Appearance ap = KitAppearance::of(this);
    switch (tone_) {
        case Tone::success: return ModernTheme::accentGreen().withAlpha(ap.dark ? 0.30 : 0.22).resolve(ap);
        case Tone::error: return ModernTheme::accentRed().withAlpha(ap.dark ? 0.30 : 0.22).resolve(ap);
        case Tone::neutral: break;
    }
    return ap.dark ? white(0.10) : black(0.07);
}

void SemanticStatusBannerView::paintEvent(QPaintEvent*) { drawBox(this, 8, fillColor(), borderColor(), borderWidth_); }

// ---- ShortcutKeycapStripView -------------------------------------------------------------------

std::vector<QString> ShortcutKeycapStripView::symbols(const ShortcutAction& shortcut) {
    std::vector<QString> out;
    // The desktop's key names, as the keyboard and the rest of the program spell them.
    for (KeyModifier m : shortcut.modifiers) {
        switch (m) {
            case KeyModifier::command: out.push_back(QStringLiteral("Ctrl")); break;
            case KeyModifier::shift: out.push_back(QStringLiteral("Shift")); break;
            case KeyModifier::option: out.push_back(QStringLiteral("Alt")); break;
            case KeyModifier::control: out.push_back(QStringLiteral("Super")); break;
            case KeyModifier::fn: out.push_back(QStringLiteral("Fn")); break;
        }
    }
    // The key is appended even when there are no modifiers, so the list always has at least one
    // entry.
    out.push_back(QString::fromStdString(shortcut.keyDisplay).toUpper());
    return out;
}

ShortcutKeycapStripView::ShortcutKeycapStripView(const ShortcutAction& shortcut, QWidget* parent) : QWidget(parent) {
    // Each badge is a child of the strip, so Qt deletes it with the strip; badges_ only remembers
    // the order.
    for (const QString& symbol : symbols(shortcut)) badges_.push_back(new ModernKeycapBadge(symbol, QRectF(0, 0, 24, 24), this));
    setAccessibleName(QString::fromStdString(shortcut.desktopText()));
}

double ShortcutKeycapStripView::keycapWidth(const ModernKeycapBadge* badge) const {
    // Key names are words here, not single symbols: a keycap is its text with a small margin.
    const double text = TextMeasurer::qt().lineSize(badge->symbol(), SafeAttributedText::systemFontSpec(11, FontWeight::semibold)).width();
    // Text rounded up plus 16, but never narrower than a 24 square. A 5.2 wide letter gives 22 and
    // becomes 24; a 27.3 wide word gives 44.
    return std::max(24.0, std::ceil(text) + 6 + 10);
}

double ShortcutKeycapStripView::naturalWidth() const {
    // size() is unsigned, so without this test an empty list would make size() - 1 wrap to a huge
    // number of gaps.
    if (badges_.empty()) return 0;
    double w = gap * double(badges_.size() - 1);
    for (const auto* b : badges_) w += keycapWidth(b);
    return w;
}

void ShortcutKeycapStripView::resizeEvent(QResizeEvent*) { relayout(); }

// Caps keep their full width even when the strip is narrower than naturalWidth(); those at the end
// then run past the right edge, where Qt clips them to the strip.
void ShortcutKeycapStripView::relayout() {
    double x = 0;
    for (auto* b : badges_) {
        const double w = keycapWidth(b);
        b->setGeometry(QRectF(x, std::floor((height() - 24) / 2.0), w, 24).toRect());
        x += w + gap;
    }
}

// ---- BoundScopePillView ----------------------------------------------------------------------

BoundScopePillView::BoundScopePillView(const QString& text, QWidget* parent) : QWidget(parent), borderWidth_(borderWidthNow()) {
    textLabel_ = createCleanLabel(text, 11, FontWeight::semibold, ModernTheme::accentGreenText(), Qt::AlignLeft, this);
    textWidth_ = std::ceil(textLabel_->naturalWidth());
    // 25 is where the text starts, after the tick, and 12 is room on the right. An 80 wide text
    // makes a 117 wide pill.
    intrinsicWidth_ = textWidth_ + 25 + 12;
    resize(int(intrinsicWidth_), 22);
    // Called directly because the resize above sends no event while the widget is still hidden, so
    // the label would be left without its frame.
    relayout();
    // The row may make the pill narrower than its text needs, so the tooltip carries the full
    // wording.
    setToolTip(text);
    setAccessibleName(text);
}

void BoundScopePillView::resizeEvent(QResizeEvent*) { relayout(); }

void BoundScopePillView::relayout() {
    const double h = std::max(std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), textLabel_->font())), 1.0);
    // Leaves 6 free on the right. At the natural width of 117 the label gets 86 for its 80 wide
    // text; in a very narrow pill it still keeps 20.
    textLabel_->setGeometry(QRectF(25, std::round((height() - h) / 2), std::max(width() - 25.0 - 6.0, 20.0), h).toRect());
}

void BoundScopePillView::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    // A radius of half the height makes the ends fully round.
    drawBox(this, height() / 2.0, ModernTheme::accentGreen().withAlpha(ap.dark ? 0.16 : 0.11).resolve(ap),
            ModernTheme::accentGreen().withAlpha(ap.dark ? 0.34 : 0.24).resolve(ap), borderWidth_);
    // Opened only after drawBox() has returned and ended its own painter, since a widget can have
    // just one active painter at a time. The tick fills x from 8 to 21, leaving 4 before the text
    // at 25.
    QPainter p(this);
    SymbolRegistry::drawCentred(p, QStringLiteral("checkmark.circle.fill"), 10.5, QRectF(8, std::round((height() - 13) / 2.0), 13, 13),
                                ModernTheme::accentGreenText().resolve(ap), devicePixelRatioF());
}

// ---- QuietDismissButton ----------------------------------------------------------------------

QuietDismissButton::QuietDismissButton(const QString& title, QWidget* parent) : QAbstractButton(parent), borderWidth_(borderWidthNow()) {
    setText(title);
    // A widget without a cursor of its own takes its parent's, so the arrow is set explicitly.
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

double QuietDismissButton::naturalWidth() const {
    // Adds 10 for the cross, 4 for the gap and 16 for padding, so a 40 wide text gives 70.
    // CandidateRowView::layoutRow() subtracts that sum of 30 again, so both places must change
    // together.
    return std::ceil(TextMeasurer::qt().lineSize(text(), SafeAttributedText::systemFontSpec(11.5, FontWeight::medium)).width()) + 10 + 4 + 16;
}

QColor QuietDismissButton::fillColor() const {
    // Transparent at rest, so only the cross and the text show until the pointer enters.
    if (!hovered_) return Qt::transparent;
    return ModernTheme::isDark(this) ? white(0.08) : black(0.05);
}

QColor QuietDismissButton::borderColor() const {
    if (!hovered_) return Qt::transparent;
    return ModernTheme::isDark(this) ? white(0.14) : black(0.10);
}

// Hover is decided once, on entry. If the window becomes active while the pointer is already
// inside, the highlight waits for the next entry.
void QuietDismissButton::enterEvent(QEnterEvent*) {
    // Only while its window is the active one.
    hovered_ = window() && window()->isActiveWindow();
    update();
}

void QuietDismissButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void QuietDismissButton::changeEvent(QEvent* event) {
    // Painting dims the button when it is disabled, so a change of that state needs a repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

void QuietDismissButton::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    QPainter p(this);
    // Applies to everything drawn below, so box, cross and text all fade together.
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = borderColor();
    p.setPen(border.alpha() > 0 ? QPen(border, borderWidth_) : Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    const QColor tint = ModernTheme::secondaryLabel().resolve(ap);
    const QFont font = SafeAttributedText::systemFont(11.5, FontWeight::medium);
    // Measured with the same size and weight as the font used for drawing; if only one is changed,
    // the content is no longer centred.
    const double textW = TextMeasurer::qt().lineSize(text(), SafeAttributedText::systemFontSpec(11.5, FontWeight::medium)).width();
    const double total = 10 + 4 + textW;
    // Centres cross, gap and text as one group. With width 74 and a 40 wide text the group is 54,
    // so the cross starts at 10 and the text at 24. In a button that is too narrow, the group
    // starts at the left edge and only its right end is lost.
    const double x = std::max(0.0, (width() - total) / 2);
    SymbolRegistry::drawCentred(p, QStringLiteral("xmark"), 10, QRectF(x, (height() - 10) / 2.0, 10, 10), tint, devicePixelRatioF());
    p.setFont(font);
    p.setPen(ModernTheme::label().resolve(ap));
    p.drawText(QRectF(x + 14, 0, width() - x - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace morvane::app
