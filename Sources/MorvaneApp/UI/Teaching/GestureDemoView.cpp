/*
 * Plays a small animated lesson of a mouse gesture: the button press, the stroke, the release and
 * a drawn picture of the result. A configured rule supplies the stroke geometry, one numbered pill
 * per segment, and the texts. A timer adds real time to an elapsed value, and one render method
 * turns that value, or a step index when motion is reduced, into settings for three stage widgets,
 * the pills and two captions. Text heights feed the layout, so caption changes lead to a new
 * layout pass. State changes are reported through a callback, and hiding the view stops playback.
 */
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Teaching/DemoStageViews.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
bool isAppearanceChange(QEvent* e) { return e->type() == KitAppearance::changeEventType(); }
constexpr double pillHeight = 24, pillGap = 6, rowGap = 4;
} // namespace

// ---- Pills ---------------------------------------------------------------------------------------------

DemoDirectionPill::DemoDirectionPill(int index, const QString& arrow, const QString& displayName, QWidget* parent) : QWidget(parent) {
    // The direction's name may carry its arrow already; it is shown once.
    const QString text = displayName.contains(arrow) ? QStringLiteral("%1. %2").arg(index).arg(displayName)
                                                     : QStringLiteral("%1. %2 %3").arg(index).arg(arrow, displayName);
    label_ = createCleanLabel(text, 11.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignHCenter, this);
    label_->setOverflow(KitLabel::Overflow::clip);
    label_->setToolTip(text);
    // The 20 extra units leave room for the 8-unit margins that resizeEvent puts on both sides of
    // the label, with 4 to spare. Short texts still get a pill 62 wide.
    intrinsicWidth_ = std::max(62.0, ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), text, FontSpec{11.5, FontWeight::semibold}) + 20);
    setGeometry(0, 0, int(intrinsicWidth_), int(pillHeight));
    refreshAppearance();
}

// Rendering calls this for all pills on each frame, up to 60 times a second, so an unchanged state
// must return early to avoid needless repaints.
void DemoDirectionPill::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    refreshAppearance();
}

void DemoDirectionPill::refreshAppearance() {
    label_->setColor(highlighted_ ? ModernTheme::accentBlueText() : ModernTheme::secondaryLabel());
    update();
}

bool DemoDirectionPill::event(QEvent* e) {
    if (isAppearanceChange(e)) refreshAppearance();
    return QWidget::event(e);
}

// The label is centred by hand: its height is at least 17 and the offset is rounded down. With a
// label height of 17 in a pill of 24, the top is floor(3.5) = 3.
void DemoDirectionPill::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double labelHeight = std::max(17.0, std::ceil(label_->sizeHint().height()));
    label_->setGeometry(8, int(std::floor((height() - labelHeight) / 2)), int(std::max(20.0, width() - 16.0)), int(labelHeight));
}

void DemoDirectionPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const QColor accent = ModernTheme::accentBlue().resolve(ap);
    QColor fill, border;
    if (highlighted_) {
        fill = accent, fill.setAlphaF(ap.dark ? 0.3 : 0.16);
        border = accent, border.setAlphaF(0.55);
    } else {
        fill = ap.dark ? QColor::fromRgbF(1, 1, 1, 0.06) : QColor::fromRgbF(0, 0, 0, 0.04);
        border = ModernTheme::cardBorder().resolve(ap);
    }
    // The outline is drawn centred on its path, so the rectangle is pulled in by half the line
    // width; otherwise the outer half of the border would be cut off at the widget's edge.
    const double bw = ModernTheme::hairlineBorderWidth(ap);
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(border, bw));
    p.setBrush(fill);
    p.drawRoundedRect(r, 12, 12);
}

// ---- Layout --------------------------------------------------------------------------------------------

