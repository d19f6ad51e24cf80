#include "MorvaneCore/Exchange/FenroPackDocument.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

using Json = nlohmann::json;
namespace Text = UnicodeText;

[[noreturn]] void unreadable(const std::string& what) { throw FenroPackReadError(what); }

const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& requireObject(const Json& json, const char* what) {
    if (!json.is_object()) unreadable(std::string(what) + " is not an object");
    return json;
}

std::string readString(const Json& json, const char* key) {
    if (!json.is_string()) unreadable(std::string(key) + " is not a string");
    return json.get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    return readString(*value, key);
}

std::string requiredString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) unreadable(std::string(key) + " is missing");
    return readString(*value, key);
}

std::optional<std::vector<std::string>> optionalStrings(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) unreadable(std::string(key) + " is not a list");
    std::vector<std::string> list;
    for (const auto& element : *value) list.push_back(readString(element, key));
    return list;
}

void put(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

std::string trimmed(const std::optional<std::string>& text) { return text ? Text::trimmed(*text) : std::string(); }

void putShortcut(FenroPackAction& pack, const ShortcutAction& shortcut) {
    pack.shortcut = shortcut.displayString();
    pack.modifiers = shortcut.modifiers;
    pack.keyCode = shortcut.keyCode;
    pack.keyDisplay = shortcut.keyDisplay;
}

} // namespace

FenroPackAction FenroPackAction::from(const ActionModel& action) {
    FenroPackAction pack;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ActionModel::Shortcut>) {
                pack.type = "shortcut";
                putShortcut(pack, value.shortcut);
            } else if constexpr (std::is_same_v<T, ActionModel::System>) {
                pack.type = "system";
                pack.value = std::string(toString(value.type));
            } else if constexpr (std::is_same_v<T, ActionModel::Window>) {
                pack.type = "window";
                pack.value = std::string(toString(value.type));
            } else if constexpr (std::is_same_v<T, ActionModel::Semantic>) {
                pack.type = "semantic";
                pack.value = std::string(toString(value.type));
            } else if constexpr (std::is_same_v<T, ActionModel::AI>) {
                pack.type = "ai";
                pack.value = std::string(toString(value.kind));
                pack.customPrompt = value.customPrompt;
            } else if constexpr (std::is_same_v<T, ActionModel::ShellScript>) {
                pack.type = "shellScript";
                pack.command = value.command;
            } else if constexpr (std::is_same_v<T, ActionModel::AppleScript>) {
                pack.type = "appleScript";
                pack.script = value.script;
            } else if constexpr (std::is_same_v<T, ActionModel::OpenURL>) {
                pack.type = "openURL";
                pack.url = value.urlString;
            } else if constexpr (std::is_same_v<T, ActionModel::LaunchApp>) {
                pack.type = "launchApp";
                pack.bundleIdentifier = value.bundleIdentifier;
                pack.appName = value.appName;
            } else if constexpr (std::is_same_v<T, ActionModel::TypeText>) {
                pack.type = "typeText";
                pack.text = value.text;
            } else if constexpr (std::is_same_v<T, ActionModel::UIElementPress>) {
                pack.type = "uiElementPress";
                pack.bundleIdentifier = value.element.bundleIdentifier;
                pack.appName = value.element.appName;
                pack.title = value.element.title;
                pack.role = value.element.role;
                pack.identifier = value.element.identifier;
            } else if constexpr (std::is_same_v<T, ActionModel::MenuBarItem>) {
                pack.type = "menuBarItem";
                pack.bundleIdentifier = value.command.bundleIdentifier;
                pack.appName = value.command.appName;
                pack.menuPath = value.command.menuPath;
                if (value.command.fallbackShortcut) putShortcut(pack, *value.command.fallbackShortcut);
            } else {
                pack.type = "none";
            }
        },
        action.value);
    return pack;
}

