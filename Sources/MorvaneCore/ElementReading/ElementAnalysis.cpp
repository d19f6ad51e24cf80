// What a click on an element means: the control (not the text or group inside it), a human title,
// a shortcut from the menu item, a tooltip or the application's menus, a window command, and what
// a close command closes. Values only; the menu lookups are the one way out.
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/CloseScope.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <algorithm>

namespace morvane {

// Turns an element snapshot into one InspectedClick. analyzeSnapshot puts the hit and its
// ancestors in one list, innermost first, and chooseActionableNode picks the target; most helpers
// rely on that order to walk outward. Title, role, shortcut, window command and menu path gather
// in a CloseScopeState, which each later step may read and change. Shortcut sources are tried in a
// fixed order: the item's own key, tooltips, then the application's menus by title.
// applyCloseScope runs after these, on the settled title, and the state is then copied into the
// click.
InspectionMenuLookups InspectionMenuLookups::empty() {
    InspectionMenuLookups lookups;
    // Each function is set to an answer of "nothing found", so a caller can call it without
    // testing for an empty std::function.
    lookups.commands = [] { return std::vector<AppMenuCommand>{}; };
    lookups.commandForTitle = [](const std::string&) { return AppMenuLookupResult::none(); };
    lookups.commandForShortcut = [](const CanonicalShortcutKey&) { return AppMenuLookupResult::none(); };
    lookups.closeWindowShortcut = [] { return std::optional<ShortcutAction>{}; };
    return lookups;
}

// The four functions share one constant catalog through a shared_ptr, so it lives as long as any
// copy of the lookups, and copying the lookups does not copy the commands.
InspectionMenuLookups InspectionMenuLookups::over(AppMenuCommandCatalog catalog) {
    auto shared = std::make_shared<const AppMenuCommandCatalog>(std::move(catalog));
    InspectionMenuLookups lookups;
    lookups.commands = [shared] { return shared->commands; };
    lookups.commandForTitle = [shared](const std::string& title) { return shared->lookupByTitle(title); };
    lookups.commandForShortcut = [shared](const CanonicalShortcutKey& key) { return shared->lookupByShortcut(key); };
    lookups.closeWindowShortcut = [shared]() -> std::optional<ShortcutAction> {
        const auto command = AppCloseCapability::findCloseWindowCommand(shared->commands);
        return command ? command->canonicalKey->shortcutAction() : std::nullopt;
    };
    return lookups;
}

namespace UIElementInspector {

namespace {

using NodeInfo = InspectedElementSnapshot::NodeInfo;
using namespace ElementWordTables;

// Counts ancestors on top of the hit, so the node list holds at most 19 entries. contextLimit, by
// contrast, includes the target itself.
constexpr std::size_t ancestorLimit = 18;
constexpr std::size_t contextLimit = 16;
constexpr std::size_t childLimit = 4;
constexpr std::size_t menuPathLimit = 8;

// Walks that look for a control, a web area or a tab end here, so nothing outside the clicked
// window can colour the result.
bool isBoundary(const NodeInfo& node) { return node.role == "AXWindow" || node.role == "AXApplication"; }
// The view points into the node, so it must not outlive it. A missing subrole reads as empty text
// and can be compared directly.
std::string_view sub(const NodeInfo& node) { return node.subrole ? std::string_view(*node.subrole) : std::string_view(); }
std::string trimmedOf(const std::optional<std::string>& text) { return text ? UnicodeText::trimmed(*text) : std::string(); }
bool usable(const std::optional<std::string>& text, std::size_t limit) { return text && isUsableText(*text, limit); }
// Menu items may have longer titles than other controls. The same limit must be used for picking a
// label, for cutting a tooltip down to a title and for the last check, or a title accepted early
// would be dropped at the end.
std::size_t limitFor(std::string_view role) { return role == "AXMenuItem" ? 64 : 48; }

// Looks only at ancestors, so a web area does not count as inside itself. Reaching the window
// first means no.
bool isInsideWebArea(const std::vector<NodeInfo>& nodes, std::size_t index) {
    for (std::size_t i = index + 1; i < nodes.size(); ++i) {
        if (isBoundary(nodes[i])) return false;
        if (nodes[i].role == "AXWebArea") return true;
    }
    return false;
}

bool isSingleLine(const std::string& text) { return text.find_first_of("\n\r") == std::string::npos; }

bool isChord(std::string_view text) { return ShortcutParser::containsMultiKeyChord(text); }

// Text counts only when a fitting title is left once the shortcut is taken out; a bare shortcut or
// a multi-key chord does not. isSkippedWrapper uses this to keep a web wrapper that carries a
// command of its own.
bool nodeHasShortcut(const NodeInfo& node) {
    if (canonicalKeyFromMenuItem(node.menuCmdVirtualKey, node.menuCmdGlyph, node.menuCmdChar, node.menuCmdModifiers)) return true;
    const std::size_t limit = limitFor(node.role);
    for (const auto* text : {&node.help, &node.description, &node.title}) {
        const std::string value = trimmedOf(*text);
        if (value.empty() || isChord(value)) continue;
        if (const auto extracted = ShortcutParser::extractDesktopShortcut(value)) {
            const std::string rest = UnicodeText::trimmed(extracted->cleanedTitle);
            if (!rest.empty() && isSingleLine(rest) && UnicodeText::length(rest) <= limit) return true;
        }
    }
    return false;
}

// In web content a wrapper role says little about what is clickable, so the search passes over it.
// A tab button, a window control or a node with its own shortcut is kept. Outside a web area no
// node is skipped.
bool isSkippedWrapper(const std::vector<NodeInfo>& nodes, std::size_t i) {
    const auto& node = nodes[i];
    if (!isWrapperRole(node.role) || !isInsideWebArea(nodes, i)) return false;
    return !(sub(node) == "AXTabButton" || isWindowControlSubrole(sub(node)) || nodeHasShortcut(node));
}

// The order matters: an interactive role or subrole wins before structural roles and groups are
// refused, and only the remaining roles are judged by their press action. A plain group is refused
// even when it can be pressed.
bool isActionableNode(const NodeInfo& node) {
    if (isWindowControlSubrole(sub(node)) || isInteractiveSubrole(sub(node)) || isInteractiveRole(node.role)) return true;
    if (isStructuralRole(node.role) || node.role == "AXGroup") return false;
    return std::ranges::any_of(node.actionNames, [](const std::string& a) { return isPressAction(a); });
}

// Compares whole words, not substrings: "editor-tab_active" splits into "editor", "tab" and
// "active" and matches, while "table-row" gives "table" and "row" and does not. Of the exact
// names, only "codicon-close" would be missed by the splitting.
bool hasTabDomClass(const std::vector<std::string>& classes) {
    static constexpr std::array<std::string_view, 9> exact{"tab", "tabs-container", "tab-actions", "tab-close", "close-tab",
                                                           "codicon-close", "chrome-tab", "tab-label", "tab-border"};
    for (const auto& raw : classes) {
        const std::string value = ExclusionText::lowercased(UnicodeText::trimmed(raw));
        if (std::ranges::find(exact, value) != exact.end()) return true;
        std::size_t start = 0;
        // start may equal the size when the name ends in a separator. substr allows that position
        // and gives an empty piece, which matches nothing and ends the loop.
        while (start <= value.size()) {
            const std::size_t end = value.find_first_of("-_", start);
            const std::string piece = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (piece == "tab" || piece == "tabs") return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return false;
}

// An identifier that mentions the window or its buttons is no evidence of an ordinary control, so
// it counts as none. The test is by substring: "closeButton" is not usable, "shareButton" is. A
// usable one keeps analyzeSnapshot from guessing a window button by position.
bool hasUsableIdentifier(const NodeInfo& node) {
    const std::string id = ExclusionText::lowercased(trimmedOf(node.identifier));
    if (id.empty()) return false;
    for (std::string_view word : {"titlebar", "title-bar", "title_bar", "window", "_ns:window", "close", "minimize", "zoom", "fullscreen", "traffic"}) {
        if (id.find(word) != std::string::npos) return false;
    }
    return true;
}

// Role and subrole must match exactly, identifier and DOM classes only in part. A match is needed
// before a click's position may be read as a window button.
bool isWindowChromeNode(const NodeInfo& node) {
    if (node.role == "AXWindow" || node.role == "AXToolbar" || node.role == "AXTitleBar") return true;
    if (sub(node) == "AXTitleBar" || sub(node) == "AXTitlebar") return true;
    const std::string id = ExclusionText::lowercased(node.identifier.value_or(""));
    for (std::string_view word : {"titlebar", "title-bar", "title_bar"}) {
        if (id.find(word) != std::string::npos) return true;
    }
    for (const auto& raw : node.domClasses) {
        const std::string value = ExclusionText::lowercased(raw);
        for (std::string_view word : {"titlebar", "title-bar", "window-controls"}) {
            if (value.find(word) != std::string::npos) return true;
        }
    }
    return false;
}

// The first usable text wins, so the order is the ranking: the target's own texts, its title
// element, its text and image children, and last the node that was hit. A child's value comes
// before its title. The list holds pointers into the arguments, so nothing is copied until one is
// chosen; the result is empty when none fits.
std::string bestLabel(const NodeInfo& target, const NodeInfo* hitFallback, const std::optional<std::string>& titleElementText,
                      const std::vector<NodeInfo>& children, std::size_t limit) {
    std::vector<const std::optional<std::string>*> candidates{&target.title, &target.description, &target.help, &titleElementText};
    for (std::size_t i = 0; i < children.size() && i < childLimit; ++i) {
        const auto& child = children[i];
        if (child.role == "AXStaticText" || child.role == "AXImage" || child.role.empty()) {
            for (const auto* text : {&child.valueText, &child.title, &child.description, &child.help}) candidates.push_back(text);
        }
    }
    if (hitFallback) {
        for (const auto* text : {&hitFallback->title, &hitFallback->valueText, &hitFallback->description, &hitFallback->help}) {
            candidates.push_back(text);
        }
    }
    for (const auto* candidate : candidates) {
        if (usable(*candidate, limit)) return UnicodeText::trimmed(**candidate);
    }
    return {};
}

// Collects titles from the item outward and reverses them: "PDF", "Export", "File" becomes File,
// Export, PDF. Menus between the items add nothing. Past eight titles the outermost are the ones
// left out. Other roles get an empty path.
std::vector<std::string> menuPath(const std::vector<NodeInfo>& nodes, std::size_t index) {
    std::vector<std::string> path;
    if (nodes[index].role != "AXMenuItem" && nodes[index].role != "AXMenuBarItem") return path;
    for (std::size_t i = index; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (node.role == "AXMenuBar" || node.role == "AXApplication") break;
        if ((node.role == "AXMenuItem" || node.role == "AXMenuBarItem") && usable(node.title, 48) && path.size() < menuPathLimit) {
            path.push_back(UnicodeText::trimmed(*node.title));
        }
    }
    std::ranges::reverse(path);
    return path;
}

struct TooltipResult {
    std::optional<ShortcutAction> shortcut;
    // Set when a multi-key chord was met, even if a later text gave a shortcut. analyzeSnapshot
    // then does not look for a command in the menus, since the control already names different
    // keys.
    bool sawChord = false;
};

// Reads candidates in the given order and stops at the first shortcut it accepts. title is both
// input and output: an empty one may be filled from the tooltip, and one that includes the
// shortcut text may be shortened.
TooltipResult tooltipShortcut(const std::vector<const NodeInfo*>& candidates, std::string& title, std::size_t limit) {
    TooltipResult result;
    const auto fitting = [&](const std::string& rest) { return !rest.empty() && isSingleLine(rest) && UnicodeText::length(rest) <= limit; };
    for (const NodeInfo* node : candidates) {
        for (const auto* text : {&node->help, &node->description, &node->title}) {
            const std::string value = trimmedOf(*text);
            if (value.empty()) continue;
            if (isChord(value)) {
                result.sawChord = true;
                continue;
            }
            const auto extracted = ShortcutParser::extractDesktopShortcut(value);
            if (!extracted) continue;
            const std::string rest = UnicodeText::trimmed(extracted->cleanedTitle);
            // With a title known, the first shortcut is taken whatever text surrounds it. The
            // title changes only when it equals the whole tooltip text apart from case. So "B"
            // with a tooltip of "Bold" plus keys stays "B", while a title that repeats the tooltip
            // becomes "Bold".
            if (!title.empty()) {
                if (fitting(rest) && ExclusionText::lowercased(UnicodeText::trimmed(title)) == ExclusionText::lowercased(value)) title = rest;
                result.shortcut = extracted->shortcut;
                return result;
            }
            // With no title yet, the shortcut is accepted only together with text that can serve
            // as the title. Otherwise the search goes on to the next text.
            if (fitting(rest)) {
                title = rest;
                result.shortcut = extracted->shortcut;
                return result;
            }
        }
    }
    // The title itself comes last, because it may stem from a title element or a value, which the
    // loop above does not read. Here the shortcut is kept even when the remaining text does not
    // fit as a title.
    if (title.empty()) return result;
    if (isChord(title)) {
        result.sawChord = true;
        return result;
    }
    if (const auto extracted = ShortcutParser::extractDesktopShortcut(title)) {
        const std::string rest = UnicodeText::trimmed(extracted->cleanedTitle);
        if (fitting(rest)) title = rest;
        result.shortcut = extracted->shortcut;
    }
    return result;
}

// A loose test: an empty title on either side matches, as does one title contained in the other.
// Failing that, both need a semantic key and the keys must agree, with "reload" and "force_reload"
// counted as one.
bool titlesMatch(std::string_view elementTitle, std::string_view menuTitle) {
    const std::string element = strippingBadges(elementTitle);
    const std::string menu = AppMenuCommandCatalog::normalizeTitleForMatching(menuTitle);
    if (element.empty() || element == menu) return true;
    if (element.find(menu) != std::string::npos || menu.find(element) != std::string::npos) return true;
    const auto a = AppMenuCommandCatalog::semanticKey(element);
    const auto b = AppMenuCommandCatalog::semanticKey(menu);
    if (!a || !b) return false;
    const auto reloadLike = [](std::string_view key) { return key == "reload" || key == "force_reload"; };
    return *a == *b || (reloadLike(*a) && reloadLike(*b));
}

bool shouldAdoptMenuTitle(const std::string& elementTitle, const std::string& menuTitle, std::string_view role) {
    if (!isUsableText(menuTitle, limitFor(role))) return false;
    // Close commands are left to applyCloseScope, which words their titles by what they close; a
    // menu title adopted here would get in its way.
    if (isCloseWord(elementTitle) || isCloseWord(menuTitle)) return false;
    const std::string cleaned = ClickCoachStore::cleanDisplayTitle(elementTitle);
    const std::string e = strippingBadges(elementTitle);
    const std::string m = AppMenuCommandCatalog::normalizeTitleForMatching(menuTitle);
    if (m.empty()) return false;
    // Comes before the equality test on purpose: when cleaning alters the element's title, the
    // menu's wording is taken even if both are the same once badges are stripped.
    if (cleaned != elementTitle && !cleaned.empty()) return true;
    if (e == m) return false;
    if (isGenericCommandTitle(e)) return true;
    // A shorter title gives way to a fuller one that fits it: with "save" against "save as", the
    // first is contained in the second, so the menu title is adopted. An equally long or longer
    // title is kept.
    if (UnicodeText::length(e) < UnicodeText::length(m)) return m.find(e) != std::string::npos || titlesMatch(elementTitle, menuTitle);
    return false;
}

// Several commands under one shortcut are accepted only when their normalized titles are all the
// same, in which case the first stands for them. Otherwise there is no telling which command is
// meant, and the result is empty.
std::optional<AppMenuCommand> uniqueCommandForShortcut(const CanonicalShortcutKey& key, const InspectionMenuLookups& lookups) {
    if (!lookups.commandForShortcut) return std::nullopt;
    const auto found = lookups.commandForShortcut(key);
    if (found.kind == AppMenuLookupResult::Kind::unique) return found.commands.front();
    if (found.kind == AppMenuLookupResult::Kind::ambiguous) {
        const std::string first = AppMenuCommandCatalog::normalizeTitleForMatching(found.commands.front().title);
        const bool same = std::ranges::all_of(found.commands, [&](const AppMenuCommand& c) {
            return AppMenuCommandCatalog::normalizeTitleForMatching(c.title) == first;
        });
        if (same) return found.commands.front();
    }
    return std::nullopt;
}

// A window control among the clicked node's ancestors (the click landed inside a title-bar
// button): its action, and its label and role where the clicked node gave none.
void adoptAncestorWindowControl(CloseScopeState& s, const std::vector<NodeInfo>& context) {
    // Starts at 1 because context[0] is the target, which the caller has already tested.
    for (std::size_t i = 1; i < context.size() && !isBoundary(context[i]); ++i) {
        const auto& node = context[i];
        if (!isWindowControlSubrole(sub(node))) continue;
        // The empty title leaves only subrole and role to decide, so an ancestor's wording cannot
        // turn it into a window command.
        s.windowAction = standardWindowAction(node.subrole, node.role, "", false);
        if (s.windowAction) {
            if (s.title.empty()) {
                if (usable(node.title, 48)) s.title = UnicodeText::trimmed(*node.title);
                else if (usable(node.description, 48)) s.title = UnicodeText::trimmed(*node.description);
                else s.title = displayName(*s.windowAction);
            }
            if (s.role.empty()) s.role = node.role.empty() ? "AXButton" : node.role;
        }
        // The nearest window control settles the matter, even when it yields no action; controls
        // further out are not tried.
        break;
    }
}

// The command the application's menus list under the clicked title (one, or several with one
// shortcut): its shortcut, its menu path and, where it fits, its title. True when one was taken.
bool adoptMenuCommandForTitle(CloseScopeState& s, const InspectionMenuLookups& lookups) {
    // The caller must have checked that commandForTitle is set and that the title is not empty,
    // since calling an empty std::function throws.
    const auto byTitle = lookups.commandForTitle(s.title);
    std::optional<AppMenuCommand> command;
    bool considerTitle = true;
    if (byTitle.kind == AppMenuLookupResult::Kind::unique) {
        command = byTitle.commands.front();
    } else if (byTitle.kind == AppMenuLookupResult::Kind::ambiguous) {
        const auto& first = byTitle.commands.front();
        // Commands with one title but different keys give no answer, as any choice would be a
        // guess. Commands that all lack a key pass this test but are refused below, where a key is
        // required.
        if (std::ranges::all_of(byTitle.commands, [&](const AppMenuCommand& c) { return c.canonicalKey == first.canonicalKey; })) {
            command = first;
            const std::string t = AppMenuCommandCatalog::normalizeTitleForMatching(first.title);
            // If the titles differ once normalized, the shared shortcut is still good, but the
            // first command's title would be an arbitrary pick and is not adopted.
            considerTitle = std::ranges::all_of(byTitle.commands, [&](const AppMenuCommand& c) {
                return AppMenuCommandCatalog::normalizeTitleForMatching(c.title) == t;
            });
        }
    }
    if (command && command->canonicalKey) {
        if (auto shortcut = command->canonicalKey->shortcutAction()) {
            s.shortcut = std::move(shortcut);
            if (s.menuPath.empty()) s.menuPath = command->menuPath;
            if (considerTitle && shouldAdoptMenuTitle(s.title, command->title, s.role)) s.title = command->title;
            s.shortcutSource = ClickShortcutSource::menuCatalog;
            return true;
        }
    }
    return false;
}

} // namespace

// Two passes from the hit outward. The first accepts only roles and subroles known as interactive;
// the second accepts nodes that merely offer a press action. So text inside a pressable group
// inside a button yields the button, although the group is nearer. A default choice is returned
// when neither pass finds one.
ActionableChoice chooseActionableNode(const std::vector<NodeInfo>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (isBoundary(node)) break;
        if (isSkippedWrapper(nodes, i)) continue;
        if (isWindowControlSubrole(sub(node)) || isInteractiveRole(node.role) || isInteractiveSubrole(sub(node))) return {i, true};
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (isBoundary(node)) break;
        if (isSkippedWrapper(nodes, i) || isStructuralRole(node.role)) continue;
        if (!std::ranges::any_of(node.actionNames, [](const std::string& a) { return isPressAction(a); })) continue;
        // Groups, texts and images often have a press action without being a control, so they also
        // need a usable label of their own.
        if (node.role != "AXGroup" && node.role != "AXStaticText" && node.role != "AXImage") return {i, true};
        if (usable(node.title, 48) || usable(node.description, 48) || usable(node.help, 48)) return {i, true};
    }
    return {};
}

// Expects the target first and its ancestors after it, and reads up to the window. A toolbar
// counts as a tab strip when its title or description contains a word for tab, so one called "Tab
// Bar" sets inTab.
ContainerContext containerContext(const std::vector<NodeInfo>& fromTarget) {
    ContainerContext context;
    for (const auto& node : fromTarget) {
        if (isBoundary(node)) break;
        if (node.role == "AXWebArea") context.inWeb = true;
        bool tab = node.role == "AXTabGroup" || node.role == "AXTab" || sub(node) == "AXTabButton" || hasTabDomClass(node.domClasses);
        if (!tab && node.role == "AXToolbar") {
            for (const auto* text : {&node.title, &node.description}) {
                const std::string value = ExclusionText::lowercased(text->value_or(""));
                for (std::string_view word : {"tab", "标签", "標籤", "タブ"}) {
                    if (value.find(word) != std::string::npos) tab = true;
                }
            }
        }
        if (tab) context.inTab = true;
    }
    return context;
}

std::optional<InspectedClick> analyzeSnapshot(const InspectedElementSnapshot& snapshot, const InspectionMenuLookups& lookups) {
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(snapshot.bundleIdentifier))) return std::nullopt;

