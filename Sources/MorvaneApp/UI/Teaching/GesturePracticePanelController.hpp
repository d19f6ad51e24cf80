#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Recognition/GesturePracticeEvaluation.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QColor>
#include <QMetaObject>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace morvane::app {

class GestureDemoView;
class GesturePracticeCanvasView;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;
class PracticeSpinner;

// The practice window's frames (origin bottom left, y up, in the 600 × 470 content) and how they
// follow their texts.
namespace GesturePracticeLayout {
inline constexpr double contentWidth = 600, contentHeight = 470;
enum class Button { primary, replay, close, previous, next };
// A fit of one button (minimum width, padding) → its width, as the kit's fitWidthToTitle gives it.
using Fit = std::function<double(Button, double minWidth, double padding)>;
struct ButtonRow {
    QRectF primary, replay, close, previous, next;
};
ButtonRow buttonRow(const Fit& fit, bool stepsShown);
struct Header {
    QRectF badge, title, subtitle;
};
// From the badge's natural width and the badge's and title's line heights.
Header header(double badgeNaturalWidth, double badgeHeight, double titleHeight);
struct Feedback {
    QRectF label;
    std::optional<QRectF> permissionButton;
};
// `textHeightAt` gives the feedback text's wrapped height at a width; the button's width as fitted.
Feedback feedback(double cardWidth, double cardHeight, std::optional<double> permissionButtonWidth,
                  const std::function<double(double)>& textHeightAt);
struct EmptyState {
    QRectF title, subtitle, add, global;
};
// In the empty host's own coordinates (552 × 240); `fitAdd` and `fitGlobal` as in the button row.
EmptyState emptyState(double titleHeight, const std::function<double(double)>& subtitleHeightAt,
                      const std::function<double(double, double)>& fitAdd, const std::function<double(double, double)>& fitGlobal,
                      QSizeF host = {552, 240});
} // namespace GesturePracticeLayout

// The practice window: the rule's demonstration, then a canvas to draw its stroke on with any
// button, a hint while drawing and a verdict; for one rule, or an empty state without one. While
// it is open its count and its canvas's rectangle reach the event tap, so that a stroke drawn
// there is practice and runs no rule. At most one is open at a time.
class GesturePracticePanelController final : public GesturePracticePanel {
public:
    struct PanelState {
        enum class Kind { success, error, preparing, normal, practicing, empty };
        Kind kind = Kind::preparing;
        std::string text; // the action name of a success, the message of an error
        bool operator==(const PanelState&) const = default;
    };
    struct Environment {
        std::function<AppConfig()> readConfiguration;
        platform::NotificationCenter* configurationCenter = nullptr;
        std::function<bool()> isAccessibilityGranted;
        std::function<void()> openAccessibilitySettings;
        // The count of open practice panels and the rectangles of practice surfaces, for the tap.
        std::function<void(int)> reportActiveCount;
        std::function<void(std::optional<std::uint32_t> excludingWindow)> refreshPracticeRects;
        static Environment live(std::function<AppConfig()> readConfiguration, platform::NotificationCenter* configurationCenter);
    };

    GesturePracticePanelController(std::shared_ptr<PresentationLog> log, Environment environment, std::optional<GestureRule> rule,
                                   std::vector<GestureRule> activeRules, std::optional<std::string> scopeTitle);
    ~GesturePracticePanelController() override;

    using GesturePracticePanel::present;
    void present(const std::shared_ptr<SheetWindow>& parent) override;
    void reconfigureAndReplay(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                              std::optional<std::string> scopeTitle) override;
    void closePanel() override;
    void enterPracticeMode();

    void primaryActionClicked();
    void replayClicked();
    void prevStepClicked();
    void nextStepClicked();
    void openAccessibilityClicked();
    void emptyAddClicked();
    void emptyGlobalClicked();
    void closeClicked() { closePanel(); }
    // A key that reached the window; false when it is passed on.
    bool keyDown(QKeyEvent* event);

