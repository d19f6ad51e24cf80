/*
 * Turns the accessibility, preference and audio parts of a JSON scenario into state of a virtual
 * desktop. The read functions build values and node specs without touching the desktop, while the
 * apply functions look up the target, read its section and hand the results over. Errors travel
 * upwards as strings that begin with the JSON path of the bad entry, and the first one stops the
 * reading. What was applied before that error stays applied. Windows have to exist in the desktop
 * beforehand, since they are looked up here and not created.
 */
#include "Platform/Virtual/VirtualAccessibilityScenario.hpp"

#include "Platform/Virtual/ScenarioReader.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualAudioOutput.hpp"
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace morvane::platform {

namespace {

using json = nlohmann::json;
template <typename T>
using Result = std::expected<T, std::string>;
using Reader = ScenarioReader;

// Scalars and arrays map by their JSON type, and objects by the keys they hold. Arrays recurse
// with the index added to the path, so a bad second entry of "value" is reported at "value[1]".
Result<AccessibilityValue> readValue(const json& value, const std::string& path) {
    if (value.is_null()) return AccessibilityValue();
    if (value.is_boolean()) return AccessibilityValue::boolean(value.get<bool>());
    // Integers take this branch too, so 3 is stored as the double 3.0.
    if (value.is_number()) return AccessibilityValue::number(value.get<double>());
    if (value.is_string()) return AccessibilityValue::string(value.get<std::string>());
    if (value.is_array()) {
        AccessibilityValue::Array values;
        for (std::size_t i = 0; i < value.size(); ++i) {
            SCENARIO_READ(entry, readValue(value[i], fmt::format("{}[{}]", path, i)));
            values.push_back(std::move(entry));
        }
        return AccessibilityValue::array(std::move(values));
    }
    const Reader reader(value, path);
    // Makes an absent key an error, for shapes that need all their parts.
    const auto number = [&](const char* key) -> Result<double> {
        SCENARIO_READ(n, reader.number(key));
        if (!n) return std::unexpected(reader.at(key) + ": expected a number");
        return *n;
    };
    // The keys are tried in a fixed order, so an object with "error" becomes an error value
    // whatever else it holds.
    if (reader.find("error")) {
        SCENARIO_READ(code, reader.integer("error"));
        return AccessibilityValue::error(static_cast<AccessibilityError>(*code));
    }
    if (reader.find("location")) {
        SCENARIO_READ(location, number("location"));
        SCENARIO_READ(length, number("length"));
        // The casts drop any fraction: a location of 2.7 becomes 2.
        return AccessibilityValue::range({static_cast<std::int64_t>(location), static_cast<std::int64_t>(length)});
    }
    // One key of a pair is enough to choose the shape, and the missing one is then reported. For
    // example {"x": 1} is taken for a point and fails on "y", while {"x": 1, "width": 5} is taken
    // for a rectangle and also fails on "y".
    const bool hasPoint = reader.find("x") || reader.find("y");
    const bool hasSize = reader.find("width") || reader.find("height");
    if (hasPoint && hasSize) {
        SCENARIO_READ(x, number("x"));
        SCENARIO_READ(y, number("y"));
        SCENARIO_READ(w, number("width"));
        SCENARIO_READ(h, number("height"));
        return AccessibilityValue::rect({{x, y}, {w, h}});
    }
    if (hasPoint) {
        SCENARIO_READ(x, number("x"));
        SCENARIO_READ(y, number("y"));
        return AccessibilityValue::point({x, y});
    }
    if (hasSize) {
        SCENARIO_READ(w, number("width"));
        SCENARIO_READ(h, number("height"));
        return AccessibilityValue::size({w, h});
    }
    return std::unexpected(path + ": expected a value");
}

Result<std::optional<AccessibilityBehavior>> readBehavior(const Reader& reader) {
    SCENARIO_READ(latency, reader.number("latency"));
    SCENARIO_READ(hung, reader.boolean("hung"));
    SCENARIO_READ(error, reader.integer("error"));
    SCENARIO_READ(batchError, reader.integer("batchError"));
    // With none of the four keys present there is no behavior at all, which callers can tell apart
    // from one that was written out with a latency of 0.
    if (!latency && !hung && !error && !batchError) return std::nullopt;
    AccessibilityBehavior behavior{.latency = latency.value_or(0), .hung = hung.value_or(false)};
    // Written as a negated comparison so that NaN is refused along with negative numbers.
    if (latency && !(*latency >= 0)) return std::unexpected(reader.at("latency") + ": expected a number of seconds");
    if (error) behavior.error = static_cast<AccessibilityError>(*error);
    if (batchError) behavior.batchError = static_cast<AccessibilityError>(*batchError);
    return behavior;
}

// A missing frame is allowed, but a frame that is present needs all four numbers. {"x": 10, "y":
// 20, "width": 30, "height": 40} gives the origin (10, 20) and the size 30 by 40.
Result<std::optional<Rect>> readFrame(const Reader& reader, const std::string& key) {
    SCENARIO_READ(frame, reader.object(key));
    if (!frame) return std::nullopt;
    double parts[4];
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        SCENARIO_READ(part, frame->number(names[i]));
        if (!part) return std::unexpected(frame->at(names[i]) + ": expected a number");
        parts[i] = *part;
    }
    return Rect{{parts[0], parts[1]}, {parts[2], parts[3]}};
}

// Reads an array of objects with the given reader function. Elements and menu items pass
// themselves in, which is how nested trees are read to any depth. A missing key gives an empty
// list, and one bad entry fails the whole list.
template <typename ReadOne>
Result<std::vector<AccessibilityNodeSpec>> readList(const Reader& reader, const std::string& key, ReadOne readOne) {
    SCENARIO_READ(list, reader.array(key));
    std::vector<AccessibilityNodeSpec> specs;
    if (!list) return specs;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string path = fmt::format("{}[{}]", reader.at(key), i);
        if (!(*list)[i].is_object()) return std::unexpected(path + ": expected an object");
        SCENARIO_READ(spec, readOne(Reader((*list)[i], path)));
        specs.push_back(std::move(spec));
    }
    return specs;
}