std::expected<ActionModel, ConfigTransferError> FenroPackAction::toActionModel() const {
    const auto fail = [](const char* kind) { return std::unexpected(ConfigTransferError::invalidConfiguration(std::string("pack.action.") + kind)); };
    const auto plainIdentifier = [](const std::string& identifier) {
        return !identifier.empty() && identifier != "*" && !Text::containsWhitespaceOrControl(identifier);
    };
    if (type == "shortcut") {
        if (keyCode && modifiers) {
            if (auto built = ShortcutParser::shortcutAction(*keyCode, canonicalModifierOrder(*modifiers))) return ActionModel::shortcut(std::move(*built));
        }
        if (shortcut && !Text::isBlank(*shortcut)) {
            if (auto parsed = ShortcutParser::parse(Text::trimmed(*shortcut))) return parsed->action;
        }
        return fail("shortcut");
    }
    if (type == "window") {
        const auto kind = value ? windowActionTypeFromString(*value) : std::nullopt;
        if (!kind) return fail("window");
        return ActionModel::window(*kind);
    }
    if (type == "system") {
        const auto kind = value ? systemActionTypeFromString(*value) : std::nullopt;
        if (!kind) return fail("system");
        return ActionModel::system(*kind);
    }
    if (type == "semantic") {
        const auto kind = value ? semanticActionTypeFromString(*value) : std::nullopt;
        if (!kind) return fail("semantic");
        return ActionModel::semantic(*kind);
    }
    if (type == "openURL") {
        if (!url || !ConfigurationTransfer::isAllowedOpenURLString(Text::trimmed(*url))) return fail("openURL");
        return ActionModel::openURL(Text::trimmed(*url));
    }
    if (type == "launchApp") {
        const std::string identifier = trimmed(bundleIdentifier);
        if (!bundleIdentifier || !plainIdentifier(identifier)) return fail("launchApp");
        return ActionModel::launchApp(identifier, appName ? Text::trimmed(*appName) : identifier);
    }
    if (type == "typeText") {
        if (!text || text->empty()) return fail("typeText");
        return ActionModel::typeText(*text);
    }
    if (type == "shellScript") {
        if (!command || Text::isBlank(*command)) return fail("shellScript");
        return ActionModel::shellScript(*command);
    }
    if (type == "appleScript") {
        if (!script || Text::isBlank(*script)) return fail("appleScript");
        return ActionModel::appleScript(*script);
    }
    if (type == "menuBarItem") {
        const std::string target = bundleIdentifier ? Text::trimmed(*bundleIdentifier) : std::string("*");
        std::vector<std::string> path;
        for (const auto& entry : menuPath.value_or(std::vector<std::string>{})) {
            if (auto title = Text::trimmed(entry); !title.empty()) path.push_back(std::move(title));
        }
        if (target.empty() || path.empty()) return fail("menuBarItem");
        std::optional<ShortcutAction> fallback;
        if (keyCode && modifiers) {
            fallback = ShortcutParser::shortcutAction(*keyCode, canonicalModifierOrder(*modifiers));
        } else if (shortcut) {
            if (auto parsed = ShortcutParser::parse(*shortcut)) fallback = parsed->shortcut;
        }
        return ActionModel::menuBarItem(MenuBarCommandAction::make(target, appName.value_or(target), path, fallback));
    }
    if (type == "uiElementPress") {
        const std::string owner = trimmed(bundleIdentifier);
        if (!bundleIdentifier || owner.empty() || owner == "*" || !title || Text::isBlank(*title)) return fail("uiElementPress");
        UIElementAction element;
        element.bundleIdentifier = owner;
        element.appName = appName.value_or(owner);
        element.title = Text::trimmed(*title);
        element.role = role.value_or("AXButton");
        element.identifier = identifier;
        return ActionModel::uiElementPress(std::move(element));
    }
    if (type == "ai") {
        const auto kind = value ? aiActionTypeFromString(*value) : std::nullopt;
        if (!kind) return fail("ai");
        if (*kind == AIActionType::customPrompt) {
            if (!customPrompt || Text::isBlank(*customPrompt)) return fail("ai.customPrompt");
            return ActionModel::ai(*kind, Text::trimmed(*customPrompt));
        }
        return ActionModel::ai(*kind, customPrompt);
    }
    return fail("type");
}

