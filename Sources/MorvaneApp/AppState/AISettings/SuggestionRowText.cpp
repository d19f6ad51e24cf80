#include "MorvaneApp/AppState/AISettings/SuggestionRowText.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace morvane::app {

namespace {

std::string trimmed(std::string_view s) { return UnicodeText::trimmed(s); }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        const std::string t = trimmed(part);
        if (t.empty()) continue;
        if (!out.empty()) out += " · ";
        out += t;
    }
    return out;
}

std::string lowered(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::optional<std::string> effectiveBundle(const ShortcutGestureCandidate& c) {
    const std::string& bundle = c.canonicalHostBundleId.empty() ? c.appBundleId : c.canonicalHostBundleId;
    return CloseScopeUI::effectiveBundleId(bundle, c.appName);
}

std::optional<CloseTargetScope> scopeOf(const ShortcutGestureCandidate& c, const std::optional<std::string>& bundle) {
    if (c.actionScope) return c.actionScope;
    return CloseScopeUI::inferScope(c.shortcut, bundle ? std::optional<std::string_view>(*bundle) : std::nullopt, c.menuPath, c.commandTitle);
}

} // namespace

std::string displayTitle(const ShortcutGestureCandidate& c) {
    const auto bundle = effectiveBundle(c);
    const auto scope = scopeOf(c, bundle);
    if (!scope) return c.commandTitle;
    if (CloseScopeUI::isBareCloseTitle(c.commandTitle) || CloseScopeUI::isAmbiguousCloseRuleName(c.commandTitle))
        return CloseScopeUI::displayInfo(*scope, bundle ? std::optional<std::string_view>(*bundle) : std::nullopt).contextTitle;
    return c.commandTitle;
}

SuggestionRowText SuggestionRowText::of(const ShortcutGestureCandidate& c) {
    SuggestionRowText out;
    const auto bundle = effectiveBundle(c);
    out.title = displayTitle(c);
    out.scope = scopeOf(c, bundle);
    out.isBound = c.existingGesture.has_value();

    std::vector<std::string> crumbs;
    if (auto crumb = CloseScopeUI::visibleMenuBreadcrumb(c.menuPath, out.title)) crumbs.push_back(*crumb);
    if (out.scope)
        crumbs.push_back(CloseScopeUI::displayInfo(*out.scope, bundle ? std::optional<std::string_view>(*bundle) : std::nullopt).contextSubtitle);
    out.breadcrumb = joined(crumbs);

    std::string evidence;
    const auto* clicks = c.evidence.as<ShortcutCandidateEvidence::ClickDiscovery>();
    if (out.isBound && clicks) evidence = L10n::tr(L10n::countKey("ai.suggestions.meta.bound_click_format", clicks->clickCount), clicks->clickCount);
    else evidence = c.evidence.conciseMetaDescription();
    std::vector<std::string> meta{shownApplicationName(c.appBundleId, c.appName), evidence};
    if (c.isFromAI) {
        meta.push_back(L10n::tr("ai.suggestions.badge_ai"));
        const std::string rationale = trimmed(c.rationale);
        if (!rationale.empty() && lowered(rationale) != lowered(out.title)) meta.push_back(rationale);
    }
    out.metadata = joined(meta);

    if (!out.isBound) {
        std::vector<std::string> warnings;
        if (c.isAmbiguous) warnings.push_back(L10n::tr("ai.suggestions.ambiguous_hint"));
        if (c.globalConflictRule) warnings.push_back(L10n::tr("ai.suggestions.global_conflict_format", c.globalConflictRule->localizedName()));
        out.warning = joined(warnings);
        out.strokePattern = c.recommendedPattern;
    } else {
        out.boundPill = L10n::tr("ai.suggestions.bound_pill_format",
                                 L10n::tr(c.existingGesture->isGlobal ? "ai.suggestions.scope.global" : "ai.suggestions.scope.current_app"));
        out.strokePattern = c.existingGesture->pattern.empty() ? c.recommendedPattern : c.existingGesture->pattern;
    }
    return out;
}

} // namespace morvane::app
