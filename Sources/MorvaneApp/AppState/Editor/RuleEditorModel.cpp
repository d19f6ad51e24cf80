/*
 * Turns the rule editor's raw field values into a checked GestureRule and decides when a suggested
 * name may replace the name text. The constructor works out what the editor opens with: triggers,
 * categories, texts and controls. While the user edits, the name methods share one flag and one
 * set of suggested names, which together tell a suggestion from the user's own text. On save,
 * buildRule reads the controls, runs its checks and settles the name from that same state.
 * scriptRiskStep keeps a separate flag, so its answer depends on earlier calls.
 */
#include "MorvaneApp/AppState/Editor/RuleEditorModel.hpp"

#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Actions/FactoryChordTable.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>

namespace morvane::app {

namespace {

std::string trimmed(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text); }

// A set drops order and duplicates, so command+shift and shift+command compare equal in
// actionsMatch.
std::set<KeyModifier> modifierSet(const ShortcutAction& s) { return {s.modifiers.begin(), s.modifiers.end()}; }

ShortcutAction shortcut(std::vector<KeyModifier> modifiers, VirtualKeyCode::Code code, std::string display) {
    return ShortcutAction{std::move(modifiers), code, std::move(display)};
}

bool isScript(const ActionModel& action) {
    return action.as<ActionModel::ShellScript>() || action.as<ActionModel::AppleScript>();
}

// Whether a category other than "current action" can show the action.
bool isEditableKind(const ActionModel& action) {
    // controlsShowing maps these same kinds to a category. The two lists have to agree, or a rule
    // could open on "current action" without that category being offered.
    return action.as<ActionModel::Shortcut>() || action.as<ActionModel::System>() || action.as<ActionModel::Window>() ||
           isScript(action) || action.as<ActionModel::MenuBarItem>();
}

template <typename T, std::size_t N>
int indexOf(const std::array<T, N>& all, T value) {
    // A value missing from the list gives 0, so the control shows the first entry rather than no
    // selection.
    const auto found = std::find(all.begin(), all.end(), value);
    return found == all.end() ? 0 : int(found - all.begin());
}

} // namespace

std::string QuickActionPreset::title() const { return L10n::tr(titleKey); }

const std::vector<QuickActionPreset>& quickActionPresets() {
    using K = KeyModifier;
    // Back and forward take this desktop's chords (Alt+Left, Alt+Right), as the factory rules do.
    static const std::vector<QuickActionPreset> presets = [] {
        std::vector<QuickActionPreset> table = {
            {"back", "gesture_editor.v2.qa.back", "chevron.backward", ActionModel::shortcut(shortcut({K::command}, VirtualKeyCode::leftBracket, "["))},
            {"forward", "gesture_editor.v2.qa.forward", "chevron.forward", ActionModel::shortcut(shortcut({K::command}, VirtualKeyCode::rightBracket, "]"))},
            {"close_tab", "gesture_editor.v2.qa.close_tab", "xmark.square", ActionModel::shortcut(shortcut({K::command}, VirtualKeyCode::w, "W"))},
            {"reopen_tab", "gesture_editor.v2.qa.reopen_tab", "arrow.uturn.backward",
             ActionModel::shortcut(shortcut({K::command, K::shift}, VirtualKeyCode::t, "T"))},
            {"left_half", "gesture_editor.v2.qa.left_half", "rectangle.lefthalf.inset.filled", ActionModel::window(WindowActionType::leftHalf)},
            {"right_half", "gesture_editor.v2.qa.right_half", "rectangle.righthalf.inset.filled", ActionModel::window(WindowActionType::rightHalf)},
            {"maximize", "gesture_editor.v2.qa.maximize", "arrow.up.left.and.arrow.down.right", ActionModel::window(WindowActionType::maximize)},
            {"desktop", "gesture_editor.v2.qa.desktop", "menubar.dock.rectangle", ActionModel::system(SystemActionType::showDesktop)},
        };
        // The table is written with command chords and converted once, here. Applying a preset and
        // comparing against it both use the converted action, so a recorded shortcut has to match
        // the converted chord, not the one written above.
        for (auto& preset : table) preset.action = FactoryChordTable::shared().linuxForm(preset.action, AppProfile::globalBundleIdentifier);
        return table;
    }();
    // The list is built on first use and then shared. It stores title keys rather than texts, so
    // title() looks the translation up on each call.
    return presets;
}