    const PanelState& panelState() const { return panelState_; }
    const std::optional<GestureRule>& targetRule() const { return targetRule_; }
    const std::vector<GestureRule>& activeRules() const { return activeRules_; }
    const GesturePracticeSessionStats& sessionStats() const { return sessionStats_; }
    bool isPracticingMode() const { return isPracticingMode_; }
    bool isPanelActiveAndOpen() const { return didRegisterActivePractice && !didNotifyDismiss && !isClosingPanel; }
    static int activePracticeCount();
    static GesturePracticePanelController* currentActivePanel();

    QWidget* window() const { return window_.get(); }
    // Shown now as a sheet of another window.
    bool isSheet() const;
    GestureDemoView* demoView() const { return demoView_; }
    GesturePracticeCanvasView* practiceCanvas() const { return canvas_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* subtitleLabel() const { return subtitleLabel_; }
    KitLabel* triggerBadgeLabel() const { return triggerBadgeLabel_; }
    KitLabel* feedbackLabel() const { return feedbackLabel_; }
    QWidget* emptyHost() const { return emptyHost_; }
    ModernGlassButton* primaryActionButton() const { return primaryButton_; }
    ModernGlassButton* replayButton() const { return replayButton_; }
    ModernGlassButton* stepPrevButton() const { return stepPrevButton_; }
    ModernGlassButton* stepNextButton() const { return stepNextButton_; }
    ModernGlassButton* permissionButton() const { return permissionButton_; }
    ModernGlassButton* closeButton() const { return closeButton_; }

private:
    void buildInterface();
    void installObservers();
    void removeObservers();
    void applyLocalizedTexts();
    void refreshRuleContent();
    void applyPanelState();
    void setState(PanelState::Kind kind, std::string text = {});
    void showFeedback(const std::string& text, bool highlighted);
    void setFeedback(const std::string& text, const KitColor& color);
    void handleEvaluation(const GesturePracticeEvaluation& evaluation);
    void restartAttempt();
    void layoutHeader();
    void layoutButtonRow();
    void layoutFeedbackCard(bool fitPermissionButton);
    void layoutEmptyState();
    void refreshPracticeRects(bool excludingThisWindow = false);
    bool reduceMotionInEffect() const;
    std::uint32_t windowNumber() const;

    Environment environment_;
    std::optional<GestureRule> targetRule_;
    std::vector<GestureRule> activeRules_;
    std::optional<std::string> currentScopeTitle_;
    PanelState panelState_;
    GesturePracticeSessionStats sessionStats_;
    bool isPracticingMode_ = false;
    std::vector<platform::NotificationCenter::Token> configTokens_;
    std::vector<platform::NotificationCenter::Token> languageTokens_;
    QMetaObject::Connection motionConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::unique_ptr<QWidget> window_;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    KitLabel* triggerBadgeLabel_ = nullptr;
    GestureDemoView* demoView_ = nullptr;
    GesturePracticeCanvasView* canvas_ = nullptr;
    QWidget* emptyHost_ = nullptr;
    KitLabel* emptyTitleLabel_ = nullptr;
    KitLabel* emptySubtitleLabel_ = nullptr;
    ModernGlassButton* emptyAddButton_ = nullptr;
    ModernGlassButton* emptyGlobalButton_ = nullptr;
    ModernCardBox* feedbackCard_ = nullptr;
    KitLabel* feedbackLabel_ = nullptr;
    ModernGlassButton* permissionButton_ = nullptr;
    PracticeSpinner* preparingSpinner_ = nullptr;
    ModernGlassButton* closeButton_ = nullptr;
    ModernGlassButton* stepPrevButton_ = nullptr;
    ModernGlassButton* stepNextButton_ = nullptr;
    ModernGlassButton* replayButton_ = nullptr;
    ModernGlassButton* primaryButton_ = nullptr;
};

} // namespace morvane::app
