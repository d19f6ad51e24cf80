#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"

#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace morvane::ProcessLaunchIdentity {

namespace {

std::optional<double> bootTime() {
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("btime ", 0) == 0) {
            char* end = nullptr;
            const double value = std::strtod(line.c_str() + 6, &end);
            if (end != line.c_str() + 6 && std::isfinite(value) && value > 0) return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> liveKernelStartTime(platform::ProcessID pid) {
    if (pid < 1) return std::nullopt;
    std::ifstream file(fmt::format("/proc/{}/stat", pid));
    if (!file) return std::nullopt;
    const std::string stat((std::istreambuf_iterator<char>(file)), {});
    // The command name sits in parentheses and may hold anything: the fields start after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string field; fields >> field;) values.push_back(field);
    // state is field 3, starttime field 22.
    if (values.size() <= 19) return std::nullopt;
    char* end = nullptr;
    const double ticks = std::strtod(values[19].c_str(), &end);
    const long perSecond = sysconf(_SC_CLK_TCK);
    const auto boot = bootTime();
    if (end == values[19].c_str() || !std::isfinite(ticks) || ticks < 0 || perSecond <= 0 || !boot) return std::nullopt;
    return *boot + ticks / static_cast<double>(perSecond);
}

std::optional<double> safeLaunchTimeInterval(const platform::RunningApplication& app, const KernelStartTime& kernel) {
    if (app.launchDate) return app.launchDate;
    if (app.pid < 1 || app.isTerminated) return std::nullopt;
    if (kernel) {
        if (const auto start = kernel(app.pid); start && std::isfinite(*start) && *start > 0) return start;
    }
    return std::nullopt;
}

bool isSameProcess(const platform::RunningApplication& remembered, platform::ProcessID pid, double launched) {
    if (remembered.isTerminated) return false;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const auto current = services->workspace->application(pid);
    if (!current || current->isTerminated) return false;
    const auto time = safeLaunchTimeInterval(*current);
    return time && *time == launched;
}

} // namespace morvane::ProcessLaunchIdentity
