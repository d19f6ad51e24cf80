// The naming rules of gesture rules: the shown name, the automatic name and whether a stored
// name is one the system generates.

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/GestureTemplateCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace morvane {

namespace {

using Dictionary = LocalizationData::Dictionary;

// The compiled tables in the order name lookups visit them.
std::array<const Dictionary*, 4> allLanguageTables() {
    // Pointers to the shared tables, so nothing is copied. textKeyMap, legacyActionNames and
    // inferNameIsCustom all walk this array, so a language left out here would have its generated
    // names taken for the user's own.
    return {&LocalizationData::zhHansStrings(), &LocalizationData::zhHantStrings(), &LocalizationData::enStrings(),
            &LocalizationData::jaStrings()};
}

// An empty translation counts as missing, so it can neither become a key of a text map nor serve
// as a prefix or format. The result is a view into the table, not a copy.
std::optional<std::string_view> textIn(const Dictionary& table, std::string_view key) {
    const auto found = table.find(key);
    if (found == table.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::string formatted(std::string_view templateText, std::string_view argument) {
    const std::array<LocalizedArgument, 1> arguments{LocalizedArgument(std::string(argument))};
    return SafeLocalizedFormat::format(templateText, arguments);
}

// First key of a text wins: keys in the given order, languages in table order.
GestureRule::TextKeyMap textKeyMap(const std::vector<std::string>& keys) {
    // The key loop is the outer one because it settles ties: if two keys share a text in any
    // languages, try_emplace keeps the earlier key and ignores the later. The order of languages
    // matters only within one key, where each text leads to that same key anyway.
    GestureRule::TextKeyMap map;
    for (const std::string& key : keys) {
        for (const Dictionary* table : allLanguageTables()) {
            if (const auto text = textIn(*table, key)) map.try_emplace(std::string(*text), key);
        }
    }
    return map;
}

// The order matters when two of these keys share a text, since textKeyMap gives the text to the
// earlier one.
constexpr std::array<std::string_view, 8> quickActionKeys{
    "gesture_editor.v2.qa.back",      "gesture_editor.v2.qa.forward",   "gesture_editor.v2.qa.close_tab",
    "gesture_editor.v2.qa.reopen_tab", "gesture_editor.v2.qa.left_half", "gesture_editor.v2.qa.right_half",
    "gesture_editor.v2.qa.maximize",  "gesture_editor.v2.qa.desktop"};

// As a set, the modifiers lose their order and duplicates, so {shift, command} and {command,
// shift} compare equal.
std::set<KeyModifier> modifierSet(const ShortcutAction& shortcut) {
    return {shortcut.modifiers.begin(), shortcut.modifiers.end()};
}

// The pattern as automatic names show it: normalised, the circle as "⭕".
std::string shownPattern(std::string_view pattern) {
    std::string p = GesturePattern::normalized(pattern);
    if (p == GesturePattern::circleToken) p = "⭕";
    return p;
}

// True for the kinds whose automatic name comes from the trigger instead of the action.
// autoDisplayName asks this after it has handled the kinds with names of their own, and uses the
// action's display name for whatever is left.
bool takesPatternName(const ActionModel& action) {
    using A = ActionModel;
    return action.as<A::ShellScript>() || action.as<A::AppleScript>() || action.as<A::TypeText>() ||
           action.as<A::UIElementPress>() || action.as<A::None>();
}

} // namespace

// The key code and the whole modifier set must match: option with 123 gives the back key, while
// option and shift with 123 gives nothing. Back and forward have two chords each, and both lead to
// one key, so a rule keeps its name whichever form it stores. The half-screen, maximize and
// desktop keys of quickActionKeys have no chord here and are recognised by text alone.
std::optional<std::string_view> GestureRule::quickActionKey(const ShortcutAction& shortcut) {
    struct Entry {
        std::set<KeyModifier> modifiers;
        std::uint16_t keyCode;
        std::string_view key;
    };
    // Back and forward in this desktop's chords (Alt+Left, Alt+Right) and as older rules store them.
    static const std::array<Entry, 6> table{{
        {{KeyModifier::option}, 123, "gesture_editor.v2.qa.back"},
        {{KeyModifier::option}, 124, "gesture_editor.v2.qa.forward"},
        {{KeyModifier::command}, 33, "gesture_editor.v2.qa.back"},
        {{KeyModifier::command}, 30, "gesture_editor.v2.qa.forward"},
        {{KeyModifier::command}, 13, "gesture_editor.v2.qa.close_tab"},
        {{KeyModifier::command, KeyModifier::shift}, 17, "gesture_editor.v2.qa.reopen_tab"},
    }};
    const std::set<KeyModifier> modifiers = modifierSet(shortcut);
    for (const Entry& entry : table) {
        if (entry.keyCode == shortcut.keyCode && entry.modifiers == modifiers) return entry.key;
    }
    return std::nullopt;
}

// Maps each generated rule text, in any of the four languages, back to its localization key, so
// that localizedName can show it again through L10n. The keys are collected from the zh-Hans table
// alone; a key that exists only in another table is not found.
const GestureRule::TextKeyMap& GestureRule::legacyRuleTextKeys() {
    static const TextKeyMap map = [] {
        std::vector<std::string> keys;
        for (const auto& [key, text] : LocalizationData::zhHansStrings()) {
            if (key.starts_with("rule.") || (key.starts_with("close_scope.") && key.ends_with(".title"))) keys.emplace_back(key);
        }
        // Sorting makes the winner of a shared text depend on the key names and not on the order
        // in which the table is iterated.
        std::sort(keys.begin(), keys.end());
        return textKeyMap(keys);
    }();
    return map;
}

const GestureRule::TextKeyMap& GestureRule::quickActionTextKeys() {
    static const TextKeyMap map = textKeyMap({quickActionKeys.begin(), quickActionKeys.end()});
    return map;
}

// Holds the action names that count as generated, both bare and behind their category prefix, for
// all four languages. It is a plain set because inferNameIsCustom only asks for membership;
// localizedName recomputes such a name from the action instead of translating it.
const std::unordered_set<std::string>& GestureRule::legacyActionNames() {
    static const std::unordered_set<std::string> names = [] {
        std::vector<std::string_view> keys;
        for (const auto& [key, text] : LocalizationData::zhHansStrings()) {
            if (key.starts_with("action.window.") || key.starts_with("action.system.") || key.starts_with("action.semantic.") ||
                key.starts_with("action.ai.") || key == "action.none") {
                keys.push_back(key);
            }
        }
        std::unordered_set<std::string> set;
        for (const Dictionary* table : allLanguageTables()) {
            for (const std::string_view key : keys) {
                const auto text = textIn(*table, key);
                if (!text) continue;
                set.emplace(*text);
                // The prefix comes from the same table as the text, so no mixed-language form is
                // added. The AI and none keys match none of the three tests and contribute their
                // bare text only.
                std::optional<std::string_view> prefix;
                if (key.starts_with("action.window.")) prefix = textIn(*table, "action.prefix.window");
                if (key.starts_with("action.system.")) prefix = textIn(*table, "action.prefix.system");
                if (key.starts_with("action.semantic.")) prefix = textIn(*table, "action.prefix.semantic");
                if (prefix) set.insert(formatted(*prefix, *text));
            }
        }
        return set;
    }();
    return names;
}

// The tests run from the action towards the trigger: an action with a name of its own decides
// first, and the gesture type and pattern count only for the kinds in takesPatternName. A shell
// script on a trackpad gesture is thus named after the gesture, and one on the stroke "→" after
// the normalised pattern "R". Without a gesture type the pattern is used, as for a stroke.
std::string GestureRule::autoDisplayName(const ActionModel& action, std::string_view pattern,
                                         const std::optional<GestureType>& gestureType) {
    using A = ActionModel;
    if (const auto* shortcut = action.as<A::Shortcut>()) {
        if (const auto key = quickActionKey(shortcut->shortcut)) return L10n::tr(*key);
        return shortcut->shortcut.desktopText();
    }
    if (const auto* system = action.as<A::System>()) return displayName(system->type);
    if (const auto* window = action.as<A::Window>()) return displayName(window->type);
    if (const auto* semantic = action.as<A::Semantic>()) return displayName(semantic->type);
    if (const auto* ai = action.as<A::AI>()) {
        // A prompt of nothing but whitespace is treated as absent, and the name falls back to the
        // AI kind.
        if (ai->customPrompt) {
            std::string prompt = PatternText::trimmingWhitespaceAndNewlines(*ai->customPrompt);
            if (!prompt.empty()) return prompt;
        }
        return displayName(ai->kind);
    }
    if (const auto* menu = action.as<A::MenuBarItem>()) {
        std::string title = menu->command.cleanTitle();
        return title.empty() ? action.displayName() : title;
    }
    if (!takesPatternName(action)) return action.displayName(); // openURL, launchApp
    if (gestureType && !gestureType->isMouseStroke()) return gestureType->displayName();
    const std::string p = shownPattern(pattern);
    // With no pattern to put into the format, the action's own name is used, so the result has no
    // gap in it.
    if (p.empty()) return action.displayName();
    return L10n::tr("gestures.modal.default_name_format", p);
}

// Works by elimination: the trimmed name is compared with each form the system can generate, the
// first match answers false, and true is left for a name that matches none. A new form of
// automatic name therefore needs a test here too, or rules carrying it are marked as custom and
// stop following the interface language.
bool GestureRule::inferNameIsCustom(std::string_view name, std::string_view pattern, const GestureType& gestureType,
                                    const ActionModel& action) {
    using A = ActionModel;
    const std::string t = PatternText::trimmingWhitespaceAndNewlines(name);
    // An empty name is not custom, and the tests below rely on this: an empty title or menu path
    // can't match by accident, because t is never empty from here on.
    if (t.empty()) return false;
    if (LocalizationData::isBuiltInDefaultRuleName(t)) return false;
    if (legacyRuleTextKeys().contains(t) || quickActionTextKeys().contains(t) || legacyActionNames().contains(t)) return false;
    if (t == action.displayName() || t == gestureType.displayName() || t == autoDisplayName(action, pattern, gestureType)) {
        return false;
    }
    const auto tables = allLanguageTables();
    // Tries the prefix format of every table, since the name may have been saved under another
    // interface language than the present one.
    const auto matchesPrefixed = [&](std::string_view prefixKey, std::string_view argument) {
        return std::any_of(tables.begin(), tables.end(), [&](const Dictionary* table) {
            const auto prefix = textIn(*table, prefixKey);
            return prefix && t == formatted(*prefix, argument);
        });
    };
    if (const auto* shortcut = action.as<A::Shortcut>()) {
        // Names saved before they took the desktop's text carry the shortcut's stored display
        // form (`displayString`): those are automatic too.
        for (const std::string& display : {shortcut->shortcut.desktopText(), shortcut->shortcut.displayString()}) {
            // The shortcut's text is compared without regard to case, whereas the prefixed form on
            // the next line must match exactly.
            if (ExclusionText::equalsIgnoringCase(t, display)) return false;
            if (matchesPrefixed("action.prefix.shortcut", display)) return false;
        }
    }
    if (const auto* menu = action.as<A::MenuBarItem>()) {
        const MenuBarCommandAction& command = menu->command;
        // The last path element is the menu item itself; for an empty path the string stays empty
        // and matches nothing.
        const std::string last = command.menuPath.empty() ? std::string() : command.menuPath.back();
        const std::string joined = command.breadcrumbDisplay();
        if (t == command.cleanTitle() || t == last || t == joined) return false;
        if (matchesPrefixed("action.prefix.menu_item", joined)) return false;
    }
    // Names may hold the pattern in either spelling, so both are tried in each language: a stored
    // "→" is tested as "R" and as "→", and "CIRCLE" as "⭕" and as "CIRCLE".
    const std::string p = shownPattern(pattern);
    for (const Dictionary* table : tables) {
        const auto format = textIn(*table, "gestures.modal.default_name_format");
        if (!format) continue;
        if (!p.empty() && t == formatted(*format, p)) return false;
        if (!pattern.empty() && t == formatted(*format, pattern)) return false;
    }
    return true;
}

// Decides between the stored text, a translation of it and a fresh automatic name. A custom name
// is returned as stored apart from direction controls, unless its trimmed text is a template name
// or empty. Everything else passes through the lookups below, which use the trimmed text, and ends
// in the automatic name if none knows it.
std::string GestureRule::localizedName() const {
    const std::string t = PatternText::trimmingWhitespaceAndNewlines(name);
    const auto automatic = [&] { return autoDisplayName(action, pattern, gestureType); };
    // A template's name is the catalog's, even on a rule imported before that name was known
    // as one (and so stored as typed).
    // The person's own text is shown without its direction controls: an override in a name would
    // reorder it, and every text it is put beside, in each list and message that names the rule.
    if (nameIsCustom && !GestureTemplateCatalog::isTemplateName(t)) return t.empty() ? automatic() : ControlCharacters::withoutDirectionControls(name);
    if (t.empty()) return automatic();
    if (LocalizationData::isBuiltInDefaultRuleName(t)) {
        std::string r = LocalizationData::localizedRuleName(t, pattern);
        // An unchanged result may mean that no translation was found, so the legacy texts get a
        // try before the stored text is returned.
        if (r != t) return r;
        const auto& legacy = legacyRuleTextKeys();
        if (const auto found = legacy.find(t); found != legacy.end()) return L10n::tr(found->second);
        return r;
    }
    const auto& quick = quickActionTextKeys();
    if (const auto found = quick.find(t); found != quick.end()) return L10n::tr(found->second);
    // A generated name that no lookup knows is not shown as stored but composed anew, so it
    // follows later changes to the action, the trigger or the language.
    return automatic();
}

} // namespace morvane
