/*
 * Decides what the demonstration's result stage shows for an action, and supplies the shapes,
 * symbols and key labels that the scene needs. An action is first reduced to a display mode:
 * closing a tab, closing a window, key caps, a system symbol, a window movement or a fallback.
 * Semantic actions with no fixed scene are resolved to a concrete action first, and that one picks
 * the mode. The remaining functions turn one value each into drawing data and can be called in any
 * order. Nothing here keeps state, so equal inputs go through the same choices each time.
 */
#include "MorvaneApp/UI/Teaching/GestureDemoScenes.hpp"

#include "MorvaneCore/Actions/SemanticActionResolver.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace morvane::app::GestureDemoScenes {

namespace {

constexpr std::uint16_t keyCodeW = 13;

// Trimmed; empty and "*" (every application) count as none.
std::optional<std::string> normalized(std::optional<std::string_view> bundleId) {
    // No identifier and a blank one end up the same, so callers need to test for only one kind of
    // absence.
    if (!bundleId) return std::nullopt;
    std::string_view s = *bundleId;
    // A fixed ASCII list, independent of the locale; other bytes, such as those of UTF-8 text, are
    // never trimmed.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    // Tested after trimming, so " * " also counts as none, while "*.example" is kept as it is.
    if (s.empty() || s == "*") return std::nullopt;
    return std::string(s);
}

// Shared by direct window actions and by semantic ones that resolve to a window action, so both
// show closing the same way.
ResultDemoMode ofWindowAction(WindowActionType t) {
    if (t == WindowActionType::closeWindow || t == WindowActionType::closeAll) return ResultDemoMode::closeWindow();
    return ResultDemoMode::window(t);
}

} // namespace

ResultDemoMode resultDemoMode(const ActionModel& action, std::optional<std::string_view> bundleIdText, std::string_view actionTitle) {
    // Owns the trimmed text for the whole call; the view passed to inferScope below points into
    // it.
    const auto bundleId = normalized(bundleIdText);
    if (const auto* s = action.as<ActionModel::Shortcut>()) {
        // Asked before the key caps are considered: a shortcut recognised as closing something
        // shows the closing, not its keys.
        const auto scope = CloseScopeUI::inferScope(s->shortcut, bundleId ? std::optional<std::string_view>(*bundleId) : std::nullopt, {},
                                                    actionTitle);
        if (scope) return *scope == CloseTargetScope::tabOrEditor ? ResultDemoMode::closeTab() : ResultDemoMode::closeWindow();
        // With a known application, an undecided scope is final. The Command-W rule below applies
        // only when no application is given.
        if (bundleId) return ResultDemoMode::shortcut(s->shortcut);
        // As a set, order and repeats don't matter, but the match is exact: Command with W passes,
        // Command and Shift with W is shown as key caps.
        const std::set<KeyModifier> modifiers(s->shortcut.modifiers.begin(), s->shortcut.modifiers.end());
        if (s->shortcut.keyCode == keyCodeW && modifiers == std::set<KeyModifier>{KeyModifier::command}) return ResultDemoMode::closeTab();
        return ResultDemoMode::shortcut(s->shortcut);
    }
    if (const auto* s = action.as<ActionModel::System>()) return ResultDemoMode::system(s->type);
    if (const auto* w = action.as<ActionModel::Window>()) return ofWindowAction(w->type);
    if (const auto* m = action.as<ActionModel::Semantic>()) {
        switch (m->type) {
            case SemanticActionType::closeTabOrWindow:
                if (!bundleId) return ResultDemoMode::closeTab();
                // Only a standard-window application shows a window closing; every other kind
                // shows a tab closing, as does having no application.
                return AppCloseCapability::resolve(*bundleId).kind == AppCloseKind::standardWindow ? ResultDemoMode::closeWindow()
                                                                                                   : ResultDemoMode::closeTab();
            case SemanticActionType::closeTab: return ResultDemoMode::closeTab();
            case SemanticActionType::closeWindow:
            case SemanticActionType::closeAllAppWindows: return ResultDemoMode::closeWindow();
            case SemanticActionType::navigateBack:
            case SemanticActionType::navigateForward:
            case SemanticActionType::search:
            case SemanticActionType::quitApp: {
                // Without an application, as the usual web browser does it.
                const ActionModel concrete = SemanticActionResolver::resolve(m->type, bundleId ? *bundleId : std::string("com.apple.Safari"));
                // The resolved shortcut goes straight to key caps, without the closing-scope test
                // that a directly assigned shortcut gets.
                if (const auto* s = concrete.as<ActionModel::Shortcut>()) return ResultDemoMode::shortcut(s->shortcut);
                if (const auto* s = concrete.as<ActionModel::System>()) return ResultDemoMode::system(s->type);
                if (const auto* w = concrete.as<ActionModel::Window>()) return ofWindowAction(w->type);
                return ResultDemoMode::fallback();
            }
        }
    }
    // Reached by action kinds not tested above; fallbackSymbolName offers a symbol for several of
    // them.
    return ResultDemoMode::fallback();
}