Json FenroPackAction::encode() const {
    Json object = Json::object();
    object["type"] = type;
    put(object, "shortcut", shortcut);
    if (modifiers) {
        Json list = Json::array();
        for (const auto modifier : *modifiers) list.push_back(std::string(toString(modifier)));
        object["modifiers"] = std::move(list);
    }
    if (keyCode) object["keyCode"] = *keyCode;
    put(object, "keyDisplay", keyDisplay);
    put(object, "value", value);
    put(object, "url", url);
    put(object, "bundleIdentifier", bundleIdentifier);
    put(object, "appName", appName);
    put(object, "text", text);
    put(object, "command", command);
    put(object, "script", script);
    put(object, "customPrompt", customPrompt);
    if (menuPath) object["menuPath"] = *menuPath;
    put(object, "title", title);
    put(object, "role", role);
    put(object, "identifier", identifier);
    return object;
}

FenroPackAction FenroPackAction::decode(const Json& json) {
    const Json& object = requireObject(json, "action");
    FenroPackAction action;
    action.type = requiredString(object, "type");
    action.shortcut = optionalString(object, "shortcut");
    if (const Json* list = member(object, "modifiers")) {
        if (!list->is_array()) unreadable("modifiers is not a list");
        std::vector<KeyModifier> modifiers;
        for (const auto& name : *list) {
            const auto modifier = keyModifierFromString(readString(name, "modifiers"));
            if (!modifier) unreadable("unknown modifier");
            modifiers.push_back(*modifier);
        }
        action.modifiers = std::move(modifiers);
    }
    if (const Json* code = member(object, "keyCode")) {
        if (!code->is_number_integer()) unreadable("keyCode is not an integer");
        const bool negative = code->is_number_integer() && !code->is_number_unsigned() && code->get<std::int64_t>() < 0;
        if (negative || code->get<std::uint64_t>() > 0xFFFF) unreadable("keyCode is out of range");
        action.keyCode = static_cast<std::uint16_t>(code->get<std::uint64_t>());
    }
    action.keyDisplay = optionalString(object, "keyDisplay");
    action.value = optionalString(object, "value");
    action.url = optionalString(object, "url");
    action.bundleIdentifier = optionalString(object, "bundleIdentifier");
    action.appName = optionalString(object, "appName");
    action.text = optionalString(object, "text");
    action.command = optionalString(object, "command");
    action.script = optionalString(object, "script");
    action.customPrompt = optionalString(object, "customPrompt");
    action.menuPath = optionalStrings(object, "menuPath");
    action.title = optionalString(object, "title");
    action.role = optionalString(object, "role");
    action.identifier = optionalString(object, "identifier");
    return action;
}

FenroPackRule FenroPackRule::from(const GestureRule& rule) {
    FenroPackRule pack{rule.name, rule.pattern, FenroPackAction::from(rule.action), rule.isEnabled, std::nullopt};
    if (!rule.gestureType.isMouseStroke()) pack.nativeGestureType = rule.gestureType;
    return pack;
}

Json FenroPackRule::encode() const {
    Json object{{"name", name}, {"pattern", pattern}, {"action", action.encode()}};
    if (isEnabled) object["isEnabled"] = *isEnabled;
    if (nativeGestureType) object["nativeGestureType"] = *nativeGestureType;
    return object;
}

FenroPackRule FenroPackRule::decode(const Json& json) {
    const Json& object = requireObject(json, "rule");
    FenroPackRule rule;
    rule.name = requiredString(object, "name");
    rule.pattern = requiredString(object, "pattern");
    const Json* action = member(object, "action");
    if (!action) unreadable("action is missing");
    rule.action = FenroPackAction::decode(*action);
    if (const Json* enabled = member(object, "isEnabled")) {
        if (!enabled->is_boolean()) unreadable("isEnabled is not a Boolean");
        rule.isEnabled = enabled->get<bool>();
    }
    if (const Json* trigger = member(object, "nativeGestureType")) {
        auto decoded = GestureType::decode(*trigger);
        if (!decoded) unreadable("nativeGestureType cannot be read");
        rule.nativeGestureType = std::move(*decoded);
    }
    return rule;
}