namespace GestureDemoLayout {

namespace {
// The greedy pass: the pills of each row (at most two), by index.
std::vector<std::vector<std::size_t>> rowsOf(const std::vector<double>& widths, double containerWidth) {
    std::vector<std::vector<std::size_t>> rows;
    std::vector<double> rowWidth;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // An overlong pill counts as one full row here, so its excess width doesn't distort the
        // decision about where the next pill goes.
        const double w = std::min(widths[i], containerWidth);
        if (rows.empty() || rows.back().empty()) {
            if (rows.empty()) rows.emplace_back(), rowWidth.push_back(0);
            rows.back().push_back(i);
            rowWidth.back() = w;
        } else if (rowWidth.back() + pillGap + w <= containerWidth) {
            rows.back().push_back(i);
            rowWidth.back() += pillGap + w;
        } else if (rows.size() == 1) {
            rows.push_back({i});
            rowWidth.push_back(w);
        } else {
            rows.back().push_back(i);
            rowWidth.back() += pillGap + w;
        }
    }
    return rows;
}
} // namespace

// An empty list still counts as one row, so the layout keeps the height of a pill row free when
// there is nothing to show.
int pillRowCount(const std::vector<double>& widths, double width) {
    if (widths.empty()) return 1;
    return int(std::min<std::size_t>(rowsOf(widths, width).size(), 2));
}

// Returns frames in the same order as the widths, relative to the pills' container. The rows must
// come from the same rowsOf pass that pillRowCount uses, or the reserved height and the placed
// rows would disagree.
PillPlacement placePills(const std::vector<double>& widths, double containerWidth) {
    const double Wc = std::max(containerWidth, 60.0);
    PillPlacement out;
    out.frames.resize(widths.size());
    const auto rows = rowsOf(widths, Wc);
    out.rows = std::max<int>(1, int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double total = 0, intrinsic = 0;
        for (std::size_t i : rows[r]) total += std::min(widths[i], Wc), intrinsic += widths[i];
        const double gaps = pillGap * double(rows[r].size() - 1);
        total += gaps;
        // Gaps keep their size and just the pills shrink. Three pills of 80 in a container of 200
        // total 252, so the scale is (200 - 12) / 240, about 0.783, and each becomes 62 wide, at x
        // = 0, 68 and 136.
        const double scale = total > Wc ? (Wc - gaps) / intrinsic : 1;
        // Centres the row. Two pills of 80 in 200 total 166, so they start at floor(34 / 2) = 17
        // and 103. A row that is too wide starts at 0.
        double x = std::max(0.0, std::floor((Wc - std::min(total, Wc)) / 2));
        for (std::size_t i : rows[r]) {
            const double w = std::floor(widths[i] * scale);
            // The row step of 28 is pillHeight plus rowGap, 24 + 4. It has to follow those
            // constants, as frames() reserves the two-row height from them.
            out.frames[i] = QRectF(x, 28.0 * double(r), w, pillHeight);
            x += w + pillGap;
        }
    }
    return out;
}

// Gives no frames when either side is 40 or less, and the caller then leaves its widgets where
// they are. Otherwise the three stages share the top band, and pills, caption and detail are
// stacked below it at full content width.
std::optional<Frames> frames(QSizeF size, const std::vector<double>& pillWidths, double captionHeight, double detailHeight) {
    const double W = size.width(), H = size.height();
    if (W <= 40 || H <= 40) return std::nullopt;
    const double cw = std::max(W - 24, 80.0);
    const double pillArea = pillRowCount(pillWidths, cw) == 2 ? 2 * pillHeight + rowGap : pillHeight;
    const double ch = std::clamp(captionHeight, 18.0, 34.0), dh = std::clamp(detailHeight, 16.0, 34.0);
    // The stage takes the height left after a margin of 12 at top and bottom and the stacked rows
    // with their gaps of 6, 4 and 2. At a height of 300, with one pill row and text heights of 18
    // and 16, the rows need 70 and the stage gets 206, so the detail line ends at 288. A stage
    // never gets less than 76.
    const double stageH = std::max(76.0, H - 24 - (6 + pillArea + 4 + ch + 2 + dh));
    // The 20 taken off are the two gaps of 10 between the three columns. For a view 424 wide, cw
    // is 400 and u is 380: the trigger gets 83.6, the result 129.2 and the stroke the remaining
    // 167.2, ending at x = 412, which leaves the right margin of 12.
    double u = cw - 20, trigger = 78, result = 120;
    if (u >= 120) {
        trigger = std::clamp(0.22 * u, 78.0, 106.0);
        result = std::clamp(0.34 * u, 120.0, 180.0);
    } else {
        u = 120;
    }
    const double strokeW = std::max(100.0, u - trigger - result);
    Frames f;
    f.mouse = QRectF(12, 12, trigger, stageH);
    f.stroke = QRectF(f.mouse.right() + 10, 12, strokeW, stageH);
    f.result = QRectF(f.stroke.right() + 10, 12, result, stageH);
    f.pills = QRectF(12, stageH + 18, cw, pillArea);
    f.caption = QRectF(12, f.pills.bottom() + 4, cw, ch);
    f.detail = QRectF(12, f.caption.y() + ch + 2, cw, dh);
    return f;
}

} // namespace GestureDemoLayout

