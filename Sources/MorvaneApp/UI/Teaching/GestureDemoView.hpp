#pragma once

#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoScenes.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QColor>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class KitLabel;
class MouseTriggerDiagramView;
class StrokeAnimationStageView;
class VirtualResultStageView;

// One numbered pill per stroke segment ("1. → Right"), lit while that segment is demonstrated.
class DemoDirectionPill : public QWidget {
public:
    DemoDirectionPill(int index, const QString& arrow, const QString& displayName, QWidget* parent = nullptr);
    KitLabel* label() const { return label_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    double intrinsicWidth() const { return intrinsicWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshAppearance();
    KitLabel* label_;
    bool highlighted_ = false;
    double intrinsicWidth_;
};

// Where the demonstration's parts go (top-down coordinates).
namespace GestureDemoLayout {
struct PillPlacement {
    std::vector<QRectF> frames; // in the pills' container, in segment order
    int rows = 1;
};
// At most two centred rows; the second takes every pill left over, narrowed to fit.
PillPlacement placePills(const std::vector<double>& intrinsicWidths, double containerWidth);
int pillRowCount(const std::vector<double>& intrinsicWidths, double width);
struct Frames {
    QRectF mouse, stroke, result, pills, caption, detail;
};
// None when the view is 40 points or less either way (the parts keep their frames).
std::optional<Frames> frames(QSizeF size, const std::vector<double>& pillWidths, double captionHeight, double detailHeight);
} // namespace GestureDemoLayout

// How one rule is performed: the button to hold, the stroke drawn segment by segment and a
// harmless preview of the result, as a 2.4-second animation or, with reduced motion, as still
// steps the owner pages through. Owners configure it, play it and stop it when they hide it. It
// only simulates: no action of the rule ever runs.
class GestureDemoView : public QWidget {
public:
    enum class PlaybackState { idle, playing, paused, finished };

    explicit GestureDemoView(QWidget* parent = nullptr);
    ~GestureDemoView() override;

    void configure(std::optional<GestureRule> rule, TriggerButtonType triggerButton, SideButtonMappingConfig sideButtons,
                   QColor strokeColor, std::optional<std::string> bundleId);
    void playOnce();
    void replay() { playOnce(); }
    void togglePlayPause();
    void pause();
    void resume();
    void stopAndCleanup();
    void stopForUserStroke() { stopAndCleanup(); }
    void advanceReduceMotionStep();
    void stepBackReduceMotion();
    int totalReduceMotionSteps() const { return int(geometry_.segments.size()) + 3; }

    // true: always the still steps; false: never; none: as the program and the desktop prefer.
    std::optional<bool> reduceMotionOverride() const { return reduceMotionOverride_; }
    void setReduceMotionOverride(std::optional<bool> value);
    bool isReduceMotionActive() const;

    PlaybackState playbackState() const { return state_; }
    std::function<void(PlaybackState)> onPlaybackStateChanged;
    ResultDemoMode currentResultDemoMode() const;
    std::vector<KitLabel*> debugDirectionPillLabels() const;
    const std::optional<GestureRule>& rule() const { return rule_; }
    double elapsed() const { return elapsed_; }
    int reduceMotionStepIndex() const { return stepIndex_; }
    bool isAnimationTimerRunning() const { return timer_.has_value(); }

    MouseTriggerDiagramView* mouseStage() const { return mouseStage_; }
    StrokeAnimationStageView* strokeStage() const { return strokeStage_; }
    VirtualResultStageView* resultStage() const { return resultStage_; }
    KitLabel* captionLabel() const { return captionLabel_; }
    KitLabel* stepDetailLabel() const { return stepDetailLabel_; }
    const std::vector<DemoDirectionPill*>& directionPills() const { return pills_; }

    // Holds the animation still at a moment of its timeline (paused there), as a picture of it.
    void showStill(double seconds);
    // The system's accessibility options (less motion) changed.
    void handleAccessibilityDisplayOptionsChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setState(PlaybackState state, bool report = true);
    void startAnimationTimer();
    void stopAnimationTimer();
    void handleAnimationTick();
    void renderCurrentFrame();
    void rebuildDirectionPills();
    void layoutParts();
    void setPressed(bool pressed);
    void setResultProgress(double value, bool always);
    void lightPill(std::optional<int> index);
    void setStroke(bool overview, double fraction, std::optional<int> segment, bool cursor);
    bool guarded() const { return rule_ && !geometry_.tokens.empty(); }

    std::optional<GestureRule> rule_;
    std::optional<std::string> bundleId_;
    TriggerButtonType triggerButton_ = TriggerButtonType::rightMouse;
    SideButtonMappingConfig sideButtons_;
    QColor strokeColor_;
    PlaybackState state_ = PlaybackState::idle;
    std::optional<bool> reduceMotionOverride_;
    GestureTrajectoryGeometry geometry_;
    double elapsed_ = 0;
    double lastTickUptime_ = 0;
    std::optional<platform::TimerHandle> timer_;
    int stepIndex_ = 0;
    QMetaObject::Connection motionConnection_;

    MouseTriggerDiagramView* mouseStage_;
    StrokeAnimationStageView* strokeStage_;
    VirtualResultStageView* resultStage_;
    QWidget* pillsContainer_;
    KitLabel* captionLabel_;
    KitLabel* stepDetailLabel_;
    std::vector<DemoDirectionPill*> pills_;
};

} // namespace morvane::app
