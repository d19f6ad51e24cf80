/*
 * Turns refusals into text and causes into refusals. An error's kind picks a localization key, and
 * the message is either that key's translation or, for a failed prerequisite, the payload itself.
 * Store failures and incomplete action content are mapped to the shared error constants, so
 * callers can compare them by value.
 */
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreCommit.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane::app {

std::string_view localizationKey(const ConfigurationEditError& error) {
    using Kind = ConfigurationEditError::Kind;
    switch (error.kind) {
    case Kind::prerequisiteFailed: return {};
    case Kind::duplicatePattern: return "gestures.modal.duplicate_pattern_desc";
    case Kind::duplicateTrigger: return "gestures.editor.duplicate_trigger";
    case Kind::targetRemoved: return "config.edit.target_removed";
    case Kind::conflict: return "config.edit.conflict";
    case Kind::invalidPattern: return "gestures.modal.invalid_pattern_desc";
    case Kind::promptRequired: return "gestures.editor.prompt_required";
    case Kind::scriptRequired: return "gestures.editor.script_required";
    case Kind::persistenceFailed: return "config.edit.save_failed";
    case Kind::invalidApplication: return "config.edit.invalid_application";
    case Kind::actionRequired: return "click_teach.bind.unknown";
    case Kind::profileDisabled: return "click_teach.profile_disabled";
    case Kind::activationChanged: return "click_teach.activation_changed";
    case Kind::busy: return "config.edit.busy";
    case Kind::storeHeldElsewhere: return "config.save.held_elsewhere";
    case Kind::diskFull: return "config.save.disk_full";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind has no key.
    return "config.edit.save_failed";
}

std::string ConfigurationEditError::localizedMessage() const {
    switch (kind) {
    case Kind::prerequisiteFailed: return payload;
    // Both texts take the payload as an argument, so the message can name the pattern or trigger.
    case Kind::duplicatePattern:
    case Kind::duplicateTrigger: return L10n::tr(localizationKey(*this), payload);
    default: return L10n::tr(localizationKey(*this));
    }
}

std::string localizedMessage(const ConfigurationEditError& error) { return error.localizedMessage(); }

ConfigurationEditError ConfigurationEditError::forStoreRefusal(ConfigurationStoreRefusal cause) {
    switch (cause) {
    case ConfigurationStoreRefusal::heldByAnotherProgram: return storeHeldElsewhere;
    case ConfigurationStoreRefusal::diskFull: return diskFull;
    // Becomes persistenceFailed, for which passesByItself() is false, unlike the two causes above.
    case ConfigurationStoreRefusal::other: break;
    }
    return persistenceFailed;
}

std::optional<ConfigurationEditError> ConfigurationEditError::forActionContent(const ActionModel& action) {
    // Other AI kinds pass without a look at their prompt.
    if (const auto* ai = action.as<ActionModel::AI>(); ai && ai->kind == AIActionType::customPrompt) {
        // A missing prompt counts as empty, and so does one of blanks only: "  " trims to "" and
        // gives promptRequired.
        if (UnicodeText::trimmed(ai->customPrompt.value_or("")).empty()) return promptRequired;
    }
    if (const auto* shell = action.as<ActionModel::ShellScript>(); shell && UnicodeText::trimmed(shell->command).empty()) {
        return scriptRequired;
    }
    if (const auto* script = action.as<ActionModel::AppleScript>(); script && UnicodeText::trimmed(script->script).empty()) {
        return scriptRequired;
    }
    // Reached by complete content and by action types that have no text to check.
    return std::nullopt;
}

} // namespace morvane::app
