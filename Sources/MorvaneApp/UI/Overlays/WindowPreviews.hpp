#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// The resize badge's geometry, in window-server coordinates (origin top left, y down).
namespace ResizeBadgeLayout {
inline constexpr double width = 148;
inline constexpr double height = 56;
struct ScreenArea {
    QRectF frame;
    QRectF visibleFrame;
};
// The panel's origin: the rectangle 6 points inside the panel touches the window's dragged corner
// or edge; then kept on the screen whose frame (grown by 40) holds the panel's centre, 2 points
// inside its visible frame (the top and left bounds win over the bottom and right ones).
QPointF badgeOrigin(WindowResizeAnchor anchor, const QRectF& window, const std::vector<ScreenArea>& screens);
// "1281 × 799": each side rounded (halves away from zero) and at least 1.
std::string sizeText(int width, int height);
std::pair<int, int> shownSize(const QRectF& window);
// The size pill inside the 136 × 44 area 6 points in from the panel's edges (top-left origin).
QRectF pillRect(WindowResizeAnchor anchor, double textWidth);
} // namespace ResizeBadgeLayout

// The translucent rounded rectangle where a dragged window will land. Click-through, above
// the windows, on every desktop; fades in over 0.12 s at every show and out at hide.
class QtSnapPreviewWindow final : public SnapPreviewWindow {
public:
    static constexpr double fadeDuration = 0.12;
    explicit QtSnapPreviewWindow(std::shared_ptr<PresentationLog> log);
    ~QtSnapPreviewWindow() override;
    void show(platform::Rect rect) override;
    void hide() override;

    QWidget& view() { return *view_; }
    bool isOrderedIn() const { return orderedIn_; }
    std::int64_t hideGeneration() const { return generation_; }

private:
    std::unique_ptr<QWidget> view_;
    QPointer<QPropertyAnimation> fade_;
    platform::TimerHandle fadeEnd_;
    std::int64_t generation_ = 0;
    bool orderedIn_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The badge over the corner or edge of a window being resized, with its size.
class QtResizePreviewWindow final : public ResizePreviewWindow {
public:
    static constexpr double fadeDuration = 0.09;
    explicit QtResizePreviewWindow(std::shared_ptr<PresentationLog> log);
    ~QtResizePreviewWindow() override;
    void show(platform::Rect frame, WindowResizeAnchor anchor) override;
    void hide() override;

    QWidget& view() { return *view_; }
    bool isOrderedIn() const { return orderedIn_; }
    std::optional<QPointF> lastOrigin() const { return lastOrigin_; }
    std::int64_t hideGeneration() const { return generation_; }
    // The screens the badge is kept on; the live ones when empty (tests set their own).
    std::vector<ResizeBadgeLayout::ScreenArea> screens;

private:
    std::unique_ptr<QWidget> view_;
    QPointer<QPropertyAnimation> fade_;
    platform::TimerHandle fadeEnd_;
    std::int64_t generation_ = 0;
    bool orderedIn_ = false;
    std::optional<QPointF> lastOrigin_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
