#pragma once

#include "MorvaneApp/AppState/Editor/StrokeStudioEvaluation.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::app {

class AppState;
class GesturePracticePanel;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernStrokePill;
class StudioCanvasView;

// The stroke studio page: a large pad on which any stroke is recognised as it is drawn, with the
// pattern, its length and the rule it would run where no application profile applies. From there
// the rule is edited or located, a rule is created for a free stroke, or a demonstration shown.
// Follows configuration changes (minimum stroke distance, trail colour and width). Main thread.
class GestureStudioPage : public QWidget {
    Q_OBJECT
public:
    explicit GestureStudioPage(std::shared_ptr<AppState> state, QWidget* parent = nullptr);
    ~GestureStudioPage() override;

    // Set by the settings window: show the rules page and reveal the rule there.
    std::function<void(const UUID& ruleID, const std::optional<UUID>& profileID)> onLocateRule;

    const StrokeStudioEvaluation& evaluation() const { return evaluation_; }
    StudioCanvasView* canvasView() const { return canvas_; }
    ModernStrokePill* patternPill() const { return pill_; }
    KitLabel* matchLabel() const { return matchLabel_; }
    KitLabel* statsLabel() const { return statsLabel_; }
    ModernGlassButton* editRuleButton() const { return editButton_; }
    ModernGlassButton* locateRuleButton() const { return locateButton_; }
    ModernGlassButton* createRuleButton() const { return createButton_; }

    void clearCanvas();
    void locateMatchedRuleClicked();
    void editMatchedRuleClicked();
    void createUnmatchedRuleClicked();
    void openDemoPracticeClicked();
    // Re-reads the stroke settings and re-evaluates the drawing (the configuration changed).
    void configurationChanged();
    // Shows a drawing as evaluated against a given configuration (renders without a state).
    void showDrawing(const std::vector<platform::Point>& points, const AppConfig& config);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void strokeUpdated(const std::vector<platform::Point>& points);
    void applyGestureSettings();
    void layoutPage();
    // The header's measures for a page width (the buttons are sized to their titles).
    struct HeaderMetrics {
        double titleHeight = 0, clearWidth = 0, demoWidth = 0, column = 0, titleRowHeight = 0, subtitleHeight = 0;
        bool buttonsBesideTitle = true;
    };
    HeaderMetrics headerMetrics(double width);
    // The document's least height for a page width: the pad at its least height.
    double minimumContentHeight(double width);
    void layoutCard();
    void showEvaluation();

    std::weak_ptr<AppState> state_;
    platform::NotificationCenter* center_ = nullptr;
    platform::NotificationCenter::Token observer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    StrokeStudioEvaluation evaluation_;
    std::weak_ptr<GesturePracticePanel> openedPanel_;
    ModernOverlayScrollView* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    ModernGlassButton* demoButton_ = nullptr;
    ModernGlassButton* clearButton_ = nullptr;
    ModernCardBox* card_ = nullptr;
    KitLabel* pLabel_ = nullptr;
    ModernStrokePill* pill_ = nullptr;
    KitLabel* statsLabel_ = nullptr;
    ModernHairlineDivider* divider_ = nullptr;
    KitLabel* mLabel_ = nullptr;
    KitLabel* matchLabel_ = nullptr;
    ModernGlassButton* editButton_ = nullptr;
    ModernGlassButton* locateButton_ = nullptr;
    ModernGlassButton* createButton_ = nullptr;
    StudioCanvasView* canvas_ = nullptr;
};

} // namespace morvane::app
