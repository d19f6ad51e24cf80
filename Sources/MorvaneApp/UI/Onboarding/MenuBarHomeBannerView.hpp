#pragma once

#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"

#include <QWidget>

namespace morvane::app {

class KitLabel;

// A small drawing of where the program lives: the panel's tray with its icon beside a battery
// level and a clock, or, on a desktop without a tray, the program's own small window.
class MenuBarMiniIllustrationView : public QWidget {
    Q_OBJECT
public:
    MenuBarMiniIllustrationView(bool tray, QWidget* parent = nullptr);
    bool showsTray() const { return tray_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool tray_;
};

// The finish step's banner: the program has no entry in the panel's task list and lives in the
// tray (or in its own window when the desktop has no tray). Reacts to no input.
class MenuBarHomeBannerView : public ModernCardBox {
    Q_OBJECT
public:
    static constexpr double previewWidth = 196;
    MenuBarHomeBannerView(bool tray, QWidget* parent = nullptr);
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* descLabel() const { return descLabel_; }
    MenuBarMiniIllustrationView* preview() const { return preview_; }
    // The description's wrapped height at the banner's text width for a banner `width` wide.
    double descriptionHeight(double width) const;
    // The height that holds the title (wrapped where it is long) and the description for a
    // banner `width` wide.
    double fittingHeight(double width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    ModernIconChipView* chip_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* descLabel_ = nullptr;
    MenuBarMiniIllustrationView* preview_ = nullptr;
};

} // namespace morvane::app
