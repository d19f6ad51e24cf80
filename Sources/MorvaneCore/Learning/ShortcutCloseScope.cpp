/*
 * Decides whether a close command targets a tab, a window or all windows, and finds the active
 * gesture rule that already does what a shortcut does. The scope inference and the rule lookup
 * share one decision function, so both read a title and key the same way. The lookup uses the
 * scope twice: first to reject rules that close the wrong thing while comparing shortcuts, then to
 * match rules by their close action when no shortcut agrees.
 */
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"

#include "MorvaneCore/Actions/SemanticActionResolver.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace morvane::ShortcutSuggestionEngine {
namespace {

// A missing title becomes an empty form, which the title tests below all reject.
std::string matchingForm(std::optional<std::string_view> text) {
    return text ? AppMenuCommandCatalog::cleanMenuTitleForMatching(*text) : std::string();
}

bool isCloseWindowTitle(std::string_view form) {
    // The close-window words of the element reader, and an editor's "Close Project".
    return !form.empty() && (ElementWordTables::isCloseWindowWord(form) || form == "close project");
}
bool isCloseTabTitle(std::string_view form) { return !form.empty() && ElementWordTables::isCloseTabWord(form); }
bool isAllWindowsTitle(std::string_view form) { return !form.empty() && ElementWordTables::isCloseAllWord(form); }
// These words alone do not tell a tab from a window, so they are consulted only for
// standard-window applications, together with the close-window shortcut.
bool isPlainCloseWord(std::string_view form) {
    static constexpr std::array<std::string_view, 4> words{"close", "关闭", "關閉", "閉じる"};
    return std::ranges::find(words, form) != words.end();
}

// An absent shortcut matches no key. Comparison is on the canonical form.
bool sends(const std::optional<ShortcutAction>& shortcut, const CanonicalShortcutKey& key) {
    return shortcut && CanonicalShortcutKey(*shortcut) == key;
}

AppCloseCapability capabilityFor(std::optional<std::string_view> bundleId) { return AppCloseCapability::resolve(bundleId); }

// The decision shared by the scope inference and the rule lookup.
std::optional<CloseTargetScope> inferCloseScope(const CanonicalShortcutKey& key, const AppCloseCapability& capability,
                                                std::optional<CloseTargetScope> explicitScope,
                                                const std::vector<std::string>& menuPath, std::optional<std::string_view> title) {
    // A scope supplied by the caller overrides every inference.
    if (explicitScope) return explicitScope;
    const auto t = matchingForm(title);
    const auto leaf = menuPath.empty() ? std::string() : matchingForm(menuPath.back());
    // Tested before the application kind and the shortcuts, so a close-all title keeps its meaning
    // in any application.
    if (isAllWindowsTitle(t) || isAllWindowsTitle(leaf)) return CloseTargetScope::allWindows;
    // Here a title is not enough: the key must be the close-window shortcut and the wording must
    // agree. The early return also keeps such an application from ever being given an inferred tab
    // scope.
    if (capability.kind == AppCloseKind::standardWindow) {
        if (sends(capability.closeWindowShortcut, key) && (isCloseWindowTitle(t) || isCloseWindowTitle(leaf) || isPlainCloseWord(t)))
            return CloseTargetScope::windowOrWorkspace;
        return std::nullopt;
    }
    // Wording outranks the key, so a close-window title yields the window scope even when the key
    // is the close-tab shortcut.
    if (isCloseWindowTitle(t) || isCloseWindowTitle(leaf)) return CloseTargetScope::windowOrWorkspace;
    if (isCloseTabTitle(t) || isCloseTabTitle(leaf)) return CloseTargetScope::tabOrEditor;
    // With no telling title the key decides. Window is tested first and wins if both shortcuts are
    // the same.
    if (sends(capability.closeWindowShortcut, key)) return CloseTargetScope::windowOrWorkspace;
    if (sends(capability.closeTabShortcut, key)) return CloseTargetScope::tabOrEditor;
    return std::nullopt;
}

bool isSemantic(const ActionModel& action, std::initializer_list<SemanticActionType> types) {
    const auto* semantic = action.as<ActionModel::Semantic>();
    return semantic && std::ranges::find(types, semantic->type) != types.end();
}
bool isWindow(const ActionModel& action, WindowActionType type) {
    const auto* window = action.as<ActionModel::Window>();
    return window && window->type == type;
}

} // namespace