// Returns the window's final frame inside the area `a`, in the same coordinates with y growing
// downwards, and a second number that is below 1 only for minimizing and closing.
std::pair<QRectF, double> windowTargetFrame(WindowActionType action, const QRectF& a) {
    const double x0 = a.x(), y0 = a.y(), w = a.width(), h = a.height();
    using T = WindowActionType;
    switch (action) {
        case T::maximize:
        case T::toggleFullScreen:
        case T::enterFullScreen: return {a, 1};
        case T::leftHalf: return {{x0, y0, w / 2, h}, 1};
        case T::rightHalf: return {{x0 + w / 2, y0, w / 2, h}, 1};
        case T::topHalf: return {{x0, y0, w, h / 2}, 1};
        case T::bottomHalf: return {{x0, y0 + h / 2, w, h / 2}, 1};
        case T::topLeftQuarter: return {{x0, y0, w / 2, h / 2}, 1};
        case T::topRightQuarter: return {{x0 + w / 2, y0, w / 2, h / 2}, 1};
        case T::bottomLeftQuarter: return {{x0, y0 + h / 2, w / 2, h / 2}, 1};
        case T::bottomRightQuarter: return {{x0 + w / 2, y0 + h / 2, w / 2, h / 2}, 1};
        case T::leftThird: return {{x0, y0, w / 3, h}, 1};
        case T::centerThird: return {{x0 + w / 3, y0, w / 3, h}, 1};
        // Offsets start from the area's own origin. For an area at x 10 and 120 wide, this gives x
        // 90 and width 40, ending at 130, the area's right edge.
        case T::rightThird: return {{x0 + 2 * w / 3, y0, w / 3, h}, 1};
        case T::leftTwoThirds: return {{x0, y0, 2 * w / 3, h}, 1};
        // Starts one third in, so it overlaps the centre third and ends flush with the right edge.
        case T::rightTwoThirds: return {{x0 + w / 3, y0, 2 * w / 3, h}, 1};
        case T::topLeftSixth: return {{x0, y0, w / 3, h / 2}, 1};
        case T::topCenterSixth: return {{x0 + w / 3, y0, w / 3, h / 2}, 1};
        case T::topRightSixth: return {{x0 + 2 * w / 3, y0, w / 3, h / 2}, 1};
        case T::bottomLeftSixth: return {{x0, y0 + h / 2, w / 3, h / 2}, 1};
        case T::bottomCenterSixth: return {{x0 + w / 3, y0 + h / 2, w / 3, h / 2}, 1};
        case T::bottomRightSixth: return {{x0 + 2 * w / 3, y0 + h / 2, w / 3, h / 2}, 1};
        // adjusted() adds to the edges, so the right and bottom values are negative. A 100 by 50
        // area loses 6 and 3 on each side, leaving 88 by 44.
        case T::almostMaximize: return {a.adjusted(0.06 * w, 0.06 * h, -0.06 * w, -0.06 * h), 1};
        // A fixed 16 by 8 frame, centred and resting on the bottom edge; unlike the others, its
        // size doesn't follow the area. In a 100 by 50 area at the origin it lies at 42, 42.
        case T::minimize: return {{x0 + w / 2 - 8, y0 + h - 8, 16, 8}, 0.2};
        case T::closeWindow:
        // Shrinks towards the centre: 28% goes from each side, leaving 44% of the width and
        // height.
        case T::closeAll: return {a.adjusted(0.28 * w, 0.28 * h, -0.28 * w, -0.28 * h), 0.15};
        case T::center:
        case T::nextDisplay:
        case T::prevDisplay:
        case T::exitFullScreen:
        // One centred frame at 70% of the size stands for all of these, including the moves
        // between displays, since only one area is given.
        case T::restore: return {{x0 + 0.15 * w, y0 + 0.15 * h, 0.7 * w, 0.7 * h}, 1};
    }
    // The switch has no default; a value outside its cases keeps the whole area.
    return {a, 1};
}