bool actionsMatch(const ActionModel& a, const ActionModel& b) {
    const auto* sa = a.as<ActionModel::Shortcut>();
    const auto* sb = b.as<ActionModel::Shortcut>();
    // Shortcuts are compared without keyDisplay because the label may differ for the same chord:
    // describedAction upper-cases it, while buildRule stores it as recorded.
    if (sa && sb) return sa->shortcut.keyCode == sb->shortcut.keyCode && modifierSet(sa->shortcut) == modifierSet(sb->shortcut);
    return a == b;
}

std::string ActionCategory::titleKey(int id) {
    switch (id) {
    case window: return "gestures.cat.window";
    case system: return "gestures.cat.system";
    case shortcut: return "gestures.cat.shortcut";
    case script: return "gestures.cat.script";
    case current: return "gestures.editor.existing_action";
    default: return {};
    }
}

RuleEditorModel::RuleEditorModel(Setup setup)
    : originalRule_(std::move(setup.rule)), actionOnly_(setup.actionOnly), autoEnableOnSave_(setup.autoEnableOnSave) {
    // Locked mode needs an action to lock: the given one, else the edited rule's.
    if (setup.lockAction && !actionOnly_) {
        // A locked action given without lockAction does not lock anything; it only prefills the
        // controls of a new rule further down. If lockAction is set but there is neither a given
        // action nor a rule, the editor stays unlocked.
        if (setup.lockedAction) lockedAction_ = setup.lockedAction;
        else if (originalRule_) lockedAction_ = originalRule_->action;
    }
    // The mouse stroke has to stay at index 0: triggerIndex answers 0 for any stroke, and the
    // initial index defaults to 0. Its pattern is empty because the real one comes from the
    // pattern text.
    triggerChoices_.push_back(GestureType::mouseStroke(""));
    for (const auto& t : GestureType::editableTrackpadTriggers()) triggerChoices_.push_back(t);
    // A rule whose trigger the editor does not offer keeps it.
    if (originalRule_ && !originalRule_->gestureType.isMouseStroke() &&
        std::find(triggerChoices_.begin(), triggerChoices_.end(), originalRule_->gestureType) == triggerChoices_.end()) {
        // Appended last, so the indexes of the regular choices do not shift. It also guarantees
        // that the triggerIndex call at the end of the constructor finds the rule's trigger.
        triggerChoices_.push_back(originalRule_->gestureType);
    }
    categoryIDs_ = {ActionCategory::window, ActionCategory::system, ActionCategory::shortcut, ActionCategory::script};
    // "Current action" is offered only for a rule whose action no other category can show. It lets
    // such a rule be saved with its action unchanged.
    if (originalRule_ && !isEditableKind(originalRule_->action)) categoryIDs_.push_back(ActionCategory::current);
    // Preset titles count as suggestions from the start, so a name filled in by a quick action can
    // be replaced by a later proposal.
    for (const auto& preset : quickActionPresets()) candidates_.insert(preset.title());

    initialControls_.categoryID = ActionCategory::shortcut;
    if (!originalRule_) {
        if (setup.initialPattern) {
            const auto pattern = trimmed(*setup.initialPattern);
            // A pattern of nothing but whitespace is treated as not given, and the initial pattern
            // text stays empty.
            if (!pattern.empty()) initialPatternText_ = GesturePattern::normalized(pattern);
        }
        if (setup.lockedAction) {
            initialControls_ = controlsShowing(*setup.lockedAction);
            // The name text is still empty here, so the proposal is accepted unless the editor is
            // action-only or the action proposes no name, as with scripts. Accepting it also
            // records it as a candidate.
            if (auto name = applyProposal(proposalFor(*setup.lockedAction), initialNameText_)) initialNameText_ = *name;
        }
    } else {
        const auto& rule = *originalRule_;
        // An automatic name is shown in its localized form, which may differ from the stored one.
        // Both forms become candidates below, so either is recognised as automatic; a custom name
        // is not added and clears the flag.
        initialNameText_ = rule.nameIsCustom ? rule.name : rule.localizedName();
        initialPatternText_ = rule.pattern;
        isNameAutoManaged_ = !rule.nameIsCustom;
        if (!rule.nameIsCustom) {
            const auto shown = trimmed(initialNameText_);
            const auto stored = trimmed(rule.name);
            if (!shown.empty()) candidates_.insert(shown);
            if (!stored.empty()) candidates_.insert(stored);
            // Remembered so that buildRule can keep this exact name when the action has not
            // changed.
            initialAutoRuleName_ = shown;
        }
        initialControls_ = controlsShowing(rule.action);
        if (!isEditableKind(rule.action)) initialControls_.categoryID = ActionCategory::current;
    }
    if (actionOnly_ && !originalRule_) initialControls_.categoryID = ActionCategory::shortcut;
    if (!actionOnly_ && originalRule_) initialTriggerIndex_ = triggerIndex(originalRule_->gestureType).value_or(0);
}