// Only the role is required. The short keys are stored first and the "attributes" object
// afterwards, so an explicit attribute wins: "title": "A" together with "attributes": {"AXTitle":
// "B"} ends up as "B".
Result<AccessibilityNodeSpec> readElement(const Reader& reader) {
    SCENARIO_READ(role, reader.string("role"));
    if (!role) return std::unexpected(reader.at("role") + ": an element needs a role");
    AccessibilityNodeSpec spec{.role = *role};
    for (const auto& [key, attribute] : {std::pair{"subrole", "AXSubrole"}, {"title", "AXTitle"},
                                         {"identifier", "AXIdentifier"}, {"description", "AXDescription"},
                                         {"help", "AXHelp"}}) {
        SCENARIO_READ(text, reader.string(key));
        if (text) spec.attributes[attribute] = AccessibilityValue::string(*text);
    }
    if (reader.find("value")) {
        SCENARIO_READ(value, readValue(*reader.find("value"), reader.at("value")));
        spec.attributes["AXValue"] = std::move(value);
    }
    SCENARIO_READ(attributes, reader.object("attributes"));
    if (attributes) {
        // The names and raw values come from the JSON object itself, while the reader named
        // attributes serves for the error paths.
        for (const auto& [name, value] : reader.find("attributes")->items()) {
            SCENARIO_READ(typed, readValue(value, attributes->at(name)));
            spec.attributes[name] = std::move(typed);
        }
    }
    SCENARIO_READ(settable, reader.strings("settable"));
    spec.settable.insert(settable.begin(), settable.end());
    SCENARIO_READ(actions, reader.strings("actions"));
    spec.actions = std::move(actions);
    SCENARIO_READ(frame, readFrame(reader, "frame"));
    spec.frame = frame;
    SCENARIO_READ(behavior, readBehavior(reader));
    spec.behavior = behavior;
    // The children are complete specs by the time the parent is returned, so an error deep in the
    // tree discards the whole element.
    SCENARIO_READ(children, readList(reader, "children", readElement));
    spec.children = std::move(children);
    return spec;
}

Result<AccessibilityNodeSpec> readMenuItem(const Reader& reader) {
    SCENARIO_READ(title, reader.string("title"));
    SCENARIO_READ(shortcut, reader.string("shortcut"));
    SCENARIO_READ(modifiers, reader.integer("modifiers"));
    SCENARIO_READ(enabled, reader.boolean("enabled"));
    SCENARIO_READ(virtualKey, reader.integer("virtualKey"));
    SCENARIO_READ(glyph, reader.integer("glyph"));
    SCENARIO_READ(items, readList(reader, "items", readMenuItem));
    // Has to be worked out before items is moved from below. An empty "items" array counts as no
    // submenu and gives a plain item.
    const bool opensSubmenu = !items.empty();
    AccessibilityNodeSpec item =
        opensSubmenu ? AccessibilityNodeSpec::submenu(title.value_or(""), std::move(items))
                     : AccessibilityNodeSpec::menuItem(title.value_or(""), shortcut,
                                                       static_cast<int>(modifiers.value_or(0)), enabled.value_or(true));
    // The submenu factory is not given the enabled state, so it is set as an attribute here. An
    // item that does not mention it is enabled.
    if (opensSubmenu) item.attributes["AXEnabled"] = AccessibilityValue::boolean(enabled.value_or(true));
    if (virtualKey) item.attributes["AXMenuItemCmdVirtualKey"] = AccessibilityValue::number(static_cast<double>(*virtualKey));
    if (glyph) item.attributes["AXMenuItemCmdGlyph"] = AccessibilityValue::number(static_cast<double>(*glyph));
    return item;
}

