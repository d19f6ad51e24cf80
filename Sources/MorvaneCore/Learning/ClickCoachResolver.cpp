#include "MorvaneCore/Learning/ClickCoachResolver.hpp"

#include "MorvaneCore/AI/GesturePatternSelector.hpp"
#include "MorvaneCore/Actions/SemanticActionResolver.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <unordered_set>

namespace morvane::ClickCoachResolver {

namespace {

using Chord = std::optional<CanonicalShortcutKey>;
using Scope = CloseTargetScope;
using Semantic = SemanticActionType;

constexpr std::uint16_t wKeyCode = 13;

bool resolvesSemantics(std::string_view bundleIdentifier) {
    return !bundleIdentifier.empty() && bundleIdentifier != AppProfile::globalBundleIdentifier;
}

std::optional<Semantic> semanticOf(const ActionModel& action) {
    if (const auto* semantic = std::get_if<ActionModel::Semantic>(&action.value)) return semantic->type;
    return std::nullopt;
}

std::optional<WindowActionType> windowOf(const ActionModel& action) {
    if (const auto* window = std::get_if<ActionModel::Window>(&action.value)) return window->type;
    return std::nullopt;
}

// The action a semantic one stands for in the click's application; any other action itself.
std::optional<ActionModel> concreteAction(const ActionModel& action, std::string_view bundleIdentifier) {
    const auto semantic = semanticOf(action);
    if (!semantic) return action;
    if (!resolvesSemantics(bundleIdentifier)) return std::nullopt;
    return SemanticActionResolver::resolve(*semantic, bundleIdentifier);
}

Chord chordOf(const ActionModel& action, std::string_view bundleIdentifier) {
    const auto concrete = concreteAction(action, bundleIdentifier);
    if (!concrete) return std::nullopt;
    if (const auto* shortcut = std::get_if<ActionModel::Shortcut>(&concrete->value))
        return CanonicalShortcutKey(shortcut->shortcut);
    return std::nullopt;
}

Chord chordOf(const std::optional<ShortcutAction>& shortcut) {
    if (!shortcut) return std::nullopt;
    return CanonicalShortcutKey(*shortcut);
}

bool sameChord(const Chord& chord, const Chord& reference) { return chord && reference && *chord == *reference; }

template <typename T>
std::optional<T> firstOf(std::optional<T> a, std::optional<T> b) {
    return a ? a : b;
}

bool isCommandW(const ActionModel& action) {
    const auto* shortcut = std::get_if<ActionModel::Shortcut>(&action.value);
    return shortcut && shortcut->shortcut.keyCode == wKeyCode &&
           std::ranges::find(shortcut->shortcut.modifiers, KeyModifier::command) != shortcut->shortcut.modifiers.end();
}

bool isCloseLike(const ActionModel& action, std::string_view bundleIdentifier) {
    if (isCommandW(action)) return true;
    if (const auto window = windowOf(action))
        return *window == WindowActionType::closeWindow || *window == WindowActionType::closeAll;
    const auto semantic = semanticOf(action);
    if (!semantic) return false;
    switch (*semantic) {
    case Semantic::closeTabOrWindow:
    case Semantic::closeTab:
    case Semantic::closeWindow:
    case Semantic::closeAllAppWindows: return true;
    default: break;
    }
    return resolvesSemantics(bundleIdentifier) && isCommandW(SemanticActionResolver::resolve(*semantic, bundleIdentifier));
}

// Rule names that mark a rule as the close command whatever its action, lower-cased.
const std::unordered_set<std::string>& closeRuleNames() {
    static const std::unordered_set<std::string> names{
        "close current tab / window", "关闭当前标签页 / 窗口", "關閉當前分頁 / 視窗", "關閉目前分頁 / 視窗",
        "現在のタブ / ウィンドウを閉じる",
    };
    return names;
}

bool hasCloseRuleName(const GestureRule& rule) {
    for (const std::string& name : {rule.name, rule.localizedName()}) {
        if (closeRuleNames().contains(ExclusionText::lowercased(UnicodeText::trimmed(name)))) return true;
    }
    return false;
}

bool matchesElement(const UIElementAction& element, const PassiveClickAction& click) {
    if (element.bundleIdentifier != click.bundleIdentifier) return false;
    if (!element.role.empty() && element.role != click.role) return false;
    if (!element.identifier) return ExclusionText::equalsIgnoringCase(element.title, click.title);
    return click.identifier && *click.identifier == *element.identifier;
}

bool matchesTabScope(const ActionModel& action, const Chord& chord, const PassiveClickAction& click,
                     const AppCloseCapability& capability) {
    if (const auto semantic = semanticOf(action)) {
        if (*semantic == Semantic::closeWindow || *semantic == Semantic::closeAllAppWindows) return false;
        if (*semantic == Semantic::closeTabOrWindow || *semantic == Semantic::closeTab) return true;
    }
    if (windowOf(action)) return false;
    if (click.shortcut) return sameChord(chord, chordOf(click.shortcut));
    if (capability.kind == AppCloseKind::standardWindow) return false;
    return sameChord(chord, chordOf(capability.closeTabShortcut));
}

bool matchesWindowScope(const ActionModel& action, const Chord& chord, const PassiveClickAction& click,
                        const AppCloseCapability& capability) {
    const auto semantic = semanticOf(action);
    if (semantic == Semantic::closeWindow || windowOf(action) == WindowActionType::closeWindow) return true;
    if (semantic == Semantic::closeTab) return false;
    const Chord reference =
        chordOf(firstOf(firstOf(click.equivalentMenuShortcut, click.shortcut), capability.closeWindowShortcut));
    if (capability.kind != AppCloseKind::standardWindow) {
        // In a tabbed application the tab shortcut closes a tab, not the window.
        if (semantic == Semantic::closeTabOrWindow) return false;
        if (!chord || chord == chordOf(capability.closeTabShortcut)) return false;
    }
    return sameChord(chord, reference);
}

bool matchesAllWindowsScope(const ActionModel& action, const Chord& chord, const PassiveClickAction& click) {
    if (const auto semantic = semanticOf(action)) {
        if (*semantic == Semantic::closeAllAppWindows) return true;
        if (*semantic == Semantic::closeWindow || *semantic == Semantic::closeTab || *semantic == Semantic::closeTabOrWindow)
            return false;
    }
    if (const auto window = windowOf(action)) {
        if (*window == WindowActionType::closeWindow) return false;
        if (*window == WindowActionType::closeAll) return true;
    }
    return sameChord(chord, chordOf(firstOf(click.shortcut, click.equivalentMenuShortcut)));
}

bool matchesWithoutScope(const ActionModel& action, const Chord& chord, const PassiveClickAction& click,
                         const AppCloseCapability& capability) {
    const auto semantic = semanticOf(action);
    const auto window = windowOf(action);
    if (click.windowAction) {
        if (semantic == Semantic::closeWindow && click.windowAction == WindowActionType::closeWindow) return true;
        if (semantic == Semantic::closeAllAppWindows && click.windowAction == WindowActionType::closeAll) return true;
        if (window == click.windowAction) return true;
    }
    if (!click.shortcut) return false;
    const Chord clickChord = chordOf(click.shortcut);
    if (sameChord(chord, clickChord)) return true;
    // A button that shows the application's close-window shortcut closes the window.
    if (capability.kind != AppCloseKind::standardWindow && sameChord(chordOf(capability.closeWindowShortcut), clickChord))
        return semantic == Semantic::closeWindow || window == WindowActionType::closeWindow;
    return false;
}

Scope ruleNameScope(const AppCloseCapability& capability) {
    return capability.kind == AppCloseKind::standardWindow ? Scope::windowOrWorkspace : Scope::tabOrEditor;
}

// The close scope a rule's own action names, if any.
std::optional<Scope> actionScope(const ActionModel& action, const AppCloseCapability& capability) {
    if (const auto semantic = semanticOf(action)) {
        switch (*semantic) {
        case Semantic::closeTabOrWindow: return ruleNameScope(capability);
        case Semantic::closeTab: return Scope::tabOrEditor;
        case Semantic::closeWindow: return Scope::windowOrWorkspace;
        case Semantic::closeAllAppWindows: return Scope::allWindows;
        default: return std::nullopt;
        }
    }
    if (const auto window = windowOf(action)) {
        if (*window == WindowActionType::closeWindow) return Scope::windowOrWorkspace;
        if (*window == WindowActionType::closeAll) return Scope::allWindows;
    }
    return std::nullopt;
}

std::optional<std::string> usableBundleId(std::optional<std::string_view> text) {
    if (!text || text->empty() || *text == AppProfile::globalBundleIdentifier) return std::nullopt;
    return std::string(*text);
}

std::vector<GestureRule> profileRules(const std::optional<std::string>& bundleId, const std::vector<AppProfile>& profiles) {
    if (const auto index = AppProfile::indexMatching(bundleId, profiles, true)) return profiles[*index].rules;
    const auto global = std::ranges::find_if(profiles, [](const AppProfile& p) { return p.isEnabled && p.isGlobal(); });
    return global != profiles.end() ? global->rules : std::vector<GestureRule>{};
}

} // namespace

std::optional<CloseTargetScope> effectiveScope(const PassiveClickAction& click) {
    if (click.actionScope) return click.actionScope;
    if (click.windowAction == WindowActionType::closeAll) return Scope::allWindows;
    if (click.windowAction == WindowActionType::closeWindow) return Scope::windowOrWorkspace;
    return std::nullopt;
}

bool matches(const ActionModel& action, const PassiveClickAction& click) {
    if (const auto* press = std::get_if<ActionModel::UIElementPress>(&action.value)) return matchesElement(press->element, click);
    const auto scope = effectiveScope(click);
    const auto capability = AppCloseCapability::resolve(click.bundleIdentifier);
    const Chord chord = chordOf(action, click.bundleIdentifier);
    if (!scope) return matchesWithoutScope(action, chord, click, capability);
    switch (*scope) {
    case Scope::tabOrEditor: return matchesTabScope(action, chord, click, capability);
    case Scope::windowOrWorkspace: return matchesWindowScope(action, chord, click, capability);
    case Scope::allWindows: return matchesAllWindowsScope(action, chord, click);
    }
    return false;
}

std::string resolvedDisplayActionName(const PassiveClickAction& click, const GestureRule* matchedRule) {
    const auto capability = AppCloseCapability::resolve(click.bundleIdentifier);
    const auto scope = effectiveScope(click);
    if (matchedRule) {
        const bool namedClose = hasCloseRuleName(*matchedRule);
        if (scope && (namedClose || isCloseLike(matchedRule->action, click.bundleIdentifier)))
            return capability.displayTitle(*scope);
        if (namedClose) return capability.displayTitle(ruleNameScope(capability));
        if (const auto named = actionScope(matchedRule->action, capability)) return capability.displayTitle(*named);
        return matchedRule->localizedName();
    }
    if (scope) return capability.displayTitle(*scope);
    if (!click.title.empty()) return ClickCoachStore::cleanDisplayTitle(click.title);
    if (click.shortcut) return click.shortcut->desktopText();
    if (click.equivalentMenuShortcut) return click.equivalentMenuShortcut->desktopText();
    return {};
}

std::optional<ClickCoachSuggestion> suggestion(const PassiveClickAction& click, const std::vector<GestureRule>& rules) {
    const auto rule = std::ranges::find_if(rules, [&](const GestureRule& r) {
        return r.isEnabled && r.gestureType.isMouseStroke() && matches(r.action, click);
    });
    if (rule == rules.end()) return std::nullopt;
    std::string pattern = GesturePattern::normalized(rule->pattern);
    std::string cooldownKey = click.bundleIdentifier + "|" + click.identity() + "|" + pattern;
    return ClickCoachSuggestion{std::move(pattern), resolvedDisplayActionName(click, &*rule), std::move(cooldownKey)};
}

std::optional<ClickActionMatch> existingMatch(const PassiveClickAction& click, std::optional<std::string_view> activeBundleId,
                                              const std::vector<AppProfile>& profiles) {
    const auto rules = GestureRuleResolver::activeRules(activeBundleId, profiles);
    const auto rule = std::ranges::find_if(rules, [&](const GestureRule& r) { return matches(r.action, click); });
    if (rule == rules.end()) return std::nullopt;
    const auto global = std::ranges::find_if(profiles, [](const AppProfile& p) { return p.isEnabled && p.isGlobal(); });
    const bool isGlobal = global != profiles.end() &&
                          std::ranges::any_of(global->rules, [&](const GestureRule& r) { return r.id == rule->id; });
    return ClickActionMatch{GesturePattern::normalized(rule->pattern), resolvedDisplayActionName(click, &*rule), isGlobal};
}

std::optional<ClickDiscoverySuggestion> discoverySuggestion(const PassiveClickAction& click,
                                                            std::optional<std::string_view> activeBundleId,
                                                            const std::vector<AppProfile>& profiles) {
    std::optional<ShortcutAction> shortcut = click.shortcut;
    if (!shortcut && click.windowAction == WindowActionType::closeWindow) shortcut = click.equivalentMenuShortcut;
    if (!shortcut) return std::nullopt;

    auto bundleId = usableBundleId(activeBundleId);
    if (!bundleId && !click.bundleIdentifier.empty()) bundleId = click.bundleIdentifier;
    if (existingMatch(click, bundleId, profiles)) return std::nullopt;

    const auto occupied = GestureRuleResolver::occupiedPatterns(profileRules(bundleId, profiles));
    auto pattern = GesturePatternSelector::bestAvailable(std::vector<std::string>(occupied.begin(), occupied.end()));
    if (!pattern) return std::nullopt;

    const auto scope = effectiveScope(click);
    const std::string shortcutText = shortcut->displayString();
    std::string title = resolvedDisplayActionName(click);
    if (title.empty()) title = shortcut->desktopText();
    const std::string distinction = scope ? std::string(toString(*scope)) : title;
    std::string cooldownKey = "discovery|" + click.bundleIdentifier + "|" + distinction + "|" + shortcutText;

    return ClickDiscoverySuggestion{std::move(title),  *shortcut,  click.bundleIdentifier, click.appName,
                                    std::move(*pattern), std::move(cooldownKey), scope,   click.windowAction};
}

} // namespace morvane::ClickCoachResolver
