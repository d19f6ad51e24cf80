#pragma once

#include "MorvaneApp/UI/Overlays/CheatSheet.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What the trail canvas draws, as one value: the trail window writes a whole new record at every
// step and the canvas only draws what it is given. Points are in the canvas's own coordinates
// (origin at the top left of the covered screen, y down).
struct GestureCanvasData {
    std::vector<QPointF> points;
    std::string pattern;
    std::optional<std::string> candidateActionName;
    QColor strokeColor = systemBlue();
    double strokeWidth = 4.5;
    // The stroke itself (the trail setting); the plates show either way.
    bool showsStroke = true;
    bool showsActionBadge = true;
    std::optional<QPointF> coachOrigin;
    std::vector<GestureCoachSuggestion> coachSuggestions;
    bool coachVisible = false;
    bool cheatSheetVisible = false;
    std::vector<GestureRule> activeRules;
    std::optional<std::string> activeAppName;
    std::optional<std::string> activeAppBundleId;
    std::optional<GestureCheatSheetSnapshot> cheatSheetSnapshot;
    std::optional<std::string> completionMessage;
    bool completionSucceeded = false;

    static QColor systemBlue() { return QColor(10, 132, 255); }
    static QColor systemRed() { return QColor(255, 69, 58); }
};

// Where the canvas draws each part of a record: pure geometry, so the dirty region and the
// visible shape of an uncomposited window follow what is drawn.
namespace GestureCanvasLayout {
// Rounded to whole points and grown by the line width and its glow.
// `glow` false: the line alone (a shaped window without a compositor draws no glow).
QRect strokeSegmentBounds(QPointF a, QPointF b, double width, bool glow = true);
// The candidate-action badge below and right of the last point, kept inside `canvas`.
std::optional<QRect> badgeRect(const GestureCanvasData& data, QSizeF textSize, QSize canvas);
// The coach bubble beside the start point, kept inside `canvas`.
std::optional<QRect> coachRect(const GestureCanvasData& data, QSizeF contentSize, QSize canvas);
// The result text centred under the stroke's last point, kept inside `canvas`.
std::optional<QRect> completionRect(const GestureCanvasData& data, QSizeF textSize, QSize canvas);
} // namespace GestureCanvasLayout

// The trail canvas: a transparent widget that draws a record. setData() repaints only what
// changed: the new stretch of a growing stroke and the plates whose place or text moved.
class GestureCanvasView : public QWidget {
public:
    explicit GestureCanvasView(QWidget* parent = nullptr);

    const GestureCanvasData& data() const { return data_; }
    void setData(GestureCanvasData data);
    // Without a compositor the window is opaque and shaped to what is drawn: no glow then, so
    // the shape can hug the line, and what shows of the window's own background inside the
    // shape is the plates' dark colour.
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }
    // Everything the current record draws (the stroke's segments and its plates).
    QRegion paintedRegion() const;
    // The region the last setData() asked to repaint.
    QRegion lastDirtyRegion() const { return lastDirty_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Plates {
        std::optional<QRect> badge, coach, completion, cheatSheet;
    };
    Plates platesFor(const GestureCanvasData& data) const;
    QSizeF badgeTextSize(const GestureCanvasData& data) const;
    QSizeF coachContentSize(const GestureCanvasData& data) const;
    QSizeF completionTextSize(const GestureCanvasData& data) const;

    GestureCanvasData data_;
    Plates plates_;
    QRegion lastDirty_;
    bool opaque_ = false;
    // The badge's text changes only with the candidate and the pattern, not with each move.
    struct BadgeMeasure {
        std::optional<std::string> title;
        std::string pattern;
        QSizeF size;
    };
    mutable std::optional<BadgeMeasure> badgeMeasure_;
};

} // namespace morvane::app
