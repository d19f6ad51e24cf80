/*
 * Turns mouse strokes into a live trail with a matched rule, and replays prepared point lists as
 * demonstrations. A user stroke runs beginStroke, extendStroke for each move, then endStroke; a
 * demonstration runs startDemo, then demoTick until its path is used up. Both fill the same
 * points, pattern, action and feedback, which paintEvent turns into one picture, and both end in
 * scheduleClear, which leads to clearCanvas. Starting either one stops both timers first, so a
 * late tick or clear cannot touch the new drawing.
 */
#include "MorvaneApp/UI/Onboarding/InteractiveGesturePracticeCanvas.hpp"

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString recognizedText(const QString& name, const QString& shown) {
    return QString::fromStdString(L10n::tr("onboarding.step2.success_recognized", name.toStdString(), shown.toStdString()));
}

} // namespace

InteractiveGesturePracticeCanvas::InteractiveGesturePracticeCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding.practice_canvas"));
    setCursor(Qt::CrossCursor);
    EveryMoveWhileDrawing::watch(this);
}

InteractiveGesturePracticeCanvas::~InteractiveGesturePracticeCanvas() {
    // The timers are children of the canvas and are deleted by the base destructor, after this
    // class's own members are gone. Stopping them here means neither is still running by then.
    if (resetTimer_) resetTimer_->stop();
    if (demoTimer_) demoTimer_->stop();
}

AppConfig InteractiveGesturePracticeCanvas::configuration() const {
    // The result is a copy, so a caller can hold pointers into it, such as &config.ai, for as long
    // as its own local lives.
    return readConfiguration ? readConfiguration() : ConfigManager::shared().config();
}

std::optional<QString> InteractiveGesturePracticeCanvas::ruleName(const std::string& pattern, bool closedLoop) const {
    const AppConfig config = configuration();
    // Only the global profile counts: no application is in front of a practice canvas.
    const auto rule = GestureRuleResolver::findRule(closedLoop ? std::string(GesturePattern::circleToken) : pattern, std::nullopt,
                                                    config.profiles, &config.ai);
    // No value means that nothing matches; the callers turn that into the unrecognised text.
    if (!rule) return std::nullopt;
    return QString::fromStdString(rule->localizedName());
}

// Puts the canvas into a fresh stroke whatever it was showing: a running demonstration, a finished
// stroke waiting to be cleared, or nothing. A second button pressed during a stroke also lands
// here and starts the stroke again from that point.
void InteractiveGesturePracticeCanvas::beginStroke(QPointF p) {
    if (demoTimer_) demoTimer_->stop();
    if (resetTimer_) resetTimer_->stop();
    clearDue_ = false;
    isGhostDemo_ = false;
    // Runs before the old points are replaced, so a listener that reads the canvas here still sees
    // the previous drawing, though already no longer marked as a demonstration.
    if (onUserStrokeStarted) onUserStrokeStarted();
    isDrawing_ = true;
    points_ = {p};
    recognizer_.start({p.x(), p.y()});
    // Both recognisers have to get the same points from the first one on, because extendStroke
    // analyses them as a pair.
    diagonalRecognizer_.start({p.x(), p.y()});
    currentPattern_.clear();
    detectedAction_.reset();
    successFeedback_.reset();
    update();
}

void InteractiveGesturePracticeCanvas::extendStroke(QPointF p) {
    // Moves can arrive with no stroke in progress, for example with no button held; they must not
    // add to a finished trail.
    if (!isDrawing_) return;
    points_.push_back(p);
    recognizer_.addPoint({p.x(), p.y()});
    diagonalRecognizer_.addPoint({p.x(), p.y()});
    // Read and analysed afresh for every point: the rules may change while the person draws.
    const AppConfig config = configuration();
    const auto rules = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    const auto analysis = StrokeTrajectoryResolver::analyze(recognizer_, diagonalRecognizer_, StrokeResolutionMode::studioInspection(rules));
    currentPattern_ = QString::fromStdString(analysis.pattern);
    // A closed loop is looked up as a circle, whatever pattern the analysis gave, while
    // currentPattern_ keeps the analysed pattern. The live label can therefore show direction
    // signs beside the circle's rule; endStroke swaps in the circle sign.
    detectedAction_ = ruleName(analysis.pattern, recognizer_.isClosedLoop());
    update();
}