// These are system symbol names; VirtualResultStageView::bundledSymbol maps a name to what the
// bundled set can draw.
QString systemSymbolName(SystemActionType type) {
    using T = SystemActionType;
    switch (type) {
        case T::volumeUp: return QStringLiteral("speaker.wave.3.fill");
        case T::volumeDown: return QStringLiteral("speaker.wave.1.fill");
        case T::volumeMute:
        // Toggling the mute and turning it on look alike; only turning it off shows sound waves.
        case T::volumeMuteOn: return QStringLiteral("speaker.slash.fill");
        case T::volumeMuteOff: return QStringLiteral("speaker.wave.2.fill");
        case T::brightnessUp: return QStringLiteral("sun.max.fill");
        case T::brightnessDown: return QStringLiteral("sun.min.fill");
        case T::mediaPlayPause: return QStringLiteral("playpause.fill");
        case T::mediaNext: return QStringLiteral("forward.fill");
        case T::mediaPrev: return QStringLiteral("backward.fill");
        case T::lockScreen:
        case T::sleepDisplay:
        case T::sleepSystem: return QStringLiteral("lock.fill");
        case T::missionControl: return QStringLiteral("rectangle.3.group.fill");
        case T::showDesktop: return QStringLiteral("menubar.dock.rectangle");
        case T::launchpad: return QStringLiteral("square.grid.3x3.fill");
        case T::screenshot: return QStringLiteral("camera.viewfinder");
        case T::switchToPreviousApp:
        case T::switchToPreviousWindow: return QStringLiteral("arrow.triangle.2.circlepath");
        case T::hideActiveApp: return QStringLiteral("eye.slash.fill");
        case T::quitActiveApp: return QStringLiteral("power");
        case T::switchSpaceLeft: return QStringLiteral("arrow.left.square.fill");
        case T::switchSpaceRight: return QStringLiteral("arrow.right.square.fill");
        case T::showWindowSwitcher:
        case T::showSameAppWindowSwitcher: return QStringLiteral("rectangle.stack.fill");
    }
    return QStringLiteral("hand.draw.fill");
}

QString fallbackSymbolName(const ActionModel& action) {
    if (action.as<ActionModel::AI>()) return QStringLiteral("sparkles");
    if (action.as<ActionModel::ShellScript>() || action.as<ActionModel::AppleScript>()) return QStringLiteral("terminal.fill");
    if (action.as<ActionModel::OpenURL>()) return QStringLiteral("safari.fill");
    if (action.as<ActionModel::LaunchApp>()) return QStringLiteral("app.badge");
    if (action.as<ActionModel::TypeText>()) return QStringLiteral("text.cursor");
    if (action.as<ActionModel::UIElementPress>()) return QStringLiteral("hand.tap.fill");
    if (action.as<ActionModel::MenuBarItem>()) return QStringLiteral("menubar.rectangle");
    // The same symbol that systemSymbolName ends with, for kinds not tested above.
    return QStringLiteral("hand.draw.fill");
}

// Gives the modifier caps in the order of the desktop text, then exactly one cap for the key, so
// the list is never empty.
QStringList keyCapLabels(const ShortcutAction& shortcut) {
    // The desktop's text splits at "+": every part but the key is one modifier cap.
    const QString text = QString::fromStdString(shortcut.desktopText());
    QStringList caps;
    const QString key = QString::fromStdString(UnicodeText::uppercased(shortcut.keyDisplay));
    int modifierCount = 0;
    // Counts distinct modifiers, so one listed twice in the shortcut still yields one cap. The
    // order of this list has no effect on the labels.
    for (KeyModifier m : {KeyModifier::command, KeyModifier::option, KeyModifier::control, KeyModifier::shift, KeyModifier::fn})
        if (std::find(shortcut.modifiers.begin(), shortcut.modifiers.end(), m) != shortcut.modifiers.end()) ++modifierCount;
    const QStringList parts = text.split(QLatin1Char('+'));
    // The second bound keeps the index valid if the text has fewer parts than there are modifiers.
    for (int i = 0; i < modifierCount && i < parts.size(); ++i) caps << parts[i];
    // The key as the desktop names it ("+" itself stays one cap).
    const QString named = text.mid(caps.join(QLatin1Char('+')).size() + (caps.isEmpty() ? 0 : 1));
    // mid() past the end gives an empty string; the upper-case display name then fills the key
    // cap.
    caps << (named.isEmpty() ? key : named);
    return caps;
}

} // namespace morvane::app::GestureDemoScenes