    std::vector<NodeInfo> nodes{snapshot.hit};
    for (std::size_t i = 0; i < snapshot.ancestors.size() && i < ancestorLimit; ++i) nodes.push_back(snapshot.ancestors[i]);
    const auto choice = chooseActionableNode(nodes);
    const std::size_t index = choice.index;
    const bool found = choice.found;
    // The target, hitFallback and the tooltip candidates refer into nodes, so the list must not
    // grow or be reordered from here on.
    const NodeInfo& target = nodes[index];
    // Starts at the target, not at the hit. With 19 nodes and index 5 the end is min(19, 21),
    // which gives 14 nodes.
    const std::vector<NodeInfo> context(nodes.begin() + static_cast<std::ptrdiff_t>(index),
                                        nodes.begin() + static_cast<std::ptrdiff_t>(std::min(nodes.size(), index + contextLimit)));
    const auto [inWeb, inTab] = containerContext(context);

    const std::size_t limit = limitFor(target.role);
    // A title over the limit or on several lines is content rather than a control's name, so there
    // is no click to report. Windows and menu items are exempt; an unusable title of theirs is
    // simply not used.
    if (target.role != "AXWindow" && target.role != "AXMenuItem") {
        const std::string own = trimmedOf(target.title);
        if (!own.empty() && (!isSingleLine(own) || UnicodeText::length(own) > limit)) return std::nullopt;
    }