FenroPackProfile FenroPackProfile::from(const AppProfile& profile) {
    FenroPackProfile pack{profile.appName, profile.bundleIdentifier, {}};
    for (const auto& rule : profile.rules) pack.rules.push_back(FenroPackRule::from(rule));
    return pack;
}

Json FenroPackProfile::encode() const {
    Json list = Json::array();
    for (const auto& rule : rules) list.push_back(rule.encode());
    return Json{{"appName", appName}, {"bundleIdentifier", bundleIdentifier}, {"rules", std::move(list)}};
}

FenroPackProfile FenroPackProfile::decode(const Json& json) {
    const Json& object = requireObject(json, "profile");
    FenroPackProfile profile;
    profile.appName = requiredString(object, "appName");
    profile.bundleIdentifier = requiredString(object, "bundleIdentifier");
    const Json* rules = member(object, "rules");
    if (!rules || !rules->is_array()) unreadable("rules is not a list");
    for (const auto& rule : *rules) profile.rules.push_back(FenroPackRule::decode(rule));
    return profile;
}

Json FenroPackDocument::encode() const {
    Json object{{"schemaVersion", schemaVersion}, {"format", format}, {"name", name}};
    put(object, "id", id);
    put(object, "description", description);
    put(object, "author", author);
    if (exportedAt) object["exportedAt"] = FenroConfigBundle::formatDate(*exportedAt);
    Json list = Json::array();
    for (const auto& profile : profiles) list.push_back(profile.encode());
    object["profiles"] = std::move(list);
    return object;
}

FenroPackDocument FenroPackDocument::decode(const Json& json) {
    const Json& object = requireObject(json, "pack");
    FenroPackDocument document;
    if (const Json* version = member(object, "schemaVersion")) {
        if (!version->is_number_integer()) unreadable("schemaVersion is not an integer");
        document.schemaVersion = version->get<std::int64_t>();
    }
    document.format = optionalString(object, "format").value_or(std::string(expectedFormat));
    document.id = optionalString(object, "id");
    document.name = optionalString(object, "name").value_or("");
    document.description = optionalString(object, "description");
    document.author = optionalString(object, "author");
    if (const auto date = optionalString(object, "exportedAt")) {
        document.exportedAt = parseDate(*date);
        if (!document.exportedAt) unreadable("exportedAt is not a date");
    }
    if (const Json* list = member(object, "profiles")) {
        if (!list->is_array()) unreadable("profiles is not a list");
        for (const auto& profile : *list) document.profiles.push_back(FenroPackProfile::decode(profile));
    } else if (const Json* single = member(object, "profile")) {
        document.profiles.push_back(FenroPackProfile::decode(*single));
    }
    return document;
}

std::optional<double> FenroPackDocument::parseDate(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM" / "-HH:MM"; no fraction of a second.
    if (text.size() < 20 || text.find('.') != std::string_view::npos) return std::nullopt;
    const std::string_view zone = text.substr(19);
    double offset = 0;
    if (zone != "Z") {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
        for (std::size_t i : {1u, 2u, 4u, 5u}) {
            if (zone[i] < '0' || zone[i] > '9') return std::nullopt;
        }
        const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
        const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
        if (hours > 23 || minutes > 59) return std::nullopt;
        offset = (zone[0] == '+' ? 1 : -1) * (hours * 3600.0 + minutes * 60.0);
    }
    const auto base = FenroConfigBundle::parseDate(std::string(text.substr(0, 19)) + "Z");
    if (!base) return std::nullopt;
    return *base - offset;
}

} // namespace morvane
