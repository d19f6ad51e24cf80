#pragma once

#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"

#include <memory>
#include <optional>

class QWidget;

namespace morvane::app {

class AppState;

// The one way the pages open the rule editor: for a new rule (optionally with a stroke or an
// action already chosen) or for an existing one, in a profile of the stored configuration. The
// editor checks against that profile's rules and stores through the application state; a saved
// rule is already stored when it is returned.
namespace RuleEditorLauncher {

struct Request {
    // The profile the rule belongs to; none means the profile that stores `rule` (the global
    // profile for a new rule), and one that is gone means the global profile.
    std::optional<UUID> profileID;
    // The rule to edit, as the page showed it; none to create one.
    std::optional<GestureRule> rule;
    std::optional<std::string> initialPattern;
    // Locked mode binds a stroke to this action; without lockAction it is the first action shown.
    std::optional<ActionModel> lockedAction;
    bool lockAction = false;
    bool actionOnly = false;
    bool autoEnableOnSave = false;
    std::optional<double> availableScreenHeight;
};

// The editor for the request, not yet shown; none when the configuration has no profile at all.
std::unique_ptr<GestureActionEditor> make(const std::shared_ptr<AppState>& state, const Request& request, QWidget* parent);

// Builds the editor and runs it modally: the saved rule, or none.
std::optional<GestureRule> run(const std::shared_ptr<AppState>& state, const Request& request, QWidget* parent);

} // namespace RuleEditorLauncher
} // namespace morvane::app