void InteractiveGesturePracticeCanvas::endStroke() {
    if (!isDrawing_) return;
    isDrawing_ = false;
    // Asked again at the release, since the last point decides whether the loop is closed.
    const bool closed = recognizer_.isClosedLoop();
    const QString shown = closed ? circleGlyph : currentPattern_;
    const auto name = ruleName(currentPattern_.toStdString(), closed);
    // A press without movement leaves the pattern empty. Unless the recogniser reports a closed
    // loop, no feedback is set then, but the clear below is still scheduled and removes the single
    // point.
    if (name && !shown.isEmpty()) successFeedback_ = recognizedText(*name, shown);
    else if (!shown.isEmpty()) successFeedback_ = QStringLiteral("\u2713 [") + shown + QStringLiteral("] ") + QString::fromStdString(L10n::tr("hud.unrecognized"));
    update();
    scheduleClear(userClearMs);
}

// Restarts the countdown on each call: the one timer is created on first use and reused, and only
// its interval changes (2500 ms after a user stroke, 3000 ms after a demonstration).
void InteractiveGesturePracticeCanvas::scheduleClear(int ms) {
    if (resetTimer_) resetTimer_->stop();
    if (!resetTimer_) {
        resetTimer_ = new QTimer(this);
        resetTimer_->setSingleShot(true);
        connect(resetTimer_, &QTimer::timeout, this, [this] { clearCanvas(); });
    }
    resetTimer_->setInterval(ms);
    // Set even when animates is false, so isClearPending() reports the due clear although no timer
    // is running.
    clearDue_ = true;
    if (animates) resetTimer_->start();
}

void InteractiveGesturePracticeCanvas::clearCanvas() {
    if (resetTimer_) resetTimer_->stop();
    clearDue_ = false;
    points_.clear();
    currentPattern_.clear();
    detectedAction_.reset();
    successFeedback_.reset();
    isGhostDemo_ = false;
    update();
    // Called last, when the canvas is already empty, so the listener may start a new demonstration
    // from here without its state being wiped afterwards.
    if (onCanvasCleared) onCanvasCleared();
}

std::vector<QPointF> InteractiveGesturePracticeCanvas::demoPath(const std::string& pattern, QPointF c) {
    std::vector<QPointF> path;
    const auto leg = [&](QPointF from, QPointF to, int steps) {
        // Counting starts at 1, so a leg leaves out its own starting point. The caller adds the
        // very first point once, and a corner shared by two legs is not doubled.
        for (int i = 1; i <= steps; ++i) path.push_back(from + (to - from) * (double(i) / steps));
    };
    const auto straight = [&](QPointF start, QPointF end) {
        path.push_back(start);
        leg(start, end, 20);
    };
    // Coordinates grow downwards, so "U" runs from +60 to -60. A straight shape has 21 points: "L"
    // covers 180 pixels in 20 steps of 9.
    if (pattern == "L") straight({c.x() + 90, c.y()}, {c.x() - 90, c.y()});
    else if (pattern == "R") straight({c.x() - 90, c.y()}, {c.x() + 90, c.y()});
    else if (pattern == "\u2196") straight({c.x() + 65, c.y() + 65}, {c.x() - 65, c.y() - 65});
    else if (pattern == "U") straight({c.x(), c.y() + 60}, {c.x(), c.y() - 60});
    else if (pattern == "DU") {
        const QPointF start(c.x(), c.y() - 50), bottom(c.x(), c.y() + 50);
        path.push_back(start);
        leg(start, bottom, 10);
        leg(bottom, start, 10);
    } else if (pattern == "RD") {
        const QPointF start(c.x() - 80, c.y() - 40), corner(c.x() + 40, c.y() - 40), end(c.x() + 40, c.y() + 40);
        path.push_back(start);
        leg(start, corner, 10);
        leg(corner, end, 10);
    }
    return path;
}

