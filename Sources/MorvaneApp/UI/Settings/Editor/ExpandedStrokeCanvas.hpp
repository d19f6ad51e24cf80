#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "Platform/Geometry.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class KitLabel;
class ModernGlassButton;
class ModernStrokePill;
class StudioCanvasView;

// The enlarged drawing pad of the rule editor: a multi-turn stroke is drawn freely, recognised
// while it is drawn and checked against the profile's rules; Apply hands the pattern back and
// closes, Cancel closes unchanged. A window-modal sheet over the editor when the editor is shown,
// else a window centred on the screen. `onDismiss` runs exactly once, however it closes.
class ExpandedStrokeCanvas : public QDialog {
    Q_OBJECT
public:
    ExpandedStrokeCanvas(const std::string& pattern, std::function<std::vector<GestureRule>()> existingRules,
                         std::optional<UUID> excludingRuleID, std::function<void(const std::string&)> onApply,
                         double availableScreenHeight, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~ExpandedStrokeCanvas() override;

    void present(QWidget* over);
    void dismiss();

    const std::string& draftPattern() const { return draft_; }
    bool isDismissed() const { return dismissed_; }
    StudioCanvasView* drawCanvas() const { return canvas_; }
    ModernStrokePill* livePill() const { return pill_; }
    KitLabel* conflictHintLabel() const { return hint_; }
    ModernGlassButton* applyButton() const { return apply_; }
    void undoClicked();
    void clearClicked();
    void applyClicked();
    void cancelClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHint(bool regenerateCanvas);
    void strokeUpdated(const std::vector<platform::Point>& points);
    void runDismissalSteps();

    std::string draft_;
    std::function<std::vector<GestureRule>()> existingRules_;
    std::optional<UUID> excludingRuleID_;
    std::function<void(const std::string&)> onApply_;
    std::function<void()> onDismiss_;
    bool dismissed_ = false;
    StudioCanvasView* canvas_ = nullptr;
    ModernStrokePill* pill_ = nullptr;
    KitLabel* hint_ = nullptr;
    ModernGlassButton* apply_ = nullptr;
    ModernGlassButton* cancel_ = nullptr;
    ModernGlassButton* undo_ = nullptr;
    ModernGlassButton* clear_ = nullptr;
};

} // namespace morvane::app
