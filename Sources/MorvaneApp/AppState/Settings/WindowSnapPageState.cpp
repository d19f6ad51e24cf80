#include "MorvaneApp/AppState/Settings/WindowSnapPageState.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

WindowSnapItem::WindowSnapItem(std::string title, std::vector<std::string> keys, std::string gesture, SnapZone zone, std::string icon,
                               WindowActionType action, std::optional<GestureRule> matchedRule, std::optional<ActionGestureBindingState> bindingState)
    : title(std::move(title)), keys(std::move(keys)), gesture(std::move(gesture)), zone(zone), icon(std::move(icon)), action(action),
      matchedRule(std::move(matchedRule)) {
    if (bindingState) this->bindingState = std::move(*bindingState);
    else if (!this->matchedRule) this->bindingState = ActionGestureBindingState::unbound();
    else if (this->matchedRule->isEnabled) this->bindingState = ActionGestureBindingState::active(*this->matchedRule);
    else this->bindingState = ActionGestureBindingState::disabled(*this->matchedRule);
}

namespace WindowSnapPageState {

namespace {

using W = WindowActionType;
using Z = SnapZone;

template <typename T>
void overlay(T& field, const SettingsEditSession* session, std::string_view key) {
    if (!session || !session->hasPendingWrite(key)) return;
    if (auto draft = session->draftValue<T>(key)) field = *draft;
}

struct Candidate {
    std::uint16_t keyCode;
    bool command;
    std::string key;
};

// The hotkeys the table can show, in the order they are tried: Control-Option with a key, the
// display moves with Command as well. Under "Rectangle" F comes before Return, so that its
// maximize shows F; under any other name Return comes first.
std::vector<Candidate> candidates(std::string_view preset) {
    namespace K = VirtualKeyCode;
    const Candidate f{K::f, false, "F"}, ret{K::enter, false, "↩"};
    std::vector<Candidate> list;
    if (preset == rectanglePreset) list = {f, ret};
    else list = {ret, f};
    const std::vector<Candidate> rest = {
        {K::leftArrow, false, "←"}, {K::rightArrow, false, "→"}, {K::upArrow, false, "↑"}, {K::downArrow, false, "↓"},
        {K::c, false, "C"},         {K::u, false, "U"},          {K::i, false, "I"},       {K::j, false, "J"},
        {K::k, false, "K"},         {K::d, false, "D"},          {K::g, false, "G"},       {K::e, false, "E"},
        {K::t, false, "T"},         {K::r, false, "R"},          {K::rightArrow, true, "→"}, {K::leftArrow, true, "←"},
        {K::delete_, false, "⌫"}};
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

} // namespace

const std::array<SnapRow, snapRowCount>& snapRows() {
    static const std::array<SnapRow, snapRowCount> rows{{
        {"snap.item.maximize", W::maximize, Z::maximize, "arrow.up.left.and.arrow.down.right"},
        {"snap.item.left_half", W::leftHalf, Z::leftHalf, "rectangle.split.2x1"},
        {"snap.item.right_half", W::rightHalf, Z::rightHalf, "rectangle.split.2x1"},
        {"snap.item.top_half", W::topHalf, Z::topHalf, "rectangle.split.1x2"},
        {"snap.item.bottom_half", W::bottomHalf, Z::bottomHalf, "rectangle.split.1x2"},
        {"snap.item.center", W::center, Z::center, "rectangle.center.inset.filled"},
        {"snap.item.top_left", W::topLeftQuarter, Z::topLeftQuarter, "square.split.2x2"},
        {"snap.item.top_right", W::topRightQuarter, Z::topRightQuarter, "square.split.2x2"},
        {"snap.item.bottom_left", W::bottomLeftQuarter, Z::bottomLeftQuarter, "square.split.2x2"},
        {"snap.item.bottom_right", W::bottomRightQuarter, Z::bottomRightQuarter, "square.split.2x2"},
        {"snap.item.left_third", W::leftThird, Z::leftThird, "rectangle.split.3x1"},
        {"snap.item.center_third", W::centerThird, Z::centerThird, "rectangle.split.3x1"},
        {"snap.item.right_third", W::rightThird, Z::rightThird, "rectangle.split.3x1"},
        {"snap.item.left_two_thirds", W::leftTwoThirds, Z::leftTwoThirds, "rectangle.split.3x1"},
        {"snap.item.right_two_thirds", W::rightTwoThirds, Z::rightTwoThirds, "rectangle.split.3x1"},
        {"snap.item.restore", W::restore, Z::center, "arrow.counterclockwise"},
        {"snap.item.next_display", W::nextDisplay, Z::maximize, "display.2"},
        {"snap.item.prev_display", W::prevDisplay, Z::maximize, "display.2"},
        {"snap.item.minimize", W::minimize, Z::maximize, "arrow.down.to.line"},
    }};
    return rows;
}

std::vector<std::string> keyCaps(const ShortcutAction& shortcut, const std::string& key) {
    // The desktop's key names in its order (stored Command is Ctrl, Option is Alt, Control is
    // Super, as they are posted), then the key itself.
    const auto has = [&](KeyModifier m) { return std::find(shortcut.modifiers.begin(), shortcut.modifiers.end(), m) != shortcut.modifiers.end(); };
    std::vector<std::string> caps;
    for (const auto& [modifier, name] : {std::pair{KeyModifier::command, "Ctrl"}, std::pair{KeyModifier::option, "Alt"},
                                         std::pair{KeyModifier::control, "Super"}, std::pair{KeyModifier::shift, "Shift"}}) {
        if (has(modifier)) caps.emplace_back(name);
    }
    caps.push_back(key);
    return caps;
}

std::vector<std::string> presetShortcutKeys(WindowActionType action, std::string_view preset) {
    for (const auto& candidate : candidates(preset)) {
        ShortcutAction shortcut;
        shortcut.modifiers = {KeyModifier::control, KeyModifier::option};
        if (candidate.command) shortcut.modifiers.push_back(KeyModifier::command);
        shortcut.keyCode = candidate.keyCode;
        const auto bound = WindowShortcutCatalog::action(shortcut, preset);
        if (bound && *bound == action) return keyCaps(shortcut, candidate.key);
    }
    return {};
}

std::vector<WindowSnapItem> makeItems(const std::function<ActionGestureBindingState(const ActionModel&)>& bindingState, std::string_view preset) {
    std::vector<WindowSnapItem> items;
    items.reserve(snapRowCount);
    for (const auto& row : snapRows()) {
        const auto state = bindingState ? bindingState(ActionModel::window(row.action)) : ActionGestureBindingState::unbound();
        std::optional<GestureRule> matched;
        if (const auto* rule = state.rule()) matched = *rule;
        items.emplace_back(L10n::tr(row.titleKey), presetShortcutKeys(row.action, preset), state.activeTriggerDisplay(), row.zone,
                           std::string(row.icon), row.action, std::move(matched), state);
    }
    return items;
}

Displayed displayed(const GeneralSettings& stored, const SettingsEditSession* page, const SettingsEditSession* general) {
    Displayed d;
    d.enableWindowShortcuts = stored.enableWindowShortcuts;
    d.autoYieldWindowShortcutsInIDEs = stored.autoYieldWindowShortcutsInIDEs;
    d.enableWindowSnapping = stored.enableWindowSnapping;
    d.enableAutoFocusOnWindowClose = stored.enableAutoFocusOnWindowClose;
    d.enableAnywhereWindowDrag = stored.enableAnywhereWindowDrag;
    d.enableAnywhereWindowResize = stored.enableAnywhereWindowResize;
    d.showAnywhereResizeIndicator = stored.showAnywhereResizeIndicator;
    d.enableAnywhereDoubleClickMaximize = stored.enableAnywhereDoubleClickMaximize;
    d.windowSnapGap = stored.windowSnapGap;
    d.modifier = stored.anywhereWindowDragModifier;
    d.trigger = stored.triggerButton;
    d.preset = stored.windowSnapPreset;
    overlay(d.enableWindowShortcuts, page, "enableWindowShortcuts");
    overlay(d.autoYieldWindowShortcutsInIDEs, page, "autoYieldWindowShortcutsInIDEs");
    overlay(d.enableWindowSnapping, page, "enableWindowSnapping");
    overlay(d.enableAutoFocusOnWindowClose, page, "enableAutoFocusOnWindowClose");
    overlay(d.enableAnywhereWindowDrag, page, "enableAnywhereWindowDrag");
    overlay(d.enableAnywhereWindowResize, page, "enableAnywhereWindowResize");
    overlay(d.showAnywhereResizeIndicator, page, "showAnywhereResizeIndicator");
    overlay(d.enableAnywhereDoubleClickMaximize, page, "enableAnywhereDoubleClickMaximize");
    overlay(d.windowSnapGap, page, "windowSnapGap");
    overlay(d.modifier, page, "anywhereWindowDragModifier");
    // The trigger button belongs to the General page: its pending choice already counts here.
    overlay(d.trigger, general, "triggerButton");
    return d;
}

std::optional<bool> switchValue(const Displayed& d, std::string_view key) {
    const std::pair<std::string_view, bool> values[] = {
        {"enableWindowShortcuts", d.enableWindowShortcuts},
        {"autoYieldWindowShortcutsInIDEs", d.autoYieldWindowShortcutsInIDEs},
        {"enableWindowSnapping", d.enableWindowSnapping},
        {"enableAutoFocusOnWindowClose", d.enableAutoFocusOnWindowClose},
        {"enableAnywhereWindowDrag", d.enableAnywhereWindowDrag},
        {"enableAnywhereWindowResize", d.enableAnywhereWindowResize},
        {"showAnywhereResizeIndicator", d.showAnywhereResizeIndicator},
        {"enableAnywhereDoubleClickMaximize", d.enableAnywhereDoubleClickMaximize}};
    for (const auto& [k, v] : values) {
        if (k == key) return v;
    }
    return std::nullopt;
}

Enablement enablement(const Displayed& d) {
    return {.resizeIndicator = d.enableAnywhereWindowResize, .doubleClick = d.enableAnywhereWindowDrag, .ideYield = d.enableWindowShortcuts};
}

std::optional<std::string_view> conflictMessageKey(bool move, bool resize, WindowDragModifier modifier, TriggerButtonType trigger) {
    if (!(move || resize) || !modifier.conflictsWithGestureTrigger(trigger)) return std::nullopt;
    if (modifier == WindowDragModifier::command) return "snap.anywhere.conflict.message_command";
    return "snap.anywhere.conflict.message";
}

double roundedGap(double value) { return std::round(value); }

std::string gapText(double value) { return std::to_string(static_cast<long long>(roundedGap(value))) + " px"; }

std::string disabledBadgeText(const GestureRule& rule) {
    std::string trigger = rule.gestureType.compactTrigger();
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!trigger.empty() && isSpace(static_cast<unsigned char>(trigger.back()))) trigger.pop_back();
    std::size_t start = 0;
    while (start < trigger.size() && isSpace(static_cast<unsigned char>(trigger[start]))) ++start;
    trigger.erase(0, start);
    if (trigger.empty()) return L10n::tr("snap.item.disabled_badge");
    return L10n::tr("snap.item.disabled_badge_fmt", trigger);
}

double titleColumnWidth(const std::vector<double>& titleWidths, double rowWidth) {
    double wanted = 210;
    if (!titleWidths.empty()) {
        double widest = 0;
        for (const double w : titleWidths) widest = std::max(widest, std::ceil(w) + 10);
        wanted = widest > 244 ? 304 : widest + 60;
    }
    return std::min(std::max(wanted, 204.0), std::max(rowWidth - 300, 204.0));
}

} // namespace WindowSnapPageState

} // namespace morvane::app
