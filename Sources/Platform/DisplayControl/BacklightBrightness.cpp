/*
 * Finds the preferred backlight device in sysfs and converts between its raw levels and fractions
 * from 0 to 1. Reading and writing both ask isPanel first and then pick the device afresh, so no
 * choice is cached between calls. Sysfs is only read here; a new level leaves through the
 * environment's write function.
 */
#include "Platform/DisplayControl/BacklightBrightness.hpp"

#include "Platform/Host/Files.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <tuple>

namespace morvane::platform {

namespace {

// The trimmed text must be one whole decimal number that fits 32 bits: "937" with its newline
// gives 937, while "12 34", "-5" and a blank file give nothing.
std::optional<std::uint32_t> readLevel(const std::filesystem::path& file) {
    const auto text = Files::read(file, 64);
    if (!text) return std::nullopt;
    const auto begin = text->find_first_not_of(" \t\r\n");
    const auto end = text->find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    std::uint32_t value = 0;
    const auto* last = text->data() + end + 1;
    const auto [stop, error] = std::from_chars(text->data() + begin, last, value);
    if (error != std::errc() || stop != last) return std::nullopt;
    return value;
}

// The lowest rank wins in device(). An unreadable or unfamiliar type ranks 4, so such a device
// still serves when nothing better exists. A raw device linked to card0-eDP-1 ranks 2, one linked
// to plain card0 ranks 3.
int kindRank(const std::filesystem::path& device) {
    const auto type = Files::read(device / "type", 64);
    if (!type) return 4;
    if (type->starts_with("firmware")) return 0;
    if (type->starts_with("platform")) return 1;
    if (!type->starts_with("raw")) return 4;
    // A raw backlight on a card's connector is a panel's; others may be an external monitor's
    // (one driven over DDC/CI by a kernel module, say).
    std::error_code error;
    const auto parent = std::filesystem::read_symlink(device / "device", error).filename().string();
    return !error && parent.starts_with("card") && parent.find('-') != std::string::npos ? 2 : 3;
}

} // namespace

BacklightBrightness::BacklightBrightness(Environment environment) : environment_(std::move(environment)) {}

std::optional<BacklightBrightness::Device> BacklightBrightness::device() const {
    std::optional<std::tuple<int, std::string, std::uint32_t>> best;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(environment_.sysfsRoot / "class" / "backlight", error)) {
        const auto maximum = readLevel(entry.path() / "max_brightness");
        // Skipping a zero maximum also keeps brightness() from dividing by zero.
        if (!maximum || *maximum == 0) continue;
        // Tuples compare field by field, so the rank decides first and the name breaks ties,
        // whatever order the directory is listed in.
        std::tuple candidate{kindRank(entry.path()), entry.path().filename().string(), *maximum};
        if (!best || candidate < *best) best = std::move(candidate);
    }
    if (!best) return std::nullopt;
    return Device{std::get<1>(*best), std::get<2>(*best)};
}

std::optional<double> BacklightBrightness::brightness(DisplayID display) const {
    if (!environment_.isPanel || !environment_.isPanel(display)) return std::nullopt;
    const auto found = device();
    if (!found) return std::nullopt;
    const auto folder = environment_.sysfsRoot / "class" / "backlight" / found->name;
    // What the hardware shows, where the driver tells it apart from what was asked (and can
    // read it: some fail while the panel is off).
    auto level = readLevel(folder / "actual_brightness");
    if (!level) level = readLevel(folder / "brightness");
    if (!level) return std::nullopt;
    return std::min(1.0, static_cast<double>(*level) / found->maximum);
}

bool BacklightBrightness::setBrightness(DisplayID display, double brightness) {
    // NaN would pass through the clamp below and has no meaningful rounding; infinities are
    // refused too, not clamped.
    if (!std::isfinite(brightness) || !environment_.write) return false;
    if (!environment_.isPanel || !environment_.isPanel(display)) return false;
    const auto found = device();
    if (!found) return false;
    // With a maximum of 255, 0.5 becomes 127.5 and is written as 128; 1.7 is clamped and written
    // as 255.
    const auto value = static_cast<std::uint32_t>(std::lround(std::clamp(brightness, 0.0, 1.0) * found->maximum));
    return environment_.write("backlight", found->name, value);
}

} // namespace morvane::platform
