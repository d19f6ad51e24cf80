#include "MorvaneApp/AppState/Learning/ShortcutCardModel.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <algorithm>

namespace morvane::app::ShortcutCardModel {

namespace {

constexpr std::string_view separator = " · ";

bool isOwnApplication(std::string_view bundleId) { return FenroBundleIdentity::isSelfBundleIdentifier(bundleId, std::nullopt); }

GestureRule strokeRule(const ShortcutGestureCandidate& candidate, std::string name, std::string_view pattern) {
    return GestureRule::make(UUID::random(), std::move(name), std::string(pattern), GestureType::mouseStroke(std::string(pattern)),
                             ActionModel::shortcut(candidate.shortcut), true, std::nullopt);
}

} // namespace

bool canSaveToApp(std::string_view appBundleId) {
    const auto selection = ApplicationSelection::validated(appBundleId, std::nullopt);
    // An identifier that gives no choice (empty, "*", white space) is no application at all.
    if (!selection) return false;
    return !isOwnApplication(selection->bundleIdentifier);
}

std::optional<CloseTargetScope> closeScope(const ShortcutGestureCandidate& candidate) {
    if (candidate.actionScope) return candidate.actionScope;
    return CloseScopeUI::inferScope(candidate.shortcut, candidate.appBundleId, candidate.menuPath, candidate.commandTitle);
}

std::string initialName(const ShortcutGestureCandidate& candidate) {
    const auto scope = closeScope(candidate);
    if (!scope) return candidate.commandTitle;
    const auto title = UnicodeText::lowercased(UnicodeText::trimmed(candidate.commandTitle));
    if (CloseScopeUI::isBareCloseTitle(title) || CloseScopeUI::isAmbiguousCloseRuleName(title))
        return CloseScopeUI::displayInfo(*scope, candidate.appBundleId).contextTitle;
    return candidate.commandTitle;
}

std::string sourceLine(const ShortcutGestureCandidate& candidate, std::string_view chosenName) {
    std::vector<std::string> items;
    auto add = [&items](std::string text) {
        text = UnicodeText::trimmed(text);
        if (!text.empty()) items.push_back(std::move(text));
    };
    add(candidate.evidence.sourceBadge());
    if (auto crumb = CloseScopeUI::visibleMenuBreadcrumb(candidate.menuPath, chosenName)) add(*crumb);
    const auto rationale = UnicodeText::trimmed(candidate.rationale);
    add(rationale.empty() ? candidate.evidence.conciseMetaDescription() : rationale);
    std::string line;
    for (const auto& item : items) {
        if (!line.empty()) line += separator;
        line += item;
    }
    return line;
}

std::vector<std::string> chipPatterns(const ShortcutGestureCandidate& candidate) {
    std::vector<std::string> strokes;
    auto add = [&strokes](std::string_view raw) {
        auto stroke = GesturePattern::normalized(raw);
        if (stroke.empty() || std::find(strokes.begin(), strokes.end(), stroke) != strokes.end()) return;
        strokes.push_back(std::move(stroke));
    };
    add(candidate.recommendedPattern);
    for (const auto& alternative : candidate.alternativePatterns) add(alternative);
    if (strokes.size() > 5) strokes.resize(5);
    return strokes;
}

std::string targetIdentifier(const ShortcutGestureCandidate& candidate, bool saveToApp) {
    return saveToApp ? candidate.appBundleId : std::string(AppProfile::globalBundleIdentifier);
}

GestureRule previewRule(const ShortcutGestureCandidate& candidate, std::string_view name, std::string_view pattern) {
    auto trimmed = UnicodeText::trimmed(name);
    return strokeRule(candidate, trimmed.empty() ? candidate.commandTitle : std::move(trimmed), pattern);
}

ConflictBox conflictBox(const SmartStrokeAllocator::PatternConflictInspection& inspection,
                        const std::optional<std::string>& saveErrorMessage, std::string_view pattern) {
    if (saveErrorMessage) return {ConflictTone::error, *saveErrorMessage, false, false};
    const auto arrows = GesturePattern::displayArrows(pattern);
    if (inspection.targetProfileConflict)
        return {ConflictTone::target,
                L10n::tr("shortcut_card.conflict.target_format", arrows, inspection.targetProfileConflict->localizedName()), true, true};
    if (inspection.globalShadowedRule)
        return {ConflictTone::globalShadow,
                L10n::tr("shortcut_card.conflict.global_shadow_format", arrows, inspection.globalShadowedRule->localizedName()), false,
                true};
    return {};
}

bool saveEnabled(bool isSaving, std::string_view pattern, std::string_view name,
                 const SmartStrokeAllocator::PatternConflictInspection& inspection, bool allowOverwrite) {
    return !isSaving && GesturePattern::isValid(pattern) && !UnicodeText::trimmed(name).empty() &&
           (!inspection.hasBlockingTargetConflict() || allowOverwrite);
}

std::variant<SavedShortcutGestureReceipt, ConfigurationEditError> applySave(const ShortcutGestureCandidate& candidate,
                                                                            const SaveRequest& request, AppConfig& config) {
    const auto target = targetIdentifier(candidate, request.saveToApp);
    const bool global = target == AppProfile::globalBundleIdentifier;
    auto rule = strokeRule(candidate, UnicodeText::trimmed(request.name), request.pattern);
    const auto scope = closeScope(candidate);

    if (auto bound = ShortcutSuggestionEngine::existingRule(candidate.canonicalKey, target, config, scope, candidate.commandTitle)) {
        const auto scopeName = global ? L10n::tr("gestures.profile.global") : shownApplicationName(target, candidate.appName);
        const auto ruleText = bound->localizedName() + " (" + GesturePattern::displayArrows(bound->pattern) + ")";
        return ConfigurationEditError::prerequisiteFailed(L10n::tr("ai.suggestions.linked", scopeName, ruleText));
    }
    if (SmartStrokeAllocator::inspectConflict(rule.pattern, target, config).hasBlockingTargetConflict() && !request.allowOverwrite)
        return ConfigurationEditError::duplicatePattern(rule.pattern);

    bool createdProfile = false;
    std::optional<std::size_t> index;
    if (global) {
        const auto it = std::find_if(config.profiles.begin(), config.profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
        if (it == config.profiles.end()) return ConfigurationEditError::targetRemoved;
        index = static_cast<std::size_t>(it - config.profiles.begin());
    } else {
        // A new profile goes by the application's shown name, not by an identifier the record kept.
        const auto selection = ApplicationSelection::validated(target, shownApplicationName(target, candidate.appName));
        if (!selection || isOwnApplication(selection->bundleIdentifier)) return ConfigurationEditError::invalidApplication;
        index = AppProfile::indexMatching(selection->bundleIdentifier, config.profiles, false);
        if (!index) {
            index = config.upsertAppProfile(selection->bundleIdentifier, selection->name);
            createdProfile = true;
        } else if (!config.profiles[*index].isEnabled) {
            // Saving into a switched-off profile switches it back on, or the rule would never run.
            config.profiles[*index].isEnabled = true;
        }
    }
    auto& profile = config.profiles[*index];
    const auto profileID = profile.id;
    std::optional<GestureRule> replaced;
    if (request.allowOverwrite) {
        const auto stroke = GesturePattern::normalized(rule.pattern);
        const auto it = std::find_if(profile.rules.begin(), profile.rules.end(), [&stroke](const GestureRule& existing) {
            return existing.gestureType.isMouseStroke() && existing.action.isAvailable() &&
                   GesturePattern::normalized(existing.pattern) == stroke;
        });
        if (it != profile.rules.end()) {
            replaced = *it;
            profile.rules.erase(it);
        }
    }
    if (auto error = ConfigurationRuleEdits::applyRuleEdit(rule, profileID, std::nullopt, config)) return *error;
    return SavedShortcutGestureReceipt{profileID, rule, replaced, createdProfile};
}

std::vector<std::string> acceptedFeedbackKeys(const ShortcutGestureCandidate& candidate) {
    std::vector<std::string> keys{candidate.feedbackKey};
    const auto host = ProcessRelationship::canonicalBundleId(candidate.appBundleId);
    if (!host.empty()) {
        auto canonical = ShortcutSuggestionEngine::canonicalFeedbackKey(host, candidate.canonicalKey, closeScope(candidate));
        if (canonical != candidate.feedbackKey) keys.push_back(std::move(canonical));
    }
    return keys;
}

std::optional<SaveOutcome> save(const ShortcutGestureCandidate& candidate, const SaveRequest& request,
                                const ConfigurationAccess& access) {
    if (UnicodeText::trimmed(request.name).empty() || !GesturePattern::isValid(request.pattern)) return std::nullopt;
    if (!access.read) return SaveOutcome{ConfigurationEditError::targetRemoved};
    const auto current = access.read();
    auto working = current;
    auto outcome = applySave(candidate, request, working);
    if (auto* error = std::get_if<ConfigurationEditError>(&outcome)) return SaveOutcome{*error};
    if (working != current) {
        if (!access.compareAndSave) return SaveOutcome{ConfigurationEditError::persistenceFailed};
        if (auto error = access.compareAndSave(current, working)) return SaveOutcome{*error};
    }
    if (access.recordAccepted)
        for (const auto& key : acceptedFeedbackKeys(candidate)) access.recordAccepted(key);
    return SaveOutcome{std::get<SavedShortcutGestureReceipt>(outcome)};
}

} // namespace morvane::app::ShortcutCardModel
