#pragma once

#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include "MorvaneApp/AppState/Rules/RuleCardContent.hpp"
#include "MorvaneApp/AppState/Rules/RuleCardLayout.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QCheckBox>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane::app {

// The pill that says whether an application rule overrides a global one or is the app's own.
class CloseScopePillView;

class AppRuleDiffPill : public QWidget {
    Q_OBJECT
public:
    AppRuleDiffPill(const TextMeasurer& measurer, QWidget* parent = nullptr);
    // Answers the width it takes (0 when hidden).
    double configure(const AppRuleGlobalDiffKind& kind, double height);
    const AppRuleGlobalDiffKind& kind() const { return kind_; }
    double intrinsicWidth() const { return width_; }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMeasurer& measurer_;
    AppRuleGlobalDiffKind kind_;
    QString text_;
    double width_ = 0;
};

// One rule of the rules page: its stroke, name, action and usage line, its badges, and (outside
// batch mode) demonstrate, edit, switch and delete; in batch mode a check box, toggled by a click
// anywhere on the card.
class GestureRuleCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 76;

    struct Content {
        GestureRule rule;
        std::string usageText;
        bool batchMode = false;
        bool selected = false;
        double pillSlotWidth = 84;
        TriggerButtonType triggerButton = TriggerButtonType::rightMouse;
        AppRuleGlobalDiffKind globalDiff;
        // What the rule closes, when it is a close command (in the shown profile's application).
        std::optional<CloseTargetScope> closeScope;
    };

    GestureRuleCard(const TextMeasurer& measurer, QWidget* parent = nullptr);
    void configure(const Content& content, double width);
    const std::optional<UUID>& representedRuleID() const { return ruleID_; }
    void layoutCard(double width);
    // The highlight of a revealed rule; a card configured for another rule drops it.
    void startRevealPulse();
    void cancelRevealPulse();
    bool isRevealHighlightActive() const { return revealActive_; }
    int revealPulseCount() const { return revealCount_; }

    std::function<void(bool)> onToggle;
    std::function<void()> onDelete;
    std::function<void()> onEdit;
    std::function<void(bool)> onCheck;
    std::function<void()> onDemo;
    std::function<void()> onMergeToGlobal;
    // Whether the merge item of the context menu is enabled.
    bool mergeEnabled = false;

    // Kept while its rule's write runs: the switch shows the stored state after a refresh.
    void syncToggle(bool enabled) { toggle_->setChecked(enabled); }

    QCheckBox* checkbox() const { return checkbox_; }
    ModernStrokePill* pill() const { return pill_; }
    KitLabel* nameLabel() const { return name_; }
    KitLabel* actionLabel() const { return action_; }
    ModernCategoryBadge* categoryBadge() const { return badge_; }
    AppRuleDiffPill* diffBadge() const { return diff_; }
    ModernGlassButton* demoButton() const { return demo_; }
    ModernGlassButton* editButton() const { return edit_; }
    ModernAccentSwitch* toggle() const { return toggle_; }
    ModernGlassButton* deleteButton() const { return delete_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMeasurer& measurer_;
    std::optional<UUID> ruleID_;
    bool batchMode_ = false;
    double fixedPillSlotWidth_ = 84;
    bool invalidPattern_ = false;
    bool revealActive_ = false;
    int revealCount_ = 0;
    std::uint64_t revealGeneration_ = 0;
    QCheckBox* checkbox_;
    ModernStrokePill* pill_;
    KitLabel* name_;
    KitLabel* action_;
    AppRuleDiffPill* diff_;
    CloseScopePillView* scope_;
    ModernCategoryBadge* badge_;
    QString badgeText_;
    ModernGlassButton* demo_;
    ModernGlassButton* edit_;
    ModernAccentSwitch* toggle_;
    ModernGlassButton* delete_;
    ModernHairlineDivider* divider_;
    QWidget* overlay_;
};

// The category badge's colour.
KitColor categoryTint(RuleCategoryTint tint);

} // namespace morvane::app
