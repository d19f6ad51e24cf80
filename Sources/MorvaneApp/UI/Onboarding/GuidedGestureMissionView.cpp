/*
 * Runs the practice missions of the onboarding: a stage that captures and draws strokes, and a
 * view around it that keeps the progress. The view hands the stage a mission through configure;
 * the stage feeds pointer moves to its recogniser and reports back through onCoachingStateChanged
 * and onStrokeEvaluated. The view then judges the pattern against its progress, changes the
 * coaching line and configures the next mission, after a delay when animated. Pulse, demonstration
 * and delayed clearing run on timers that share the stage's points and flags, so a stroke
 * generation count tells a late timer that its trace has been replaced.
 */
#include "MorvaneApp/UI/Onboarding/GuidedGestureMissionView.hpp"

#include "MorvaneApp/UI/Common/MockWindowChrome.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QMouseEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString t(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// Takes a rectangle whose y grows upwards from the container's bottom and turns it into Qt's
// top-down geometry, widened to whole pixels.
void place(QWidget* w, QRectF r, double containerHeight) { w->setGeometry(flippedToQt(r, containerHeight).toAlignedRect()); }

KitColor toneColor(OnboardingMissions::Tone tone) {
    switch (tone) {
    case OnboardingMissions::Tone::green: return ModernTheme::accentGreenText();
    case OnboardingMissions::Tone::orange: return ModernTheme::accentOrangeText();
    case OnboardingMissions::Tone::secondary: break;
    }
    return ModernTheme::secondaryLabel();
}

QString coachingText(const OnboardingMissions::Coaching& line) {
    if (line.argument.empty()) return t(line.key);
    return QString::fromStdString(L10n::tr(line.key, line.argument));
}

} // namespace

// ---- Stage -----------------------------------------------------------------------------------------

MissionCanvasStageView::MissionCanvasStageView(bool animates, QWidget* parent) : QWidget(parent), animates_(animates) {
    setObjectName(QStringLiteral("onboarding.v2.mission_canvas"));
    setCursor(Qt::CrossCursor);
    // Without tracking, moves arrive only while a button is held, which is when a stroke can be
    // going on.
    setMouseTracking(false);
    EveryMoveWhileDrawing::watch(this);
    if (animates_) startPulse();
}

MissionCanvasStageView::~MissionCanvasStageView() { stopAnimations(); }

void MissionCanvasStageView::startPulse() {
    // Minimised, unmapped, covered or hidden nothing pulses; seen again (or the pointer over the
    // stage, or a new mission) it plays its rounds again, then rests on its frame.
    if (!pulse_) {
        // The clock is made once and reused by later calls; its first callback does a tick, its
        // second arms the next one.
        pulse_ = new OnScreenClock(this, [this] { pulseTick(); }, [this] { schedulePulse(); });
        pulse_->setRounds(pulseRounds);
    }
    // Counting from zero gives the new run a full first round of 40 ticks.
    pulseTicks_ = 0;
    pulse_->begin();
}

void MissionCanvasStageView::schedulePulse() {
    // A completed mission hides the guide path: nothing pulses until the next one.
    if (pulse_ && !guideArea().isEmpty()) pulse_->start(pulseTickMs);
}

// Each tick arms the next through schedulePulse, so returning early ends the chain. That happens
// when there is no guide area, or when a round is over and roundCompleted answers false.
void MissionCanvasStageView::pulseTick() {
    const QRectF area = guideArea();
    if (area.isEmpty()) return;
    // A round of 40 ticks moves the phase by 6.4, slightly more than one full turn of the sine
    // behind the halo.
    pulsePhase_ += 0.16;
    update(area.toAlignedRect());
    // The modulo test comes first so that roundCompleted is asked only on ticks 40, 80, 120 and so
    // on, not on the ticks between.
    if (++pulseTicks_ % pulseTicksPerRound == 0 && !pulse_->roundCompleted()) return;
    schedulePulse();
}

