/*
 * Draws a small mock of a settings window in which one program's switch slides on and off in a
 * loop, or stays on once granted. What moves follows from progress_ and granted_: static helpers
 * turn them into a knob position, a repaint area and a wait. startAnimation makes the clock,
 * scheduleNextFrame sets the next wake, and tick moves progress_ by the ticks that wake stood for,
 * then schedules again. Hiding the view, a grant or the end of the rounds breaks this chain;
 * showing the view or losing the grant resumes the clock.
 */
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"

#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane::app {

SystemToggleGuideAnimationView::SystemToggleGuideAnimationView(QString sectionTitle, bool isGranted, QWidget* parent)
    : QWidget(parent), sectionTitle_(std::move(sectionTitle)), granted_(isGranted) {}

void SystemToggleGuideAnimationView::setGranted(bool granted) {
    if (granted == granted_) return;
    granted_ = granted;
    // The row's border and the switch's colour depend on the grant, so the whole view is
    // repainted, not just switchArea. progress_ is kept, so a grant taken back lets the loop go on
    // from where it stood.
    update();
    // Granted, the switch stays on: nothing moves any more.
    if (!clock_) return;
    if (granted_) clock_->stop();
    else clock_->resume();
}

double SystemToggleGuideAnimationView::advanced(double progress) {
    const double next = progress + tickSeconds;
    // The wrap goes to exactly 0 and drops the overshoot; tick recognises it by progress getting
    // smaller.
    return next > loopSeconds ? 0 : next;
}

double SystemToggleGuideAnimationView::switchPosition(double t, bool granted) {
    if (granted) return 1;
    if (t < 0.7) return 0;
    if (t < 1.25) {
        const double u = (t - 0.7) / 0.55;
        return u * u * (3 - 2 * u);
    }
    if (t < 2.3) return 1;
    return std::max(1 - (t - 2.3) / 0.4, 0.0);
}

QString SystemToggleGuideAnimationView::shownSection(const QString& sectionTitle) {
    // The split keeps empty parts, so the list has at least one entry and back() is valid even for
    // an empty title. A title without the arrow is returned whole, trimmed.
    const auto parts = sectionTitle.split(QChar(0x2794));
    return parts.back().trimmed();
}

// Centres the 52 high row, moved down by 6, and keeps it below the title bar's line at 30.5: a
// height of 120 gives 40, while 100 would give 30 and is held at 36.
double SystemToggleGuideAnimationView::rowTop(double height) { return std::max((height - 52) / 2 + 6, 36.0); }

namespace {
// What the loop changes in a frame: the knob's place and the glow.
std::pair<double, bool> switchFrame(double progress) {
    const double h = SystemToggleGuideAnimationView::switchPosition(progress, false);
    return {h, h > 0.85};
}
} // namespace

int SystemToggleGuideAnimationView::ticksUntilChange(double progress) {
    const auto now = switchFrame(progress);
    // Bounds the walk to about one loop, so it ends even if no frame differs. The walk passes
    // through the wrap, so a rest that spans it counts as one wait.
    const int loopTicks = int(std::ceil(loopSeconds / tickSeconds)) + 1;
    int n = 1;
    for (double next = advanced(progress); n < loopTicks && switchFrame(next) == now; next = advanced(next)) ++n;
    return n;
}

QRectF SystemToggleGuideAnimationView::switchArea(QSizeF size) {
    // The row and track must match those in paintEvent, or the partial repaint in tick would miss
    // part of the switch.
    const QRectF row(14, rowTop(size.height()), size.width() - 28, 52);
    const QRectF track(row.right() - 58, row.center().y() - 12, 44, 24);
    // The glow lies 4 outside the track, drawn with a pen 2 wide.
    return track.adjusted(-6, -6, 6, 6);
}

void SystemToggleGuideAnimationView::startAnimation(bool stillFrame) {
    if (stillFrame) {
        // One second into the loop the knob is part way across, at about 0.57, unless granted;
        // this still picture needs no clock.
        progress_ = 1;
        update();
        return;
    }
    if (!clock_) {
        clock_ = new OnScreenClock(this, [this] { tick(); }, [this] { scheduleNextFrame(); });
        clock_->setRounds(playedRounds);
    }
    clock_->begin();
}

bool SystemToggleGuideAnimationView::onScreen() const { return clock_ ? clock_->onScreen() : isVisible(); }

void SystemToggleGuideAnimationView::tick() {
    if (!onScreen() || granted_) return;
    bool cameRound = false;
    // Replaying the wait in single steps lands progress_ on the value ticksUntilChange reached,
    // and a wrap in the middle of a long wait is still noticed.
    for (int i = 0; i < pendingTicks_; ++i) {
        const double was = progress_;
        progress_ = advanced(progress_);
        cameRound = cameRound || progress_ < was;
    }
    update(switchArea(QSizeF(size())).toAlignedRect());
    // Its rounds played, the switch rests off until the view is seen anew.
    if (cameRound && !clock_->roundCompleted()) return;
    scheduleNextFrame();
}