    // Null when the hit is itself the target, so its texts are not tried twice.
    const NodeInfo* hitFallback = index != 0 ? &nodes[0] : nullptr;
    std::vector<NodeInfo> children(snapshot.directChildren.begin(),
                                   snapshot.directChildren.begin() + static_cast<std::ptrdiff_t>(std::min(snapshot.directChildren.size(), childLimit)));
    CloseScopeState s;
    s.title = bestLabel(target, hitFallback, snapshot.titleUIElementText, children, limit);
    s.role = target.role;
    s.menuPath = menuPath(nodes, index);
    // A menu's title is no command: it takes no shortcut, neither its own nor one its title
    // would find among the menus' commands ("Search" is not Find).
    const bool opensMenu = target.role == "AXMenuBarItem" ||
                           (target.role == "AXMenuItem" && std::ranges::any_of(children, [](const NodeInfo& c) { return c.role == "AXMenu"; }));
    if (opensMenu) {
        InspectedClick click;
        click.title = isUsableText(s.title, limit) ? s.title : std::string();
        click.role = target.role;
        click.bundleIdentifier = snapshot.bundleIdentifier;
        click.appName = snapshot.appName;
        click.identifier = target.identifier;
        click.isInteractive = true;
        click.menuPath = std::move(s.menuPath);
        click.opensMenu = true;
        return click;
    }