Result<AccessibilityNodeSpec> readMenu(const Reader& reader) {
    SCENARIO_READ(title, reader.string("title"));
    SCENARIO_READ(items, readList(reader, "items", readMenuItem));
    return AccessibilityNodeSpec::menuBarMenu(title.value_or(""), std::move(items));
}

// The names are case-sensitive, and an unknown one is an error, so a misspelt button does not go
// unnoticed.
Result<TitleBarButton> buttonNamed(const std::string& name, const std::string& path) {
    if (name == "close") return TitleBarButton::close;
    if (name == "minimize") return TitleBarButton::minimize;
    if (name == "zoom") return TitleBarButton::zoom;
    if (name == "fullScreen") return TitleBarButton::fullScreen;
    return std::unexpected(path + ": unknown button \"" + name + "\"");
}

Result<void> applyWindow(const Reader& window, ProcessID pid, VirtualDesktop& desktop) {
    SCENARIO_READ(section, window.object("accessibility"));
    // Leaves before the lookup, so a window without this section needs neither an id nor a title.
    if (!section) return {};
    SCENARIO_READ(id, window.integer("id"));
    SCENARIO_READ(title, window.string("title"));
    std::optional<WindowID> found;
    for (const auto& w : desktop.windows(pid)) {
        // An id, when given, decides alone and the title is ignored. With neither key nothing
        // matches, and the check after the loop reports it.
        const bool matches = id ? w.id == static_cast<WindowID>(*id) : title && w.title == *title;
        if (!matches) continue;
        // The search goes on after a hit to catch a second match. Two windows titled "Untitled"
        // are refused rather than the first being taken.
        if (found) return std::unexpected(window.path() + ": give the window an id, its title is not unique");
        found = w.id;
    }
    if (!found) return std::unexpected(window.path() + ": give the window an id or a title");

    WindowAccessibility configuration;
    SCENARIO_READ(role, section->string("role"));
    if (role) configuration.role = *role;
    SCENARIO_READ(subrole, section->string("subrole"));
    if (subrole) configuration.subrole = *subrole;
    // Without the key the default buttons of WindowAccessibility stay. With it the defaults are
    // cleared first, so "buttons": [] gives a window with no buttons.
    if (section->find("buttons")) {
        SCENARIO_READ(buttons, section->strings("buttons"));
        configuration.buttons.clear();
        for (const auto& name : buttons) {
            SCENARIO_READ(button, buttonNamed(name, section->at("buttons")));
            configuration.buttons.push_back(button);
        }
    }
    SCENARIO_READ(disabled, section->strings("disabledButtons"));
    for (const auto& name : disabled) {
        SCENARIO_READ(button, buttonNamed(name, section->at("disabledButtons")));
        configuration.disabledButtons.insert(button);
    }
    SCENARIO_READ(cancels, section->boolean("cancels"));
    configuration.cancels = cancels.value_or(false);
    SCENARIO_READ(document, section->string("document"));
    configuration.document = document;
    SCENARIO_READ(minimumSize, section->object("minimumSize"));
    if (minimumSize) {
        SCENARIO_READ(w, minimumSize->number("width"));
        SCENARIO_READ(h, minimumSize->number("height"));
        // A side that is left out has no minimum: {"width": 200} gives 200 by 0.
        configuration.minimumSize = Size{w.value_or(0), h.value_or(0)};
    }
    SCENARIO_READ(behavior, readBehavior(*section));
    configuration.behavior = behavior;
    // The last read of this function. Nothing has been changed up to here, so a mistake in the
    // section leaves the window as it was.
    SCENARIO_READ(elements, readList(*section, "elements", readElement));

    auto& accessibility = *desktop.virtualAccessibility();
    accessibility.configureWindow(*found, configuration);
    // The window's element becomes the parent of the top-level elements, and each spec brings its
    // own children along.
    const auto element = accessibility.windowElement(*found);
    for (const auto& spec : elements) accessibility.addElement(*element, spec);
    return {};
}