// ---- The view ------------------------------------------------------------------------------------------

GestureDemoView::GestureDemoView(QWidget* parent) : QWidget(parent) {
    // Holds a usable colour until configure() supplies one; it is resolved for a default
    // appearance, not for this widget's own.
    strokeColor_ = ModernTheme::accentBlue().resolve(Appearance{});
    mouseStage_ = new MouseTriggerDiagramView(this);
    strokeStage_ = new StrokeAnimationStageView(this);
    resultStage_ = new VirtualResultStageView(this);
    pillsContainer_ = new QWidget(this);
    captionLabel_ = createCleanLabel(QString(), 12.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignHCenter, this);
    stepDetailLabel_ = createCleanLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignHCenter, this);
    // Both captions may wrap, which is why layoutParts measures their height at the current width
    // and doesn't assume one line.
    for (KitLabel* l : {captionLabel_, stepDetailLabel_}) l->setWraps(true);
    captionLabel_->setObjectName(QStringLiteral("gestureDemo.caption"));
    stepDetailLabel_->setObjectName(QStringLiteral("gestureDemo.stepDetail"));
    // The handler is passed on through MainActorSafety, so the view is held by a guarded pointer
    // and tested again at the moment the inner code runs.
    QPointer<GestureDemoView> self(this);
    motionConnection_ = QObject::connect(&AppearanceProvider::shared(), &AppearanceProvider::motionPreferenceChanged, this, [self] {
        MainActorSafety::perform([self] {
            if (self) self->handleAccessibilityDisplayOptionsChange();
        });
    });
}

GestureDemoView::~GestureDemoView() {
    stopAnimationTimer();
    QObject::disconnect(motionConnection_);
}

// An override wins over the system preference in both directions; without one the preference is
// read afresh on each call, so a change during playback is noticed at the next tick.
bool GestureDemoView::isReduceMotionActive() const {
    if (reduceMotionOverride_) return *reduceMotionOverride_;
    return AppearanceProvider::shared().prefersReducedMotion();
}

void GestureDemoView::setReduceMotionOverride(std::optional<bool> value) {
    reduceMotionOverride_ = value;
    renderCurrentFrame();
}

// The string views refer to bundleId_ and to a temporary title that lives until the end of this
// expression, so they are good for the duration of the call and no longer.
ResultDemoMode GestureDemoView::currentResultDemoMode() const {
    return GestureDemoScenes::resultDemoMode(rule_ ? rule_->action : ActionModel::none(),
                                             bundleId_ ? std::optional<std::string_view>(*bundleId_) : std::nullopt,
                                             rule_ ? rule_->localizedName() : std::string());
}

// The labels belong to the pills, so these pointers dangle once rebuildDirectionPills has run,
// which each configure() does.
std::vector<KitLabel*> GestureDemoView::debugDirectionPillLabels() const {
    std::vector<KitLabel*> out;
    for (auto* pill : pills_) out.push_back(pill->label());
    return out;
}

void GestureDemoView::setState(PlaybackState state, bool report) {
    state_ = state;
    if (report && onPlaybackStateChanged) onPlaybackStateChanged(state);
}

void GestureDemoView::stopAnimationTimer() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

// Cancelling first keeps at most one timer per view; with two running, each frame would be
// rendered twice as often.
void GestureDemoView::startAnimationTimer() {
    stopAnimationTimer();
    QPointer<GestureDemoView> self(this);
    timer_ = platform::MainLoop::shared().every(1.0 / 60, [self] {
        MainActorSafety::perform([self] {
            if (self) self->handleAnimationTick();
        });
    });
}

