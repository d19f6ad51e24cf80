#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"

#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <cmath>

namespace morvane {
namespace {

constexpr std::size_t rowLimit = 10'000;

platform::Rect grown(const platform::Rect& r, double by) {
    return {{r.origin.x - by, r.origin.y - by}, {r.size.width + 2 * by, r.size.height + 2 * by}};
}

platform::ProcessID ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

std::vector<platform::WindowRow> rowsAt(const std::vector<platform::WindowRow>& rows,
                                        const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point,
                                        std::optional<platform::ProcessID> leaveOutPid) {
    std::vector<platform::WindowRow> out;
    for (const auto& row : rows) {
        auto window = WindowServerWindow::fromRow(row, {}, 0);
        if (!window) continue;
        if (leaveOutPid && window->pid == *leaveOutPid) continue;
        if (confirmedPassThrough.contains(window->id)) continue;
        if (!grown(window->frame, 2).contains(point)) continue;
        out.push_back(row);
    }
    return out;
}

} // namespace

std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::onScreenRows() {
    const auto services = platform::services();
    if (!services->windowServer) return std::nullopt;
    auto rows = services->windowServer->windowList(platform::WindowListOption::onScreenOnly |
                                                   platform::WindowListOption::excludeDesktopElements);
    if (rows.size() > rowLimit) return std::nullopt;
    return rows;
}

PointerFrontSurface PointerWindowIdentity::resolveFrontSurface(
    const std::vector<platform::WindowRow>&, const std::vector<platform::Rect>&, const std::set<platform::ProcessID>&,
    const std::set<platform::WindowID>&, platform::Point) {
    return {};
}

std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::resolveHit(
    const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>&, const std::set<platform::ProcessID>&,
    const std::set<platform::WindowID>& confirmedPassThrough, bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, confirmedPassThrough, point, ownPid());
}

std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::interactiveRows(
    const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>&, const std::set<platform::ProcessID>&,
    const std::set<platform::WindowID>& confirmedPassThrough, std::optional<PointerWindowIdentity>, bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, confirmedPassThrough, point, std::nullopt);
}

} // namespace morvane
