#pragma once

#include "MorvaneApp/AppState/General/MouseScrollLogic.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace morvane::app {

class EditorSegmentedControl;
class KitLabel;
class ModernGlassButton;
class SymbolImageView;

// The press-to-detect strip of the side-buttons card. Armed, it watches the application's mouse
// presses for a middle or side button, names the first one and hands its number on; the press
// itself goes on to the window. While it is armed in the focused window, its identifier sits in
// the bypass registry, so the event tap lets such presses through to the window.
class SideButtonDetectSlotView : public QWidget {
    Q_OBJECT
public:
    explicit SideButtonDetectSlotView(QWidget* parent = nullptr);
    ~SideButtonDetectSlotView() override;

    std::function<void(int)> onButtonDetected;

    bool isArmed() const { return armed_; }
    std::optional<int> lastDetectedButton() const { return lastDetected_; }
    std::uint64_t bypassTokenID() const { return token_; }
    KitLabel* statusLabel() const { return status_; }
    ModernGlassButton* actionButton() const { return button_; }

    void toggleArmedClicked();
    void startDetection();
    void stopDetection();
    // A press of that button number arrived (the platform's numbering: 2 middle, 3 and 4 thumb).
    void handleDetectedButton(int number);
    void syncBypassRegistration();

    // The platform's button number of a Qt mouse button; none for the left and right buttons.
    static std::optional<int> buttonNumber(Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void applyLook();

    bool armed_ = false;
    std::optional<int> lastDetected_;
    SymbolImageView* icon_ = nullptr;
    KitLabel* status_ = nullptr;
    ModernGlassButton* button_ = nullptr;
    std::uint64_t token_ = 0;
    bool filtering_ = false;
};

// The warning under the corner pop-ups when a configured corner is also one of the desktop's hot
// corners: an icon, a title, a body and two buttons, tinted orange, or red when critical.
class HotCornerConflictBannerView : public QWidget {
    Q_OBJECT
public:
    explicit HotCornerConflictBannerView(QWidget* parent = nullptr);
    HotCornerConflictSeverity severity = HotCornerConflictSeverity::warning;
    KitLabel* titleLabel() const { return title_; }
    KitLabel* bodyLabel() const { return body_; }
    ModernGlassButton* autoAvoidButton() const { return autoAvoid_; }
    ModernGlassButton* openSettingsButton() const { return openSettings_; }
    void applyLook();
    // Lays the banner out for the width and returns its height.
    double layoutForWidth(double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolImageView* icon_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* body_ = nullptr;
    ModernGlassButton* autoAvoid_ = nullptr;
    ModernGlassButton* openSettings_ = nullptr;
};

// A small live demonstration of stepped against eased scrolling: wheel input over its canvases (or
// its step button) moves a mock document and draws the motion curve with its frame rate. It keeps
// its own motion model and never changes the configuration or real scrolling.
class ScrollFeelPreviewView : public QWidget {
    Q_OBJECT
public:
    // The mock document with its scroll thumb.
    class TrackCanvasView : public QWidget {
    public:
        explicit TrackCanvasView(QWidget* parent = nullptr);
        double scrollOffset = 0;
        bool isSmoothMode = true;
        std::function<void(double)> onWheelDelta;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
    };
    // The curve of the last samples, the input pulses, a caption and the frame-rate label.
    class WaveformCanvasView : public QWidget {
    public:
        explicit WaveformCanvasView(QWidget* parent = nullptr);
        std::vector<double> samples;
        std::vector<double> rawPulses;
        bool isSmoothMode = true;
        std::function<void(double)> onWheelDelta;
        KitLabel* captionLabel = nullptr;
        KitLabel* fpsLabel = nullptr;

        // The curve drawn: the samples while one of them exceeds 0.01 (none with fewer than two of
        // them), else the mode's idle curve at 34 % strength.
        struct Curve {
            std::vector<double> values;
            bool live = false;
            double strength = 1;
            bool operator==(const Curve&) const = default;
        };
        static std::optional<Curve> curveFor(const std::vector<double>& samples, bool smooth);

    protected:
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
    };

    explicit ScrollFeelPreviewView(QWidget* parent = nullptr);
    ~ScrollFeelPreviewView() override;

    bool isSmoothMode = true;
    void syncModeControls();
    void modeChanged(int index);
    void nudgeClicked();
    void handleWheelDelta(double delta);

    const ScrollFeelModel& model() const { return model_; }
    bool isAnimating() const;
    EditorSegmentedControl* modeSegment() const { return mode_; }
    ModernGlassButton* nudgeButton() const { return nudge_; }
    TrackCanvasView* trackView() const { return track_; }
    WaveformCanvasView* waveformView() const { return waveform_; }
    // A wheel event's delta as the preview takes it: the vertical pixel delta, or 14 points a notch
    // for a wheel that reports none; negated, so that scrolling down moves the document up.
    static double wheelDelta(const QWheelEvent& event);
    // 150 points, or 178 where the title needs a row of its own above the controls.
    double preferredHeight(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relayout();
    double segmentLabelWidth() const;
    bool needsTitleRow(double width) const;
    void animationTick();
    void scheduleIdleReset();
    void stopTimers();
    void pushModel();
    void updateFPSLabel();
    double now() const;

    ScrollFeelModel model_;
    KitLabel* title_ = nullptr;
    EditorSegmentedControl* mode_ = nullptr;
    ModernGlassButton* nudge_ = nullptr;
    TrackCanvasView* track_ = nullptr;
    WaveformCanvasView* waveform_ = nullptr;
    QTimer* animation_ = nullptr;
    QTimer* idleReset_ = nullptr;
    QElapsedTimer clock_;
};

} // namespace morvane::app