// Starts again from the beginning whatever the state was. With reduced motion no timer runs: the
// first step is shown and the state goes straight to finished.
void GestureDemoView::playOnce() {
    if (!guarded()) return;
    stopAnimationTimer();
    if (isReduceMotionActive()) {
        stepIndex_ = 0;
        // The state is assigned directly and reported at the end by setState, so a listener is
        // called after the frame has been drawn.
        state_ = PlaybackState::finished;
        renderCurrentFrame();
    } else {
        elapsed_ = 0;
        lastTickUptime_ = platform::clock().uptime();
        // Must be set before rendering: with elapsed_ at 0, a state still at idle would draw the
        // resting picture in place of the first frame of the press.
        state_ = PlaybackState::playing;
        renderCurrentFrame();
        startAnimationTimer();
    }
    setState(state_);
}

void GestureDemoView::handleAnimationTick() {
    if (state_ != PlaybackState::playing) {
        stopAnimationTimer();
        return;
    }
    // Reduced motion can be switched on while the timer is running, so the tick itself ends the
    // animation and moves over to the step picture.
    if (isReduceMotionActive()) {
        stopAnimationTimer();
        state_ = PlaybackState::finished;
        renderCurrentFrame();
        setState(state_);
        return;
    }
    const double now = platform::clock().uptime();
    // A step is limited to 0.08 seconds. After a stall of half a second the animation goes on from
    // nearly the same place and doesn't jump over a phase; the lower bound keeps time from running
    // backwards.
    const double frame = std::clamp(now - lastTickUptime_, 0.0, 0.08);
    lastTickUptime_ = now;
    elapsed_ += frame;
    if (elapsed_ < GestureDemoTimeline::totalDuration) {
        renderCurrentFrame();
        return;
    }
    // Pinned to the exact end so the last picture is the completed one, however far the final step
    // overshot.
    elapsed_ = GestureDemoTimeline::totalDuration;
    renderCurrentFrame();
    stopAnimationTimer();
    setState(PlaybackState::finished);
}

void GestureDemoView::pause() {
    if (state_ != PlaybackState::playing) return;
    stopAnimationTimer();
    setState(PlaybackState::paused);
}

void GestureDemoView::resume() {
    if (state_ != PlaybackState::paused || isReduceMotionActive()) return;
    // Without a fresh time stamp the first tick would count the pause as elapsed time, up to the
    // limit of 0.08 seconds.
    lastTickUptime_ = platform::clock().uptime();
    state_ = PlaybackState::playing;
    startAnimationTimer();
    setState(state_);
}

void GestureDemoView::togglePlayPause() {
    if (!guarded()) return;
    // With reduced motion there is nothing to play or pause, so the same control moves one step
    // forward.
    if (isReduceMotionActive()) {
        advanceReduceMotionStep();
        return;
    }
    switch (state_) {
        case PlaybackState::playing: pause(); break;
        case PlaybackState::paused: resume(); break;
        case PlaybackState::idle:
        case PlaybackState::finished: playOnce(); break;
    }
}

// Leaves elapsed_ alone, so a later render still shows the frame where playback stopped. A
// finished state stays finished and nothing is reported for it.
void GestureDemoView::stopAndCleanup() {
    stopAnimationTimer();
    if (state_ == PlaybackState::playing || state_ == PlaybackState::paused) setState(PlaybackState::idle);
}

void GestureDemoView::advanceReduceMotionStep() {
    const int total = totalReduceMotionSteps();
    stepIndex_ = (stepIndex_ + 1) % total;
    renderCurrentFrame();
}

void GestureDemoView::stepBackReduceMotion() {
    const int total = totalReduceMotionSteps();
    // Adding total - 1 in place of subtracting 1 keeps the operand of the remainder from going
    // negative: from step 0 of 5 it gives 4, the last step.
    stepIndex_ = (stepIndex_ + total - 1) % total;
    renderCurrentFrame();
}

