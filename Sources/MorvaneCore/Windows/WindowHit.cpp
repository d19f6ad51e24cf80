#include "MorvaneCore/Windows/WindowHit.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <cmath>

namespace morvane {
namespace {

bool validQuery(platform::Point point, bool byFrontProcess, const FocusRecoveryProcess& front) {
    if (front.pid <= 0 || !std::isfinite(front.launched) || front.launched <= 0) return false;
    if (!byFrontProcess && (!std::isfinite(point.x) || !std::isfinite(point.y))) return false;
    return true;
}

WindowHitResult search(const std::vector<WindowServerWindow>& windows, platform::Point point, bool byFrontProcess, const FocusRecoveryProcess& front) {
    if (byFrontProcess) {
        for (const WindowServerWindow& w : windows) {
            if (w.pid == front.pid) return {w};
        }
        return {WindowHitResult::NoWindow{}};
    }
    for (const WindowServerWindow& w : windows) {
        if (w.frame.contains(point)) return {w};
    }
    for (const WindowServerWindow& w : windows) {
        if (w.frame.grown(2).contains(point)) return {w};
    }
    return {WindowHitResult::NoWindow{}};
}

} // namespace

WindowHitResult windowHit(const std::vector<platform::WindowRow>* rows, platform::Point point, bool byFrontProcess,
                          const FocusRecoveryProcess& front, const std::set<platform::WindowID>& excluded) {
    if (rows == nullptr || rows->size() > windowHitRowLimit) return {WindowHitResult::Invalid{}};
    if (!validQuery(point, byFrontProcess, front)) return {WindowHitResult::Invalid{}};
    const auto services = platform::services();
    const platform::ProcessID ownPid = services->workspace ? services->workspace->currentProcessID() : 0;
    std::vector<WindowServerWindow> windows;
    windows.reserve(rows->size());
    for (const auto& row : *rows) {
        if (byFrontProcess) {
            const auto layer = WindowRowRead::layer(row);
            if (!layer || *layer != 0) continue;
        }
        if (auto w = WindowServerWindow::fromRow(row, excluded, ownPid)) windows.push_back(*w);
    }
    return search(windows, point, byFrontProcess, front);
}

WindowHitResult windowHitAmong(const std::vector<WindowServerWindow>& windows, platform::Point point, const FocusRecoveryProcess& front) {
    if (windows.size() > windowHitRowLimit || !validQuery(point, false, front)) return {WindowHitResult::Invalid{}};
    return search(windows, point, false, front);
}

} // namespace morvane
