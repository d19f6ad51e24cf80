#include "Platform/Virtual/VirtualScenario.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <fmt/format.h>

#include <fstream>

namespace morvane::platform {

namespace {

using json = nlohmann::json;
template <typename T>
using Result = std::expected<T, std::string>;

// Typed reads of one object: a missing key gives the default, a key of the wrong kind fails with
// its path. Booleans are never read as numbers.
class Reader {
public:
    Reader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    const json* find(const std::string& key) const {
        auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }
    std::string wrongType(const std::string& key, const char* expected) const {
        return fmt::format("{}: expected {}", at(key), expected);
    }

    Result<double> number(const std::string& key, double fallback) const {
        const json* value = find(key);
        if (!value) return fallback;
        if (!value->is_number()) return std::unexpected(wrongType(key, "a number"));
        return value->get<double>();
    }
    template <typename Int>
    Result<Int> integer(const std::string& key, Int fallback) const {
        const json* value = find(key);
        if (!value) return fallback;
        if (!value->is_number_integer()) return std::unexpected(wrongType(key, "an integer"));
        return value->get<Int>();
    }
    Result<bool> boolean(const std::string& key, bool fallback) const {
        const json* value = find(key);
        if (!value) return fallback;
        if (!value->is_boolean()) return std::unexpected(wrongType(key, "a Boolean"));
        return value->get<bool>();
    }
    Result<std::string> string(const std::string& key, std::string fallback = {}) const {
        const json* value = find(key);
        if (!value) return fallback;
        if (!value->is_string()) return std::unexpected(wrongType(key, "a string"));
        return value->get<std::string>();
    }
    Result<const json*> array(const std::string& key) const {
        const json* value = find(key);
        if (!value) return nullptr;
        if (!value->is_array()) return std::unexpected(wrongType(key, "an array"));
        return value;
    }
    Result<std::optional<Reader>> object(const std::string& key) const {
        const json* value = find(key);
        if (!value) return std::optional<Reader>{};
        if (!value->is_object()) return std::unexpected(wrongType(key, "an object"));
        return std::optional<Reader>{Reader(*value, at(key))};
    }

private:
    const json& object_;
    std::string path_;
};

#define TRY(var, expr)                          \
    auto var##_result = (expr);                 \
    if (!var##_result) {                        \
        return std::unexpected(var##_result.error()); \
    }                                           \
    auto var = std::move(*var##_result)

Result<std::optional<Rect>> readRect(const Reader& parent, const std::string& key) {
    TRY(reader, parent.object(key));
    if (!reader) {
        return std::optional<Rect>{};
    }
    TRY(x, reader->number("x", 0));
    TRY(y, reader->number("y", 0));
    TRY(width, reader->number("width", 0));
    TRY(height, reader->number("height", 0));
    return std::optional<Rect>{Rect{{x, y}, {width, height}}};
}

Result<std::optional<Point>> readPoint(const Reader& parent, const std::string& key) {
    TRY(reader, parent.object(key));
    if (!reader) {
        return std::optional<Point>{};
    }
    TRY(x, reader->number("x", 0));
    TRY(y, reader->number("y", 0));
    return std::optional<Point>{Point{x, y}};
}

Result<std::vector<std::string>> readStrings(const Reader& parent, const std::string& key) {
    TRY(values, parent.array(key));
    std::vector<std::string> result;
    if (values) {
        for (std::size_t i = 0; i < values->size(); ++i) {
            if (!(*values)[i].is_string()) {
                return std::unexpected(fmt::format("{}[{}]: expected a string", parent.at(key), i));
            }
            result.push_back((*values)[i].get<std::string>());
        }
    }
    return result;
}

Result<std::uint32_t> readColour(const Reader& reader) {
    const json* value = reader.find("colour");
    if (!value) {
        return 0xFFFFFFFFu;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint32_t>();
    }
    if (value->is_string()) {
        const std::string text = value->get<std::string>();
        const bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                         text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (hex) {
            const auto rgb = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
            return text.size() == 7 ? (rgb << 8) | 0xFF : rgb;
        }
    }
    return std::unexpected(reader.wrongType("colour", "\"#RRGGBB\", \"#RRGGBBAA\" or an unsigned integer"));
}

Result<VirtualDisplay> readDisplay(const Reader& reader) {
    VirtualDisplay display;
    TRY(id, reader.integer<DisplayID>("id", 0));
    TRY(name, reader.string("name"));
    TRY(bounds, readRect(reader, "bounds"));
    TRY(visible, readRect(reader, "visibleBounds"));
    TRY(scale, reader.number("backingScale", 2.0));
    TRY(builtIn, reader.boolean("builtIn", false));
    TRY(insets, reader.object("safeAreaInsets"));
    display.id = id;
    display.name = name;
    display.bounds = bounds.value_or(Rect{});
    display.visibleBounds = visible;
    display.backingScale = scale;
    display.isBuiltIn = builtIn;
    if (insets) {
        TRY(top, insets->number("top", 0));
        TRY(left, insets->number("left", 0));
        TRY(bottom, insets->number("bottom", 0));
        TRY(right, insets->number("right", 0));
        display.safeAreaInsets = {top, left, bottom, right};
    }
    if (reader.find("brightness")) {
        TRY(brightness, reader.number("brightness", 0));
        display.brightness = brightness;
    }
    return display;
}

Result<ActivationPolicy> readPolicy(const Reader& reader) {
    TRY(text, reader.string("activationPolicy", "regular"));
    if (text == "regular") return ActivationPolicy::regular;
    if (text == "accessory") return ActivationPolicy::accessory;
    if (text == "prohibited") return ActivationPolicy::prohibited;
    return std::unexpected(fmt::format("{}: unknown activation policy \"{}\"", reader.at("activationPolicy"), text));
}

struct WindowEntry {
    VirtualWindow window;
    bool focused = false;
};

Result<WindowEntry> readWindow(const Reader& reader) {
    WindowEntry entry;
    VirtualWindow& window = entry.window;
    TRY(id, reader.integer<WindowID>("id", 0));
    TRY(title, reader.string("title"));
    TRY(frame, readRect(reader, "frame"));
    TRY(layer, reader.integer<int>("layer", 0));
    TRY(alpha, reader.number("alpha", 1.0));
    TRY(minimized, reader.boolean("minimized", false));
    TRY(visible, reader.boolean("visible", true));
    TRY(ignores, reader.boolean("ignoresMouseEvents", false));
    TRY(identifier, reader.string("identifier"));
    TRY(focused, reader.boolean("focused", false));
    TRY(colour, readColour(reader));
    TRY(spaces, reader.array("spaces"));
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
    TRY(pid, reader.integer<ProcessID>("pid", 0));
    TRY(bundleIdentifier, reader.string("bundleIdentifier"));
    TRY(name, reader.string("name"));
    TRY(executablePath, reader.string("executablePath"));
    TRY(bundlePath, reader.string("bundlePath"));
    TRY(policy, readPolicy(reader));
    TRY(parentPid, reader.integer<ProcessID>("parentPid", 1));
    TRY(hidden, reader.boolean("hidden", false));
    TRY(schemes, readStrings(reader, "urlSchemes"));
    app.pid = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.name = name;
    app.executablePath = executablePath;
    app.bundlePath = bundlePath;
    app.activationPolicy = policy;
    app.parentPid = parentPid;
    app.isHidden = hidden;
    app.urlSchemes = schemes;
    if (reader.find("launchDate")) {
        TRY(launchDate, reader.number("launchDate", 0));
        app.launchDate = launchDate;
    }
    return app;
}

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

std::expected<void, std::string> VirtualScenario::apply(const json& scenario, VirtualDesktop& desktop) {
    if (!scenario.is_object()) {
        return std::unexpected("scenario: expected an object");
    }
    const Reader root(scenario, "");

    TRY(displays, root.array("displays"));
    if (displays) {
        for (std::size_t i = 0; i < displays->size(); ++i) {
            const std::string path = fmt::format("displays[{}]", i);
            if (!(*displays)[i].is_object()) return std::unexpected(path + ": expected an object");
            TRY(display, readDisplay(Reader((*displays)[i], path)));
            desktop.addDisplay(display);
        }
    }

    TRY(own, root.object("ownApplication"));
    if (own) {
        TRY(ownBundleIdentifier, own->string("bundleIdentifier"));
        TRY(ownName, own->string("name", "Fenro"));
        TRY(ownBundlePath, own->string("bundlePath"));
        TRY(ownExecutablePath, own->string("executablePath"));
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
        std::size_t application;
    };
    std::vector<Pending> windows;
    std::vector<ProcessID> pids;
    std::vector<const json*> applicationJson;
    std::vector<std::pair<std::uint16_t, EventFlags>> shortcuts;
    TRY(applications, root.array("applications"));
    if (applications) {
        for (std::size_t i = 0; i < applications->size(); ++i) {
            const std::string path = fmt::format("applications[{}]", i);
            const json& item = (*applications)[i];
            if (!item.is_object()) return std::unexpected(path + ": expected an object");
            const Reader reader(item, path);
            TRY(app, readApplication(reader));
            TRY(running, reader.boolean("running", true));
            if (!running) {
                desktop.installApplication(app);
                continue;
            }
            if (!app.launchDate) {
                app.launchDate = platform::clock().wall();
            }
            desktop.installApplication(app);
            const ProcessID pid = desktop.addApplication(app);
            TRY(shortcut, reader.object("closeShortcut"));
            if (shortcut) {
                TRY(keyCode, shortcut->integer<std::uint16_t>("keyCode", 13));
                TRY(flags, shortcut->integer<EventFlags>("flags", EventFlag::command));
                desktop.addCloseWindowShortcut(pid, keyCode, flags);
            }
            TRY(list, reader.array("windows"));
            if (list) {
                for (std::size_t w = 0; w < list->size(); ++w) {
                    const std::string windowPath = fmt::format("{}.windows[{}]", path, w);
                    if (!(*list)[w].is_object()) return std::unexpected(windowPath + ": expected an object");
                    TRY(entry, readWindow(Reader((*list)[w], windowPath)));
                    entry.window.ownerPid = pid;
                    windows.push_back({entry, pids.size()});
                }
            }
            pids.push_back(pid);
            applicationJson.push_back(&item);
        }
    }
    std::vector<WindowID> firstWindow(pids.size(), 0);
    std::vector<WindowID> focusedWindow(pids.size(), 0);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const WindowID id = desktop.addWindow(it->entry.window);
        firstWindow[it->application] = id; // the last assigned is the first listed
        if (it->entry.focused) {
            focusedWindow[it->application] = id;
        }
    }
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const WindowID focus = focusedWindow[i] != 0 ? focusedWindow[i] : firstWindow[i];
        if (focus != 0) {
            desktop.focusWindow(focus);
        }
    }

    if (const json* frontmost = root.find("frontmost")) {
        std::optional<ProcessID> pid;
        if (frontmost->is_number_integer()) {
            pid = frontmost->get<ProcessID>();
        } else if (frontmost->is_string()) {
            if (auto app = desktop.application(frontmost->get<std::string>())) pid = app->pid;
        } else {
            return std::unexpected(root.wrongType("frontmost", "a bundle identifier or a pid"));
        }
        if (!pid || !desktop.activateApplication(*pid)) {
            return std::unexpected(fmt::format("frontmost: no running application {}", frontmost->dump()));
        }
    } else if (!pids.empty()) {
        desktop.activateApplication(pids.front());
    }

    TRY(pointer, readPoint(root, "pointer"));
    if (pointer) desktop.setPointer(*pointer);
    TRY(space, root.integer<SpaceID>("activeSpace", 1));
    desktop.setActiveSpace(space);

    TRY(permissions, root.object("permissions"));
    if (permissions) {
        for (auto kind : {PermissionKind::accessibility, PermissionKind::listenEvent, PermissionKind::postEvent,
                          PermissionKind::screenCapture, PermissionKind::microphone, PermissionKind::speechRecognition}) {
            TRY(status, readStatus(*permissions, std::string(toString(kind))));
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
    json scenario = json::parse(file, nullptr, false);
    if (scenario.is_discarded()) {
        return std::unexpected(fmt::format("{}: not valid JSON", path.string()));
    }
    return scenario;
}

} // namespace

std::expected<void, std::string> VirtualScenario::applyFile(const std::filesystem::path& path, VirtualDesktop& desktop) {
    TRY(scenario, readFile(path));
    return apply(scenario, desktop);
}

std::expected<std::shared_ptr<VirtualDesktop>, std::string> VirtualScenario::makeDesktop(const json& scenario) {
    ProcessID ownPid = 500;
    if (scenario.is_object()) {
        TRY(pid, Reader(scenario, "").integer<ProcessID>("ownPid", 500));
        ownPid = pid;
    }
    auto desktop = VirtualDesktop::create(ownPid);
    if (auto result = apply(scenario, *desktop); !result) {
        return std::unexpected(result.error());
    }
    return desktop;
}

std::expected<std::shared_ptr<VirtualDesktop>, std::string> VirtualScenario::makeDesktop(const std::filesystem::path& path) {
    TRY(scenario, readFile(path));
    return makeDesktop(scenario);
}

#undef TRY

} // namespace morvane::platform
