#pragma once

#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include "Platform/Geometry.hpp"

#include <QPainter>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace morvane::app {

// The parts of a practice canvas that do not depend on the stroke, drawn top-down (y down).
namespace PracticeCanvasChrome {
struct WellColors {
    QColor top;
    QColor bottom;
};
WellColors wellFillColors(bool isDark);
// The dot grid's centres relative to the well's top-left corner.
std::vector<QPointF> dotGridPositions(double width, double height);
struct ReticleMetrics {
    double inset, arm, bend, lineWidth;
    bool operator==(const ReticleMetrics&) const = default;
};
ReticleMetrics reticleMetrics(double height);
double innerTrackAlpha(bool isDark, bool isHovered, bool isActive);
double borderAlpha(bool isDark, bool isHovered, bool isActive);
double reticleAlpha(bool isDark, bool isHovered, bool isActive);
// The prompt capsule and its text box for a prompt measured at `textSize` within `bounds`.
struct PromptGeometry {
    QRectF capsule;
    QRectF text;
    double cornerRadius;
};
std::optional<PromptGeometry> promptGeometry(const TextMeasurer& m, const QString& prompt, const QRectF& bounds);

// Draws the well and leaves its rounded clip installed (the canvas restores its state at the end).
void drawDraftingWell(QPainter& p, const QRectF& bounds, double cornerRadius, bool isDark, bool isHovered, bool isActive,
                      bool includeDotGrid, bool includeInnerTrack);
void drawCornerReticles(QPainter& p, const QRectF& bounds, bool isDark, bool isHovered, bool isActive);
void drawEmptyPromptCapsule(QPainter& p, const QString& prompt, const QRectF& bounds, bool isDark, bool isHovered);
void drawStrokeEndpoints(QPainter& p, std::optional<QPointF> first, std::optional<QPointF> last, const QColor& strokeColor);
// 0.2126 R + 0.7152 G + 0.0722 B of the colour as resolved for the appearance.
double relativeLuminance(const KitColor& color, const Appearance& appearance);
} // namespace PracticeCanvasChrome

// A marker for practice canvases: a widget class that inherits it is found by the hit tester.
class LocalGesturePracticeSurface {
public:
    virtual ~LocalGesturePracticeSurface() = default;
};

// Whether a screen point (window-server coordinates: Qt's global ones) lies on a visible practice
// surface of one of our own windows, and the rectangles of all of them. Main thread only; the
// engine's snapshot cache keeps the rectangles for the other threads.
namespace LocalPracticeHitTester {
bool containsQuartzPoint(platform::Point point);
std::vector<platform::Rect> collectVisibleQuartzRects(const QWidget* excluding = nullptr);
// The same, leaving out the window with this native window number.
std::vector<platform::Rect> collectVisibleQuartzRects(std::optional<std::uint32_t> excludingWindowNumber);
} // namespace LocalPracticeHitTester

} // namespace morvane::app
