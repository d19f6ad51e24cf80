#pragma once

#include "MorvaneApp/AppState/OnboardingDeviceSetup.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class KitLabel;
class ModernFilterSegmentBar;
class ModernToggleRow;

// The device step's preview: three cards in a clipped list that moves with the wheel, 14 points a
// notch within 0...120, easing there when smooth scrolling is on. Drawn top-down.
class ScrollPreviewStripView : public QWidget {
    Q_OBJECT
public:
    // `eases`: false in a test process, where the list jumps to its target.
    explicit ScrollPreviewStripView(bool eases, QWidget* parent = nullptr);
    double currentOffset() const { return currentOffset_; }
    double targetOffset() const { return targetOffset_; }
    bool isEasing() const { return animTimer_ && animTimer_->isActive(); }
    // `deltaY` in notches (positive: away from the person).
    void applyScroll(double deltaY, bool inverted, bool smooth);
    // One tick of the easing timer (tests drive it).
    void easeTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool eases_;
    double currentOffset_ = 0;
    double targetOffset_ = 0;
    QPointer<QTimer> animTimer_;
};

// The device step's body: a bar to pick the mouse or the touchpad by hand, a line saying what a
// scroll inside it detected (or which scroll tools run beside the program), and the chosen mode's
// content with the switches that write the scrolling settings at once.
class OnboardingDeviceTestView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // The stored configuration, or none without an application state (the defaults are shown).
        std::function<std::optional<AppConfig>()> read;
        // A direct write of one setting; nothing without an application state.
        std::function<void(const std::function<void(AppConfig&)>&)> write;
        // The running scroll tools, asked once; none skips the check (a test process).
        std::function<std::vector<std::string>()> scrollConflicts;
        bool eases = true;
    };
    OnboardingDeviceTestView(QRectF frame, Hooks hooks, QWidget* parent = nullptr);

    int currentModeIndex() const { return currentModeIndex_; }
    void selectMode(int index, bool announceDetection);
    // What a scroll event tells: the detected device, the strip moved for a wheel.
    void handleScroll(const OnboardingDeviceSetup::ScrollSample& sample);
    ModernFilterSegmentBar* segmentBar() const { return segmentBar_; }
    KitLabel* detectionLabel() const { return detectionLabel_; }
    ScrollPreviewStripView* scrollStripView() const { return scrollStripView_; }
    QWidget* modeContainer() const { return modeContainer_; }
    int rebuildCount() const { return rebuilds_; }
    void relayout();
    // The height its content needs at its width, from its last layout; told when that changes
    // with the mode.
    double leastHeight() const { return leastHeight_; }
    std::function<void()> onLeastHeightChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuildModeContent();
    GeneralSettings readGeneral() const;
    ModernToggleRow* makeRow(const char* icon, const char* titleKey, const char* subtitleKey, const char* identifier, bool on,
                             std::function<void(AppConfig&, bool)> field, double width, QWidget* parent);

    Hooks hooks_;
    ModernFilterSegmentBar* segmentBar_ = nullptr;
    KitLabel* detectionLabel_ = nullptr;
    QWidget* modeContainer_ = nullptr;
    QPointer<ScrollPreviewStripView> scrollStripView_;
    // Lays the mode's content out and answers the least height it needs.
    std::function<double(QRectF)> activeModeRelayout_;
    double leastHeight_ = 0;
    int currentModeIndex_ = 0;
    int rebuilds_ = 0;
    OnboardingDeviceSetup::ScrollDeviceDetector detector_;
};

} // namespace morvane::app
