#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::app {

// One of the rule editor's one-click actions.
struct QuickActionPreset {
    std::string id;
    std::string titleKey;
    std::string iconName;
    ActionModel action;
    std::string title() const;
};
// Back, forward, close tab, reopen tab, left half, right half, maximize, show desktop.
const std::vector<QuickActionPreset>& quickActionPresets();

// Two actions are the same choice: shortcuts by their set of modifiers and key code (the key
// label does not count), any other action by equality.
bool actionsMatch(const ActionModel& a, const ActionModel& b);

// The action categories of the editor's selector.
namespace ActionCategory {
inline constexpr int none = -1, window = 1, system = 2, shortcut = 3, script = 4, current = 5;
std::string titleKey(int id);
} // namespace ActionCategory

// What the action controls show, as the model reads and loads them.
struct ActionControls {
    int categoryID = ActionCategory::shortcut;
    int windowIndex = 0; // into allWindowActionTypes(); -1 for no selection
    int systemIndex = 0; // into allSystemActionTypes(); -1 for no selection
    std::optional<ShortcutAction> recordedShortcut;
    std::optional<MenuBarCommandAction> menuCommand;
    std::string scriptText;
    bool appleScript = false;
    bool operator==(const ActionControls&) const = default;
};

// The control a refusal puts the focus on.
enum class EditorControl { none, patternField, triggerPopup, shortcutRecorder, commandField, nameField };

struct ValidationFailure {
    std::string message; // localized; empty for a refusal without a message (no item selected)
    EditorControl focus = EditorControl::none;
    bool operator==(const ValidationFailure&) const = default;
};

// The rule editor without its widgets: which triggers and categories it offers, the names it
// proposes while the user has not written one, the checks in their order, the rule it builds and
// the one-time script-risk step. Main thread; plain value logic.
class RuleEditorModel {
public:
    struct Setup {
        std::optional<GestureRule> rule;
        bool actionOnly = false;
        bool lockAction = false;
        bool autoEnableOnSave = false;
        // When creating: the action first shown; in locked mode the action to lock.
        std::optional<ActionModel> lockedAction;
        std::optional<std::string> initialPattern;
    };
    explicit RuleEditorModel(Setup setup);

    const std::optional<GestureRule>& originalRule() const { return originalRule_; }
    bool isActionOnly() const { return actionOnly_; }
    bool isActionLocked() const { return lockedAction_.has_value(); }
    const std::optional<ActionModel>& lockedAction() const { return lockedAction_; }
    bool autoEnableOnSave() const { return autoEnableOnSave_; }
    // The locked card's hint: saving switches an edited, disabled rule on.
    bool showsAutoEnableHint() const { return autoEnableOnSave_ && originalRule_ && !originalRule_->isEnabled; }
    const UUID& draftID() const { return draftID_; }
    const std::vector<GestureType>& triggerChoices() const { return triggerChoices_; }
    const std::vector<int>& categoryIDs() const { return categoryIDs_; }
    // Where the editor opens: the name and pattern texts, the trigger, the action controls.
    const std::string& initialNameText() const { return initialNameText_; }
    const std::string& initialPatternText() const { return initialPatternText_; }
    std::size_t initialTriggerIndex() const { return initialTriggerIndex_; }
    const ActionControls& initialControls() const { return initialControls_; }

    // The trigger in force for the popup's selection.
    GestureType currentGestureType(int selectedTriggerIndex) const;
    bool isMouseStroke(int selectedTriggerIndex) const { return currentGestureType(selectedTriggerIndex).isMouseStroke(); }
    // The index of a trigger among the choices (0 for any mouse stroke); none when not offered.
    std::optional<std::size_t> triggerIndex(const GestureType& type) const;

    // ---- Names ----------------------------------------------------------------------------------
    // Whether the name field may still be overwritten (clears the flag when it may not).
    bool canAutoManageName(std::string_view nameText);
    // The text to put into the name field for a proposal, or none when the user's own name stays.
    std::optional<std::string> applyProposal(const std::string& proposal, std::string_view nameText);
    // The user typed into the name field. Typing before or after a suggested name (the field was
    // filled for them) starts a name of their own: the answer is the field's text then, without
    // the suggestion; none when the text stays as typed.
    std::optional<std::string> nameEdited(std::string_view nameText);
    // The name an action proposes by itself (shortcuts, menu commands, system and window actions).
    static std::string proposalFor(const ActionModel& action);
    // A menu pick that bound a shortcut proposes the item's title, kept as the user's own while
    // the action is still that shortcut.
    void setPickedMenuAutoTitle(std::optional<std::pair<std::string, ActionModel>> picked) { pickedMenuAutoTitle_ = std::move(picked); }
    const std::optional<std::pair<std::string, ActionModel>>& pickedMenuAutoTitle() const { return pickedMenuAutoTitle_; }
    bool isNameAutoManaged() const { return isNameAutoManaged_; }
    const std::set<std::string>& autoManagedNameCandidates() const { return candidates_; }
    // The automatic name of a rule with action A and pattern P under the trigger.
    std::string autoRuleName(const ActionModel& action, std::string_view pattern, const GestureType& trigger) const;

    // ---- Actions --------------------------------------------------------------------------------
    // The controls showing an action (an action no category shows selects "current action").
    static ActionControls controlsShowing(const ActionModel& action);
    // The action the controls describe now (for the quick-action emphasis), if any.
    static std::optional<ActionModel> describedAction(const ActionControls& controls);
    // The controls after a quick action (nothing changes in locked mode or for an unknown index).
    std::optional<ActionControls> applyingPreset(std::size_t index, const ActionControls& controls) const;

    // ---- Saving ---------------------------------------------------------------------------------
    struct Input {
        std::string nameText;
        std::string patternText;
        int selectedTriggerIndex = 0;
        ActionControls controls;
    };
    // The checks in their order and the rule they allow; the first failure ends them.
    std::expected<GestureRule, ValidationFailure> buildRule(const Input& input, const std::vector<GestureRule>& existingRules);

    // Before a script rule is first saved the user is warned once and presses Save again.
    enum class ScriptRiskStep { proceed, warn, acknowledgeAndProceed };
    ScriptRiskStep scriptRiskStep(const ActionModel& action, bool alreadyAcknowledged);
    static constexpr std::string_view scriptRiskAcknowledgedKey = "fenro.scriptRiskAcknowledged";

private:
    std::optional<GestureRule> originalRule_;
    bool actionOnly_ = false;
    std::optional<ActionModel> lockedAction_;
    bool autoEnableOnSave_ = false;
    UUID draftID_ = UUID::random();
    std::vector<GestureType> triggerChoices_;
    std::vector<int> categoryIDs_;
    std::set<std::string> candidates_;
    std::optional<std::string> initialAutoRuleName_;
    bool isNameAutoManaged_ = true;
    bool scriptRiskWarned_ = false;
    std::optional<std::pair<std::string, ActionModel>> pickedMenuAutoTitle_;
    std::string initialNameText_;
    std::string initialPatternText_;
    std::size_t initialTriggerIndex_ = 0;
    ActionControls initialControls_;
};

} // namespace morvane::app