bool MissionCanvasStageView::isPulsing() const { return pulse_ && pulse_->isActive(); }

bool MissionCanvasStageView::isPulseResting() const { return pulse_ && pulse_->resting(); }

// An empty result means there is nothing to pulse, either because the mission is completed or
// because the pattern gives fewer than two anchors. Both schedulePulse and pulseTick rely on this
// to stop.
QRectF MissionCanvasStageView::guideArea() const {
    if (missionVisualCompleted_) return {};
    const auto anchors = OnboardingMissions::demoAnchorPoints(targetPattern_, width(), height());
    if (anchors.size() < 2) return {};
    QRectF area(QPointF(anchors[0].x, anchors[0].y), QSizeF(0, 0));
    for (const auto& a : anchors) area = area.united(QRectF(QPointF(a.x, a.y), QSizeF(0, 0)));
    // The wide path's pen (12) and the start halo (at most 10 across its centre), with the
    // antialiased edge.
    return area.adjusted(-12, -12, 12, 12).intersected(QRectF(rect()));
}

// Drops everything left from the previous mission, including a running demonstration and the
// completed look. The recogniser is not touched here, since beginStroke starts it afresh.
void MissionCanvasStageView::configure(int missionIndex, const std::string& targetPattern) {
    if (demoTimer_) demoTimer_->stop();
    missionIndex_ = missionIndex;
    targetPattern_ = targetPattern;
    points_.clear();
    currentPattern_.clear();
    isDrawing_ = isDemoPlaying_ = missionVisualCompleted_ = false;
    update();
    // A new mission is something new to look at: the guide pulses its rounds again.
    if (animates_ && pulse_) startPulse();
}

void MissionCanvasStageView::stopAnimations() {
    if (pulse_) pulse_->end();
    if (demoTimer_) demoTimer_->stop();
}

void MissionCanvasStageView::showEvent(QShowEvent*) {
    if (pulse_) pulse_->resume();
}

void MissionCanvasStageView::hideEvent(QHideEvent*) {
    if (pulse_) pulse_->stop();
    if (demoTimer_) demoTimer_->stop();
}

