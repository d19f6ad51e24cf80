#pragma once

#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// A free drawing surface for gestures: a stroke held with either button shows its trail, the
// pattern so far and the global rule it would run; the release shows which rule was recognised
// (or that none was) and 2.5 seconds later the canvas clears itself. It can also draw one of six
// shapes, or a circle, point by point as a demonstration. A practice surface: right-button strokes
// over it reach the view instead of running a rule. Drawn top-down.
class InteractiveGesturePracticeCanvas : public QWidget, public LocalGesturePracticeSurface {
    Q_OBJECT
public:
    static inline const QString circleGlyph = QStringLiteral("\u2B55\uFE0F");
    static constexpr int userClearMs = 2500;
    static constexpr int demoClearMs = 3000;

    explicit InteractiveGesturePracticeCanvas(QWidget* parent = nullptr);
    ~InteractiveGesturePracticeCanvas() override;

    // The configuration the rules are looked up in (the stored one unless a test says otherwise).
    std::function<AppConfig()> readConfiguration;
    // `animates`: false in a test process, where the timers are left to the test.
    bool animates = true;
    std::function<void()> onCanvasCleared;
    std::function<void()> onUserStrokeStarted;

    void playDemoAnimation(const std::string& pattern, const QString& actionName);
    void playDemoCircleAnimation(const QString& actionName);

    void beginStroke(QPointF point);
    void extendStroke(QPointF point);
    void endStroke();
    // What the timers run (tests drive them).
    void demoTick();
    void clearCanvas();

    const std::vector<QPointF>& points() const { return points_; }
    const QString& currentPattern() const { return currentPattern_; }
    const std::optional<QString>& detectedAction() const { return detectedAction_; }
    const std::optional<QString>& successFeedback() const { return successFeedback_; }
    bool isDrawing() const { return isDrawing_; }
    bool isGhostDemo() const { return isGhostDemo_; }
    // A clear is due (its timer runs, or, without animations, waits for the test to fire it).
    bool isClearPending() const { return clearDue_; }
    bool isDemoRunning() const { return demoTimer_ && demoTimer_->isActive(); }

    // The demonstration's points for a pattern around a centre (none for a pattern without a shape).
    static std::vector<QPointF> demoPath(const std::string& pattern, QPointF centre);
    static std::vector<QPointF> circlePath(QPointF centre);
    // Where the live label's pill goes for its size beside the last point.
    static QRectF liveLabelRect(QPointF last, QSizeF pill, QSizeF bounds);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    AppConfig configuration() const;
    std::optional<QString> ruleName(const std::string& pattern, bool closedLoop) const;
    void startDemo(std::vector<QPointF> path, const QString& shown, const QString& actionName, int intervalMs);
    void scheduleClear(int ms);

    GestureRecognizer recognizer_{20, false, true};
    GestureRecognizer diagonalRecognizer_{20, true, true};
    std::vector<QPointF> points_;
    QString currentPattern_;
    std::optional<QString> detectedAction_;
    bool isDrawing_ = false;
    bool isGhostDemo_ = false;
    std::optional<QString> successFeedback_;
    QPointer<QTimer> resetTimer_;
    QPointer<QTimer> demoTimer_;
    std::vector<QPointF> demoPath_;
    std::size_t demoNext_ = 0;
    bool clearDue_ = false;
    QString demoShown_, demoAction_;
};

} // namespace morvane::app
