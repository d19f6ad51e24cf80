#pragma once

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Actions/ActionDecodingError.hpp"
#include "MorvaneCore/Actions/MenuBarCommandAction.hpp"
#include "MorvaneCore/Actions/SemanticActionType.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/UIElementAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// What happens when a rule, a side button, a trackpad gesture or a voice command fires. Stored as
// JSON inside the configuration: one member named after the case whose value is the payload
// object ("_0" for an unlabelled payload, {} for none).
struct ActionModel {
    struct Shortcut {
        ShortcutAction shortcut;
        bool operator==(const Shortcut&) const = default;
    };
    struct System {
        SystemActionType type = SystemActionType::volumeUp;
        bool operator==(const System&) const = default;
    };
    struct Window {
        WindowActionType type = WindowActionType::maximize;
        bool operator==(const Window&) const = default;
    };
    struct Semantic {
        SemanticActionType type = SemanticActionType::navigateBack;
        bool operator==(const Semantic&) const = default;
    };
    struct AI {
        AIActionType kind = AIActionType::customPrompt;
        std::optional<std::string> customPrompt; // absent differs from empty
        bool operator==(const AI& other) const;
    };
    struct ShellScript {
        std::string command;
        bool operator==(const ShellScript& other) const;
    };
    struct AppleScript {
        std::string script;
        bool operator==(const AppleScript& other) const;
    };
    struct OpenURL {
        std::string urlString;
        bool operator==(const OpenURL& other) const;
    };
    struct LaunchApp {
        std::string bundleIdentifier;
        std::string appName;
        bool operator==(const LaunchApp& other) const;
    };
    struct TypeText {
        std::string text;
        bool operator==(const TypeText& other) const;
    };
    struct UIElementPress {
        UIElementAction element;
        bool operator==(const UIElementPress&) const = default;
    };
    struct MenuBarItem {
        MenuBarCommandAction command;
        bool operator==(const MenuBarItem&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    // Alternatives in case-index order (0 to 12); the index feeds the hash.
    using Case = std::variant<Shortcut, System, Window, Semantic, AI, ShellScript, AppleScript, OpenURL, LaunchApp,
                              TypeText, UIElementPress, MenuBarItem, None>;
    Case value = None{};

    static ActionModel shortcut(ShortcutAction s) { return {Shortcut{std::move(s)}}; }
    static ActionModel system(SystemActionType t) { return {System{t}}; }
    static ActionModel window(WindowActionType t) { return {Window{t}}; }
    static ActionModel semantic(SemanticActionType t) { return {Semantic{t}}; }
    static ActionModel ai(AIActionType kind, std::optional<std::string> customPrompt = std::nullopt) {
        return {AI{kind, std::move(customPrompt)}};
    }
    static ActionModel shellScript(std::string command) { return {ShellScript{std::move(command)}}; }
    static ActionModel appleScript(std::string script) { return {AppleScript{std::move(script)}}; }
    static ActionModel openURL(std::string urlString) { return {OpenURL{std::move(urlString)}}; }
    static ActionModel launchApp(std::string bundleIdentifier, std::string appName) {
        return {LaunchApp{std::move(bundleIdentifier), std::move(appName)}};
    }
    static ActionModel typeText(std::string text) { return {TypeText{std::move(text)}}; }
    static ActionModel uiElementPress(UIElementAction e) { return {UIElementPress{std::move(e)}}; }
    static ActionModel menuBarItem(MenuBarCommandAction m) { return {MenuBarItem{std::move(m)}}; }
    static ActionModel none() { return {None{}}; }

    std::size_t caseIndex() const { return value.index(); }
    // The stored case name ("shortcut", ..., "none").
    std::string_view caseName() const;
    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    // The localized description shown in rule lists and failure reports.
    std::string displayName() const;
    // False only for an AI action of a kind this build does not offer.
    bool isAvailable() const;
    // The window operation the action amounts to (window actions, and the two closing intentions).
    std::optional<WindowActionType> resolvedWindowActionType() const;
    // Whether the effect depends on which process is the target.
    bool isTargetProcessDependent() const;

    bool operator==(const ActionModel&) const = default;

    // Strict reading: exactly one recognised case member whose value is the payload object.
    static std::expected<ActionModel, ActionDecodingError> decode(const nlohmann::json& json);
    static ActionModel read(const nlohmann::json& json, std::string_view path);
};

void to_json(nlohmann::json& json, const ActionModel& action);
// Throws ActionDecodingError.
void from_json(const nlohmann::json& json, ActionModel& action);

} // namespace morvane

template <>
struct std::hash<morvane::ActionModel> {
    std::size_t operator()(const morvane::ActionModel& action) const noexcept;
};
