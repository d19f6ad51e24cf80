#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoScenes.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// The demonstration's left stage: a mouse seen from above, the button to hold tinted, with
// "Hold" or "Release" under it. Passive: the demonstration sets both properties and repaints.
class MouseTriggerDiagramView : public QWidget {
public:
    explicit MouseTriggerDiagramView(QWidget* parent = nullptr);
    TriggerButtonType triggerButton = TriggerButtonType::rightMouse;
    bool isPressed = false;

    struct Geometry {
        QRectF body;
        double splitY = 0;
        QRectF wheel, upperSide, lowerSide;
        std::optional<QRectF> keyCap; // the three left-button triggers only
        double captionTop = 0;
    };
    // The drawing's parts for a view size (top-down), the modifier cap `capWidth` wide, with room
    // under the mouse for a caption `captionHeight` tall: the mouse gets smaller in a low stage.
    static Geometry geometry(QSizeF size, TriggerButtonType trigger, double capWidth = 20, double captionHeight = 14);
    // The caption's line height in the font it is drawn in.
    static double captionHeight();
    // The cap's text as the key is named here, for the left-button triggers.
    static std::optional<QString> modifierCapText(TriggerButtonType trigger);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// The middle stage: the pattern's dashed track, the stroke grown to `currentPathFraction`, a start
// dot and a cursor dot; in the step mode the whole stroke with numbered badges. Only displays:
// the demonstration sets the values and asks for rebuildPaths() or refreshProgress().
class StrokeAnimationStageView : public QWidget {
public:
    explicit StrokeAnimationStageView(QWidget* parent = nullptr);

    GestureTrajectoryGeometry geometry;
    QColor strokeColor;
    double currentPathFraction = 1;
    std::optional<int> highlightedSegment;
    bool isReduceMotionOverview = false;
    bool showCursorDot = false;

    void applyColors();
    void rebuildPaths();
    void refreshProgress();

    struct Badge {
        QPointF center;
        int number = 0;
        bool highlighted = false;
    };
    // What the last rebuild and refresh left to draw.
    const std::vector<QPointF>& fittedPoints() const { return points_; }
    const std::vector<Badge>& badges() const { return badges_; }
    bool hasTrack() const { return points_.size() >= 2; }
    double strokeOpacity() const { return strokeOpacity_; }
    double strokeEnd() const { return strokeEnd_; }
    std::optional<QLineF> highlightLine() const { return highlightLine_; }
    bool highlightsWholeTrack() const { return highlightWhole_; }
    std::optional<QPointF> cursorCenter() const { return cursor_; }
    static constexpr double inset = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<QPointF> computeFittedPoints() const;
    std::vector<QPointF> points_;
    QPainterPath track_;
    std::vector<Badge> badges_;
    double strokeOpacity_ = 1;
    double strokeEnd_ = 1;
    std::optional<QLineF> highlightLine_;
    bool highlightWhole_ = false;
    std::optional<QPointF> cursor_;
};

// The right stage: what the action does, played by `progress` (0 to 1) as a small scene: key caps
// pressed, a system symbol lit, a window moving, a tab closing. It only draws.
class VirtualResultStageView : public QWidget {
public:
    explicit VirtualResultStageView(QWidget* parent = nullptr);
    ActionModel action = ActionModel::none();
    std::optional<std::string> bundleId;
    std::string actionTitle;
    double progress = 0;

    ResultDemoMode currentMode() const;

    struct KeyCapRow {
        std::vector<QRectF> caps;
        bool compact = false;
        double fontSize = 12.5;
        double captionTop = 0;
    };
    // The key caps for a stage size: regular caps, or compact ones when the row is too wide.
    static KeyCapRow keyCapRow(const TextMeasurer& m, const QStringList& labels, QSizeF size, bool pressed);
    // A symbol of the scene as the bundled set draws it: the name itself or its nearest relative
    // there; none when the set has nothing like it (then only the badge and caption are drawn).
    static std::optional<QString> bundledSymbol(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void drawCaption(QPainter& p, const QString& text, bool highlighted, double top);
    void drawSymbolScene(QPainter& p, const QString& symbolName, const QString& title, bool dark);
    void drawShortcutScene(QPainter& p, const ShortcutAction& s, bool dark);
    void drawWindowScene(QPainter& p, WindowActionType action, bool dark);
    void drawCloseTabScene(QPainter& p, bool dark);
};

} // namespace morvane::app