bool MissionCanvasStageView::event(QEvent* e) {
    // Colours are resolved for the current appearance while painting, so a change of appearance
    // needs only a repaint.
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

// Shows the target stroke being drawn, in place of any trace. Clearing the completed flag brings
// the guide path back. Without animation no timer runs and the caller moves the demonstration on
// through demoTick.
void MissionCanvasStageView::playDemo() {
    if (demoTimer_) demoTimer_->stop();
    points_.clear();
    isDemoPlaying_ = true;
    missionVisualCompleted_ = false;
    demoPath_.clear();
    // The points are worked out once for the stage's present size; a resize during the
    // demonstration does not move them.
    for (const auto& p : OnboardingMissions::demoPath(OnboardingMissions::demoAnchorPoints(targetPattern_, width(), height())))
        demoPath_.emplace_back(p.x, p.y);
    demoNext_ = 0;
    update();
    if (!animates_) return;
    if (!demoTimer_) {
        demoTimer_ = new QTimer(this);
        demoTimer_->setInterval(28);
        connect(demoTimer_, &QTimer::timeout, this, [this] { demoTick(); });
    }
    demoTimer_->start();
}

// Moves one point from demoPath_ to the trace per tick. The end is noticed one tick after the last
// point: a path of three points takes four ticks.
void MissionCanvasStageView::demoTick() {
    if (!isDemoPlaying_) return;
    if (demoNext_ < demoPath_.size()) {
        points_.push_back(demoPath_[demoNext_++]);
        update();
        return;
    }
    if (demoTimer_) demoTimer_->stop();
    isDemoPlaying_ = false;
    if (!animates_) return;
    QPointer<MissionCanvasStageView> self(this);
    const int generation = strokeGeneration_;
    QTimer::singleShot(600, this, [self, generation] {
        // The finished trace stays for 600 ms, then goes unless something newer is on the stage. A
        // quick stroke may begin and end within that time, leaving isDrawing_ false again; only
        // the changed generation then shows that the points belong to it.
        if (!self || self->isDrawing_ || self->isDemoPlaying_ || self->strokeGeneration_ != generation) return;
        self->points_.clear();
        self->update();
    });
}

// A stroke takes over from a running demonstration and replaces its trace. Raising the generation
// makes clearings still pending from earlier traces do nothing.
void MissionCanvasStageView::beginStroke(QPointF point) {
    if (demoTimer_) demoTimer_->stop();
    isDemoPlaying_ = false;
    isDrawing_ = true;
    ++strokeGeneration_;
    points_ = {point};
    recognizer_.start({point.x(), point.y()});
    currentPattern_.clear();
    update();
}

void MissionCanvasStageView::continueStroke(QPointF point) {
    if (!isDrawing_) return;
    points_.push_back(point);
    currentPattern_ = recognizer_.addPoint({point.x(), point.y()});
    // This runs on every move for which the pattern matches, not just the first, so the receiver
    // must accept the same line repeatedly.
    if (currentPattern_ == targetPattern_ && onCoachingStateChanged) onCoachingStateChanged(OnboardingMissions::releaseCoaching());
    update();
}

void MissionCanvasStageView::endStroke() {
    if (!isDrawing_) return;
    // Cleared first, so a second call for the same stroke returns at the check above and is not
    // evaluated twice.
    isDrawing_ = false;
    const bool success = OnboardingMissions::isSuccess(currentPattern_, targetPattern_);
    // Must come before the callback: without animation the view may configure the next mission
    // inside it, which resets this flag. Set afterwards, it would mark the new mission as
    // completed.
    if (success) missionVisualCompleted_ = true;
    if (onStrokeEvaluated) onStrokeEvaluated(success, currentPattern_);
    update();
    QPointer<MissionCanvasStageView> self(this);
    const int generation = strokeGeneration_;
    const auto clear = [self, generation] {
        if (!self || self->isDrawing_ || self->strokeGeneration_ != generation) return;
        self->points_.clear();
        self->update();
    };
    // The 850 ms are shorter than the view's 1150 ms before it advances, so a right stroke's trace
    // goes while the completed mock window is still shown. Without animation the trace stays until
    // something else clears it.
    if (animates_) QTimer::singleShot(850, this, clear);
}

// A further button pressed during a stroke also lands here and starts the stroke over from that
// point.
void MissionCanvasStageView::mousePressEvent(QMouseEvent* e) { beginStroke(e->position()); }
void MissionCanvasStageView::mouseMoveEvent(QMouseEvent* e) { continueStroke(e->position()); }
void MissionCanvasStageView::mouseReleaseEvent(QMouseEvent* e) {
    // On release, buttons() holds the buttons still down, so a stroke drawn with two buttons ends
    // only when the last one is let go.
    if (e->buttons() == Qt::NoButton) endStroke();
}

// Completion changes the rectangle for mission 0 only. On a stage of 400 by 200 its window grows
// from 216 by 136 to 380 by 180, while the other missions keep 300 by 172.
QRectF MissionCanvasStageView::mockWindowRect(QSizeF size, int missionIndex, bool completed) {
    const double W = size.width(), H = size.height();
    if (missionIndex != 0) return QRectF(50, 14, W - 100, H - 28);
    if (completed) return QRectF(10, 10, W - 20, H - 20);
    return QRectF(92, 32, W - 184, H - 64);
}

// Paints from back to front: well, mock window, guide path, trace. The order matters because later
// layers cover earlier ones.
void MissionCanvasStageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool d = ap.dark;
    const auto blue = [&](double a) { return ModernTheme::accentBlue().withAlpha(a).resolve(ap); };
    const auto green = [&](double a) { return ModernTheme::accentGreen().withAlpha(a).resolve(ap); };
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // Stays in force for the whole painting, so nothing drawn later spills over the rounded
    // corners.
    p.setClipPath(clip);
    // The well.
    const QRectF well = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(d ? QColor::fromRgbF(0.07, 0.10, 0.18, 0.94) : QColor::fromRgbF(0.865, 0.905, 0.965, 0.98));
    p.setPen(QPen(blue(isDrawing_ ? 0.72 : (d ? 0.30 : 0.36)), 1.5));
    p.drawRoundedRect(well, 12, 12);
    PracticeCanvasChrome::drawCornerReticles(p, QRectF(rect()), d, false, isDrawing_);
    // The mock window.
    const QRectF win = mockWindowRect(size(), missionIndex_, missionVisualCompleted_);
    p.setBrush(d ? QColor::fromRgbF(0.15, 0.15, 0.15, 0.96) : QColor(Qt::white));
    if (missionVisualCompleted_) p.setPen(QPen(green(0.8), 2));
    else p.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5, 0.28), 1));
    p.drawRoundedRect(win, 10, 10);
    MockWindowChrome::drawButtons(p, QRectF(win.x(), win.y() + 5, win.width(), 20), 10, 5,
                                  d ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor::fromRgbF(0, 0, 0, 0.55));
    p.setPen(Qt::NoPen);
    QFont tabFont = SafeAttributedText::systemFont(11, FontWeight::semibold);
    p.setFont(tabFont);
    // The width follows the window between 60 and 124: a window 216 wide would allow 146 and gets
    // 124.
    const QRectF tab1(win.x() + 54, win.y() + 6, std::min(std::max(win.width() - 70, 60.0), 124.0), 20);
    p.setBrush(d ? QColor::fromRgbF(0.24, 0.24, 0.24) : QColor::fromRgbF(0.93, 0.93, 0.93));
    p.drawRoundedRect(tab1, 5, 5);
    // Elides with the painter's current font, so the font must be set before the call. It puts the
    // pen back to none because the tab shapes drawn in between rely on having no outline.
    const auto drawText = [&](const QRectF& r, const QString& text, const QColor& color) {
        p.setPen(color);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
        p.setPen(Qt::NoPen);
    };
    drawText(QRectF(tab1.x() + 8, tab1.y() + 2, std::max(tab1.width() - 14, 20.0), 16), t("onboarding.v2.s5.mock_tab_1"), ModernTheme::label().resolve(ap));
    // In mission 2 success means the second tab is closed, so it is left out.
    if (!(missionIndex_ == 2 && missionVisualCompleted_)) {
        const QRectF tab2(tab1.right() + 6, win.y() + 6, 128, 20);
        // The title-bar buttons take the bar's right end.
        if (tab2.right() < win.right() - 52) {
            p.setBrush(blue(0.16));
            p.drawRoundedRect(tab2, 5, 5);
            drawText(QRectF(tab2.x() + 8, tab2.y() + 2, std::max(tab2.width() - 14, 20.0), 16),
                     t("onboarding.v2.s5.mock_tab_2") + QStringLiteral("  \u2715"), ModernTheme::accentBlueText().resolve(ap));
        }
    }
    p.setFont(SafeAttributedText::systemFont(11.5, FontWeight::semibold));
    QString page = t("onboarding.v2.s1.stage_window_title");
    if (missionIndex_ == 1) page = t(missionVisualCompleted_ ? "onboarding.v2.s5.mock_page_prev" : "onboarding.v2.s5.mock_page_cur");
    if (missionIndex_ == 2 && missionVisualCompleted_) page = t("onboarding.v2.s5.mock_tab_closed");
    drawText(QRectF(win.x() + 16, win.y() + 34, std::max(win.width() - 32, 60.0), 18), page,
             (missionVisualCompleted_ ? ModernTheme::accentGreenText() : ModernTheme::secondaryLabel()).resolve(ap));
    // The guide path with its start halo and arrowhead.
    const auto anchors = OnboardingMissions::demoAnchorPoints(targetPattern_, width(), height());
    if (!missionVisualCompleted_ && anchors.size() >= 2) {
        QPainterPath path(QPointF(anchors[0].x, anchors[0].y));
        for (std::size_t i = 1; i < anchors.size(); ++i) path.lineTo(anchors[i].x, anchors[i].y);
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(blue(0.22), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        QPen dashed(blue(0.85), 3.2, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
        // Qt counts dash lengths and the offset in pen widths; dividing by 3.2 gives dashes of 8
        // and gaps of 6 in pixels, before the round caps.
        dashed.setDashPattern({8 / 3.2, 6 / 3.2});
        // A falling offset moves the dashes towards the arrowhead, by 0.96 pixels for each pulse
        // step of 0.16.
        dashed.setDashOffset(-6 * pulsePhase_ / 3.2);
        p.setPen(dashed);
        p.drawPath(path);
        p.restore();
        const QPointF first(anchors.front().x, anchors.front().y), last(anchors.back().x, anchors.back().y);
        const QPointF before(anchors[anchors.size() - 2].x, anchors[anchors.size() - 2].y);
        // The radius swings between 6 and 10, so the halo always shows around the solid dot of
        // 5.5.
        const double halo = 2 * std::sin(pulsePhase_) + 8;
        p.setPen(Qt::NoPen);
        p.setBrush(blue(0.26));
        p.drawEllipse(first, halo, halo);
        p.setBrush(blue(1));
        p.drawEllipse(first, 5.5, 5.5);
        // The arrowhead follows the last segment only, whatever turns the path takes before it.
        const double angle = std::atan2(last.y() - before.y(), last.x() - before.x());
        QPainterPath arrow;
        for (double side : {-1.0, 1.0}) {
            // Points backwards from the tip, 30 degrees to either side. For a path ending to the
            // right the barbs end about 10.4 to the left of the tip and 6 above and below it.
            const double a = angle + M_PI + side * M_PI / 6;
            arrow.moveTo(last);
            arrow.lineTo(last + QPointF(std::cos(a) * 12, std::sin(a) * 12));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(blue(1), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(arrow);
    }
    // The trace.
    if (points_.size() >= 2) {
        // A demonstration never runs the recogniser, so it is coloured as right by its flag and
        // not by its pattern.
        const bool right = currentPattern_ == targetPattern_ || isDemoPlaying_;
        const KitColor colour = right ? ModernTheme::accentGreen() : ModernTheme::accentBlue();
        QPainterPath trace(points_.front());
        for (std::size_t i = 1; i < points_.size(); ++i) trace.lineTo(points_[i]);
        p.save();
        p.setBrush(Qt::NoBrush);
        // The broad translucent line goes first, so the narrow solid one lies on top of it as the
        // core of a glow.
        p.setPen(QPen(colour.withAlpha(0.32).resolve(ap), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trace);
        p.setPen(QPen(colour.resolve(ap), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trace);
        p.restore();
    }
}

// ---- Mission view ----------------------------------------------------------------------------------

GuidedGestureMissionView::GuidedGestureMissionView(bool animates, QWidget* parent) : QWidget(parent), animates_(animates) {
    setObjectName(QStringLiteral("onboarding.v2.mission_view"));
    missionBadge_ = new ModernCategoryBadge(t("onboarding.v2.s5.m1_badge"), ModernTheme::accentBlue(), QRectF(0, 0, 108, 24), this);
    skipMissionButton_ = new ModernGlassButton(t("onboarding.v2.s5.btn_skip_mission"), ModernGlassButtonKind::secondary, this);
    skipMissionButton_->setObjectName(QStringLiteral("onboarding.v2.mission_skip"));
    skipMissionButton_->setControlSize(KitControlSize::small);
    connect(skipMissionButton_, &QAbstractButton::clicked, this, [this] { skipCurrentMission(); });
    demoButton_ = new ModernGlassButton(t("onboarding.v2.s5.btn_demo"), ModernGlassButtonKind::secondary, this);
    demoButton_->setObjectName(QStringLiteral("onboarding.v2.mission_demo"));
    demoButton_->setControlSize(KitControlSize::small);
    connect(demoButton_, &QAbstractButton::clicked, this, [this] { playDemoClicked(); });
    missionTitleLabel_ = ModernUI::makeWrappingLabel(QString(), 13.5, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    missionTitleLabel_->setObjectName(QStringLiteral("onboarding.v2.mission_title"));
    stageCanvas_ = new MissionCanvasStageView(animates_, this);
    QPointer<GuidedGestureMissionView> self(this);
    stageCanvas_->onCoachingStateChanged = [self](const OnboardingMissions::Coaching& line) {
        if (self) self->applyCoaching(line);
    };
    stageCanvas_->onStrokeEvaluated = [self](bool success, const std::string& pattern) {
        if (self) self->handleStrokeEvaluated(success, pattern);
    };
    coachLabel_ = ModernUI::makeWrappingLabel(t("onboarding.v2.s5.coach_ready"), 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    coachLabel_->setObjectName(QStringLiteral("onboarding.v2.mission_coach"));
    coachLabel_->setToolTip(coachLabel_->text());
    // Comes last because it fills the badge, title, coaching line and stage, which must all exist
    // by then.
    refreshMission();
}

void GuidedGestureMissionView::refreshMission() {
    const auto& list = OnboardingMissions::missions();
    const int index = progress_.currentMissionIndex;
    // An index outside the list leaves the view showing what it showed before.
    if (index < 0 || index >= int(list.size())) return;
    const auto& mission = list[std::size_t(index)];
    badgeText_ = t(mission.badgeKey);
    badgeGreen_ = progress_.completedCount >= int(list.size());
    missionBadge_->update(badgeText_, badgeGreen_ ? ModernTheme::accentGreen() : ModernTheme::accentBlue());
    missionTitleLabel_->setText(t(mission.titleKey));
    missionTitleLabel_->setToolTip(missionTitleLabel_->text());
    applyCoaching(OnboardingMissions::readyCoaching());
    stageCanvas_->configure(index, mission.pattern);
    relayout();
}

void GuidedGestureMissionView::applyCoaching(const OnboardingMissions::Coaching& line) {
    const QString text = coachingText(line);
    coachLabel_->setText(text);
    coachLabel_->setColor(toneColor(line.tone));
    coachLabel_->setToolTip(text);
    // The text may wrap to another height, which moves the stage's lower edge.
    relayout();
}

void GuidedGestureMissionView::playDemoClicked() { stageCanvas_->playDemo(); }

// Judges the pattern itself against the progress and leaves the stage's verdict unused. The index
// is taken at the start so that the log and the advance refer to the mission the stroke was drawn
// for.
void GuidedGestureMissionView::handleStrokeEvaluated(bool success, const std::string& pattern) {
    const int index = progress_.currentMissionIndex;
    (void)success;
    const auto step = OnboardingMissions::evaluate(progress_, pattern, !edgeSnappingWorks || edgeSnappingWorks());
    if (step.outcome == OnboardingMissions::Outcome::none) return;
    // The pattern may refer to the stage's own currentPattern_, which configure clears, so it has
    // to be used before any refreshMission below.
    FenroLog::info("Onboarding", "mission " + std::to_string(index + 1) + " stroke [" + pattern + "] " +
                                     (step.outcome == OnboardingMissions::Outcome::success ? "recognized" : "not the mission's"));
    applyCoaching(step.coaching);
    if (step.advance) {
        if (!animates_) {
            if (OnboardingMissions::advanceAfterSuccess(progress_, index)) refreshMission();
        } else {
            QPointer<GuidedGestureMissionView> self(this);
            // The user may skip during this delay. The captured index tells advanceAfterSuccess
            // which mission was solved, and the view is refreshed only if it agrees to advance.
            QTimer::singleShot(1150, this, [self, index] {
                if (self && OnboardingMissions::advanceAfterSuccess(self->progress_, index)) self->refreshMission();
            });
        }
    }
    if (step.finalBadge) {
        // Stored before relayout, which measures badgeText_ to find the badge's width.
        badgeText_ = QString::fromUtf8(OnboardingMissions::finalBadgeText);
        badgeGreen_ = true;
        missionBadge_->update(badgeText_, ModernTheme::accentGreen());
        relayout();
    }
    // Called last, when the coaching line and badge already show the final state.
    if (step.allCompleted && onAllMissionsCompleted) onAllMissionsCompleted();
}

// Moves on at once, without the delay that follows a right stroke. When there is no mission to
// advance to, the stage stays as it is and only the coaching line and the completion callback
// follow.
void GuidedGestureMissionView::skipCurrentMission() {
    const auto step = OnboardingMissions::skip(progress_);
    if (step.advance) {
        refreshMission();
        return;
    }
    if (step.allCompleted) {
        applyCoaching(step.coaching);
        if (onAllMissionsCompleted) onAllMissionsCompleted();
    }
}

void GuidedGestureMissionView::resizeEvent(QResizeEvent*) { relayout(); }

// Works in coordinates that grow upwards from the bottom: buttons and badge at the top, the title
// below them, the coaching line at the bottom, and the stage in what is left between. Widths go
// from right to left, since the demonstration button stands against the skip button and the badge
// ends before both.
void GuidedGestureMissionView::relayout() {
    // The coaching label is the last child the constructor creates, so once it exists the others
    // do too.
    if (!missionBadge_ || !stageCanvas_ || !coachLabel_) return;
    const auto& m = TextMeasurer::qt();
    const double W = width(), H = height();
    const double skipW = fitWidthToTitle(skipMissionButton_, 96, 18);
    const QRectF skip(W - skipW, std::round(H - 27), skipW, 26);
    place(skipMissionButton_, skip, H);
    const double demoW = fitWidthToTitle(demoButton_, 112, 18);
    const QRectF demo(skip.x() - 8 - demoW, skip.y(), demoW, 26);
    place(demoButton_, demo, H);
    // The badge as wide as its text, cut short of the buttons.
    const double badgeNatural = ModernUI::naturalSingleLineWidth(m, badgeText_, SafeAttributedText::systemFontSpec(11, FontWeight::semibold)) + 22;
    // A text 100 wide asks for 122; with the demonstration button at 120 the badge is cut to 110.
    // The limit itself never falls below 80.
    place(missionBadge_, QRectF(0, std::round(H - 26), std::min(std::max(demo.x() - 10, 80.0), std::max(badgeNatural, 60.0)), 24), H);
    const double tw = std::max(W - 8, 160.0);
    const double th = std::ceil(ModernUI::measuredWrappedHeight(m, missionTitleLabel_->text(), missionTitleLabel_->font(), tw));
    const QRectF title(4, H - 34 - th, tw, th);
    place(missionTitleLabel_, title, H);
    // Capped at 38 so that a long line cannot squeeze the stage; the full text remains in the
    // tooltip.
    const double ch = std::min(std::ceil(ModernUI::measuredWrappedHeight(m, coachLabel_->text(), coachLabel_->font(), tw)), 38.0);
    const QRectF coach(4, 2, tw, ch);
    place(coachLabel_, coach, H);
    // With y growing upwards, bottom() is the label's upper edge. For a height of 300, a title of
    // 18 and a coaching line of 16, the stage starts at 26 and gets 248 - 8 - 26 = 214.
    const double y = coach.bottom() + 8;
    place(stageCanvas_, QRectF(0, y, W, std::max(title.y() - 8 - y, 140.0)), H);
    stageCanvas_->update();
}

} // namespace morvane::app
