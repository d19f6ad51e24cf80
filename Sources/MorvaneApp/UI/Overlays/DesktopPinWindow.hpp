#pragma once

#include "MorvaneApp/UI/Common/HUDChrome.hpp"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTextEdit;

namespace morvane::app {

// Where a pinned item's window goes, in the designs' coordinates (origin bottom left, y up).
namespace DesktopPinLayout {
// An image's window: 180…640 wide, 120…480 high.
QSizeF imageWindowSize(QSizeF imageSize);
inline constexpr QSizeF textWindowSize{340, 220};
// The visible frame of the first screen holding the point, else the main screen's.
QRectF visibleFrame(std::optional<QPointF> point, const HUDAnchorGeometry::ScreenLayout& layout);
// At the point (its bottom-left corner), or centred without one; kept 20 inside the visible
// frame, the left and bottom margins winning when it does not fit.
QRectF frame(QSizeF size, std::optional<QPointF> point, const HUDAnchorGeometry::ScreenLayout& layout);
} // namespace DesktopPinLayout

// A floating window that keeps one image or text above the others, like a note pinned to the
// desktop, with a small bar to cycle its opacity and copy the item. Offered by no part of the
// program: only the result bubble and the smart lens, which are never shown, pin things.
class DesktopPinWindow {
public:
    static DesktopPinWindow& shared();
    DesktopPinWindow();
    ~DesktopPinWindow();

    void pinImage(const QImage& image, std::optional<QPointF> at);
    void pinText(const std::string& text, const std::optional<std::string>& title, std::optional<QPointF> at);
    void toggleOpacity();
    void copyContent();
    void closePin();

    const std::vector<double>& opacityLevels() const { return opacityLevels_; }
    int currentOpacityIndex() const { return currentOpacityIndex_; }
    const std::optional<QImage>& currentImage() const { return currentImage_; }
    const std::optional<std::string>& currentText() const { return currentText_; }
    QWidget& window() { return *window_; }
    // The screens the window is kept on; the live ones when unset.
    std::optional<HUDAnchorGeometry::ScreenLayout> screens;

private:
    void show(QSizeF size, std::optional<QPointF> at);

    std::unique_ptr<QWidget> window_;
    QLabel* imageView_ = nullptr;
    QTextEdit* textView_ = nullptr;
    QWidget* controlsBar_ = nullptr;
    HUDHeaderIconButton* opacityButton_ = nullptr;
    HUDHeaderIconButton* copyButton_ = nullptr;
    std::optional<QImage> currentImage_;
    std::optional<std::string> currentText_;
    std::vector<double> opacityLevels_{1.0, 0.8, 0.5};
    int currentOpacityIndex_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