    bool sawChord = false;
    // The item's own key equivalent outranks all tooltips. If the key cannot be turned into a
    // shortcut, s.shortcut stays empty and the tooltips are read after all.
    if (const auto key = canonicalKeyFromMenuItem(target.menuCmdVirtualKey, target.menuCmdGlyph, target.menuCmdChar, target.menuCmdModifiers)) {
        if ((s.shortcut = key->shortcutAction())) s.shortcutSource = ClickShortcutSource::axMenu;
    }
    if (!s.shortcut) {
        std::vector<const NodeInfo*> candidates{&target};
        if (hitFallback) candidates.push_back(hitFallback);
        for (const auto& child : children) candidates.push_back(&child);
        // The tooltip may belong to a control around the target, so the nearest actionable
        // ancestor is added last, and only that one.
        if (found) {
            for (std::size_t i = index + 1; i < nodes.size() && !isBoundary(nodes[i]); ++i) {
                if (isActionableNode(nodes[i])) {
                    candidates.push_back(&nodes[i]);
                    break;
                }
            }
        }
        const auto tooltip = tooltipShortcut(candidates, s.title, limit);
        sawChord = tooltip.sawChord;
        if ((s.shortcut = tooltip.shortcut)) s.shortcutSource = ClickShortcutSource::tooltip;
    }