void SystemToggleGuideAnimationView::scheduleNextFrame() {
    if (!clock_) return;
    if (granted_) {
        clock_->stop();
        return;
    }
    // A frame at every tick while the switch moves; through a pause, one wake at its end.
    pendingTicks_ = ticksUntilChange(progress_);
    clock_->start(int(std::lround(pendingTicks_ * tickSeconds * 1000)));
}

void SystemToggleGuideAnimationView::stopAnimation() {
    if (clock_) clock_->end();
}

void SystemToggleGuideAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (clock_) clock_->resume();
}

void SystemToggleGuideAnimationView::hideEvent(QHideEvent* event) {
    // Off screen the clock stops; it runs again when the view is shown.
    if (clock_) clock_->stop();
    QWidget::hideEvent(event);
}

bool SystemToggleGuideAnimationView::event(QEvent* e) {
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

void SystemToggleGuideAnimationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const double W = width(), H = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, W, H), 10, 10);
    p.setClipPath(clip);
    p.fillPath(clip, dark ? QColor::fromRgbF(1, 1, 1, 0.04) : QColor::fromRgbF(0, 0, 0, 0.035));

    // The settings window's title bar as this desktop draws it: the section's name, and a close
    // button at the right end.
    p.setFont(SafeAttributedText::systemFont(11, FontWeight::semibold));
    p.setPen(ModernTheme::secondaryLabel().resolve(ap));
    const QRectF header(14, 8, std::max(W - 48, 40.0), 16);
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(shownSection(sectionTitle_), Qt::ElideRight, int(header.width())));
    const QPointF close(W - 20, 16);
    p.setPen(QPen(ModernTheme::secondaryLabel().resolve(ap), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(close + QPointF(-3.5, -3.5), close + QPointF(3.5, 3.5));
    p.drawLine(close + QPointF(-3.5, 3.5), close + QPointF(3.5, -3.5));
    p.setPen(QPen(ModernTheme::subtleDivider().resolve(ap), 1));
    p.drawLine(QPointF(0, 30.5), QPointF(W, 30.5));

    // The program's row.
    const QRectF row(14, rowTop(H), W - 28, 52);
    QColor border = (granted_ ? ModernTheme::accentGreen().withAlpha(0.75) : ModernTheme::accentBlue().withAlpha(0.45)).resolve(ap);
    p.setPen(QPen(border, 1.5));
    p.setBrush(dark ? QColor::fromRgbF(0.19, 0.19, 0.19, 0.95) : QColor(Qt::white));
    p.drawRoundedRect(row, 10, 10);
    const QRectF icon(row.x() + 10, row.center().y() - 16, 32, 32);
    // The icon is drawn from its picture once per scale, not from the vector file at every frame.
    if (icon_.isNull() || icon_.devicePixelRatio() != devicePixelRatioF()) icon_ = ModernBrandIcon::appIconImage(64, devicePixelRatioF());
    p.drawImage(icon, icon_);
    p.setFont(SafeAttributedText::systemFont(14, FontWeight::bold));
    p.setPen(ModernTheme::label().resolve(ap));
    // The name stops 70 short of the row's right end, 12 before the track: for W = 300 it spans 66
    // to 216 and the track starts at 228.
    p.drawText(QRectF(icon.right() + 10, row.center().y() - 11, std::max(row.right() - 70 - icon.right() - 10, 10.0), 22),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Fenro"));

    // The desktop's switch: a rounded track with a round knob.
    const double h = switchPosition(progress_, granted_);
    const QRectF track(row.right() - 58, row.center().y() - 12, 44, 24);
    const QColor off = QColor::fromRgbF(0.5, 0.5, 0.5, 0.32);
    const QColor on = (granted_ ? ModernTheme::accentGreen() : ModernTheme::accentBlue()).resolve(ap);
    const auto mix = [h](double a, double b) { return a + (b - a) * h; };
    const QColor fill = QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()), mix(off.blueF(), on.blueF()),
                                         mix(off.alphaF(), on.alphaF()));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, 12, 12);
    p.setBrush(Qt::white);
    // The knob travels 20, which is the track's 44 less the knob's 20 and a margin of 2 at each
    // end.
    p.drawEllipse(QRectF(track.x() + 2 + 20 * h, track.y() + 2, 20, 20));
    // The threshold is the one switchFrame uses; keep the two equal so that the frames it compares
    // are the ones painted.
    if (h > 0.85 && !granted_) {
        const QRectF glow = track.adjusted(-4, -4, 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ModernTheme::accentBlue().withAlpha(0.38).resolve(ap), 2));
        p.drawRoundedRect(glow, glow.height() / 2, glow.height() / 2);
    }
}

} // namespace morvane::app
