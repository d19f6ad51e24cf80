/*
 * Compares, names, stores, reads and hashes action values, mostly by visiting the variant with one
 * overload per case. The position of a case in the variant ties the parts together: it picks the
 * stored name, selects the branch that reads the payload, and starts the hash. Reading goes from
 * decode or from_json through read, which finds the case member, to readCase, which builds the
 * value; to_json writes the same layout back. User text is compared through CanonicalText, and the
 * hash uses the matching CanonicalText hash, so equality and hashing must change together.
 */
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Coding/SingleCaseMember.hpp"

#include "MorvaneCore/Actions/ActionHasher.hpp"
#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Actions/CanonicalText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace morvane {
namespace {

using json = nlohmann::json;
namespace R = ActionJSONReader;

// The order must match the alternatives of ActionModel::Case and the case labels in readCase. For
// example, typeText is entry 9, TypeText is alternative 9 and case 9 reads its text; a name
// inserted in the middle here alone would make later actions load and save as the wrong kind.
constexpr std::array<std::string_view, 13> kCaseNames{
    "shortcut", "system", "window", "semantic", "ai", "shellScript", "appleScript",
    "openURL", "launchApp", "typeText", "uiElementPress", "menuBarItem", "none"};

// Two absent texts are equal, and an absent text differs from an empty one. When the presence
// flags agree, testing a alone is enough before both are dereferenced.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || CanonicalText::equal(*a, *b));
}

// The index is a position in kCaseNames, and path already ends in the case name, so errors inside
// a nested payload read like shortcut._0 followed by the inner key.
ActionModel readCase(std::size_t index, const json& payload, const std::string& path) {
    const std::string unlabelled = R::joinPath(path, "_0");
    switch (index) {
    case 0: return ActionModel::shortcut(ShortcutAction::read(R::requiredMember(payload, "_0", path), unlabelled));
    case 1:
        return ActionModel::system(R::requiredRaw(payload, "_0", path, systemActionTypeFromString, "SystemActionType"));
    case 2:
        return ActionModel::window(R::requiredRaw(payload, "_0", path, windowActionTypeFromString, "WindowActionType"));
    case 3:
        return ActionModel::semantic(
            R::requiredRaw(payload, "_0", path, semanticActionTypeFromString, "SemanticActionType"));
    // The prompt is optional for each kind, including customPrompt; a missing or null member both
    // load as an absent prompt.
    case 4: {
        const AIActionType kind = R::requiredRaw(payload, "_0", path, aiActionTypeFromString, "AIActionType");
        return ActionModel::ai(kind, R::optionalString(payload, "customPrompt", path));
    }
    case 5: return ActionModel::shellScript(R::requiredString(payload, "command", path));
    case 6: return ActionModel::appleScript(R::requiredString(payload, "script", path));
    case 7: return ActionModel::openURL(R::requiredString(payload, "urlString", path));
    case 8: {
        // Read in its own statement because the evaluation order of function arguments is
        // unspecified. With both members missing, the error therefore names bundleIdentifier every
        // time.
        std::string bundleIdentifier = R::requiredString(payload, "bundleIdentifier", path);
        return ActionModel::launchApp(std::move(bundleIdentifier), R::requiredString(payload, "appName", path));
    }
    case 9: return ActionModel::typeText(R::requiredString(payload, "text", path));
    case 10:
        return ActionModel::uiElementPress(UIElementAction::read(R::requiredMember(payload, "_0", path), unlabelled));
    case 11:
        return ActionModel::menuBarItem(
            MenuBarCommandAction::read(R::requiredMember(payload, "_0", path), unlabelled));
    default: return ActionModel::none(); // the payload of none is not inspected
    }
}

} // namespace

// Written by hand, like the other text cases, because a defaulted comparison would compare the
// strings byte by byte and disagree with the canonical hash.
bool ActionModel::AI::operator==(const AI& other) const {
    return kind == other.kind && optionalTextEqual(customPrompt, other.customPrompt);
}
bool ActionModel::ShellScript::operator==(const ShellScript& other) const {
    return CanonicalText::equal(command, other.command);
}
bool ActionModel::AppleScript::operator==(const AppleScript& other) const {
    return CanonicalText::equal(script, other.script);
}
bool ActionModel::OpenURL::operator==(const OpenURL& other) const {
    return CanonicalText::equal(urlString, other.urlString);
}
bool ActionModel::LaunchApp::operator==(const LaunchApp& other) const {
    return CanonicalText::equal(bundleIdentifier, other.bundleIdentifier) && CanonicalText::equal(appName, other.appName);
}
bool ActionModel::TypeText::operator==(const TypeText& other) const { return CanonicalText::equal(text, other.text); }