// Windows are done first, then the application's own elements, and the focus last, because the
// focused element is looked up by identifier and may sit in any of the trees built before.
Result<void> applyApplication(const json& application, ProcessID pid, VirtualDesktop& desktop) {
    const Reader reader(application, fmt::format("applications[pid {}]", pid));
    SCENARIO_READ(windows, reader.array("windows"));
    if (windows) {
        for (std::size_t i = 0; i < windows->size(); ++i) {
            if (!(*windows)[i].is_object()) continue; // the desktop's loader already refused it
            const Reader window((*windows)[i], fmt::format("{}.windows[{}]", reader.path(), i));
            if (auto applied = applyWindow(window, pid, desktop); !applied) return applied;
        }
    }
    SCENARIO_READ(section, reader.object("accessibility"));
    if (!section) return {};
    auto& accessibility = *desktop.virtualAccessibility();
    SCENARIO_READ(behavior, readBehavior(*section));
    if (behavior) accessibility.setApplicationBehavior(pid, *behavior);
    SCENARIO_READ(menus, readList(*section, "menuBar", readMenu));
    // menus is empty both for a missing key and for an empty array, so the key itself is checked.
    // Missing leaves the menu bar alone, while an empty array installs a bar without menus.
    if (section->find("menuBar")) accessibility.setMenuBar(pid, menus);
    SCENARIO_READ(elements, readList(*section, "elements", readElement));
    for (const auto& spec : elements) accessibility.addElement(AccessibilityElement::application(pid), spec);
    SCENARIO_READ(focused, section->string("focusedElement"));
    if (focused) {
        // If several elements share the identifier, the one added first gets the focus.
        const auto element = accessibility.elementWithIdentifier(pid, *focused);
        if (!element) return std::unexpected(section->at("focusedElement") + ": no element with identifier \"" + *focused + "\"");
        accessibility.setFocusedElement(pid, element);
    }
    return {};
}

Result<PreferenceValue> readPreference(const json& value, const std::string& path) {
    if (value.is_boolean()) return PreferenceValue::boolean(value.get<bool>());
    // Has to come before the general number test, which is also true for integers. This way 2
    // stays an integer and 2.0 becomes a real.
    if (value.is_number_integer()) return PreferenceValue::integer(value.get<std::int64_t>());
    if (value.is_number()) return PreferenceValue::real(value.get<double>());
    if (value.is_string()) return PreferenceValue::string(value.get<std::string>());
    if (value.is_array()) {
        PreferenceValue::Array values;
        for (std::size_t i = 0; i < value.size(); ++i) {
            SCENARIO_READ(entry, readPreference(value[i], fmt::format("{}[{}]", path, i)));
            values.push_back(std::move(entry));
        }
        return PreferenceValue::array(std::move(values));
    }
    if (value.is_object()) {
        PreferenceValue::Dictionary members;
        for (const auto& [key, member] : value.items()) {
            SCENARIO_READ(entry, readPreference(member, path + "." + key));
            members.emplace(key, std::move(entry));
        }
        return PreferenceValue::dictionary(std::move(members));
    }
    // Null ends up here, since preferences have no value for it.
    return std::unexpected(path + ": expected a Boolean, number, string, array or object");
}

// Covers the parts that belong to no application. Each domain is read completely before it is set,
// so a bad value leaves its own domain untouched, though domains handled earlier keep their new
// values.
Result<void> applyScenario(const json& scenario, VirtualDesktop& desktop) {
    const Reader root(scenario, "");
    SCENARIO_READ(preferences, root.object("preferences"));
    if (preferences) {
        for (const auto& [domain, values] : scenario.at("preferences").items()) {
            const std::string path = "preferences." + domain;
            // Checked before iterating, because items() on a scalar would yield that scalar as a
            // single entry instead of failing.
            if (!values.is_object()) return std::unexpected(path + ": expected an object");
            std::map<std::string, PreferenceValue> domainValues;
            for (const auto& [key, value] : values.items()) {
                SCENARIO_READ(typed, readPreference(value, path + "." + key));
                domainValues.emplace(key, std::move(typed));
            }
            desktop.virtualPreferenceDomains()->setDomain(domain, std::move(domainValues));
        }
    }
    SCENARIO_READ(audio, root.object("audio"));
    if (audio) {
        SCENARIO_READ(volume, audio->number("volume"));
        SCENARIO_READ(muted, audio->boolean("muted"));
        // Volume and mute are independent, and a key that is left out keeps the current setting.
        if (volume) desktop.virtualAudioOutput()->setVolume(*volume);
        if (muted) desktop.virtualAudioOutput()->setMuted(*muted);
    }
    return {};
}

} // namespace

// Hands out the two entry points: one takes the JSON of a single application with its process ID,
// the other the whole scenario.
ScenarioExtension VirtualAccessibilityScenario::extension() {
    return {.application = applyApplication, .scenario = applyScenario};
}

} // namespace morvane::platform