std::vector<QPointF> InteractiveGesturePracticeCanvas::circlePath(QPointF c) {
    std::vector<QPointF> path;
    // Both ends are included, giving 33 points with the last one back on the first, which closes
    // the loop. The angle starts at -90 degrees, the top; k = 8 gives 0 degrees, the right-hand
    // side, so the circle runs clockwise on screen.
    for (int k = 0; k <= 32; ++k) {
        const double angle = k / 32.0 * 2 * M_PI - M_PI / 2;
        path.emplace_back(c.x() + 55 * std::cos(angle), c.y() + 55 * std::sin(angle));
    }
    return path;
}

void InteractiveGesturePracticeCanvas::playDemoAnimation(const std::string& pattern, const QString& actionName) {
    // At 25 ms a tick, 21 points take 525 ms and one more tick shows the feedback.
    startDemo(demoPath(pattern, QRectF(rect()).center()), QString::fromStdString(pattern), actionName, 25);
}

void InteractiveGesturePracticeCanvas::playDemoCircleAnimation(const QString& actionName) {
    startDemo(circlePath(QRectF(rect()).center()), circleGlyph, actionName, 20);
}

void InteractiveGesturePracticeCanvas::startDemo(std::vector<QPointF> path, const QString& shown, const QString& actionName, int intervalMs) {
    if (demoTimer_) demoTimer_->stop();
    if (resetTimer_) resetTimer_->stop();
    clearDue_ = false;
    points_.clear();
    currentPattern_.clear();
    detectedAction_.reset();
    successFeedback_.reset();
    isGhostDemo_ = false;
    update();
    isGhostDemo_ = true;
    demoPath_ = std::move(path);
    // The path is replayed from its start; demoTick moves this index on by one point per tick.
    demoNext_ = 0;
    demoShown_ = shown;
    demoAction_ = actionName;
    if (!demoTimer_) {
        demoTimer_ = new QTimer(this);
        connect(demoTimer_, &QTimer::timeout, this, [this] { demoTick(); });
    }
    demoTimer_->setInterval(intervalMs);
    if (animates) demoTimer_->start();
}

void InteractiveGesturePracticeCanvas::demoTick() {
    // Clearing the canvas or beginning a stroke resets the flag, and a tick after that must not
    // add points.
    if (!isGhostDemo_) return;
    // The text and action are set together with the first point, so the label is there from the
    // start. A pattern without a shape has an empty path, and the first tick goes straight to the
    // feedback below.
    if (demoNext_ < demoPath_.size()) {
        points_.push_back(demoPath_[demoNext_++]);
        currentPattern_ = demoShown_;
        detectedAction_ = demoAction_;
        update();
        return;
    }
    if (demoTimer_) demoTimer_->stop();
    successFeedback_ = recognizedText(demoAction_, demoShown_);
    update();
    scheduleClear(demoClearMs);
}

QRectF InteractiveGesturePracticeCanvas::liveLabelRect(QPointF q, QSizeF pill, QSizeF bounds) {
    const double W = bounds.width(), H = bounds.height();
    // Places the pill 14 pixels right of the point and centred on its height, then keeps it 10
    // pixels inside the edges. For bounds 400 by 200, a pill 80 by 28 and the point (380, 5), x is
    // 394 cut to 310 and y is -9 raised to 10.
    double x = std::max(std::min(q.x() + 14, W - pill.width() - 10), 10.0);
    const double y = std::max(std::min(q.y() - pill.height() / 2, H - pill.height() - 10), 10.0);
    if (x + pill.width() > W - 10) x = q.x() - pill.width() - 14;
    return QRectF(QPointF(x, y), pill);
}