void GestureDemoView::showStill(double seconds) {
    if (!guarded()) return;
    stopAnimationTimer();
    elapsed_ = std::clamp(seconds, 0.0, GestureDemoTimeline::totalDuration);
    // The state changes before the frame is drawn, because idle together with 0 seconds would
    // select the resting picture and not the timeline's first frame.
    setState(PlaybackState::paused);
    renderCurrentFrame();
}

// Playback ends when reduced motion comes on, but a paused state is kept, and resume() refuses to
// leave it while the setting lasts. The redraw is needed either way, since the setting selects a
// different set of pictures.
void GestureDemoView::handleAccessibilityDisplayOptionsChange() {
    if (isReduceMotionActive() && state_ == PlaybackState::playing) {
        stopAnimationTimer();
        setState(PlaybackState::finished);
    }
    renderCurrentFrame();
}

void GestureDemoView::configure(std::optional<GestureRule> rule, TriggerButtonType triggerButton, SideButtonMappingConfig sideButtons,
                                QColor strokeColor, std::optional<std::string> bundleId) {
    // Playback stops before the rule and geometry are replaced, so listeners learn of the stop
    // while the old rule is still in place.
    stopAndCleanup();
    rule_ = std::move(rule);
    bundleId_ = std::move(bundleId);
    triggerButton_ = triggerButton;
    sideButtons_ = sideButtons;
    strokeColor_ = strokeColor;
    geometry_ = rule_ ? GestureTrajectoryGeometry(rule_->pattern) : GestureTrajectoryGeometry();
    elapsed_ = 0;
    stepIndex_ = 0;
    mouseStage_->triggerButton = triggerButton_;
    mouseStage_->update();
    strokeStage_->strokeColor = strokeColor_;
    strokeStage_->applyColors();
    strokeStage_->geometry = geometry_;
    strokeStage_->rebuildPaths();
    resultStage_->action = rule_ ? rule_->action : ActionModel::none();
    resultStage_->bundleId = bundleId_;
    resultStage_->actionTitle = rule_ ? rule_->localizedName() : std::string();
    resultStage_->update();
    // The pills must match geometry_ before rendering, since a segment's index is used to light
    // the pill at the same position.
    rebuildDirectionPills();
    renderCurrentFrame();
    // Rendering redoes the layout just when a caption changed; the pills are new in any case and
    // need placing even when the texts are the same.
    layoutParts();
}

void GestureDemoView::rebuildDirectionPills() {
    for (auto* pill : pills_) delete pill;
    pills_.clear();
    int index = 1;
    for (const auto& segment : geometry_.segments) {
        auto* pill = new DemoDirectionPill(index++, qs(segment.arrow), qs(segment.displayName), pillsContainer_);
        // A child created under a parent that is already visible stays hidden until it is shown
        // explicitly.
        pill->show();
        pills_.push_back(pill);
    }
}

void GestureDemoView::setPressed(bool pressed) {
    if (mouseStage_->isPressed == pressed) return;
    mouseStage_->isPressed = pressed;
    mouseStage_->update();
}

// Changes of 0.005 or less are dropped to save repaints. Callers pass always for the end values:
// going from 0.997 to 1 is a change of 0.003 and would otherwise leave the result just short of
// complete.
void GestureDemoView::setResultProgress(double value, bool always) {
    if (always || std::abs(resultStage_->progress - value) > 0.005) {
        resultStage_->progress = value;
        resultStage_->update();
    }
}

// Lights the pill at the given index and turns the others off; without an index all of them go
// dark.
void GestureDemoView::lightPill(std::optional<int> index) {
    for (std::size_t i = 0; i < pills_.size(); ++i) pills_[i]->setHighlighted(index && *index == int(i));
}

// The fields are written first because both refresh calls come after them; the overview rebuilds
// the paths, whereas a playing frame just refreshes the progress.
void GestureDemoView::setStroke(bool overview, double fraction, std::optional<int> segment, bool cursor) {
    strokeStage_->isReduceMotionOverview = overview;
    strokeStage_->currentPathFraction = fraction;
    strokeStage_->highlightedSegment = segment;
    strokeStage_->showCursorDot = cursor;
    if (overview) strokeStage_->rebuildPaths();
    else strokeStage_->refreshProgress();
}