GestureType RuleEditorModel::currentGestureType(int selectedTriggerIndex) const {
    // An action-only editor ignores the popup index. A new rule gets the stroke "R", the same
    // pattern buildRule uses in that mode.
    if (actionOnly_) return originalRule_ ? originalRule_->gestureType : GestureType::mouseStroke("R");
    // An index outside the list, such as -1 for no selection, acts like entry 0, so buildRule then
    // reads the pattern text.
    if (selectedTriggerIndex < 0 || std::size_t(selectedTriggerIndex) >= triggerChoices_.size()) return GestureType::mouseStroke("");
    return triggerChoices_[std::size_t(selectedTriggerIndex)];
}

std::optional<std::size_t> RuleEditorModel::triggerIndex(const GestureType& type) const {
    // Answered before the search because entry 0 carries an empty pattern and stands for strokes
    // of every pattern, for example "R".
    if (type.isMouseStroke()) return 0;
    const auto found = std::find(triggerChoices_.begin(), triggerChoices_.end(), type);
    if (found == triggerChoices_.end()) return std::nullopt;
    return std::size_t(found - triggerChoices_.begin());
}

// This is more than a query: finding a name of the user's own clears the flag, and from then on
// even a text equal to a candidate is kept. An empty field may always be filled, whatever the flag
// says.
bool RuleEditorModel::canAutoManageName(std::string_view nameText) {
    const auto name = trimmed(nameText);
    if (name.empty()) return true;
    if (isNameAutoManaged_ && candidates_.contains(name)) return true;
    isNameAutoManaged_ = false;
    return false;
}

// The new proposal joins the candidates so that the next one can replace it. With "Maximize" in
// the field, a proposal "Left half" is accepted because "Maximize" is a candidate; with "Mine"
// there, the answer is none and the flag is cleared. An empty proposal or action-only mode returns
// before the flag is touched.
std::optional<std::string> RuleEditorModel::applyProposal(const std::string& proposal, std::string_view nameText) {
    if (actionOnly_ || proposal.empty() || !canAutoManageName(nameText)) return std::nullopt;
    candidates_.insert(proposal);
    isNameAutoManaged_ = true;
    return proposal;
}

std::optional<std::string> RuleEditorModel::nameEdited(std::string_view nameText) {
    std::optional<std::string> replaced;
    if (isNameAutoManaged_) {
        // The longest suggestion the text begins or ends with, with something more typed.
        std::size_t best = 0;
        for (const auto& candidate : candidates_) {
            // Only a strictly longer text counts as typing around a suggestion, and only a longer
            // candidate displaces an earlier match. With candidates "Back" and "Back tab" and the
            // text "Back tab1", "Back" first leaves " tab1", then "Back tab" (8 > 4) leaves "1".
            if (candidate.empty() || candidate.size() >= nameText.size() || candidate.size() <= best) continue;
            if (nameText.starts_with(candidate)) {
                replaced = std::string(nameText.substr(candidate.size()));
                best = candidate.size();
            } else if (nameText.ends_with(candidate)) {
                replaced = std::string(nameText.substr(0, nameText.size() - candidate.size()));
                best = candidate.size();
            }
        }
    }
    // The flag follows what will stand in the field. "Maximizex" becomes "x" and is the user's
    // own; "Maximize " leaves only a space, so suggestions go on. Typing a suggestion out exactly
    // still counts as the user's own name, while clearing the field hands naming back to the
    // editor.
    isNameAutoManaged_ = trimmed(replaced ? std::string_view(*replaced) : nameText).empty();
    return replaced;
}

