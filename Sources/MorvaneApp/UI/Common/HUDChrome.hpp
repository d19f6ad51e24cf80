#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace morvane::app {

// The overlay levels, so that overlays stack in a fixed order above ordinary windows. On X11 all
// three are "above" + sticky; their order among our own windows is the raise order.
namespace HUDWindowLevel {
inline constexpr int panel = 23;
inline constexpr int trail = 24;
inline constexpr int interactive = 25;
} // namespace HUDWindowLevel

// Stretchable rounded masks, one per radius in half-point steps, shared by every container.
namespace HUDRoundedMaskCache {
inline constexpr double stretchableCenterSpan = 4;
// 12 when not finite; else to the nearest half point, at least 2.
double quantizedRadius(double radius);
// The radius a container of this size applies for a requested radius: bounded by half the
// shorter side (floored) when both sides exceed 4, at least 2, quantized.
double effectiveRadius(double requested, double width, double height);
// ten times the quantized radius.
int cacheKey(double radius);
// The mask of side 2r + 4 (a black rounded rectangle on clear); cached.
QImage maskImage(double cornerRadius);
std::size_t cachedCount();
// The mask stretched to `size` (corners kept, the centre stretched), at `scale`; none when
// the bitmap cannot be made.
std::optional<QImage> rasterizedStretchedMask(QSizeF size, double cornerRadius, double scale);
} // namespace HUDRoundedMaskCache

// Placement beside an anchor, in the designs' screen coordinates: origin at the bottom left of
// the primary screen, y up ("below" is lower on screen).
namespace HUDAnchorGeometry {
struct Screen {
    QRectF frame;
    QRectF visibleFrame;
};
struct ScreenLayout {
    std::vector<Screen> screens; // in the system's order; the first is the main screen
    QPointF pointer;
};
// The live layout from Qt's screens, flipped into the designs' coordinates.
ScreenLayout liveLayout();
// Qt's screens as (frame, visible frame) in window-server coordinates (y down), the main one first.
std::vector<std::pair<QRectF, QRectF>> liveScreenAreas();
// The visible frame of the first screen whose frame, grown by 2 on every side, holds `pointer`
// (window-server coordinates), else of the first (main) screen, else `fallback`.
QRectF workAreaUnder(QPointF pointer, const std::vector<std::pair<QRectF, QRectF>>& framesAndVisibleFrames, const QRectF& fallback);
// Qt's global (y down) rectangle to the designs' coordinates and back, about the primary screen.
QRectF fromQtGlobal(const QRectF& rect);
QRectF toQtGlobal(const QRectF& rect);

std::optional<std::size_t> bestScreenIndex(const QRectF& rect, const std::vector<QRectF>& screenFrames);
QRectF normalizedAnchorRect(const QRectF& anchor, const ScreenLayout& layout);
QRectF visibleFrame(const QRectF& anchor, const ScreenLayout& layout);
QRectF panelFrame(QSizeF size, const QRectF& anchor, double gap, bool verticalOnly, const ScreenLayout& layout);
} // namespace HUDAnchorGeometry

// The rounded frosted container every overlay panel puts its content into: a translucent tinted
// fill (opaque without a compositor), the content host, and a hairline border on top that never
// takes clicks and follows the appearance.
class HUDRoundedGlassContainerView : public QWidget {
    Q_OBJECT
public:
    enum class Material { hudWindow, popover, menu };
    HUDRoundedGlassContainerView(QRectF frame, double cornerRadius, Material material, std::optional<double> fixedBorderWidth,
                                 double darkBorderAlpha, double lightBorderAlpha, bool claimsArrowCursor, QWidget* parent = nullptr);

    // Panel content goes here: it lies above the glass and below the border.
    QWidget* contentHostView() const { return contentHost_; }
    void addContent(QWidget* view);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double appliedCornerRadius() const { return appliedCornerRadius_; }
    void setFixedBorderWidth(std::optional<double> width);
    void setDarkBorderAlpha(double alpha);
    void setLightBorderAlpha(double alpha);
    bool claimsArrowCursor() const { return claimsArrowCursor_; }
    void setClaimsArrowCursor(bool claims);
    void setOnEffectiveAppearanceChanged(std::function<void()> callback) { onAppearanceChanged_ = std::move(callback); }
    // Without a compositor there is no translucency: the glass is drawn opaque.
    void setOpaque(bool opaque) { opaque_ = opaque; update(); }

    // The border as it is drawn now.
    double borderWidth() const;
    QColor borderColor() const;
    QColor glassColor() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncLayout();

    double cornerRadius_;
    Material material_;
    std::optional<double> fixedBorderWidth_;
    double darkBorderAlpha_;
    double lightBorderAlpha_;
    bool claimsArrowCursor_;
    bool opaque_ = false;
    double appliedCornerRadius_ = 0;
    QWidget* contentHost_;
    QWidget* borderOverlay_;
    std::function<void()> onAppearanceChanged_;
};

// The small hover-tinted icon button of panel headers (28 × 28).
class HUDHeaderIconButton : public QAbstractButton {
    Q_OBJECT
public:
    HUDHeaderIconButton(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);
    void setHoverTint(KitColor tint) { hoverTint_ = std::move(tint); }
    KitColor hoverTint() const { return hoverTint_; }
    void setCircular(bool circular) { circular_ = circular; update(); }
    // Another symbol, and the tint it rests in (the secondary label colour when none).
    void setSymbol(const QString& icon, std::optional<KitColor> restingTint = std::nullopt) {
        icon_ = icon;
        restingTint_ = std::move(restingTint);
        update();
    }
    QString symbol() const { return icon_; }
    bool isCircular() const { return circular_; }
    double cornerRadius() const { return circular_ ? height() / 2.0 : 7.0; }
    bool isHovering() const { return hovering_; }
    // The wash and the icon tint of the current hover state.
    QColor washColor() const;
    KitColor iconTint() const;
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    KitColor hoverTint_ = ModernTheme::secondaryLabel();
    std::optional<KitColor> restingTint_;
    bool circular_ = false;
    bool hovering_ = false;
};

} // namespace morvane::app
