#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "Platform/Geometry.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// The freehand drawing pad: records the pointer positions of one stroke while any mouse button is
// held inside it, draws them as a glowing line over the drafting well, and hands the whole point
// list to its owner after every press and every drag step (never on release). It recognises
// nothing itself. A local practice surface: a stroke drawn on it runs no rule.
class StudioCanvasView : public QWidget, public LocalGesturePracticeSurface {
    Q_OBJECT
public:
    explicit StudioCanvasView(QWidget* parent = nullptr);

    // The stroke in view coordinates (y down). An owner that assigns it asks for a repaint itself.
    std::vector<platform::Point> points;
    KitColor strokeColor = ModernTheme::accentCyan();
    std::optional<QColor> strokeColorOverride; // a configured trail colour
    double strokeWidth = 4.5;
    double cornerRadius = 12;
    std::optional<std::string> customGuidePromptKey;
    std::function<void(const std::vector<platform::Point>&)> onStrokeUpdated;

    bool isHovered() const { return hovered_; }
    bool isActivelyDrawing() const { return drawing_; }
    QColor resolvedStrokeColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool hovered_ = false;
    bool drawing_ = false;
};

} // namespace morvane::app
