/*
 * Builds the state of a virtual desktop from a JSON description. Small readers turn JSON objects
 * into displays, windows, applications and permission states, and report malformed input as a
 * message that travels up to the caller. `apply` feeds their results to the desktop in a fixed
 * order, since windows need their application's process ID, focus needs the windows, and the
 * extensions need the applications. The other entry points load the JSON from a file, create the
 * desktop first, or do both, and then end in `apply`.
 */
#include "Platform/Virtual/VirtualScenario.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Virtual/ScenarioReader.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>

namespace morvane::platform {

namespace {

using json = nlohmann::json;
// The error is a message for whoever wrote the scenario. Wrapping an optional in it keeps a
// missing key, which is allowed, apart from a malformed value, which is an error.
template <typename T>
using Result = std::expected<T, std::string>;

using Reader = ScenarioReader;

// A missing key gives an empty optional, so the caller picks the fallback. Inside a given object
// each missing member counts as 0: only a width of 800 yields an 800 by 0 rectangle at the origin.
Result<std::optional<Rect>> readRect(const Reader& parent, const std::string& key) {
    SCENARIO_READ(reader, parent.object(key));
    if (!reader) {
        return std::optional<Rect>{};
    }
    SCENARIO_READ(x, reader->number("x", 0));
    SCENARIO_READ(y, reader->number("y", 0));
    SCENARIO_READ(width, reader->number("width", 0));
    SCENARIO_READ(height, reader->number("height", 0));
    return std::optional<Rect>{Rect{{x, y}, {width, height}}};
}

// Works like `readRect`: a missing key is an empty optional, which lets `apply` leave the pointer
// where it is.
Result<std::optional<Point>> readPoint(const Reader& parent, const std::string& key) {
    SCENARIO_READ(reader, parent.object(key));
    if (!reader) {
        return std::optional<Point>{};
    }
    SCENARIO_READ(x, reader->number("x", 0));
    SCENARIO_READ(y, reader->number("y", 0));
    return std::optional<Point>{Point{x, y}};
}

// Answers a colour packed as red, green, blue, alpha from the highest byte to the lowest. Without
// a "colour" key it is opaque white.
Result<std::uint32_t> readColour(const Reader& reader) {
    const json* value = reader.find("colour");
    if (!value) {
        return 0xFFFFFFFFu;
    }
    // A number is taken as the packed value, alpha included, so 255 means opaque black. Negative
    // or fractional numbers fail this test and end in the error below.
    if (value->is_number_unsigned()) {
        return value->get<std::uint32_t>();
    }
    if (value->is_string()) {
        const std::string text = value->get<std::string>();
        // Checks the length and every digit before `std::stoul` runs, as that function would stop
        // quietly at a bad character or throw when it finds no digits. Eight hex digits at most
        // also fit into 32 bits.
        const bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                         text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (hex) {
            const auto rgb = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
            // Six digits lack alpha, so they move up one byte and become opaque: "#336699" gives
            // 0x336699FF. Eight digits are already complete: "#33669980" gives 0x33669980.
            return text.size() == 7 ? (rgb << 8) | 0xFF : rgb;
        }
    }
    return std::unexpected(reader.wrongType("colour", "\"#RRGGBB\", \"#RRGGBBAA\" or an unsigned integer"));
}

Result<VirtualDisplay> readDisplay(const Reader& reader) {
    VirtualDisplay display;
    SCENARIO_READ(id, reader.integer<DisplayID>("id", 0));
    SCENARIO_READ(name, reader.string("name", ""));
    SCENARIO_READ(bounds, readRect(reader, "bounds"));
    SCENARIO_READ(visible, readRect(reader, "visibleBounds"));
    SCENARIO_READ(scale, reader.number("backingScale", 2.0));
    SCENARIO_READ(builtIn, reader.boolean("builtIn", false));
    SCENARIO_READ(insets, reader.object("safeAreaInsets"));
    display.id = id;
    display.name = name;
    // Missing bounds become a default rectangle, while `visibleBounds` stays optional, so the
    // display still shows whether it was given.
    display.bounds = bounds.value_or(Rect{});
    display.visibleBounds = visible;
    display.backingScale = scale;
    display.isBuiltIn = builtIn;
    if (insets) {
        SCENARIO_READ(top, insets->number("top", 0));
        SCENARIO_READ(left, insets->number("left", 0));
        SCENARIO_READ(bottom, insets->number("bottom", 0));
        SCENARIO_READ(right, insets->number("right", 0));
        display.safeAreaInsets = {top, left, bottom, right};
    }
    // The key is looked up first so that a display without it keeps its brightness unset instead
    // of getting 0.
    if (reader.find("brightness")) {
        SCENARIO_READ(brightness, reader.number("brightness", 0));
        display.brightness = brightness;
    }
    return display;
}

// A missing key means regular. The comparison is exact, so another spelling or letter case is an
// error and does not fall back to the default.
Result<ActivationPolicy> readPolicy(const Reader& reader) {
    SCENARIO_READ(text, reader.string("activationPolicy", "regular"));
    if (text == "regular") return ActivationPolicy::regular;
    if (text == "accessory") return ActivationPolicy::accessory;
    if (text == "prohibited") return ActivationPolicy::prohibited;
    return std::unexpected(fmt::format("{}: unknown activation policy \"{}\"", reader.at("activationPolicy"), text));
}

// Carries the focus wish beside the window, because focus can only be set once the desktop has
// given the window its ID.
struct WindowEntry {
    VirtualWindow window;
    bool focused = false;
};

// Leaves the owner unset; `apply` fills it in when it knows the process ID of the application.
Result<WindowEntry> readWindow(const Reader& reader) {
    WindowEntry entry;
    VirtualWindow& window = entry.window;
    SCENARIO_READ(id, reader.integer<WindowID>("id", 0));
    SCENARIO_READ(title, reader.string("title", ""));
    SCENARIO_READ(frame, readRect(reader, "frame"));
    SCENARIO_READ(layer, reader.integer<int>("layer", 0));
    SCENARIO_READ(alpha, reader.number("alpha", 1.0));
    SCENARIO_READ(minimized, reader.boolean("minimized", false));
    SCENARIO_READ(visible, reader.boolean("visible", true));
    SCENARIO_READ(ignores, reader.boolean("ignoresMouseEvents", false));
    SCENARIO_READ(identifier, reader.string("identifier", ""));
    SCENARIO_READ(focused, reader.boolean("focused", false));
    SCENARIO_READ(colour, readColour(reader));
    SCENARIO_READ(spaces, reader.array("spaces"));
    window.id = id;
    window.title = title;
    window.frame = frame.value_or(Rect{});
    window.layer = layer;
    window.alpha = alpha;
    window.isMinimized = minimized;
    window.isVisible = visible;
    window.ignoresMouseEvents = ignores;
    window.identifier = identifier;
    window.colour = colour;
    // Without the key the window's list of spaces stays empty. An entry that is not an unsigned
    // integer fails the whole window, and the message names its index, counted from 0.
    if (spaces) {
        for (std::size_t i = 0; i < spaces->size(); ++i) {
            if (!(*spaces)[i].is_number_unsigned()) {
                return std::unexpected(fmt::format("{}[{}]: expected a space id", reader.at("spaces"), i));
            }
            window.spaces.push_back((*spaces)[i].get<SpaceID>());
        }
    }
    entry.focused = focused;
    return entry;
}

Result<VirtualApplication> readApplication(const Reader& reader) {
    VirtualApplication app;
    SCENARIO_READ(pid, reader.integer<ProcessID>("pid", 0));
    SCENARIO_READ(bundleIdentifier, reader.string("bundleIdentifier", ""));
    SCENARIO_READ(name, reader.string("name", ""));
    SCENARIO_READ(executablePath, reader.string("executablePath", ""));
    SCENARIO_READ(bundlePath, reader.string("bundlePath", ""));
    SCENARIO_READ(policy, readPolicy(reader));
    SCENARIO_READ(parentPid, reader.integer<ProcessID>("parentPid", 1));
    SCENARIO_READ(hidden, reader.boolean("hidden", false));
    SCENARIO_READ(schemes, reader.strings("urlSchemes"));
    app.pid = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.name = name;
    app.executablePath = executablePath;
    app.bundlePath = bundlePath;
    app.activationPolicy = policy;
    app.parentPid = parentPid;
    app.isHidden = hidden;
    app.urlSchemes = schemes;
    // A missing date stays unset, so that `apply` can tell it from a given one and fill in the
    // current time for running applications.
    if (reader.find("launchDate")) {
        SCENARIO_READ(launchDate, reader.number("launchDate", 0));
        app.launchDate = launchDate;
    }
    return app;
}

// Has three outcomes: an empty optional for a missing key, a status, or an error. True and false
// are short for authorized and denied; the other two statuses need their names. An unknown name
// falls through to the same error as a wrong type.
Result<std::optional<AuthorizationStatus>> readStatus(const Reader& reader, const std::string& key) {
    const json* value = reader.find(key);
    if (!value) {
        return std::optional<AuthorizationStatus>{};
    }
    if (value->is_boolean()) {
        return std::optional(value->get<bool>() ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
    }
    if (value->is_string()) {
        const auto text = value->get<std::string>();
        if (text == "authorized") return std::optional(AuthorizationStatus::authorized);
        if (text == "denied") return std::optional(AuthorizationStatus::denied);
        if (text == "restricted") return std::optional(AuthorizationStatus::restricted);
        if (text == "notDetermined") return std::optional(AuthorizationStatus::notDetermined);
    }
    return std::unexpected(reader.wrongType(key, "a Boolean or \"authorized\", \"denied\", \"restricted\", \"notDetermined\""));
}

} // namespace

// Works straight on the desktop, section by section, and stops at the first error. What was
// applied before the error stays, so a caller passing its own desktop must expect it to be partly
// filled after a failure.
std::expected<void, std::string> VirtualScenario::apply(const json& scenario, VirtualDesktop& desktop) {
    if (!scenario.is_object()) {
        return std::unexpected("scenario: expected an object");
    }
    const Reader root(scenario, "");

    SCENARIO_READ(displays, root.array("displays"));
    if (displays) {
        for (std::size_t i = 0; i < displays->size(); ++i) {
            const std::string path = fmt::format("displays[{}]", i);
            if (!(*displays)[i].is_object()) return std::unexpected(path + ": expected an object");
            SCENARIO_READ(display, readDisplay(Reader((*displays)[i], path)));
            desktop.addDisplay(display);
        }
    }

    SCENARIO_READ(own, root.object("ownApplication"));
    if (own) {
        // Once the section is present, all four fields are written, so a field left out is
        // overwritten with the default given here. Without the section the desktop's own
        // application stays as it was.
        SCENARIO_READ(ownBundleIdentifier, own->string("bundleIdentifier", ""));
        SCENARIO_READ(ownName, own->string("name", "Fenro"));
        SCENARIO_READ(ownBundlePath, own->string("bundlePath", ""));
        SCENARIO_READ(ownExecutablePath, own->string("executablePath", ""));
        desktop.updateApplication(desktop.ownPid(), [&](VirtualApplication& app) {
            app.bundleIdentifier = ownBundleIdentifier;
            app.name = ownName;
            app.bundlePath = ownBundlePath;
            app.executablePath = ownExecutablePath;
        });
    }

    // Applications first, then their windows back to front, so that the first window listed ends
    // up frontmost.
    struct Pending {
        WindowEntry entry;
        // Index into `pids`, not the position in the JSON array: applications that are not running
        // get no slot there.
        std::size_t application;
    };
    std::vector<Pending> windows;
    std::vector<ProcessID> pids;
    // Runs parallel to `pids`, so that each extension gets an application's JSON together with its
    // process ID.
    std::vector<const json*> applicationJson;
    std::vector<std::pair<std::uint16_t, EventFlags>> shortcuts;
    SCENARIO_READ(applications, root.array("applications"));
    if (applications) {
        for (std::size_t i = 0; i < applications->size(); ++i) {
            const std::string path = fmt::format("applications[{}]", i);
            const json& item = (*applications)[i];
            if (!item.is_object()) return std::unexpected(path + ": expected an object");
            const Reader reader(item, path);
            SCENARIO_READ(app, readApplication(reader));
            SCENARIO_READ(running, reader.boolean("running", true));
            if (!running) {
                // An application that is not running is only installed. Its windows and close
                // shortcut are not read, and the per-application extensions skip it.
                desktop.installApplication(app);
                continue;
            }
            // Filled in before both calls below, so the installed and the running application
            // carry the same launch date.
            if (!app.launchDate) {
                app.launchDate = platform::clock().wall();
            }
            desktop.installApplication(app);
            // From here on the answered process ID is used, not `app.pid`, which is 0 when the
            // scenario gives none.
            const ProcessID pid = desktop.addApplication(app);
            SCENARIO_READ(shortcut, reader.object("closeShortcut"));
            // An empty object is enough to register a shortcut with the defaults; without the key
            // none is registered.
            if (shortcut) {
                SCENARIO_READ(keyCode, shortcut->integer<std::uint16_t>("keyCode", 13));
                SCENARIO_READ(flags, shortcut->integer<EventFlags>("flags", EventFlag::command));
                desktop.addCloseWindowShortcut(pid, keyCode, flags);
            }
            SCENARIO_READ(list, reader.array("windows"));
            if (list) {
                for (std::size_t w = 0; w < list->size(); ++w) {
                    const std::string windowPath = fmt::format("{}.windows[{}]", path, w);
                    if (!(*list)[w].is_object()) return std::unexpected(windowPath + ": expected an object");
                    SCENARIO_READ(entry, readWindow(Reader((*list)[w], windowPath)));
                    entry.window.ownerPid = pid;
                    // `pids` does not hold this application yet, so its size is the index it is
                    // about to get. If the first listed application is not running, the second one
                    // gets index 0.
                    windows.push_back({entry, pids.size()});
                }
            }
            pids.push_back(pid);
            applicationJson.push_back(&item);
        }
    }
    // 0 stands for no window, both here and in the focus step below.
    std::vector<WindowID> firstWindow(pids.size(), 0);
    std::vector<WindowID> focusedWindow(pids.size(), 0);
    // The windows of all applications form one list, walked from the end. With A and B listed in
    // that order, B is added first and A last.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const WindowID id = desktop.addWindow(it->entry.window);
        firstWindow[it->application] = id; // the last assigned is the first listed
        if (it->entry.focused) {
            // If several windows of an application ask for focus, the first listed wins, because
            // the backward walk writes it last.
            focusedWindow[it->application] = id;
        }
    }
    // Each application gets its flagged window, or else its first listed one, focused. One without
    // windows is skipped.
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const WindowID focus = focusedWindow[i] != 0 ? focusedWindow[i] : firstWindow[i];
        if (focus != 0) {
            desktop.focusWindow(focus);
        }
    }