// Draws the whole picture from the current state and can be called at any time. It picks one of
// four cases, in this order: no rule, reduced motion, resting, or the timeline phase at elapsed_.
void GestureDemoView::renderCurrentFrame() {
    const auto tr = [](const char* key) { return qs(L10n::tr(key)); };
    // The captions' heights decide the layout: it is redone only when a caption changed.
    const QString captionBefore = captionLabel_->text(), detailBefore = stepDetailLabel_->text();
    const auto relayoutIfNeeded = [&] {
        if (captionLabel_->text() != captionBefore || stepDetailLabel_->text() != detailBefore) layoutParts();
    };
    if (!rule_) {
        captionLabel_->setText(tr("teaching.empty.title"));
        stepDetailLabel_->setText(tr("teaching.empty.subtitle"));
        setPressed(false);
        setStroke(true, 1, std::nullopt, false);
        setResultProgress(0, true);
        relayoutIfNeeded();
        return;
    }
    const std::string holdCaption = GestureDemoTimeline::triggerHoldCaption(triggerButton_, sideButtons_);
    const std::string instruction = geometry_.spokenInstruction();
    const std::string name = rule_->localizedName();
    const auto stepText = [&](int i, int total, const std::string& what) {
        return qs(L10n::tr("teaching.reduce_motion.step_format", i, total, what));
    };
    if (isReduceMotionActive()) {
        // The steps are the hold, one per segment, the release and the result. With two segments
        // that makes 5: index 0 is the hold, 1 and 2 light pills 0 and 1, 3 is the release and 4
        // the result. Captions count from 1.
        const int n = int(geometry_.segments.size()), total = n + 3;
        const int i = std::clamp(stepIndex_, 0, n + 2);
        if (i == 0) {
            setPressed(true);
            setStroke(true, 1, std::nullopt, false);
            setResultProgress(0, true);
            lightPill(std::nullopt);
            captionLabel_->setText(stepText(1, total, holdCaption));
            stepDetailLabel_->setText(qs(instruction));
        } else if (i <= n) {
            setPressed(true);
            setStroke(true, 1, i - 1, false);
            setResultProgress(0, true);
            lightPill(i - 1);
            captionLabel_->setText(stepText(i + 1, total, L10n::tr("teaching.instruction.single_format", geometry_.segments[std::size_t(i - 1)].displayName)));
            stepDetailLabel_->setText(qs(holdCaption));
        } else if (i == n + 1) {
            setPressed(false);
            setStroke(true, 1, std::nullopt, false);
            setResultProgress(0.25, false);
            lightPill(std::nullopt);
            captionLabel_->setText(stepText(n + 2, total, L10n::tr("teaching.phase.release")));
            stepDetailLabel_->setText(qs(L10n::tr("teaching.phase.result_will_run_format", name)));
        } else {
            setPressed(false);
            setStroke(true, 1, std::nullopt, false);
            setResultProgress(1, true);
            lightPill(std::nullopt);
            captionLabel_->setText(stepText(total, total, L10n::tr("teaching.phase.result_will_run_format", name)));
            stepDetailLabel_->setText(tr("teaching.stage.virtual_notice"));
        }
    } else if (state_ == PlaybackState::idle && elapsed_ == 0) {
        setPressed(false);
        setStroke(false, 1, std::nullopt, false);
        setResultProgress(0, true);
        lightPill(std::nullopt);
        captionLabel_->setText(qs(holdCaption + " \u00B7 " + instruction));
        stepDetailLabel_->setText(qs(L10n::tr("teaching.phase.release_to_run_format", name)));
    } else {
        const GestureDemoPhase phase = GestureDemoTimeline::phase(elapsed_, geometry_);
        if (std::get_if<GestureDemoPhase::PressHold>(&phase.value)) {
            setPressed(true);
            // Fraction 0 with the cursor shown puts the dot at the start of the path, with the
            // first segment already marked while its pill is still dark.
            setStroke(false, 0, 0, true);
            setResultProgress(0, true);
            lightPill(std::nullopt);
            captionLabel_->setText(qs(holdCaption));
            stepDetailLabel_->setText(qs(instruction));
        } else if (const auto* s = std::get_if<GestureDemoPhase::Stroke>(&phase.value)) {
            setPressed(true);
            setStroke(false, std::clamp(s->pathFraction, 0.0, 1.0), s->activeSegmentIndex, true);
            setResultProgress(0, true);
            lightPill(s->activeSegmentIndex);
            captionLabel_->setText(qs(instruction));
            stepDetailLabel_->setText(qs(holdCaption));
        } else if (std::get_if<GestureDemoPhase::Release>(&phase.value)) {
            setPressed(false);
            setStroke(false, 1, std::nullopt, false);
            setResultProgress(0.15, false);
            lightPill(std::nullopt);
            captionLabel_->setText(tr("teaching.phase.release"));
            stepDetailLabel_->setText(qs(L10n::tr("teaching.phase.result_will_run_format", name)));
        } else if (const auto* r = std::get_if<GestureDemoPhase::Result>(&phase.value)) {
            setPressed(false);
            setStroke(false, 1, std::nullopt, false);
            const double value = std::clamp(r->progress, 0.0, 1.0);
            // The ends are forced through so that the scene starts at exactly 0 and finishes at
            // exactly 1; values between them may skip tiny changes.
            setResultProgress(value, value == 0 || value == 1);
            lightPill(std::nullopt);
            captionLabel_->setText(qs(L10n::tr("teaching.phase.result_will_run_format", name)));
            stepDetailLabel_->setText(tr("teaching.stage.virtual_notice"));
        }
    }
    const QString summary = qs(name + ", " + holdCaption + ", " + instruction);
    // Set on a change only, since Qt notifies assistive technology of a new name and this code
    // runs for every frame.
    if (accessibleName() != summary) setAccessibleName(summary);
    relayoutIfNeeded();
}