std::string RuleEditorModel::proposalFor(const ActionModel& action) {
    // Scripts and kinds not listed here end in an empty string, which applyProposal refuses and
    // autoRuleName takes as the sign to name the rule by its trigger or pattern.
    if (action.as<ActionModel::Shortcut>() || action.as<ActionModel::MenuBarItem>()) return GestureRule::autoDisplayName(action, "", std::nullopt);
    if (const auto* s = action.as<ActionModel::System>()) return displayName(s->type);
    if (const auto* w = action.as<ActionModel::Window>()) return displayName(w->type);
    return {};
}

std::string RuleEditorModel::autoRuleName(const ActionModel& action, std::string_view pattern, const GestureType& trigger) const {
    auto name = proposalFor(action);
    if (!name.empty()) return name;
    // Reached only when the action has no name of its own. A trigger other than a mouse stroke
    // then names the rule, except in action-only mode, which always uses the pattern format.
    if (!actionOnly_ && !trigger.isMouseStroke()) return trigger.displayName();
    return L10n::tr("gestures.modal.default_name_format", pattern == GesturePattern::circleToken ? std::string("⭕") : std::string(pattern));
}

ActionControls RuleEditorModel::controlsShowing(const ActionModel& action) {
    // Starts from defaults, so only the fields of the action's own kind are filled and a shortcut
    // and a menu command are never both set.
    ActionControls c;
    if (const auto* s = action.as<ActionModel::Shortcut>()) {
        c.categoryID = ActionCategory::shortcut;
        c.recordedShortcut = s->shortcut;
    } else if (const auto* sys = action.as<ActionModel::System>()) {
        c.categoryID = ActionCategory::system;
        c.systemIndex = indexOf(allSystemActionTypes(), sys->type);
    } else if (const auto* w = action.as<ActionModel::Window>()) {
        c.categoryID = ActionCategory::window;
        c.windowIndex = indexOf(allWindowActionTypes(), w->type);
    } else if (const auto* sh = action.as<ActionModel::ShellScript>()) {
        c.categoryID = ActionCategory::script;
        c.scriptText = sh->command;
    } else if (const auto* as = action.as<ActionModel::AppleScript>()) {
        c.categoryID = ActionCategory::script;
        c.scriptText = as->script;
        c.appleScript = true;
    } else if (const auto* m = action.as<ActionModel::MenuBarItem>()) {
        c.categoryID = ActionCategory::shortcut;
        // Menu commands share the shortcut category; the filled menuCommand is what tells them
        // apart from a recorded chord.
        c.menuCommand = m->command;
    } else {
        c.categoryID = ActionCategory::current;
    }
    return c;
}

std::optional<ActionModel> RuleEditorModel::describedAction(const ActionControls& c) {
    switch (c.categoryID) {
    case ActionCategory::shortcut:
        // A menu command wins over a recorded shortcut, in the same order as buildRule, so the
        // emphasis matches what would be saved.
        if (c.menuCommand) return ActionModel::menuBarItem(*c.menuCommand);
        if (c.recordedShortcut) {
            auto s = *c.recordedShortcut;
            s.keyDisplay = PatternText::uppercased(s.keyDisplay);
            return ActionModel::shortcut(std::move(s));
        }
        return std::nullopt;
    case ActionCategory::system:
        if (c.systemIndex < 0 || std::size_t(c.systemIndex) >= allSystemActionTypes().size()) return std::nullopt;
        return ActionModel::system(allSystemActionTypes()[std::size_t(c.systemIndex)]);
    case ActionCategory::window:
        if (c.windowIndex < 0 || std::size_t(c.windowIndex) >= allWindowActionTypes().size()) return std::nullopt;
        return ActionModel::window(allWindowActionTypes()[std::size_t(c.windowIndex)]);
    // Scripts and "current action" describe nothing here, which leaves no quick action emphasised;
    // the presets contain only shortcut, window and system actions.
    default: return std::nullopt;
    }
}

