/*
 * Decides whether scroll events come from a mouse or a touchpad, computes the motion of the
 * preview strip, and finds running programs known to rewrite scrolling. The detector carries state
 * from one event to the next, so samples must arrive in time order; the strip functions depend on
 * their arguments alone. For the conflict line, `liveProcessNames` supplies names,
 * `runningScrollTools` matches them against the table, and `joinedNames` formats the result.
 */
#include "MorvaneApp/AppState/OnboardingDeviceSetup.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>
#include <sys/stat.h>

namespace morvane::app::OnboardingDeviceSetup {

namespace {

bool isWholeNotch(double value) { return std::fmod(std::abs(value), 120.0) < 1e-6; }

// A fixed fraction of a notch, as a high-resolution wheel reports.
bool isNotchFraction(double magnitude) {
    // Without this limit tiny deltas would pass as well: 0.5 is exactly 1/240 of a notch. Above
    // it, 30 gives 4 parts and passes, while 50 gives 2.4 and fails.
    if (magnitude < 1) return false;
    const double parts = 120.0 / magnitude;
    return std::abs(parts - std::round(parts)) < 1e-6;
}

} // namespace

Device ScrollDeviceDetector::observe(const ScrollSample& s) {
    // Only the step sizes are forgotten after a pause; `last_` survives it, so an event without
    // deltas can still repeat the earlier verdict.
    if (lastTime_ >= 0 && s.time - lastTime_ > burstGap) magnitudes_.clear();
    lastTime_ = s.time;
    const auto decide = [this](Device device) {
        last_ = device;
        return device;
    };
    if (s.hasPhase || s.pixelX != 0 || s.pixelY != 0) return decide(Device::touchpad);
    if (s.angleX == 0 && s.angleY == 0) return decide(last_.value_or(Device::mouse));
    // Both axes at once: a finger, never a wheel.
    if (s.angleX != 0 && s.angleY != 0) return decide(Device::touchpad);
    const double magnitude = std::abs(s.angleY != 0 ? s.angleY : s.angleX);
    if (isWholeNotch(magnitude)) {
        // Fast turns report several notches at once; storing 240 as 120 keeps them out of the
        // comparison of fractions below.
        magnitudes_.push_back(120);
    } else {
        magnitudes_.push_back(magnitude);
    }
    if (magnitudes_.size() > remembered) magnitudes_.erase(magnitudes_.begin());
    if (isWholeNotch(magnitude)) return decide(Device::mouse);
    if (!isNotchFraction(magnitude)) return decide(Device::touchpad);
    // A fraction of a notch: a high-resolution wheel repeats one step size; a touchpad's sizes vary.
    std::set<double> fractions;
    for (double m : magnitudes_)
        if (m != 120) fractions.insert(m);
    // Steps of 30, 30, 30 leave one size and mean a mouse; 30 after 40 leaves two and means a
    // touchpad. A recent 50 counts here too, although it is no fraction itself.
    return decide(fractions.size() <= 1 ? Device::mouse : Device::touchpad);
}

Device classify(const std::vector<ScrollSample>& samples) {
    ScrollDeviceDetector detector;
    // An empty run counts as a mouse.
    Device device = Device::mouse;
    for (const auto& s : samples) device = detector.observe(s);
    return device;
}

double stripTarget(double target, double deltaY, bool inverted) {
    const double v = inverted ? -deltaY : deltaY;
    // From 50, one notch gives 36, or 64 when inverted; from 10 it gives -4, held at 0. `min` and
    // `max` let a NaN in their first argument through, so it is caught afterwards.
    const double next = std::max(std::min(target - 14 * v, stripMaxOffset), 0.0);
    return std::isnan(next) ? 0 : next;
}

EaseStep easeTowards(double current, double target) {
    // Without the snap the steps would only shrink: 0 towards 100 goes 24, 42.24 and so on.
    if (std::abs(target - current) < 0.5) return {target, true};
    return {current + (target - current) * 0.24, false};
}

double indicatorY(double listMinY, double listHeight, double offset) {
    // The thumb keeps 4 points from both ends. A height of 100 gives a track of 92 and 64 points
    // of travel, so offset 120 starts it at 68 and ends it at 96. The minimum of 32 leaves a short
    // list 4 points of travel.
    const double track = std::max(listHeight - 8, 32.0);
    return listMinY + 4 + offset / stripMaxOffset * (track - 28);
}

const std::vector<ScrollTool>& scrollTools() {
    // Daemons and helpers that grab the wheel and post their own scroll events.
    static const std::vector<ScrollTool> rows{
        {"IMWheel", {"imwheel", "", ""}},
        {"Input Remapper", {"input-remapper-service", "input-remapper-reader-service", "input-remapper-gtk"}},
        {"Solaar", {"solaar", "", ""}},
        {"logiops", {"logid", "", ""}},
        {"libinput-config", {"libinput-config", "", ""}},
        {"Piper", {"piper", "ratbagd", ""}},
    };
    return rows;
}

std::vector<std::string> runningScrollTools(const std::vector<std::string>& processNames) {
    std::vector<std::string> found;
    const std::set<std::string> running(processNames.begin(), processNames.end());
    for (const auto& tool : scrollTools()) {
        const bool runs = std::ranges::any_of(tool.processNames, [&](std::string_view name) {
            // Empty names only pad the table's fixed three columns.
            return !name.empty() && running.contains(std::string(name));
        });
        if (runs) found.emplace_back(tool.displayName);
    }
    return found;
}

std::vector<std::string> liveProcessNames() {
    std::vector<std::string> names;
    std::error_code error;
    const uid_t me = ::getuid();
    // If `/proc` cannot be opened the loop does not run and the list is empty.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; })) continue;
        struct stat info {};
        // Tools of other users do not touch this session's scrolling; system daemons do.
        if (::stat(entry.path().c_str(), &info) != 0 || (info.st_uid != me && info.st_uid != 0)) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) names.push_back(name);
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        // Linux cuts the command name to 15 characters, so "input-remapper-service" can match only
        // through the executable or script name. The link of another user's process is often
        // unreadable, which leaves the command name.
        if (!linkError && !exe.filename().empty()) names.push_back(exe.filename().string());
        // Scripted tools run under an interpreter: their script is the first argument.
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string argument;
        // The first read discards the program's own name; the second gets the argument after it.
        std::getline(cmdline, argument, '\0');
        if (std::getline(cmdline, argument, '\0') && !argument.empty()) names.push_back(std::filesystem::path(argument).filename().string());
    }
    return names;
}

std::string joinedNames(const std::vector<std::string>& names) {
    // As the interface's language lists names: "、" between Chinese or Japanese ones.
    const std::string separator = names.size() > 1 ? L10n::tr("conflict.app.list_separator") : std::string();
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

} // namespace morvane::app::OnboardingDeviceSetup
