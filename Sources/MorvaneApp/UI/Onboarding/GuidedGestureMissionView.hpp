#pragma once

#include "MorvaneApp/AppState/OnboardingMissions.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace morvane::app {

class KitLabel;
class OnScreenClock;
class ModernCategoryBadge;
class ModernGlassButton;

// The missions' stage: a small mock browser window on which a stroke is drawn with any button and
// judged by the four-way recogniser; a right stroke shows its result on the mock window (it
// maximises, the page goes back, the tab closes). Nothing leaves the stage. A practice surface,
// so the engine leaves strokes started on it to the window. Drawn top-down.
class MissionCanvasStageView : public QWidget, public LocalGesturePracticeSurface {
    Q_OBJECT
public:
    // `animates`: the guide path pulses and the trace clears after its delays (not in a test process).
    explicit MissionCanvasStageView(bool animates, QWidget* parent = nullptr);
    ~MissionCanvasStageView() override;

    void configure(int missionIndex, const std::string& targetPattern);
    void playDemo();
    void stopAnimations();
    // One tick of the demonstration timer (tests drive it).
    void demoTick();

    // Stroke capture, in the stage's own top-down coordinates.
    void beginStroke(QPointF point);
    void continueStroke(QPointF point);
    void endStroke();

    int missionIndex() const { return missionIndex_; }
    const std::string& targetPattern() const { return targetPattern_; }
    const std::string& currentPattern() const { return currentPattern_; }
    const std::vector<QPointF>& points() const { return points_; }
    bool isDrawing() const { return isDrawing_; }
    bool isDemoPlaying() const { return isDemoPlaying_; }
    bool missionVisualCompleted() const { return missionVisualCompleted_; }
    // The guide path's pulse: a few rounds each time the stage is seen anew or shows a new
    // mission, then a still frame.
    static constexpr int pulseTickMs = 1000 / 24;
    static constexpr int pulseTicksPerRound = 40;
    static constexpr int pulseRounds = 3;
    bool isPulsing() const;
    bool isPulseResting() const;
    // Phase of the guide path's crawl (the gallery fixes it).
    void setPulsePhase(double phase) { pulsePhase_ = phase, update(); }
    // The guide path's bounds, the part the pulse repaints (empty while none is shown).
    QRectF guideArea() const;
    // The demonstration's points still to come.
    std::size_t demoPointsLeft() const { return demoPath_.size() - demoNext_; }

    std::function<void(const OnboardingMissions::Coaching&)> onCoachingStateChanged;
    std::function<void(bool success, const std::string& pattern)> onStrokeEvaluated;

    // The mock window's rectangle for the stage's size.
    static QRectF mockWindowRect(QSizeF size, int missionIndex, bool completed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startPulse();
    void schedulePulse();
    void pulseTick();
    bool animates_;
    GestureRecognizer recognizer_{20, false, true};
    int missionIndex_ = 0;
    std::string targetPattern_ = "R";
    std::vector<QPointF> points_;
    std::string currentPattern_;
    bool isDrawing_ = false;
    bool isDemoPlaying_ = false;
    bool missionVisualCompleted_ = false;
    double pulsePhase_ = 0;
    OnScreenClock* pulse_ = nullptr;
    int pulseTicks_ = 0;
    QPointer<QTimer> demoTimer_;
    std::vector<QPointF> demoPath_;
    std::size_t demoNext_ = 0;
    int strokeGeneration_ = 0;
};

// The missions step's body: the progress badge, the mission's title, the demonstration and skip
// buttons, the stage and the coaching line under it.
class GuidedGestureMissionView : public QWidget {
    Q_OBJECT
public:
    GuidedGestureMissionView(bool animates, QWidget* parent = nullptr);

    const OnboardingMissions::Progress& progress() const { return progress_; }
    int currentMissionIndex() const { return progress_.currentMissionIndex; }
    std::function<void()> onAllMissionsCompleted;
    // Whether a window dragged to the screen edge snaps here; unset counts as yes.
    std::function<bool()> edgeSnappingWorks;

    void playDemoClicked();
    void skipCurrentMission();
    void handleStrokeEvaluated(bool success, const std::string& pattern);
    void applyCoaching(const OnboardingMissions::Coaching& line);

    ModernCategoryBadge* missionBadge() const { return missionBadge_; }
    const QString& badgeText() const { return badgeText_; }
    bool badgeIsGreen() const { return badgeGreen_; }
    KitLabel* missionTitleLabel() const { return missionTitleLabel_; }
    KitLabel* coachLabel() const { return coachLabel_; }
    ModernGlassButton* demoButton() const { return demoButton_; }
    ModernGlassButton* skipMissionButton() const { return skipMissionButton_; }
    MissionCanvasStageView* stageCanvas() const { return stageCanvas_; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshMission();
    bool animates_;
    OnboardingMissions::Progress progress_;
    QString badgeText_;
    bool badgeGreen_ = false;
    ModernCategoryBadge* missionBadge_ = nullptr;
    KitLabel* missionTitleLabel_ = nullptr;
    ModernGlassButton* demoButton_ = nullptr;
    ModernGlassButton* skipMissionButton_ = nullptr;
    KitLabel* coachLabel_ = nullptr;
    MissionCanvasStageView* stageCanvas_ = nullptr;
};

} // namespace morvane::app