    // Comes after the focus loop, so the application activated here is the last choice made about
    // what is in front.
    if (const json* frontmost = root.find("frontmost")) {
        std::optional<ProcessID> pid;
        if (frontmost->is_number_integer()) {
            pid = frontmost->get<ProcessID>();
        } else if (frontmost->is_string()) {
            // An unknown identifier leaves `pid` empty and so ends in the same error as a process
            // ID that cannot be activated.
            if (auto app = desktop.application(frontmost->get<std::string>())) pid = app->pid;
        } else {
            return std::unexpected(root.wrongType("frontmost", "a bundle identifier or a pid"));
        }
        if (!pid || !desktop.activateApplication(*pid)) {
            return std::unexpected(fmt::format("frontmost: no running application {}", frontmost->dump()));
        }
    } else if (!pids.empty()) {
        // Without the key, the first running application in the list comes to the front.
        desktop.activateApplication(pids.front());
    }

    SCENARIO_READ(pointer, readPoint(root, "pointer"));
    if (pointer) desktop.setPointer(*pointer);
    // Unlike the pointer, the active space is set even when the key is missing, and is then 1.
    SCENARIO_READ(space, root.integer<SpaceID>("activeSpace", 1));
    desktop.setActiveSpace(space);

    SCENARIO_READ(permissions, root.object("permissions"));
    if (permissions) {
        // Walks the kinds, not the keys of the section: a kind that is not mentioned keeps its
        // status, and a key that matches no kind is ignored.
        for (auto kind : {PermissionKind::accessibility, PermissionKind::listenEvent, PermissionKind::postEvent,
                          PermissionKind::screenCapture, PermissionKind::microphone, PermissionKind::speechRecognition}) {
            SCENARIO_READ(status, readStatus(*permissions, std::string(toString(kind))));
            if (status) desktop.virtualPermissions()->set(kind, *status);
        }
    }