// Relies on kCaseNames following the variant order; the result views static literals and so
// outlives the action.
std::string_view ActionModel::caseName() const { return kCaseNames[value.index()]; }

// The text may contain a whole command, prompt or typed text, so callers that write logs must
// decide first whether it may be shown. The enum overloads are called with the namespace in front
// because the member of the same name would otherwise hide them.
std::string ActionModel::displayName() const {
    struct Visitor {
        std::string operator()(const Shortcut& c) const { return L10n::tr("action.prefix.shortcut", c.shortcut.desktopText()); }
        std::string operator()(const System& c) const { return L10n::tr("action.prefix.system", morvane::displayName(c.type)); }
        std::string operator()(const Window& c) const { return L10n::tr("action.prefix.window", morvane::displayName(c.type)); }
        std::string operator()(const Semantic& c) const {
            return L10n::tr("action.prefix.semantic", morvane::displayName(c.type));
        }
        std::string operator()(const AI& c) const {
            // The prefix is the same in every language.
            if (c.customPrompt && !c.customPrompt->empty()) return "AI: " + *c.customPrompt;
            return "AI: " + morvane::displayName(c.kind);
        }
        std::string operator()(const ShellScript& c) const { return L10n::tr("action.prefix.shell", c.command); }
        std::string operator()(const AppleScript&) const { return L10n::tr("action.prefix.applescript"); }
        std::string operator()(const OpenURL& c) const { return L10n::tr("action.prefix.open_url", c.urlString); }
        std::string operator()(const LaunchApp& c) const { return L10n::tr("action.prefix.launch_app", c.appName); }
        std::string operator()(const TypeText& c) const { return L10n::tr("action.prefix.type_text", c.text); }
        std::string operator()(const UIElementPress& c) const { return L10n::tr("action.prefix.ui_element", c.element.title); }
        std::string operator()(const MenuBarItem& c) const {
            return L10n::tr("action.prefix.menu_item", c.command.breadcrumbDisplay());
        }
        std::string operator()(const None&) const { return L10n::tr("action.none"); }
    };
    return std::visit(Visitor{}, value);
}

// Kinds other than AI have no pointer here and count as available without further checks.
bool ActionModel::isAvailable() const {
    const AI* aiCase = as<AI>();
    return aiCase == nullptr || morvane::isAvailable(aiCase->kind);
}

// Semantic closeAllAppWindows becomes closeAll and semantic closeWindow keeps its name; other
// semantic actions give no window operation, as do the remaining cases.
std::optional<WindowActionType> ActionModel::resolvedWindowActionType() const {
    if (const Window* w = as<Window>()) return w->type;
    if (const Semantic* s = as<Semantic>()) {
        if (s->type == SemanticActionType::closeWindow) return WindowActionType::closeWindow;
        if (s->type == SemanticActionType::closeAllAppWindows) return WindowActionType::closeAll;
    }
    return std::nullopt;
}

// For system actions the answer depends on the type: hiding or quitting the active app gives true,
// volumeUp gives false. Window and semantic actions also give false, including those that close
// windows. The pointers from as serve as yes or no answers in the last line.
bool ActionModel::isTargetProcessDependent() const {
    if (const System* s = as<System>()) {
        return s->type == SystemActionType::hideActiveApp || s->type == SystemActionType::quitActiveApp;
    }
    return as<Shortcut>() || as<TypeText>() || as<UIElementPress>() || as<MenuBarItem>();
}

// With an empty path, {"typeText":{"text":"hi"}} finds entry 9, checks the payload at typeText and
// returns a TypeText holding hi. If text were missing, the error path would be typeText.text.
ActionModel ActionModel::read(const json& j, std::string_view path) {
    R::requireObject(j, path);
    const std::optional<std::size_t> found = singleCaseMember(j, kCaseNames);
    if (!found) {
        throw ActionDecodingError(ActionDecodingError::Kind::typeMismatch, std::string(path),
                                  "Invalid number of keys found, expected one.");
    }
    const std::string casePath = R::joinPath(path, kCaseNames[*found]);
    const json& payload = j.at(kCaseNames[*found]);
    // Checked before readCase, so that a payload such as a bare string is reported as a wrong type
    // at the case path and not as a missing key inside it. This applies to none as well, whose
    // payload must still be an object.
    R::requireObject(payload, casePath);
    return readCase(*found, payload, casePath);
}