void InteractiveGesturePracticeCanvas::mousePressEvent(QMouseEvent* e) { beginStroke(e->position()); }
void InteractiveGesturePracticeCanvas::mouseMoveEvent(QMouseEvent* e) { extendStroke(e->position()); }
void InteractiveGesturePracticeCanvas::mouseReleaseEvent(QMouseEvent* e) {
    // With two buttons held, the first release leaves one down and the stroke goes on; it ends
    // when the last one is up.
    if (e->buttons() == Qt::NoButton) endStroke();
}

bool InteractiveGesturePracticeCanvas::event(QEvent* e) {
    // The colours are resolved while painting, so a repaint is enough to follow a changed
    // appearance.
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

void InteractiveGesturePracticeCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const QRectF bounds(rect());
    p.save();
    PracticeCanvasChrome::drawDraftingWell(p, bounds, 10, dark, false, isDrawing_ || points_.size() >= 2, true, true);
    // Feedback without points is possible after a demonstration with an empty path, so both have
    // to be missing before the prompt is shown.
    if (points_.empty() && !successFeedback_) {
        PracticeCanvasChrome::drawEmptyPromptCapsule(p, QString::fromStdString(L10n::tr("onboarding.step2.canvas_ready")), bounds, dark, false);
        p.restore();
        return;
    }
    const QColor trail = (isGhostDemo_ ? ModernTheme::accentCyan() : ModernTheme::accentBlue()).resolve(ap);
    if (points_.size() >= 2) {
        QPainterPath path(points_.front());
        for (std::size_t i = 1; i < points_.size(); ++i) path.lineTo(points_[i]);
        QColor glow = trail;
        glow.setAlphaF(0.35);
        p.setBrush(Qt::NoBrush);
        // The wide translucent line goes first and the narrow solid one over its middle, which
        // leaves a soft edge of 2.75 pixels on each side.
        p.setPen(QPen(glow, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(trail, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        PracticeCanvasChrome::drawStrokeEndpoints(p, points_.front(), points_.back(), trail);
    }
    // The feedback replaces the live label; the two are not shown together.
    if (successFeedback_) {
        p.setFont(SafeAttributedText::systemFont(14, FontWeight::bold));
        const QSizeF text = p.fontMetrics().size(Qt::TextSingleLine, *successFeedback_);
        const QSizeF pill(text.width() + 32, text.height() + 16);
        const QRectF r((bounds.width() - pill.width()) / 2, bounds.height() - pill.height() - 12, pill.width(), pill.height());
        p.setBrush(ModernTheme::accentGreen().withAlpha(0.92).resolve(ap));
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3), 1));
        p.drawRoundedRect(r, 8, 8);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.x() + 16, r.y() + 8, text.width(), text.height()), Qt::AlignLeft | Qt::AlignVCenter, *successFeedback_);
    } else if (!currentPattern_.isEmpty()) {
        const QString label = QStringLiteral("[") + currentPattern_ + QStringLiteral("]  ") +
                              detectedAction_.value_or(QString::fromStdString(L10n::tr("hud.unrecognized")));
        p.setFont(SafeAttributedText::systemFont(13, FontWeight::semibold));
        const QSizeF text = p.fontMetrics().size(Qt::TextSingleLine, label);
        // back() needs at least one point. A pattern is set only after a point was added, and the
        // two are cleared together, so a non-empty pattern guarantees it.
        const QRectF r = liveLabelRect(points_.back(), QSizeF(text.width() + 20, text.height() + 12), bounds.size());
        p.setBrush(detectedAction_ ? ModernTheme::accentBlue().withAlpha(0.92).resolve(ap) : QColor::fromRgbF(0.15, 0.15, 0.15, 0.88));
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.2), 1));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.x() + 10, r.y() + 6, text.width(), text.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    p.restore();
}

} // namespace morvane::app