    // Sections of the services created with the desktop (element trees, preference domains).
    for (const auto& extension : desktop.scenarioExtensions()) {
        if (extension.application) {
            for (std::size_t i = 0; i < pids.size(); ++i) {
                if (auto result = extension.application(*applicationJson[i], pids[i], desktop); !result) {
                    return result;
                }
            }
        }
        if (extension.scenario) {
            if (auto result = extension.scenario(scenario, desktop); !result) {
                return result;
            }
        }
    }
    return {};
}

namespace {

Result<json> readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        return std::unexpected(fmt::format("{}: cannot be read", path.string()));
    }
    // The last argument turns exceptions off, so malformed text gives a discarded value that
    // becomes an error message below.
    json scenario = json::parse(file, nullptr, false);
    if (scenario.is_discarded()) {
        return std::unexpected(fmt::format("{}: not valid JSON", path.string()));
    }
    return scenario;
}

} // namespace

std::expected<void, std::string> VirtualScenario::applyFile(const std::filesystem::path& path, VirtualDesktop& desktop) {
    SCENARIO_READ(scenario, readFile(path));
    return apply(scenario, desktop);
}

std::expected<std::shared_ptr<VirtualDesktop>, std::string> VirtualScenario::makeDesktop(const json& scenario) {
    // The process ID is needed to create the desktop, so it is read ahead of `apply`. If the
    // scenario is not an object the read is skipped, and `apply` reports that problem itself.
    ProcessID ownPid = 500;
    if (scenario.is_object()) {
        SCENARIO_READ(pid, Reader(scenario, "").integer<ProcessID>("ownPid", 500));
        ownPid = pid;
    }
    auto desktop = VirtualDesktop::create(ownPid);
    // On failure the partly filled desktop is not handed out; the caller gets either the message
    // or a desktop with the whole scenario applied.
    if (auto result = apply(scenario, *desktop); !result) {
        return std::unexpected(result.error());
    }
    return desktop;
}

std::expected<std::shared_ptr<VirtualDesktop>, std::string> VirtualScenario::makeDesktop(const std::filesystem::path& path) {
    SCENARIO_READ(scenario, readFile(path));
    return makeDesktop(scenario);
}

} // namespace morvane::platform