// A bundle id that does not normalize is resolved as if no application were given.
std::optional<CloseTargetScope> inferredCloseScope(const CanonicalShortcutKey& key, std::string_view bundleId,
                                                   std::optional<CloseTargetScope> explicitScope,
                                                   const std::vector<std::string>& menuPath,
                                                   std::optional<std::string_view> commandTitle) {
    const auto id = CloseScopeUI::normalizedBundleId(bundleId);
    const auto capability = id ? capabilityFor(std::string_view(*id)) : capabilityFor(std::nullopt);
    return inferCloseScope(key, capability, explicitScope, menuPath, commandTitle);
}

// Yields nothing when the exclusion policy turns mouse gestures off for the application, since no
// rule could then act there, or when neither pass finds a match. An earlier rule in the active
// list wins within a pass.
std::optional<ExistingRuleMatch> existingRuleMatch(const CanonicalShortcutKey& key, std::string_view bundleId, const AppConfig& config,
                                                   std::optional<CloseTargetScope> actionScope,
                                                   std::optional<std::string_view> commandTitle) {
    if (const auto policy = config.general.exclusionPolicy(bundleId); policy && policy->disables(AppExclusionFeature::mouseGestures))
        return std::nullopt;
    // The "*" id stands for the global profile, so the rules and the capability are resolved
    // without a host.
    const bool isGlobalHost = bundleId == "*";
    const auto host = isGlobalHost ? std::nullopt : std::optional<std::string_view>(bundleId);
    const auto rules = GestureRuleResolver::activeRules(host, config.profiles, &config.ai);
    const auto capability = capabilityFor(host);
    // No menu path is available here, leaving the explicit scope, the title and the key to decide.
    const auto scope = inferCloseScope(key, capability, actionScope, {}, commandTitle);

    // A match is reported as global when its id occurs in the "*" profile.
    std::unordered_set<UUID> globalIDs;
    const auto global = std::ranges::find_if(config.profiles, [](const AppProfile& p) { return p.bundleIdentifier == "*"; });
    if (global != config.profiles.end())
        for (const auto& rule : global->rules) globalIDs.insert(rule.id);
    const auto found = [&](const GestureRule& rule) { return ExistingRuleMatch{rule, globalIDs.contains(rule.id)}; };

    // Semantic actions become a shortcut only for a concrete application, so the first pass skips
    // them for an empty or global id.
    const bool resolvable = !bundleId.empty() && !isGlobalHost;
    for (const auto& rule : rules) {
        // Without this check, a window-closing rule could be reported for a tab command when both
        // resolve to the same key.
        if (scope == CloseTargetScope::tabOrEditor &&
            (isSemantic(rule.action, {SemanticActionType::closeWindow}) || isWindow(rule.action, WindowActionType::closeWindow)))
            continue;
        // Standard-window applications are exempt, so there a close-tab rule can still match a
        // window command through its shortcut.
        if (scope == CloseTargetScope::windowOrWorkspace && capability.kind != AppCloseKind::standardWindow &&
            isSemantic(rule.action, {SemanticActionType::closeTab, SemanticActionType::closeTabOrWindow}))
            continue;
        // Resolution works on a copy, so the returned rule keeps its configured action.
        ActionModel action = rule.action;
        if (const auto* semantic = rule.action.as<ActionModel::Semantic>()) {
            if (!resolvable) continue;
            action = SemanticActionResolver::resolve(semantic->type, bundleId);
        }
        if (const auto* shortcut = action.as<ActionModel::Shortcut>(); shortcut && CanonicalShortcutKey(shortcut->shortcut) == key)
            return found(rule);
    }
    // Runs only after no active rule produced the key, so a shortcut match anywhere in the list
    // beats a match by close action. It covers rules that close windows without sending this
    // shortcut. Tab scope has no counterpart here and ends without a match.
    for (const auto& rule : rules) {
        if (scope == CloseTargetScope::allWindows &&
            (isWindow(rule.action, WindowActionType::closeAll) || isSemantic(rule.action, {SemanticActionType::closeAllAppWindows})))
            return found(rule);
        if (scope == CloseTargetScope::windowOrWorkspace &&
            (isWindow(rule.action, WindowActionType::closeWindow) || isSemantic(rule.action, {SemanticActionType::closeWindow})))
            return found(rule);
    }
    return std::nullopt;
}

std::optional<GestureRule> existingRule(const CanonicalShortcutKey& key, std::string_view bundleId, const AppConfig& config,
                                        std::optional<CloseTargetScope> actionScope, std::optional<std::string_view> commandTitle) {
    if (auto match = existingRuleMatch(key, bundleId, config, actionScope, commandTitle)) return std::move(match->rule);
    return std::nullopt;
}

} // namespace morvane::ShortcutSuggestionEngine
