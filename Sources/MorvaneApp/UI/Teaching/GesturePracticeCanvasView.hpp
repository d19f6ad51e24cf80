#pragma once

#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Recognition/GesturePracticeEvaluation.hpp"
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace morvane::app {

// The box a rule's stroke is practised in: the target drawn as a dashed guide with a start
// marker, a stroke captured from this window's own mouse events with any button, a live hint
// after every move and a verdict at the release, the stroke tinted by it. A practice surface: the
// event tap leaves strokes started on it to the window. It never runs an action.
class GesturePracticeCanvasView : public QWidget, public LocalGesturePracticeSurface {
public:
    explicit GesturePracticeCanvasView(QWidget* parent = nullptr);

    const std::optional<GestureRule>& targetRule() const { return targetRule_; }
    // A new target clears the stroke (a stroke being drawn ends without a verdict).
    void setTargetRule(std::optional<GestureRule> rule);
    std::vector<GestureRule> activeRules;
    double minSegmentLength = 25;
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(QColor color);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    TriggerButtonType triggerButton = TriggerButtonType::rightMouse;

    const std::vector<QPointF>& userPoints() const { return points_; }
    bool isDrawing() const { return drawing_; }
    std::optional<QColor> outcomeColor() const { return outcome_; }
    bool isHovered() const { return hovered_; }

    std::function<void()> onStrokeBegan;
    std::function<void(const GesturePracticeLiveFeedback&)> onLiveFeedback;
    std::function<void(const GesturePracticeEvaluation&)> onStrokeEvaluated;
    // Escape while no stroke is being drawn: called where set (the window it stands in closes);
    // otherwise the key is swallowed.
    std::function<void()> onEscapeWhileIdle;

    void clearUserStroke();
    void cancelCurrentStroke();

    // The guide's fitted points and where "Start here" goes for a measured label size.
    std::vector<QPointF> guidePoints() const;
    static QPointF startLabelOrigin(QPointF firstPoint, QSizeF labelSize, double canvasWidth);
    static constexpr double guideInset = 34;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<platform::Point> platformPoints() const;
    std::optional<GestureRule> targetRule_;
    GestureTrajectoryGeometry geometry_;
    QColor strokeColor_;
    double strokeWidth_ = 4.5;
    std::vector<QPointF> points_;
    bool drawing_ = false;
    std::optional<QColor> outcome_;
    bool hovered_ = false;
};

} // namespace morvane::app