// Turns ActionDecodingError into the unexpected value; an exception of another type passes through
// to the caller.
std::expected<ActionModel, ActionDecodingError> ActionModel::decode(const json& j) {
    try {
        return read(j, "");
    } catch (const ActionDecodingError& error) {
        return std::unexpected(error);
    }
}

// The member names written here must stay equal to the keys that readCase asks for, or saved
// actions would no longer load.
void to_json(json& j, const ActionModel& action) {
    struct Visitor {
        json operator()(const ActionModel::Shortcut& c) const { return {{"_0", c.shortcut}}; }
        json operator()(const ActionModel::System& c) const { return {{"_0", c.type}}; }
        json operator()(const ActionModel::Window& c) const { return {{"_0", c.type}}; }
        json operator()(const ActionModel::Semantic& c) const { return {{"_0", c.type}}; }
        json operator()(const ActionModel::AI& c) const {
            json payload = {{"_0", c.kind}};
            // Left out when absent, so that an empty prompt, written as an empty string, comes
            // back as empty and not as absent.
            if (c.customPrompt) payload["customPrompt"] = *c.customPrompt;
            return payload;
        }
        json operator()(const ActionModel::ShellScript& c) const { return {{"command", c.command}}; }
        json operator()(const ActionModel::AppleScript& c) const { return {{"script", c.script}}; }
        json operator()(const ActionModel::OpenURL& c) const { return {{"urlString", c.urlString}}; }
        json operator()(const ActionModel::LaunchApp& c) const {
            return {{"bundleIdentifier", c.bundleIdentifier}, {"appName", c.appName}};
        }
        json operator()(const ActionModel::TypeText& c) const { return {{"text", c.text}}; }
        json operator()(const ActionModel::UIElementPress& c) const { return {{"_0", c.element}}; }
        json operator()(const ActionModel::MenuBarItem& c) const { return {{"_0", c.command}}; }
        json operator()(const ActionModel::None&) const { return json::object(); }
    };
    // Discards whatever j held before, leaving the case name as its sole member; none becomes
    // {"none":{}}.
    j = json::object();
    j[std::string(action.caseName())] = std::visit(Visitor{}, action.value);
}

void from_json(const json& j, ActionModel& action) { action = ActionModel::read(j, ""); }

} // namespace morvane

// Equal actions must give equal hashes. Free text therefore goes through text, which matches
// CanonicalText::equal, while raw hashes the exact bytes of the fixed enum names.
std::size_t std::hash<morvane::ActionModel>::operator()(const morvane::ActionModel& action) const noexcept {
    using namespace morvane;
    ActionHasher h;
    // Keeps kinds with the same text apart: a shell script and a typed text both holding ls start
    // from 5 and 9.
    h.combine(action.caseIndex());
    struct Visitor {
        ActionHasher& h;
        void operator()(const ActionModel::Shortcut& c) const { h.combine(std::hash<ShortcutAction>{}(c.shortcut)); }
        void operator()(const ActionModel::System& c) const { h.raw(toString(c.type)); }
        void operator()(const ActionModel::Window& c) const { h.raw(toString(c.type)); }
        void operator()(const ActionModel::Semantic& c) const { h.raw(toString(c.type)); }
        void operator()(const ActionModel::AI& c) const {
            h.raw(toString(c.kind));
            // An absent prompt feeds 0 and stops; an empty one feeds 1 and then its text,
            // mirroring the difference that equality makes.
            h.presence(c.customPrompt.has_value());
            if (c.customPrompt) h.text(*c.customPrompt);
        }
        void operator()(const ActionModel::ShellScript& c) const { h.text(c.command); }
        void operator()(const ActionModel::AppleScript& c) const { h.text(c.script); }
        void operator()(const ActionModel::OpenURL& c) const { h.text(c.urlString); }
        void operator()(const ActionModel::LaunchApp& c) const {
            h.text(c.bundleIdentifier);
            h.text(c.appName);
        }
        void operator()(const ActionModel::TypeText& c) const { h.text(c.text); }
        void operator()(const ActionModel::UIElementPress& c) const { h.combine(std::hash<UIElementAction>{}(c.element)); }
        void operator()(const ActionModel::MenuBarItem& c) const { h.combine(std::hash<MenuBarCommandAction>{}(c.command)); }
        void operator()(const ActionModel::None&) const {}
    };
    // The visitor holds a reference to h, so what it combines is still there when the value is
    // read afterwards.
    std::visit(Visitor{h}, action.value);
    return h.value();
}
