#include "MorvaneApp/UI/Onboarding/WelcomeGestureStageView.hpp"

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <QImage>
#include <QPaintEvent>

#include <algorithm>
#include <functional>
#include <cmath>

namespace morvane::app {

namespace {
QString t(const char* key) { return QString::fromStdString(L10n::tr(key)); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
QColor gray(double level, double alpha) { return QColor::fromRgbF(level, level, level, alpha); }

void drawBrowserWindow(QPainter& p, const Appearance& ap, bool highlighted, const QRectF& r) {
    p.setBrush(ap.dark ? gray(0.16, 0.96) : QColor(Qt::white));
    p.setPen(highlighted ? QPen(ModernTheme::accentGreen().withAlpha(0.75).resolve(ap), 2) : QPen(gray(0.5, 0.28), 1));
    p.drawRoundedRect(r, 8, 8);
    // The title bar as this desktop draws it: the title, and a close button at the right end.
    p.setFont(SafeAttributedText::systemFont(11, FontWeight::semibold));
    p.setPen(ModernTheme::label().resolve(ap));
    p.drawText(QRectF(r.x() + 12, r.y() + 4, std::max(r.width() - 40, 10.0), 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(t("onboarding.v2.s1.stage_window_title"), Qt::ElideRight, int(std::max(r.width() - 40, 10.0))));
    const QPointF close(r.right() - 14, r.y() + 12);
    p.setPen(QPen(ModernTheme::secondaryLabel().resolve(ap), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(close + QPointF(-3, -3), close + QPointF(3, 3));
    p.drawLine(close + QPointF(-3, 3), close + QPointF(3, -3));
    const double fractions[] = {0.72, 0.88, 0.58};
    QColor bar = ModernTheme::secondaryLabel().resolve(ap);
    bar.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    for (int i = 0; i < 3; ++i) {
        const double y = r.y() + 34 + 20 * i;
        if (y + 10 >= r.bottom() - 8) break;
        p.drawRoundedRect(QRectF(r.x() + 14, y, (r.width() - 28) * fractions[i], 9), 4, 4);
    }
}

void drawPointer(QPainter& p, const Appearance& ap, bool pressed, QPointF at) {
    const double radius = pressed ? 8 : 6.5;
    p.setBrush(pressed ? ModernTheme::accentBlue().resolve(ap) : QColor(Qt::white));
    p.setPen(QPen(ModernTheme::accentBlue().resolve(ap), 2));
    p.drawEllipse(at, radius, radius);
}

void drawContextMenu(QPainter& p, const Appearance& ap, QPointF at) {
    p.setBrush(ap.dark ? gray(0.22, 0.96) : gray(0.99, 0.98));
    p.setPen(QPen(gray(0.5, 0.3), 1));
    p.drawRoundedRect(QRectF(at.x(), at.y(), 116, 74), 7, 7);
    const char* keys[] = {"onboarding.v2.s1.stage_menu_copy", "onboarding.v2.s1.stage_menu_paste", "onboarding.v2.s1.stage_menu_lookup"};
    p.setFont(SafeAttributedText::systemFont(11, FontWeight::medium));
    for (int i = 0; i < 3; ++i) {
        const double y = at.y() + 6 + 21 * i;
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(ModernTheme::accentBlue().withAlpha(0.85).resolve(ap));
            p.drawRoundedRect(QRectF(at.x() + 5, y - 1, 106, 18), 4, 4);
        }
        p.setPen(i == 0 ? QColor(Qt::white) : ModernTheme::label().resolve(ap));
        p.drawText(QRectF(at.x() + 12, y, 96, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t(keys[i]));
    }
}
} // namespace

WelcomeGestureStageView::WelcomeGestureStageView(QWidget* parent) : QWidget(parent) {}

double WelcomeGestureStageView::advanced(double t) {
    const double next = t + 1.0 / 30.0;
    return next >= loopSeconds ? 0 : next;
}

double WelcomeGestureStageView::windowProgress(double t) {
    if (t >= secondSceneStart) return 0;
    const double u = clamp01((t - 1.45) / 0.45);
    return u * u * (3 - 2 * u);
}

double WelcomeGestureStageView::strokeProgress(double t) { return clamp01(t - 0.35); }
bool WelcomeGestureStageView::pointerPressed(double t) {
    if (t < secondSceneStart) return t >= 0.25 && t <= 1.45;
    const double u = t - secondSceneStart;
    return u > 0.18 && u < 0.38;
}
bool WelcomeGestureStageView::trailShown(double t) { return t >= 0.3 && t <= 1.85; }
bool WelcomeGestureStageView::snapPreviewShown(double t) { return t < secondSceneStart && t > 0.75 && t < 1.65; }
bool WelcomeGestureStageView::contextMenuShown(double t) { return t >= secondSceneStart && t - secondSceneStart >= 0.45; }

namespace {
// The desktop inside the stage and the desk area the demo plays on, for the view's size.
QRectF deskRect(QSizeF size) { return QRectF(18, 14, size.width() - 36, size.height() - 56); }
QRectF playArea(QSizeF size) {
    const QRectF M = deskRect(size);
    return QRectF(M.x() + 10, M.y() + 30, M.width() - 20, M.height() - 40);
}
QRectF captionRect(QSizeF size) { return QRectF(18, size.height() - 32, std::max(size.width() - 36, 120.0), 20); }
QRectF around(QPointF c, double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); }
} // namespace

WelcomeGestureStageView::Layout WelcomeGestureStageView::layoutAt(double time, QSizeF size) {
    Layout l;
    const QRectF D = playArea(size);
    const QRectF S(D.x() + 0.19 * D.width(), D.y() + 0.16 * D.height(), 0.62 * D.width(), 0.68 * D.height());
    const QRectF T = D.adjusted(4, 4, -4, -4);
    const double prog = windowProgress(time);
    l.secondScene = time >= secondSceneStart;
    l.snapShown = snapPreviewShown(time);
    if (l.snapShown) l.snap = T;
    l.window = QRectF(S.x() + (T.x() - S.x()) * prog, S.y() + (T.y() - S.y()) * prog, S.width() + (T.width() - S.width()) * prog,
                      S.height() + (T.height() - S.height()) * prog);
    l.windowHighlighted = prog > 0.8;
    l.pressed = pointerPressed(time);
    if (!l.secondScene) {
        const double x = D.center().x(), y0 = D.bottom() - 0.24 * D.height(), y1 = D.y() + 0.24 * D.height();
        const double y = y0 + (y1 - y0) * strokeProgress(time);
        l.pointer = QPointF(x, y);
        l.trailShown = trailShown(time);
        if (l.trailShown) l.trailFrom = QPointF(x, y0), l.trailTo = QPointF(x, y);
    } else {
        const double u = time - secondSceneStart;
        l.pointer = QPointF(D.x() + 0.32 * D.width(), D.center().y() - 12);
        l.rippleShown = u > 0.2 && u < 0.7;
        if (l.rippleShown) l.rippleRadius = 24 * u + 8, l.rippleAlpha = std::max(0.6 - 0.8 * u, 0.0);
        l.menuShown = contextMenuShown(time);
        if (l.menuShown) l.menuAt = l.pointer + QPointF(10, 8);
    }
    return l;
}

QRectF WelcomeGestureStageView::changedArea(const Layout& a, const Layout& b, QSizeF size) {
    // The scenes have different captions and pictures: all of it.
    if (a.secondScene != b.secondScene) return QRectF(QPointF(0, 0), size);
    QRectF area;
    const auto add = [&](const QRectF& r) { area = area.isEmpty() ? r : area.united(r); };
    // Each part's bounds with its pen and the antialiased edge.
    if (a.snapShown != b.snapShown || a.snap != b.snap) add(a.snap.adjusted(-2, -2, 2, 2)), add(b.snap.adjusted(-2, -2, 2, 2));
    const bool windowChanged = a.window != b.window || a.windowHighlighted != b.windowHighlighted;
    if (windowChanged) add(a.window.adjusted(-2, -2, 2, 2)), add(b.window.adjusted(-2, -2, 2, 2));
    if (a.trailShown && b.trailShown && a.trailFrom == b.trailFrom) {
        // A growing trail: only its end moved (the round cap reaches 5 past it).
        if (a.trailTo != b.trailTo) add(QRectF(a.trailTo, b.trailTo).normalized().adjusted(-7, -7, 7, 7));
    } else if (a.trailShown != b.trailShown || a.trailFrom != b.trailFrom || a.trailTo != b.trailTo) {
        for (const Layout* l : {&a, &b})
            if (l->trailShown) add(QRectF(l->trailFrom, l->trailTo).normalized().adjusted(-7, -7, 7, 7));
    }
    // The trail runs under the pointer and the window under both: a part drawn over a changed
    // one is drawn again with it (the clip takes care of that), so only the moving ones count.
    if (a.pointer != b.pointer || a.pressed != b.pressed) add(around(a.pointer, 11)), add(around(b.pointer, 11));
    if (a.rippleShown != b.rippleShown || a.rippleRadius != b.rippleRadius || a.rippleAlpha != b.rippleAlpha) {
        for (const Layout* l : {&a, &b})
            if (l->rippleShown) add(around(l->pointer, l->rippleRadius + 2));
    }
    if (a.menuShown != b.menuShown || a.menuAt != b.menuAt) {
        for (const Layout* l : {&a, &b})
            if (l->menuShown) add(QRectF(l->menuAt, QSizeF(116, 74)).adjusted(-2, -2, 2, 2));
    }
    // Nothing leaves the desk.
    return area.isEmpty() ? area : area.intersected(deskRect(size).adjusted(-1, -1, 1, 1));
}

int WelcomeGestureStageView::ticksUntilChange(double t, QSizeF size) {
    const Layout now = layoutAt(t, size);
    const int loopTicks = int(std::ceil(loopSeconds * 30)) + 1;
    int n = 1;
    for (double next = advanced(t); n < loopTicks && layoutAt(next, size) == now; next = advanced(next)) ++n;
    return n;
}

void WelcomeGestureStageView::startAnimation(bool stillFrame) {
    stillFrame_ = stillFrame;
    if (stillFrame) {
        setPhaseTime(2);
        return;
    }
    if (!clock_) {
        clock_ = new OnScreenClock(this, [this] { tick(); }, [this] { scheduleNextFrame(); });
        clock_->setRounds(playedRounds);
    }
    clock_->begin();
}

bool WelcomeGestureStageView::onScreen() const { return clock_ ? clock_->onScreen() : isVisible(); }

void WelcomeGestureStageView::tick() {
    if (!onScreen()) return;
    const QSizeF size(this->size());
    const Layout before = layoutAt(phaseTime_, size);
    bool cameRound = false;
    for (int i = 0; i < pendingTicks_; ++i) {
        const double was = phaseTime_;
        phaseTime_ = advanced(phaseTime_);
        cameRound = cameRound || phaseTime_ < was;
    }
    const QRectF changed = changedArea(before, layoutAt(phaseTime_, size), size);
    if (!changed.isEmpty()) update(changed.toAlignedRect());
    // Its rounds played, the stage rests on the loop's first frame until it is seen anew.
    if (cameRound && !clock_->roundCompleted()) return;
    scheduleNextFrame();
}

void WelcomeGestureStageView::scheduleNextFrame() {
    if (!clock_) return;
    // A frame at every tick while something moves; through a pause, one wake at its end.
    pendingTicks_ = ticksUntilChange(phaseTime_, QSizeF(size()));
    clock_->start(pendingTicks_ * tickMs);
}

void WelcomeGestureStageView::stopAnimation() {
    if (clock_) clock_->end();
}

void WelcomeGestureStageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (clock_ && !practicing_ && !practiceShown_) clock_->resume();
}

// ---- Practice ----------------------------------------------------------------------------------

void WelcomeGestureStageView::beginStroke(QPointF point) {
    ++practiceGeneration_;
    practicing_ = true;
    practiceShown_ = true;
    practicePoints_ = {point};
    practicePattern_.clear();
    practiceResult_.clear();
    recognizer_.start({point.x(), point.y()});
    // The picture holds still under the person's stroke.
    if (clock_) clock_->stop();
    update();
}

void WelcomeGestureStageView::continueStroke(QPointF point) {
    if (!practicing_) return;
    practicePoints_.push_back(point);
    practicePattern_ = recognizer_.addPoint({point.x(), point.y()});
    update();
}

void WelcomeGestureStageView::endStroke() {
    if (!practicing_) return;
    practicing_ = false;
    const bool closed = recognizer_.isClosedLoop();
    const std::string pattern = closed ? std::string(GesturePattern::circleToken) : practicePattern_;
    const QString shown = QString::fromStdString(closed ? std::string("\u25CB") : GesturePattern::displayArrows(practicePattern_));
    if (!pattern.empty()) {
        const AppConfig config = readConfiguration ? readConfiguration() : ConfigManager::shared().config();
        // Only the global profile counts: no application is in front of the stage.
        const auto rule = GestureRuleResolver::findRule(pattern, std::nullopt, config.profiles, &config.ai);
        practiceResult_ = rule ? QString::fromStdString(L10n::tr("onboarding.step2.success_recognized", rule->localizedName(), shown.toStdString()))
                               : QStringLiteral("[") + shown + QStringLiteral("] ") + t("hud.unrecognized");
        FenroLog::info("Onboarding", "welcome stage stroke [" + pattern + "] practiced: " + (rule ? rule->localizedName() : std::string("no rule")));
    }
    update();
    if (stillFrame_) return;
    QPointer<WelcomeGestureStageView> self(this);
    const int generation = practiceGeneration_;
    QTimer::singleShot(practiceResultMs, this, [self, generation] {
        if (self && !self->practicing_ && self->practiceGeneration_ == generation) self->endPractice();
    });
}

void WelcomeGestureStageView::endPractice() {
    practiceShown_ = false;
    practicePoints_.clear();
    practiceResult_.clear();
    update();
    if (clock_) clock_->resume();
}

void WelcomeGestureStageView::mousePressEvent(QMouseEvent* e) {
    if (!practicing_) beginStroke(e->position());
    e->accept();
}
void WelcomeGestureStageView::mouseMoveEvent(QMouseEvent* e) {
    continueStroke(e->position());
    e->accept();
}
void WelcomeGestureStageView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->buttons() == Qt::NoButton) endStroke();
    e->accept();
}

void WelcomeGestureStageView::drawPractice(QPainter& p, const Appearance& ap) {
    const QSizeF size(this->size());
    const QRectF desk = deskRect(size);
    p.save();
    p.setClipRect(desk);
    if (practicePoints_.size() >= 2) {
        QPainterPath path(practicePoints_.front());
        for (std::size_t i = 1; i < practicePoints_.size(); ++i) path.lineTo(practicePoints_[i]);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ModernTheme::accentBlue().withAlpha(0.32).resolve(ap), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(ModernTheme::accentBlue().resolve(ap), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.restore();
    // The caption names what the stroke would run, in place of the scene's.
    const QRectF captionArea = captionRect(size);
    const QString caption = practiceResult_.isEmpty() ? t("onboarding.v2.s1.stage_drag_caption") : practiceResult_;
    p.setFont(SafeAttributedText::systemFont(12.5, FontWeight::semibold));
    p.setPen((practiceResult_.isEmpty() ? ModernTheme::accentBlueText() : ModernTheme::accentGreenText()).resolve(ap));
    p.drawText(captionArea, Qt::AlignCenter | Qt::TextSingleLine, p.fontMetrics().elidedText(caption, Qt::ElideRight, int(captionArea.width())));
}

void WelcomeGestureStageView::hideEvent(QHideEvent* event) {
    // Off screen the clock stops; it runs again when the view is shown.
    if (clock_) clock_->stop();
    QWidget::hideEvent(event);
}

bool WelcomeGestureStageView::event(QEvent* e) {
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

namespace {
// A layer drawn once into a transparent picture at the view's scale.
QImage layer(QSizeF size, double scale, const std::function<void(QPainter&)>& draw) {
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}
} // namespace

void WelcomeGestureStageView::ensureLayers() {
    const Appearance ap = KitAppearance::of(this);
    const double scale = devicePixelRatioF();
    const QString right = t("app.name") + QStringLiteral("   10:42");
    const LayerKey key{size(), scale, ap.dark, ap.increasedContrast, right};
    if (key == layerKey_ && !base_.isNull()) return;
    layerKey_ = key;
    const bool dark = ap.dark;
    const QSizeF S(size());
    const double W = S.width(), H = S.height();
    // What stays the same through the loop: the card, the desktop and its panel.
    base_ = layer(S, scale, [&](QPainter& p) {
        p.setBrush(dark ? gray(0.08, 0.72) : gray(0.97, 0.88));
        p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), ap.increasedContrast ? 1 : 0.5));
        p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 12, 12);
        const QRectF M = deskRect(S);
        QPainterPath desk;
        desk.addRoundedRect(M, 10, 10);
        p.fillPath(desk, dark ? QColor::fromRgbF(0.09, 0.14, 0.24, 0.92) : QColor::fromRgbF(0.88, 0.93, 0.99, 0.95));
        p.setClipPath(desk);
        // The desktop's panel: the program's name and a clock at the right.
        p.fillRect(QRectF(M.x(), M.y(), M.width(), 22), dark ? gray(0.14, 0.92) : gray(1.0, 0.85));
        p.setFont(SafeAttributedText::systemFont(11, FontWeight::bold));
        p.setPen(ModernTheme::accentBlueText().resolve(ap));
        const double rw = std::ceil(p.fontMetrics().horizontalAdvance(right));
        p.drawText(QRectF(M.right() - rw - 12, M.y() + 3, rw, 16), Qt::AlignLeft | Qt::AlignVCenter, right);
    });
    // The dashed snap preview, the same wherever it flashes.
    snap_ = layer(S, scale, [&](QPainter& p) {
        p.setBrush(ModernTheme::accentBlue().withAlpha(0.14).resolve(ap));
        QPen dash(ModernTheme::accentBlue().withAlpha(0.55).resolve(ap), 1.5);
        dash.setDashPattern({5 / 1.5, 4 / 1.5});
        p.setPen(dash);
        p.drawRoundedRect(playArea(S).adjusted(4, 4, -4, -4), 8, 8);
    });
}

