#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"

#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

namespace morvane {

std::string CapturedClickAction::defaultName() const {
    if (auto name = UnicodeText::trimmed(title); !name.empty()) return name;
    if (windowAction) return displayName(*windowAction);
    if (shortcut) return shortcut->desktopText();
    return appName;
}

ActionModel CapturedClickAction::resolvedAction(std::string_view ruleName) const {
    if (shortcut) return ActionModel::shortcut(*shortcut);
    if (windowAction) return ActionModel::window(*windowAction);
    // A click that closes a tab must never become "close the window" by its title alone.
    const bool mayNameWindow = actionScope != CloseTargetScope::tabOrEditor;
    const std::string trimmedTitle = UnicodeText::trimmed(title);
    if (mayNameWindow) {
        if (auto action = UIElementInspector::standardWindowAction(std::nullopt, std::nullopt, trimmedTitle, false)) {
            return ActionModel::window(*action);
        }
    }
    // The window itself (read where the application shows nothing deeper) is no control: a press
    // of it never runs, whatever its title.
    if (!trimmedTitle.empty() && !bundleIdentifier.empty() && !pressRefused && !pressUnreadable && !isWindowItself()) {
        return ActionModel::uiElementPress(UIElementAction{bundleIdentifier, appName, trimmedTitle, role, identifier});
    }
    if (mayNameWindow) {
        if (auto action = UIElementInspector::standardWindowAction(std::nullopt, std::nullopt, UnicodeText::trimmed(ruleName), false)) {
            return ActionModel::window(*action);
        }
    }
    return ActionModel::none();
}

namespace UIElementInspector {

std::optional<ShortcutAction> shortcut(const std::optional<std::string>& commandCharacter, std::int64_t modifierMask) {
    const std::string character = commandCharacter.value_or("");
    std::string key;
    if (character == " ") key = "space";
    else if (character == "\r" || character == "\n") key = "return";
    else if (character == "\t") key = "tab";
    else if (character == "\b") key = "backspace";
    else {
        key = UnicodeText::trimmed(character);
        if (key.empty()) return std::nullopt;
    }
    std::string text;
    const auto add = [&](std::string_view name) {
        if (!text.empty()) text += '+';
        text += name;
    };
    if (!(modifierMask & 8)) add("cmd");
    if (modifierMask & 1) add("shift");
    if (modifierMask & 2) add("option");
    if (modifierMask & 4) add("ctrl");
    add(key);
    if (auto parsed = ShortcutParser::parse(text)) return parsed->shortcut;
    return std::nullopt;
}

} // namespace UIElementInspector

} // namespace morvane
