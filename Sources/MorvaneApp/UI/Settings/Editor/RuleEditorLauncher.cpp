/*
 * Turns a request into a rule editor: make finds the profile to edit in, fills the options and
 * wires the callbacks, and run shows the editor modally and returns its result. The callbacks
 * written here hold the application state weakly and read the configuration when called, so they
 * neither keep the state alive nor rely on the snapshot make took.
 */
#include "MorvaneApp/UI/Settings/Editor/RuleEditorLauncher.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"

namespace morvane::app::RuleEditorLauncher {

std::unique_ptr<GestureActionEditor> make(const std::shared_ptr<AppState>& state, const Request& request, QWidget* parent) {
    if (!state) return nullptr;
    const auto config = state->readCurrentConfiguration();
    // An existing rule opened without its profile is edited where it is stored.
    auto profileID = request.profileID;
    // The first profile holding the rule's id wins. If none holds it, profileID stays empty and
    // resolveProfile decides.
    if (!profileID && request.rule) {
        for (const auto& p : config.profiles) {
            for (const auto& r : p.rules) {
                if (r.id == request.rule->id && !profileID) profileID = p.id;
            }
        }
    }
    const auto profile = RuleEditorCommit::resolveProfile(config, profileID);
    if (!profile) return nullptr;
    std::weak_ptr<AppState> weak = state;
    GestureActionEditor::Options options;
    options.rule = request.rule;
    options.existingRules = RuleEditorCommit::rulesOf(weak, profile->id);
    options.shortcutConflictValidator = [weak](const ShortcutAction& shortcut) -> std::optional<QString> {
        auto owner = weak.lock();
        // With the state gone, the check reports no conflict.
        if (!owner) return std::nullopt;
        const auto warning = windowHotkeyConflictWarning(shortcut, [weak] {
            auto s = weak.lock();
            return s ? s->readCurrentConfiguration() : AppConfig{};
        });
        if (!warning) return std::nullopt;
        return QString::fromStdString(*warning);
    };
    options.actionOnly = request.actionOnly;
    options.lockAction = request.lockAction;
    options.autoEnableOnSave = request.autoEnableOnSave;
    options.lockedAction = request.lockedAction;
    options.initialPattern = request.initialPattern;
    // Only a rule for one application carries a target; for the global profile both fields keep
    // their defaults.
    if (!profile->isGlobal()) {
        options.targetBundleIdentifier = profile->bundleIdentifier;
        options.targetAppName = presentedProfileName(*profile);
    }
    options.configuredProfiles = [weak] {
        auto s = weak.lock();
        return s ? s->readCurrentConfiguration().profiles : std::vector<AppProfile>{};
    };
    options.availableScreenHeight = request.availableScreenHeight;
    options.commit = RuleEditorCommit::into(weak, profile->id, request.rule);
    return std::make_unique<GestureActionEditor>(std::move(options), parent);
}

std::optional<GestureRule> run(const std::shared_ptr<AppState>& state, const Request& request, QWidget* parent) {
    auto editor = make(state, request, parent);
    // The result is none here as well, just as when the editor closes without saving.
    if (!editor) return std::nullopt;
    return editor->runModal();
}

} // namespace morvane::app::RuleEditorLauncher
