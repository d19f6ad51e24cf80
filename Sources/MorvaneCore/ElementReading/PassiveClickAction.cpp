/*
 * Turns an observed click into a text key and into an action that can stand for it. Both work only
 * from the stored fields, but rank them differently: identity looks at the close scope first and
 * then the window command, while impliedAction ignores the scope and puts the shortcut first.
 */
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {

// "cmd+shift:1": modifier names in stored order, then the key code.
std::string shortcutText(const ShortcutAction& shortcut) {
    std::string text;
    for (KeyModifier modifier : shortcut.modifiers) {
        if (!text.empty()) text += '+';
        text += toString(modifier);
    }
    return fmt::format("{}:{}", text, shortcut.keyCode);
}

std::string lowerTrimmed(std::string_view text) { return ExclusionText::lowercased(UnicodeText::trimmed(text)); }

} // namespace

std::string PassiveClickAction::identity() const {
    if (actionScope) {
        switch (*actionScope) {
        case CloseTargetScope::allWindows:
            return "window-all:" + (shortcut ? shortcutText(*shortcut) : lowerTrimmed(bundleIdentifier));
        case CloseTargetScope::windowOrWorkspace:
            // The shortcut plays no part here, and a missing window command counts as closeWindow,
            // so such a click shares its key with an unscoped one whose window command is
            // closeWindow.
            return fmt::format("window:{}", toString(windowAction.value_or(WindowActionType::closeWindow)));
        case CloseTargetScope::tabOrEditor:
            return fmt::format("tab-close:{}:{}", lowerTrimmed(bundleIdentifier),
                               shortcut ? shortcutText(*shortcut) : lowerTrimmed(title));
        }
    }
    if (windowAction) return fmt::format("window:{}", toString(*windowAction));
    if (shortcut) return "shortcut:" + shortcutText(*shortcut);
    return fmt::format("element:{}:{}", ExclusionText::lowercased(role), ExclusionText::lowercased(title));
}

std::optional<ActionModel> PassiveClickAction::impliedAction() const {
    if (shortcut) return ActionModel::shortcut(*shortcut);
    if (windowAction) return ActionModel::window(*windowAction);
    // performPress refuses an element action with a blank title or no application, so none is made
    // here.
    if (UnicodeText::trimmed(title).empty() || bundleIdentifier.empty()) return std::nullopt;
    return ActionModel::uiElementPress(UIElementAction{bundleIdentifier, appName, title, role, identifier});
}

} // namespace morvane
