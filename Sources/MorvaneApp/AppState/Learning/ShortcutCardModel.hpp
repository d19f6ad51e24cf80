#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::app {

// What the shortcut card hands its owner after a save.
struct SavedShortcutGestureReceipt {
    UUID profileID;
    GestureRule savedRule;
    std::optional<GestureRule> replacedRule;
    bool createdProfile = false;
    bool operator==(const SavedShortcutGestureReceipt&) const = default;
};

// The card's decisions as plain values: everything the window shows that does not depend on
// fonts, and the save, which works on a copy of the configuration and commits it against the
// configuration it read (a conflicting write is reported, never retried).
namespace ShortcutCardModel {

// The rule can go into the candidate's application: a usable identifier that is not our own.
bool canSaveToApp(std::string_view appBundleId);
// The close scope the engine named, else the one inferred from the shortcut and its menu item.
std::optional<CloseTargetScope> closeScope(const ShortcutGestureCandidate& candidate);
// The initial name: the command title, or the scope's context title for a bare close title.
std::string initialName(const ShortcutGestureCandidate& candidate);
// The Source line: badge · breadcrumb · rationale (or the evidence's short description).
std::string sourceLine(const ShortcutGestureCandidate& candidate, std::string_view chosenName);
// The chip strokes: recommended then alternatives, normalized, each once, at most five.
std::vector<std::string> chipPatterns(const ShortcutGestureCandidate& candidate);
// The save target's identifier ("*": the global profile).
std::string targetIdentifier(const ShortcutGestureCandidate& candidate, bool saveToApp);

// The rule the current choices describe; an empty name falls back to the command title.
GestureRule previewRule(const ShortcutGestureCandidate& candidate, std::string_view name, std::string_view pattern);

enum class ConflictTone { none, error, target, globalShadow };
struct ConflictBox {
    ConflictTone tone = ConflictTone::none;
    std::string message;
    bool showsOverwriteCheck = false;
    bool showsFreeStrokeButton = false;
    bool operator==(const ConflictBox&) const = default;
};
ConflictBox conflictBox(const SmartStrokeAllocator::PatternConflictInspection& inspection,
                        const std::optional<std::string>& saveErrorMessage, std::string_view pattern);

bool saveEnabled(bool isSaving, std::string_view pattern, std::string_view name,
                 const SmartStrokeAllocator::PatternConflictInspection& inspection, bool allowOverwrite);

struct SaveRequest {
    std::string name;
    std::string pattern;
    bool saveToApp = true;
    bool allowOverwrite = false;
};

struct ConfigurationAccess {
    std::function<AppConfig()> read;
    // Writes `candidate` while the store still holds `expected`; the refusal otherwise.
    std::function<std::optional<ConfigurationEditError>(const AppConfig& expected, const AppConfig& candidate)> compareAndSave;
    // Records an accepted suggestion under a feedback key.
    std::function<void(const std::string& feedbackKey)> recordAccepted;
};

using SaveOutcome = std::variant<SavedShortcutGestureReceipt, ConfigurationEditError>;
// None: nothing to do (an empty name or an invalid stroke).
std::optional<SaveOutcome> save(const ShortcutGestureCandidate& candidate, const SaveRequest& request,
                                const ConfigurationAccess& access);

// Only the configuration edit of a save (steps that need no store): the receipt, or the refusal.
std::variant<SavedShortcutGestureReceipt, ConfigurationEditError> applySave(const ShortcutGestureCandidate& candidate,
                                                                            const SaveRequest& request, AppConfig& config);

// The feedback keys an accepted save records: the candidate's, and the canonical one when it differs.
std::vector<std::string> acceptedFeedbackKeys(const ShortcutGestureCandidate& candidate);

} // namespace ShortcutCardModel
} // namespace morvane::app
