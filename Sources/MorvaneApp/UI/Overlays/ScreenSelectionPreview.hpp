#pragma once

#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace morvane::app {

// The outline of a captured region with its size, in window-server coordinates (y down).
namespace ScreenSelectionPreviewLayout {
struct Layout {
    QRectF panel;        // the region, grown upwards by the band when there is one
    double topExtra = 0; // 24 for a region narrower than 90, else 0
    QRectF region;       // in the panel
    QString label;       // "320 × 180"
};
// None for a region 8 points or less in either side (after making it integral).
std::optional<Layout> layout(const QRectF& region);
// The size pill in the panel (y down), for the label's measured size.
QRectF pill(const Layout& layout, QSizeF textSize);
} // namespace ScreenSelectionPreviewLayout

// A click-through outline of a captured screen region with a small size pill, fading out by
// itself after a while. Only the smart lens, which the program never shows, would use it.
class ScreenSelectionPreviewHUD {
public:
    static constexpr double orderOutDelay = 0.16;
    static ScreenSelectionPreviewHUD& shared();
    ScreenSelectionPreviewHUD();
    ~ScreenSelectionPreviewHUD();

    void show(const QRectF& region, double duration);
    void hide();

    std::int64_t dismissGeneration() const { return dismissGeneration_; }
    QWidget& window() { return *window_; }
    const std::optional<ScreenSelectionPreviewLayout::Layout>& current() const { return layout_; }

private:
    std::unique_ptr<QWidget> window_;
    std::optional<ScreenSelectionPreviewLayout::Layout> layout_;
    platform::TimerHandle dismissWorkItem_;
    platform::TimerHandle orderOut_;
    std::int64_t dismissGeneration_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
