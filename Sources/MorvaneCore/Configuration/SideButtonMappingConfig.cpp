/*
 * Translates side-button mappings between three forms: actions with gesture flags for buttons 2 to
 * 5, named presets, and JSON. action gives the action behind a preset,
 * SideButtonMappingConfig::preset finds the preset behind a button's action, and quickPreset fills
 * a whole mapping. Back and forward exist as two chords, the one held in stored files and the one
 * FactoryChordTable gives for this desktop. decode swaps the first for the second, while encode
 * writes the actions as they are.
 */
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Actions/FactoryChordTable.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Configuration/NestedDecoding.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

// Position ties each row to its SideButtonPreset enumerator, so rows and enumerators have to be
// reordered together.
constexpr RawStringCatalog<SideButtonPreset, 7> presets{{{
    {"passthrough", "side_button.passthrough"},
    {"back", "side_button.back"},
    {"forward", "side_button.forward"},
    {"windowSwitcher", "side_button.window_switcher"},
    {"missionControl", "side_button.mission_control"},
    {"showDesktop", "side_button.show_desktop"},
    {"custom", "side_button.custom"},
}}};

// The display key column holds each preset's title key.
constexpr RawStringCatalog<ExternalMouseQuickPreset, 3> quickPresets{{{
    {"classicOffice", "general.sidebuttons.quick_preset.office"},
    {"logitechMX", "general.sidebuttons.quick_preset.logitech"},
    {"sideButtonDraw", "general.sidebuttons.quick_preset.side_draw"},
}}};

// The two presets as configuration files written by earlier versions hold them, keys and stored
// display alike: the display is what tells a stored preset from a chord the person recorded on the
// same keys. Only read and compared, never shown: takeLinuxPreset turns them into this desktop's.
// The stored display is the file format's own: the modifier's stored symbol, then the key.
ActionModel storedPreset(std::uint16_t keyCode, std::string_view key) {
    // The display text takes part in recognising a stored preset, so it has to be put together
    // exactly as the files hold it: for "[" that is the command symbol directly followed by "[".
    return ActionModel::shortcut({{KeyModifier::command}, keyCode, std::string(symbol(KeyModifier::command)) + std::string(key)});
}
ActionModel storedBackShortcut() { return storedPreset(33, "["); }
ActionModel storedForwardShortcut() { return storedPreset(30, "]"); }

// Back and forward as this desktop goes back and forward (Alt+Left, Alt+Right).
ActionModel backShortcut() { return FactoryChordTable::shared().linuxForm(storedBackShortcut(), "*"); }
ActionModel forwardShortcut() { return FactoryChordTable::shared().linuxForm(storedForwardShortcut(), "*"); }

// Compares the keys through sameKeys instead of the whole action, and gives false for an action
// that is not a shortcut. `preset` has to be a shortcut, since its pointer is used without a test.
bool isChordOf(const ActionModel& action, const ActionModel& preset) {
    const auto* shortcut = action.as<ActionModel::Shortcut>();
    return shortcut && FactoryChordTable::sameKeys(shortcut->shortcut, preset.as<ActionModel::Shortcut>()->shortcut);
}

// A button whose action is a preset stored in the other desktop's chord takes the preset's chord
// here: the chord was the preset's, never one the person chose.
void takeLinuxPreset(std::optional<ActionModel>& action) {
    // Whole actions are compared here, unlike in isChordOf, so a recorded chord with another
    // display text is left alone. An empty optional equals neither preset and stays empty.
    if (action == storedBackShortcut()) action = backShortcut();
    else if (action == storedForwardShortcut()) action = forwardShortcut();
}

} // namespace

std::string_view toString(SideButtonPreset preset) { return presets.raw(preset); }
std::optional<SideButtonPreset> sideButtonPresetFromString(std::string_view raw) { return presets.parse(raw); }
std::string_view displayNameKey(SideButtonPreset preset) { return presets.displayKey(preset); }
std::string displayName(SideButtonPreset preset) { return L10n::tr(displayNameKey(preset)); }

// An empty result means the preset brings no action of its own: passthrough has none, and for
// custom this function cannot tell which was chosen. Callers have to tell these two apart by the
// preset itself.
std::optional<ActionModel> action(SideButtonPreset preset) {
    switch (preset) {
    case SideButtonPreset::back: return backShortcut();
    case SideButtonPreset::forward: return forwardShortcut();
    case SideButtonPreset::windowSwitcher: return ActionModel::system(SystemActionType::showWindowSwitcher);
    case SideButtonPreset::missionControl: return ActionModel::system(SystemActionType::missionControl);
    case SideButtonPreset::showDesktop: return ActionModel::system(SystemActionType::showDesktop);
    case SideButtonPreset::passthrough:
    case SideButtonPreset::custom: return std::nullopt;
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new preset is not handled.
    return std::nullopt;
}

std::string_view toString(ExternalMouseQuickPreset preset) { return quickPresets.raw(preset); }
std::optional<ExternalMouseQuickPreset> externalMouseQuickPresetFromString(std::string_view raw) { return quickPresets.parse(raw); }
std::string_view titleKey(ExternalMouseQuickPreset preset) { return quickPresets.displayKey(preset); }

// All quick presets share the window switcher on button 2, back on 3 and forward on 4; the switch
// only adds to that. Fields not set here keep their defaults, so the result is a complete mapping
// and not a change to an existing one.
SideButtonMappingConfig SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset preset) {
    SideButtonMappingConfig mapping;
    mapping.button2Action = ActionModel::system(SystemActionType::showWindowSwitcher);
    mapping.button3Action = backShortcut();
    mapping.button4Action = forwardShortcut();
    switch (preset) {
    case ExternalMouseQuickPreset::classicOffice: break;
    case ExternalMouseQuickPreset::logitechMX:
        mapping.button5Action = ActionModel::system(SystemActionType::missionControl);
        mapping.useButton5ForGesture = true;
        break;
    case ExternalMouseQuickPreset::sideButtonDraw:
        // The back and forward actions stay set beside the gesture flags, so both buttons carry an
        // action and a gesture use.
        mapping.useButton3ForGesture = true;
        mapping.useButton4ForGesture = true;
        break;
    }
    return mapping;
}