void WelcomeGestureStageView::paintEvent(QPaintEvent* event) {
    ensureLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const QSizeF size(this->size());
    const Layout l = layoutAt(phaseTime_, size);
    const QRectF snapArea = l.snap.adjusted(-2, -2, 2, 2);
    const QRectF windowArea = l.window.adjusted(-2, -2, 2, 2);
    const QRectF trailArea = QRectF(l.trailFrom, l.trailTo).normalized().adjusted(-7, -7, 7, 7);
    const QRectF menuArea = QRectF(l.menuAt, QSizeF(116, 74)).adjusted(-2, -2, 2, 2);
    const QRectF captionArea = captionRect(size);
    // Drawn in bands a few rows high, each part only where it lies: Qt's raster engine hands a
    // fill of more rows than that to its thread pool and waits for it, which costs far more than
    // the fill on every frame of a small moving picture. The still layers are pictures, copied.
    for (const QRect& dirty : event->region()) {
        for (int top = dirty.top(); top <= dirty.bottom(); top += paintBandRows) {
            const QRectF band(dirty.left(), top, dirty.width(), std::min(paintBandRows, dirty.bottom() + 1 - top));
            p.setClipRect(band);
            p.drawImage(QPointF(0, 0), base_);
            if (l.snapShown && band.intersects(snapArea)) p.drawImage(QPointF(0, 0), snap_);
            if (band.intersects(windowArea)) drawBrowserWindow(p, ap, l.windowHighlighted, l.window);
            if (!l.secondScene) {
                if (l.trailShown && band.intersects(trailArea)) {
                    p.setPen(QPen(ModernTheme::accentBlue().withAlpha(0.32).resolve(ap), 10, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(l.trailFrom, l.trailTo);
                    p.setPen(QPen(ModernTheme::accentBlue().resolve(ap), 4.5, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(l.trailFrom, l.trailTo);
                }
            } else {
                if (l.rippleShown && band.intersects(around(l.pointer, l.rippleRadius + 2))) {
                    p.setBrush(Qt::NoBrush);
                    p.setPen(QPen(ModernTheme::accentGreen().withAlpha(l.rippleAlpha).resolve(ap), 2));
                    p.drawEllipse(l.pointer, l.rippleRadius, l.rippleRadius);
                }
                if (l.menuShown && band.intersects(menuArea)) drawContextMenu(p, ap, l.menuAt);
            }
            if (band.intersects(around(l.pointer, 11))) drawPointer(p, ap, l.pressed, l.pointer);
            if (band.intersects(captionArea) && !practiceShown_) {
                const QString caption = t(l.secondScene ? "onboarding.v2.s1.stage_click_caption" : "onboarding.v2.s1.stage_drag_caption");
                p.setFont(SafeAttributedText::systemFont(12.5, FontWeight::semibold));
                p.setPen((l.secondScene ? ModernTheme::accentGreenText() : ModernTheme::accentBlueText()).resolve(ap));
                p.drawText(captionArea, Qt::AlignCenter | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(caption, Qt::ElideRight, int(captionArea.width())));
            }
        }
    }
    if (practiceShown_) {
        p.setClipping(false);
        drawPractice(p, ap);
    }
}

std::vector<QRectF> welcomeBadgeFrames(const std::vector<double>& widths, double contentWidth, double rowWidth, double firstRowY) {
    std::vector<QRectF> frames;
    double x = 4, y = firstRowY;
    for (double width : widths) {
        const double b = std::min(width, rowWidth);
        if (x > 4 && x + b > contentWidth - 4) {
            y -= 30;
            x = 4;
        }
        frames.emplace_back(x, y, b, 24);
        x += b + 8;
    }
    return frames;
}

} // namespace morvane::app