    bool interactive = true;
    bool finishEarly = false;
    bool refineByShortcut = false;
    s.windowAction = standardWindowAction(target.subrole, target.role, s.title, inWeb || inTab);
    // Recorded before the ancestors are searched: a window command from the target without a
    // chosen control ends the analysis early, while one adopted from an ancestor does not.
    const bool fromTarget = s.windowAction.has_value();
    if (!s.windowAction && !inWeb && !inTab) adoptAncestorWindowControl(s, context);

    if (s.windowAction) {
        if (fromTarget && !found) finishEarly = true;
        else refineByShortcut = s.shortcut.has_value();
    } else if (s.shortcut) {
        if (!found) finishEarly = true;
        else refineByShortcut = true;
    } else {
        bool geometry = false;
        // The last resort when neither a shortcut nor a window command was found: the click's
        // position in the window frame. It is tried only outside tabs, on window chrome, with no
        // usable identifier, and when frame and click point are both known.
        if (!inTab && !hasUsableIdentifier(nodes[0]) && !hasUsableIdentifier(target) &&
            (isWindowChromeNode(nodes[0]) || isWindowChromeNode(target)) && snapshot.windowFrame && snapshot.clickPoint) {
            if (const auto command = inferredTrafficLightActionAtPress(*snapshot.windowFrame, *snapshot.clickPoint, snapshot.bundleIdentifier,
                                                                       WindowButtonLayout::live(), snapshot.decoration)) {
                // A control with a real name keeps it, so a toolbar button called "Share" close to
                // the window buttons is not taken for one. A generic role description or the
                // application's own name does not count as a name.
                const bool named = found && !s.title.empty() && !AppMenuCommandCatalog::isGenericRoleDescription(s.title) &&
                                   ExclusionText::lowercased(s.title) != ExclusionText::lowercased(snapshot.appName);
                if (!named) {
                    geometry = true;
                    s.role = "AXButton";
                    s.title = displayName(*command);
                    s.windowAction = command;
                    s.shortcutSource = ClickShortcutSource::inferredTrafficLight;
                }
            }
        }
        if (!geometry) {
            // A click matched by position skips this, so it stays interactive even though no
            // control was chosen.
            if (!found) {
                finishEarly = true;
            } else if (!sawChord && !s.title.empty() && !AppMenuCommandCatalog::isGenericRoleDescription(s.title) && lookups.commandForTitle) {
                if (adoptMenuCommandForTitle(s, lookups)) refineByShortcut = true;
            }
        }
    }