void GestureDemoView::layoutParts() {
    // The same content width as in GestureDemoLayout::frames; the texts have to be measured at the
    // width they will be given, or their line breaks and heights would not agree.
    const double cw = std::max(width() - 24.0, 80.0);
    const auto& m = TextMeasurer::qt();
    const double ch = ModernUI::measuredWrappedHeight(m, captionLabel_->text(), captionLabel_->font(), cw);
    const double dh = ModernUI::measuredWrappedHeight(m, stepDetailLabel_->text(), stepDetailLabel_->font(), cw);
    std::vector<double> widths;
    for (auto* pill : pills_) widths.push_back(pill->intrinsicWidth());
    const auto f = GestureDemoLayout::frames(size(), widths, ch, dh);
    if (!f) return;
    const auto apply = [](QWidget* w, const QRectF& r) {
        // Rounds outwards to whole pixels, so a fractional stage width loses nothing. The pill
        // frames already have whole coordinates.
        const QRect target = r.toAlignedRect();
        if (w->geometry() != target) w->setGeometry(target);
    };
    apply(mouseStage_, f->mouse);
    apply(strokeStage_, f->stroke);
    apply(resultStage_, f->result);
    apply(pillsContainer_, f->pills);
    apply(captionLabel_, f->caption);
    apply(stepDetailLabel_, f->detail);
    // These frames are relative to pillsContainer_, the pills' parent, so no offset is added.
    const auto placement = GestureDemoLayout::placePills(widths, f->pills.width());
    for (std::size_t i = 0; i < pills_.size(); ++i) apply(pills_[i], placement.frames[i]);
}

void GestureDemoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void GestureDemoView::hideEvent(QHideEvent* event) {
    // Hidden or taken out of its window: the frame timer stops with it.
    stopAndCleanup();
    QWidget::hideEvent(event);
}

bool GestureDemoView::event(QEvent* e) {
    if (isAppearanceChange(e)) update();
    // Covers a move into a window that isn't on screen, so that the timer doesn't keep running
    // there.
    if (e->type() == QEvent::ParentChange && !window()->isVisible()) stopAndCleanup();
    return QWidget::event(e);
}

void GestureDemoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const double bw = ModernTheme::hairlineBorderWidth(ap);
    p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), bw));
    p.setBrush(ap.dark ? QColor::fromRgbF(1, 1, 1, 0.03) : QColor::fromRgbF(1, 1, 1, 0.45));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 12, 12);
}

} // namespace morvane::app