// The optionals are tested for presence only, so any action counts, and a gesture flag is enough
// without one.
bool SideButtonMappingConfig::hasAnyConfiguredActionOrGesture() const {
    return button2Action || button3Action || button4Action || button5Action || useButton2ForGesture || useButton3ForGesture ||
           useButton4ForGesture || useButton5ForGesture;
}

// Works from the action alone: a button used only for gestures reads as passthrough. Any number
// other than 2, 3 or 4 selects button 5, so callers should pass 2 to 5.
SideButtonPreset SideButtonMappingConfig::preset(int button) const {
    const std::optional<ActionModel>& chosen = button == 2 ? button2Action : button == 3 ? button3Action : button == 4 ? button4Action : button5Action;
    if (!chosen) return SideButtonPreset::passthrough;
    if (const auto* system = chosen->as<ActionModel::System>()) {
        switch (system->type) {
        case SystemActionType::missionControl: return SideButtonPreset::missionControl;
        case SystemActionType::showDesktop: return SideButtonPreset::showDesktop;
        case SystemActionType::showWindowSwitcher: return SideButtonPreset::windowSwitcher;
        // System actions without a preset of their own show as custom.
        default: return SideButtonPreset::custom;
        }
    }
    // Only keys are compared, so Alt+Left recorded by hand also reads as back. The stored chord is
    // tested too, because decode leaves it in place when its display text differs from the
    // preset's.
    if (isChordOf(*chosen, backShortcut()) || isChordOf(*chosen, storedBackShortcut())) return SideButtonPreset::back;
    if (isChordOf(*chosen, forwardShortcut()) || isChordOf(*chosen, storedForwardShortcut())) return SideButtonPreset::forward;
    return SideButtonPreset::custom;
}

// Starts from a default mapping and overwrites only members present in the JSON, so an absent key
// keeps its default. The key names have to match those in encode.
SideButtonMappingConfig SideButtonMappingConfig::decode(const nlohmann::json& json) {
    requireObject(json);
    SideButtonMappingConfig m;
    // Both helpers return a reader that writes into one field of `m` by reference, so the readers
    // must not outlive it.
    const auto optionalAction = [](std::optional<ActionModel>& field) { return [&field](const Json& j) { field = decodeAction(j); }; };
    const auto boolean = [](bool& field) { return [&field](const Json& j) { field = decodeBool(j); }; };
    readIfPresent(json, "button2Action", optionalAction(m.button2Action));
    readIfPresent(json, "button3Action", optionalAction(m.button3Action));
    readIfPresent(json, "button4Action", optionalAction(m.button4Action));
    readIfPresent(json, "button5Action", optionalAction(m.button5Action));
    // Has to follow the four action reads. It covers every button because back or forward may sit
    // on any of them; a mapping saved after loading then holds this desktop's chord.
    for (auto* field : {&m.button2Action, &m.button3Action, &m.button4Action, &m.button5Action}) takeLinuxPreset(*field);
    readIfPresent(json, "useButton2ForGesture", boolean(m.useButton2ForGesture));
    readIfPresent(json, "useButton3ForGesture", boolean(m.useButton3ForGesture));
    readIfPresent(json, "useButton4ForGesture", boolean(m.useButton4ForGesture));
    readIfPresent(json, "useButton5ForGesture", boolean(m.useButton5ForGesture));
    return m;
}

// A button without an action gets no key at all, not a null, while the gesture flags are written
// even when false.
nlohmann::json SideButtonMappingConfig::encode() const {
    Json j = Json::object();
    if (button2Action) j["button2Action"] = *button2Action;
    if (button3Action) j["button3Action"] = *button3Action;
    if (button4Action) j["button4Action"] = *button4Action;
    if (button5Action) j["button5Action"] = *button5Action;
    j["useButton2ForGesture"] = useButton2ForGesture;
    j["useButton3ForGesture"] = useButton3ForGesture;
    j["useButton4ForGesture"] = useButton4ForGesture;
    j["useButton5ForGesture"] = useButton5ForGesture;
    return j;
}

void to_json(nlohmann::json& json, const SideButtonMappingConfig& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, SideButtonMappingConfig& value) { value = SideButtonMappingConfig::decode(json); }

} // namespace morvane

// Covers the same eight fields that encode writes. Two equal mappings must feed equal values in
// the same order, so a field that equality ignores must stay out.
std::size_t std::hash<morvane::SideButtonMappingConfig>::operator()(const morvane::SideButtonMappingConfig& m) const noexcept {
    morvane::HashCombine h;
    h.add(m.button2Action).add(m.button3Action).add(m.button4Action).add(m.button5Action);
    h.add(m.useButton2ForGesture).add(m.useButton3ForGesture).add(m.useButton4ForGesture).add(m.useButton5ForGesture);
    return h.value;
}
