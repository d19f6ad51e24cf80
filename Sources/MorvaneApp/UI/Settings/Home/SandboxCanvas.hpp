#pragma once

#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// The home page's practice pad: any mouse button pressed on it starts a stroke, every drag adds
// a point; the owner hears each change. A practice surface: the engine leaves strokes drawn over
// it to the pad. Points are in the pad's own coordinates (y down).
class SandboxCanvas : public QWidget, public LocalGesturePracticeSurface {
public:
    explicit SandboxCanvas(QWidget* parent = nullptr);

    const std::vector<QPointF>& points() const { return points_; }
    // Setting the points directly tells no one.
    void setPoints(std::vector<QPointF> points);
    bool isActivelyDrawing() const { return drawing_; }
    void setStrokeColor(QColor color);
    void setStrokeWidth(double width);
    QColor strokeColor() const { return strokeColor_; }
    double strokeWidth() const { return strokeWidth_; }
    void setGuidePromptKey(std::string key) { promptKey_ = std::move(key); update(); }
    std::function<void(const std::vector<QPointF>&)> onStrokeUpdated;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::vector<QPointF> points_;
    bool drawing_ = false;
    bool hovered_ = false;
    QColor strokeColor_ = QColor(10, 132, 255);
    double strokeWidth_ = 4.5;
    std::string promptKey_ = "studio.canvas.guide";
};

} // namespace morvane::app
