/*
 * Decides what a click on a close control closes: a tab, a window, all windows or nothing known.
 * The caller's CloseScopeState is updated in place, with titles, menu path and matching shortcut
 * filled in from the application's menu. applyCloseScope tries its cases from the most certain to
 * the weakest and stops at the first that fits, so their order is part of the result.
 */
#include "MorvaneCore/ElementReading/CloseScope.hpp"

#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <array>

namespace morvane::UIElementInspector {

namespace {

// Two missing shortcuts do not count as the same; otherwise an element without one would match an
// application without a close-tab shortcut.
bool sameShortcut(const std::optional<ShortcutAction>& a, const std::optional<ShortcutAction>& b) {
    return a && b && CanonicalShortcutKey(*a) == CanonicalShortcutKey(*b);
}

std::optional<AppMenuCommand> closeCommandForShortcut(const CanonicalShortcutKey& key, const InspectionMenuLookups& lookups) {
    if (!lookups.commandForShortcut) return std::nullopt;
    const auto found = lookups.commandForShortcut(key);
    switch (found.kind) {
    case AppMenuLookupResult::Kind::unique: return found.commands.front();
    case AppMenuLookupResult::Kind::ambiguous:
        // When several commands share the shortcut, one that closes a tab is preferred; failing
        // that, the first is taken.
        if (auto tab = AppCloseCapability::findCloseTabCommand(found.commands)) return tab;
        return found.commands.front();
    case AppMenuLookupResult::Kind::none: break;
    }
    return std::nullopt;
}

void tabClosing(CloseScopeState& s, bool withShortcut, const AppCloseCapability& capability, const InspectionMenuLookups& lookups) {
    // The menu is searched unless the state already has both a menu path and a title that says
    // more than a close word.
    if (withShortcut && s.shortcut && !(!s.menuPath.empty() && !s.title.empty() && !isCloseWord(s.title))) {
        if (auto command = closeCommandForShortcut(CanonicalShortcutKey(*s.shortcut), lookups)) {
            if (s.menuPath.empty()) s.menuPath = command->menuPath;
            // A menu title replaces an empty or bare close title only if it is itself more
            // specific; line by line, existing detail is kept.
            if ((s.title.empty() || isCloseWord(s.title)) && !command->title.empty() && !isCloseWord(command->title)) {
                s.title = command->title;
            }
        }
    }
    if (s.title.empty() || isCloseWord(s.title)) s.title = capability.displayTitle(CloseTargetScope::tabOrEditor);
    s.actionScope = CloseTargetScope::tabOrEditor;
    // A tab close is not a window action, so both the action and its equivalent shortcut must go,
    // or the state would describe two targets.
    s.windowAction.reset();
    s.equivalentMenuShortcut.reset();
}

// Title, menu path, the element's own shortcut and windowAction stay as they were.
void noScope(CloseScopeState& s) {
    s.actionScope.reset();
    s.equivalentMenuShortcut.reset();
}

} // namespace

bool isCloseWord(std::string_view title) {
    return ElementWordTables::isAnyCloseWord(AppMenuCommandCatalog::normalizeTitleForMatching(title));
}

bool hasCloseTabDomClass(const InspectedElementSnapshot::NodeInfo& node) {
    static constexpr std::array<std::string_view, 4> classes{"codicon-close", "tab-close", "close-tab", "tab-close-button"};
    for (const auto& value : node.domClasses) {
        // Whole class names are compared: " Tab-Close " matches after cleaning, "tab-close-icon"
        // does not.
        const std::string cleaned = ExclusionText::lowercased(UnicodeText::trimmed(value));
        for (auto wanted : classes) {
            if (cleaned == wanted) return true;
        }
    }
    return false;
}

void applyCloseScope(CloseScopeState& s, const InspectedElementSnapshot::NodeInfo& target, bool inTab, const std::string& bundleIdentifier,
                     const InspectionMenuLookups& lookups) {
    const auto capability =
        AppCloseCapability::derive(bundleIdentifier, lookups.commands ? lookups.commands() : std::vector<AppMenuCommand>{});
    const std::string normalized = AppMenuCommandCatalog::normalizeTitleForMatching(s.title);

    // A known window action outranks the title, so a button titled with a tab word still counts as
    // closing the window.
    if (s.windowAction == WindowActionType::closeWindow) {
        if (s.shortcut) {
            s.equivalentMenuShortcut = s.shortcut;
        } else {
            // Only an unset source is marked as inferred; one found earlier is kept. The live menu
            // lookup then goes before the derived capability.
            if (s.shortcutSource == ClickShortcutSource::none) s.shortcutSource = ClickShortcutSource::inferredTrafficLight;
            auto menuShortcut = lookups.closeWindowShortcut ? lookups.closeWindowShortcut() : std::nullopt;
            s.equivalentMenuShortcut = menuShortcut ? menuShortcut : capability.closeWindowShortcut;
        }
        if (s.title.empty() || isCloseWord(s.title) || s.title == displayName(WindowActionType::closeWindow)) {
            s.title = capability.displayTitle(CloseTargetScope::windowOrWorkspace);
        }
        s.actionScope = CloseTargetScope::windowOrWorkspace;
        return;
    }
    // Tested before the tab cases, so a close-all control inside a tab is not taken for closing
    // that one tab.
    if (ElementWordTables::isCloseAllWord(normalized)) {
        s.actionScope = CloseTargetScope::allWindows;
        s.equivalentMenuShortcut.reset();
        return;
    }
    // A close-tab title is enough anywhere, but a general close word or a close class counts only
    // inside a tab.
    if (ElementWordTables::isCloseTabWord(normalized) || (inTab && (isCloseWord(s.title) || hasCloseTabDomClass(target)))) {
        tabClosing(s, true, capability, lookups);
        return;
    }
    if (inTab) {
        // Inside a tab the application's close-tab shortcut is proof enough, whatever the title.
        if (s.shortcut && sameShortcut(s.shortcut, capability.closeTabShortcut)) return tabClosing(s, true, capability, lookups);
        return noScope(s);
    }
    if (capability.kind != AppCloseKind::standardWindow && s.shortcut) {
        // Outside a tab the shortcut alone is too weak, so the title must be a close word as well.
        if (sameShortcut(s.shortcut, capability.closeTabShortcut) && isCloseWord(s.title)) return tabClosing(s, true, capability, lookups);
        return noScope(s);
    }
    noScope(s);
}

} // namespace morvane::UIElementInspector