std::optional<ActionControls> RuleEditorModel::applyingPreset(std::size_t index, const ActionControls& controls) const {
    if (isActionLocked() || index >= quickActionPresets().size()) return std::nullopt;
    auto c = controls;
    const auto& action = quickActionPresets()[index].action;
    if (const auto* w = action.as<ActionModel::Window>()) {
        c.categoryID = ActionCategory::window;
        c.windowIndex = indexOf(allWindowActionTypes(), w->type);
    } else if (const auto* s = action.as<ActionModel::System>()) {
        c.categoryID = ActionCategory::system;
        c.systemIndex = indexOf(allSystemActionTypes(), s->type);
    } else if (const auto* sh = action.as<ActionModel::Shortcut>()) {
        c.categoryID = ActionCategory::shortcut;
        // The menu command has to go, because it takes precedence over the recorded shortcut and
        // would otherwise be saved instead of the preset. Fields of other categories stay, so a
        // script text survives a quick action.
        c.menuCommand.reset();
        c.recordedShortcut = sh->shortcut;
    }
    return c;
}

// Every refusal returns before the name step, the only one that changes the model, so a failed
// save leaves the automatic-name state as it was. The list may include the edited rule itself.
std::expected<GestureRule, ValidationFailure> RuleEditorModel::buildRule(const Input& input, const std::vector<GestureRule>& existingRules) {
    const auto trigger = currentGestureType(input.selectedTriggerIndex);
    const bool mouse = trigger.isMouseStroke();
    const std::optional<UUID> editedID = originalRule_ ? std::optional<UUID>(originalRule_->id) : std::nullopt;

    // 1. The pattern.
    std::string pattern;
    // Action-only mode keeps the stored pattern and skips the checks below. For other triggers, an
    // unchanged trigger keeps its stored pattern and a newly chosen one gets its compact form.
    if (actionOnly_) pattern = originalRule_ ? originalRule_->pattern : "R";
    else if (mouse) pattern = GesturePattern::normalized(input.patternText);
    else if (originalRule_ && originalRule_->gestureType == trigger) pattern = originalRule_->pattern;
    else pattern = trigger.compactTrigger();

    // 2 to 4. The stroke or trigger must be valid and free in the profile.
    if (!actionOnly_) {
        // The edited rule must not clash with itself, or saving it again would be refused. A rule
        // whose action is not available does not reserve its stroke or trigger.
        const auto skipped = [&](const GestureRule& rule) { return (editedID && rule.id == *editedID) || !rule.action.isAvailable(); };
        if (mouse) {
            if (!GesturePattern::isValid(pattern)) return std::unexpected(ValidationFailure{L10n::tr("gestures.modal.invalid_pattern_desc"), EditorControl::patternField});
            for (const auto& rule : existingRules) {
                if (skipped(rule) || !rule.gestureType.isMouseStroke()) continue;
                // The stored pattern is normalized too, as the typed one already was, so two
                // spellings with the same normal form count as duplicates.
                if (GesturePattern::normalized(rule.pattern) == pattern) {
                    return std::unexpected(ValidationFailure{L10n::tr("gestures.modal.duplicate_pattern_desc", pattern), EditorControl::patternField});
                }
            }
        } else {
            for (const auto& rule : existingRules) {
                if (skipped(rule)) continue;
                if (rule.gestureType == trigger) {
                    return std::unexpected(ValidationFailure{L10n::tr("gestures.editor.duplicate_trigger", trigger.displayName()), EditorControl::triggerPopup});
                }
            }
        }
    }

    // 5. The action.
    ActionModel action;
    // A locked action bypasses the controls entirely, so an unselected index or empty script field
    // cannot cause a refusal.
    if (lockedAction_) {
        action = *lockedAction_;
    } else {
        const auto& c = input.controls;
        switch (c.categoryID) {
        case ActionCategory::window:
            if (c.windowIndex < 0 || std::size_t(c.windowIndex) >= allWindowActionTypes().size()) return std::unexpected(ValidationFailure{});
            action = ActionModel::window(allWindowActionTypes()[std::size_t(c.windowIndex)]);
            break;
        case ActionCategory::system:
            if (c.systemIndex < 0 || std::size_t(c.systemIndex) >= allSystemActionTypes().size()) return std::unexpected(ValidationFailure{});
            action = ActionModel::system(allSystemActionTypes()[std::size_t(c.systemIndex)]);
            break;
        case ActionCategory::shortcut:
            if (c.menuCommand) action = ActionModel::menuBarItem(*c.menuCommand);
            else if (c.recordedShortcut) action = ActionModel::shortcut(*c.recordedShortcut);
            else return std::unexpected(ValidationFailure{L10n::tr("gestures.modal.invalid_shortcut"), EditorControl::shortcutRecorder});
            break;
        case ActionCategory::script:
            // Trimming serves only the emptiness test; the script itself is stored exactly as
            // typed.
            if (trimmed(c.scriptText).empty()) return std::unexpected(ValidationFailure{L10n::tr("gestures.editor.script_required"), EditorControl::commandField});
            action = c.appleScript ? ActionModel::appleScript(c.scriptText) : ActionModel::shellScript(c.scriptText);
            break;
        case ActionCategory::current:
            if (!originalRule_) return std::unexpected(ValidationFailure{});
            action = originalRule_->action;
            break;
        default: return std::unexpected(ValidationFailure{});
        }
    }

    // 6. The rule to change.
    GestureRule rule = originalRule_ ? *originalRule_
                                     : GestureRule{draftID_, "", pattern, GestureType::mouseStroke(pattern), action, true, false};

    // 7. The name.
    const auto automatic = autoRuleName(action, pattern, trigger);
    // Blank text, the user's own text, a picked menu title and a suggestion are told apart in that
    // order. Outer whitespace is dropped first, so " Maximize " is compared and stored as
    // "Maximize".
    const auto typed = trimmed(input.nameText);
    if (actionOnly_) {
        // An action-only edit keeps a name that is already there, even if the action changed. A
        // new rule starts with an empty name and so gets the automatic one.
        if (trimmed(rule.name).empty()) {
            rule.name = automatic;
            rule.nameIsCustom = false;
        }
    } else if (typed.empty()) {
        rule.name = automatic;
        rule.nameIsCustom = false;
        isNameAutoManaged_ = true;
    } else if (!isNameAutoManaged_ || !candidates_.contains(typed)) {
        // Reached with text that is no candidate, or with any text once the flag is cleared.
        // Clearing it here keeps later proposals from overwriting the name.
        isNameAutoManaged_ = false;
        rule.name = typed;
        rule.nameIsCustom = true;
    } else if (pickedMenuAutoTitle_ && pickedMenuAutoTitle_->first == typed && actionsMatch(pickedMenuAutoTitle_->second, action)) {
        // The picked title is a candidate too, so this test has to precede the general case, which
        // would store it as automatic or replace it. Once the action differs from the picked one,
        // the title falls through to that case.
        rule.name = typed;
        rule.nameIsCustom = true;
    } else {
        const bool presetTitle = std::any_of(quickActionPresets().begin(), quickActionPresets().end(), [&](const QuickActionPreset& p) {
            return p.title() == typed && actionsMatch(p.action, action);
        });
        // An automatic name shown at opening stays while the action is the same, even if the
        // pattern changed. If the field still says "Maximize" but the action is now left half,
        // neither test holds and the name is rebuilt from the new action.
        const bool keptAutomatic = originalRule_ && actionsMatch(originalRule_->action, action) && initialAutoRuleName_ == typed;
        rule.name = presetTitle || keptAutomatic ? typed : automatic;
        rule.nameIsCustom = false;
    }

    // 8 and 9. Trigger, action, state.
    rule.pattern = pattern;
    // The stroke choice carries an empty pattern, so the type is rebuilt with the real one to
    // agree with rule.pattern. Action-only mode leaves the type alone.
    if (!actionOnly_) rule.gestureType = mouse ? GestureType::mouseStroke(pattern) : trigger;
    rule.action = action;
    // Saving can switch a rule on but not off; without this option an edited rule keeps its state,
    // and a new one is already enabled.
    if (autoEnableOnSave_) rule.isEnabled = true;
    return rule;
}

RuleEditorModel::ScriptRiskStep RuleEditorModel::scriptRiskStep(const ActionModel& action, bool alreadyAcknowledged) {
    if (!isScript(action) || alreadyAcknowledged) return ScriptRiskStep::proceed;
    // The flag lives as long as this model. For an unacknowledged script the first call answers
    // warn and the second acknowledgeAndProceed; a new model warns again unless the caller passes
    // alreadyAcknowledged.
    if (!scriptRiskWarned_) {
        scriptRiskWarned_ = true;
        return ScriptRiskStep::warn;
    }
    return ScriptRiskStep::acknowledgeAndProceed;
}

} // namespace morvane::app
