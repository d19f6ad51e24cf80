/*
 * Translates an X output name into kernel connector names, then looks those up under class/drm to
 * collect the I2C device nodes that reach the monitor. The spelling table drives the translation,
 * and i2cDevices matches its results against directory entries split into card and connector. No
 * state is kept, and a name, entry or link that does not parse contributes nothing instead of
 * raising an error.
 */
#include "Platform/DisplayControl/DrmConnectors.hpp"

#include "Platform/Host/Files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <system_error>

namespace morvane::platform::DrmConnectors {

namespace {

// A spelling matches as a prefix of the output name, and the first match in the table is final, so
// a new entry must stand before any shorter one that it begins with.
struct PortSpelling {
    std::string_view x;
    std::string_view kernel;
    // The driver counts this port type from 0; the kernel always counts from 1.
    bool fromZero = false;
};

// Longer spellings first, so that "HDMI-A" is not read as "HDMI".
constexpr std::array<PortSpelling, 20> spellings{{
    {"DisplayPort", "DP", true},
    {"Composite", "Composite"},
    {"Component", "Component"},
    {"S-video", "SVIDEO"},
    {"SVIDEO", "SVIDEO"},
    {"Virtual", "Virtual"},
    {"HDMI-A", "HDMI-A", true},
    {"HDMI-B", "HDMI-B", true},
    {"DVI-I", "DVI-I"},
    {"DVI-D", "DVI-D"},
    {"DVI-A", "DVI-A"},
    {"HDMI", "HDMI-A"},
    {"LVDS", "LVDS"},
    {"DVI", "DVI-I"},
    {"VGA", "VGA"},
    {"eDP", "eDP"},
    {"DSI", "DSI"},
    {"DPI", "DPI"},
    {"DP", "DP"},
    {"TV", "TV"},
}};

// Accepts one to three digits and nothing else. The length limit keeps std::stoi from overflowing,
// and the digit check keeps it from throwing on other text.
std::optional<int> number(std::string_view text) {
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoi(std::string(text));
}

// "card0-HDMI-A-1" → (card0, HDMI-A-1).
std::optional<std::pair<std::string, std::string>> splitEntry(const std::string& entry) {
    if (!entry.starts_with("card")) return std::nullopt;
    const auto dash = entry.find('-');
    // The text between "card" and the first dash must be a number, so a card's own entry, such as
    // "card0", is passed over because it has no dash.
    if (dash == std::string::npos || !number(std::string_view(entry).substr(4, dash - 4))) return std::nullopt;
    return std::pair{entry.substr(0, dash), entry.substr(dash + 1)};
}

std::optional<std::string> i2cName(const std::string& name) {
    if (!name.starts_with("i2c-") || !number(std::string_view(name).substr(4))) return std::nullopt;
    return name;
}

} // namespace

std::vector<std::string> kernelNames(std::string_view xOutputName) {
    for (const auto& spelling : spellings) {
        if (!xOutputName.starts_with(spelling.x)) continue;
        auto rest = xOutputName.substr(spelling.x.size());
        if (rest.starts_with('-')) rest.remove_prefix(1);
        const auto index = number(rest);
        // What follows the port type must be just an index: "DP-1-2" leaves "1-2" and yields no
        // names, as does a bare "HDMI".
        if (!index) return {};
        // "DisplayPort-0" gives DP-1 and "HDMI-A-1" gives HDMI-A-2, while "HDMI-1" stays at 1 and
        // gives HDMI-A-1. An index of 0 is raised to 1 for every port type, since the kernel has
        // no connector 0.
        const int kernelIndex = spelling.fromZero || *index == 0 ? *index + 1 : *index;
        std::vector<std::string> names{std::string(spelling.kernel) + "-" + std::to_string(kernelIndex)};
        // A bare "DVI" may be either digital kind.
        if (spelling.x == "DVI") names.push_back("DVI-D-" + std::to_string(kernelIndex));
        return names;
    }
    return {};
}

std::vector<std::filesystem::path> i2cDevices(const std::filesystem::path& sysfsRoot, std::string_view xOutputName) {
    const auto names = kernelNames(xOutputName);
    if (names.empty()) return {};
    const auto drm = sysfsRoot / "class" / "drm";
    // Connected matching connectors, by card.
    std::map<std::string, std::vector<std::filesystem::path>> byCard;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(drm, error)) {
        const auto parts = splitEntry(entry.path().filename().string());
        if (!parts || std::find(names.begin(), names.end(), parts->second) == names.end()) continue;
        const auto status = Files::read(entry.path() / "status", 64);
        // The prefix test tolerates the trailing newline, and "disconnected" does not pass it.
        if (!status || !status->starts_with("connected")) continue;
        byCard[parts->first].push_back(entry.path());
    }
    // The count is of cards, not connectors: DVI-I-1 and DVI-D-1 on the same card both go on to
    // the loop below.
    if (byCard.size() != 1) return {};
    std::vector<std::filesystem::path> devices;
    const auto add = [&](const std::string& name) {
        if (const auto bus = i2cName(name)) {
            const auto device = std::filesystem::path("/dev") / *bus;
            // A bus can turn up both as the ddc link and as a child directory; it is listed once,
            // at its first position.
            if (std::find(devices.begin(), devices.end(), device) == devices.end()) devices.push_back(device);
        }
    };
    for (const auto& connector : byCard.begin()->second) {
        // The DDC channel is a link to its I2C adapter; a DisplayPort AUX channel's I2C adapter
        // is a child of the connector.
        const auto ddc = std::filesystem::read_symlink(connector / "ddc", error);
        if (!error) add(ddc.filename().string());
        std::vector<std::string> children;
        for (const auto& child : std::filesystem::directory_iterator(connector, error)) children.push_back(child.path().filename().string());
        // Directory order is unspecified, so sorting keeps the result stable. The order is
        // textual: i2c-10 comes before i2c-4. Children that are not buses are dropped by add.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) add(child);
    }
    return devices;
}

} // namespace morvane::platform::DrmConnectors