    // No control was chosen. A shortcut or window command found so far is still reported, but the
    // click is marked as not interactive and gets no close scope.
    if (finishEarly) {
        interactive = false;
        s.actionScope.reset();
        s.equivalentMenuShortcut.reset();
        if (!s.windowAction && !s.shortcut) s.shortcutSource = ClickShortcutSource::none;
    } else {
        // Looks the shortcut up in the menus to fill in a missing path or improve a generic title.
        // Chords, window commands and close words are left alone.
        if (refineByShortcut && s.shortcut && !sawChord && !s.windowAction && !isCloseWord(s.title) &&
            (s.menuPath.empty() || isGenericCommandTitle(strippingBadges(s.title)))) {
            if (const auto command = uniqueCommandForShortcut(CanonicalShortcutKey(*s.shortcut), lookups)) {
                // Equal keys alone do not prove that it is the same command, so the titles must
                // match too, and dynamic or private menu items contribute neither path nor title.
                if (!AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(command->menuPath, command->title, true) &&
                    titlesMatch(s.title, command->title)) {
                    if (s.menuPath.empty()) s.menuPath = command->menuPath;
                    if (shouldAdoptMenuTitle(s.title, command->title, s.role)) s.title = command->title;
                }
            }
        }
        applyCloseScope(s, target, inTab, snapshot.bundleIdentifier, lookups);
    }

    // Tooltips, menus and the close scope may have replaced the title since bestLabel checked it.
    // The limit is still that of the target's original role.
    if (!isUsableText(s.title, limit)) s.title.clear();
    if (!s.shortcut && !s.windowAction) {
        // Only a fallback target can be a skipped wrapper here, as chooseActionableNode never
        // picks one. With no command to report it is plain page content, unless its role is
        // tab-like.
        if (isSkippedWrapper(nodes, index) && !isTabLikeRole(target.role)) return std::nullopt;
        if (snapshot.bundleIdentifier.empty() && s.title.empty()) return std::nullopt;
    }
    InspectedClick click;
    click.title = std::move(s.title);
    click.role = std::move(s.role);
    click.bundleIdentifier = snapshot.bundleIdentifier;
    click.appName = snapshot.appName;
    click.shortcut = std::move(s.shortcut);
    click.windowAction = s.windowAction;
    click.identifier = target.identifier;
    click.isInteractive = interactive;
    click.shortcutSource = s.shortcutSource;
    click.actionScope = s.actionScope;
    click.equivalentMenuShortcut = std::move(s.equivalentMenuShortcut);
    click.menuPath = std::move(s.menuPath);
    return click;
}

} // namespace UIElementInspector

} // namespace morvane
