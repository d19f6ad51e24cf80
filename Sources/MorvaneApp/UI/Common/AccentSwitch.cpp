#include "MorvaneApp/UI/Common/AccentSwitch.hpp"

#include "MorvaneApp/UI/Common/KitFocusRing.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SegmentBarAccessibility.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

SwitchGeometry switchGeometry(QSizeF bounds, bool on) {
    const double tw = std::clamp(bounds.width() - 4, 30.0, 38.0);
    const double th = std::clamp(bounds.height(), 18.0, 22.0);
    const QRectF track(std::floor((bounds.width() - tw) / 2), std::floor((bounds.height() - th) / 2), tw, th);
    const double d = th - 4;
    const double x = on ? track.right() - d - 2 : track.left() + 2;
    return SwitchGeometry{track, QRectF(x, track.top() + 2, d, d), th / 2};
}

KitColor switchTrackColor(bool on, bool enabled, bool dark) {
    if (on) return enabled ? ModernTheme::accentBlue() : ModernTheme::accentBlue().withAlpha(0.45);
    const double a = enabled ? (dark ? 0.16 : 0.14) : 0.08;
    return dark ? KitColor::white(a) : KitColor::black(a);
}

ModernAccentSwitch::ModernAccentSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    KitFocusRing::drawsOwnRing(this);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(44, 22);
}

QColor ModernAccentSwitch::resolvedTrackColor() const {
    return switchTrackColor(isChecked(), isEnabled(), ModernTheme::isDark(this)).resolve(KitAppearance::of(this));
}

void ModernAccentSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool dark = ModernTheme::isDark(this);
    const SwitchGeometry g = switchGeometry(size(), on);
    p.setPen(Qt::NoPen);
    p.setBrush(resolvedTrackColor());
    p.drawRoundedRect(g.track, g.cornerRadius, g.cornerRadius);
    if (!on) {
        p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.08f), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(g.track.adjusted(0.5, 0.5, -0.5, -0.5), g.cornerRadius - 0.5, g.cornerRadius - 0.5);
    }
    // Knob shadow (0.8 below, soft), then the knob.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, isEnabled() ? 0.22f : 0.10f));
    p.drawEllipse(g.knob.translated(0, 0.8).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(QColor::fromRgbF(1, 1, 1, isEnabled() ? 1.0f : 0.78f));
    p.drawEllipse(g.knob);
    if (hasFocus()) {
        p.setPen(QPen(KitColor::named(KitColor::Name::keyboardFocusIndicator).withAlpha(0.6).resolve(KitAppearance::of(this)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(g.track.adjusted(-1, -1, 1, 1), g.cornerRadius + 1, g.cornerRadius + 1);
    }
}

// ---- Segment bar ------------------------------------------------------------------------------

ModernFilterSegmentBar::ModernFilterSegmentBar(const QStringList& items, QWidget* parent) : QWidget(parent), items_(items) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    SegmentBarAccessibility::install();
}

void ModernFilterSegmentBar::select(int index) {
    if (index < 0 || index >= count()) return;
    selected_ = index;
    update();
}

void ModernFilterSegmentBar::segmentChanged(int index) {
    if (index >= 0 && index < count()) {
        selected_ = index;
        update();
        SegmentBarAccessibility::selectionChanged(this);
    }
    if (onSelectionChanged) onSelectionChanged(selected_);
}

QRectF ModernFilterSegmentBar::controlFrame() const {
    double h = std::ceil(controlHeight);
    h = h > 0 ? std::min(h, double(height())) : height();
    return QRectF(0, roundHalfAway((height() - h) / 2), width(), h);
}

QRectF ModernFilterSegmentBar::segmentFrame(int index) const {
    const QRectF c = controlFrame();
    if (count() == 0) return QRectF();
    // Segments share the width in proportion to their titles' widths.
    const FontSpec font = SafeAttributedText::systemFontSpec(13);
    std::vector<double> widths;
    double total = 0;
    for (const QString& t : items_) {
        widths.push_back(TextMeasurer::qt().lineSize(t, font).width() + 20);
        total += widths.back();
    }
    double x = c.left() + 2;
    const double available = c.width() - 4;
    for (int i = 0; i < count(); ++i) {
        const double w = available * widths[i] / total;
        if (i == index) return QRectF(x, c.top() + 2, w, c.height() - 4);
        x += w;
    }
    return QRectF();
}

void ModernFilterSegmentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const QRectF c = controlFrame();
    p.setPen(Qt::NoPen);
    p.setBrush(ap.dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.06f));
    p.drawRoundedRect(c, 7, 7);
    p.setFont(SafeAttributedText::systemFont(13));
    for (int i = 0; i < count(); ++i) {
        const QRectF s = segmentFrame(i);
        if (i == selected_) {
            p.setPen(QPen(ap.dark ? QColor::fromRgbF(1, 1, 1, 0.10f) : QColor::fromRgbF(0, 0, 0, 0.08f), 0.5));
            p.setBrush(ap.dark ? QColor::fromRgbF(1, 1, 1, 0.20f) : QColor::fromRgbF(1, 1, 1, 1));
            p.drawRoundedRect(s, 5.5, 5.5);
        }
        p.setPen((i == selected_ ? ModernTheme::label() : ModernTheme::secondaryLabel()).resolve(ap));
        p.drawText(s, Qt::AlignCenter | Qt::TextSingleLine, items_[i]);
    }
}

void ModernFilterSegmentBar::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < count(); ++i)
        if (segmentFrame(i).contains(event->position())) {
            segmentChanged(i);
            return;
        }
}

void ModernFilterSegmentBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left && selected_ > 0) segmentChanged(selected_ - 1);
    else if (event->key() == Qt::Key_Right && selected_ + 1 < count()) segmentChanged(selected_ + 1);
    else QWidget::keyPressEvent(event);
}

} // namespace morvane::app
