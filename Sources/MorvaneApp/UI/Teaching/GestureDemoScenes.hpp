#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace morvane::app {

// The kind of harmless scene a demonstration ends with: what the rule's action would do, drawn
// small. Nothing here runs an action.
struct ResultDemoMode {
    struct Window {
        WindowActionType type = WindowActionType::maximize;
        bool operator==(const Window&) const = default;
    };
    struct Shortcut {
        ShortcutAction shortcut;
        bool operator==(const Shortcut&) const = default;
    };
    struct System {
        SystemActionType type = SystemActionType::volumeUp;
        bool operator==(const System&) const = default;
    };
    struct CloseTab {
        bool operator==(const CloseTab&) const = default;
    };
    struct CloseWindow {
        bool operator==(const CloseWindow&) const = default;
    };
    struct Fallback {
        bool operator==(const Fallback&) const = default;
    };

    std::variant<Window, Shortcut, System, CloseTab, CloseWindow, Fallback> value = Fallback{};

    static ResultDemoMode window(WindowActionType t) { return {Window{t}}; }
    static ResultDemoMode shortcut(ShortcutAction s) { return {Shortcut{std::move(s)}}; }
    static ResultDemoMode system(SystemActionType t) { return {System{t}}; }
    static ResultDemoMode closeTab() { return {CloseTab{}}; }
    static ResultDemoMode closeWindow() { return {CloseWindow{}}; }
    static ResultDemoMode fallback() { return {Fallback{}}; }
    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    bool operator==(const ResultDemoMode&) const = default;
};

// Pure pieces of the demonstration's scenes; the views draw with them.
namespace GestureDemoScenes {

// The scene of a rule's action, for the application the rule belongs to (none, empty or "*":
// any application) and the rule's title.
ResultDemoMode resultDemoMode(const ActionModel& action, std::optional<std::string_view> bundleId, std::string_view actionTitle);

// Where the miniature window of the window scene ends, and how opaque, inside the desktop area
// (top-down coordinates).
std::pair<QRectF, double> windowTargetFrame(WindowActionType action, const QRectF& area);

// The symbol of a system action's scene and of the fallback scene of an action's kind.
QString systemSymbolName(SystemActionType type);
QString fallbackSymbolName(const ActionModel& action);

// The key caps of a shortcut as they are pressed here (Ctrl, Alt, Super, Shift, Fn in that order,
// then the key) and its caption when the rule has no title.
QStringList keyCapLabels(const ShortcutAction& shortcut);

} // namespace GestureDemoScenes

} // namespace morvane::app
