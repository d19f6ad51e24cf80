// The switcher's rows of windows that close while its panel shows: the session looks at the
// window server's list a few times a second and drops the rows whose window left it.
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morvane::app {

std::vector<platform::WindowID> WindowSwitcherController::serverWindowIDs() {
    std::vector<platform::WindowID> ids;
    const auto services = platform::services();
    if (!services->windowServer) return ids;
    for (const auto& row : services->windowServer->windowList(platform::WindowListOption::all)) {
        const auto number = row.find(platform::WindowRowKey::number);
        if (number == row.end()) continue;
        const auto id = number->second.asNumber();
        if (id && *id >= 1 && *id <= 4'294'967'295.0) ids.push_back(static_cast<platform::WindowID>(*id));
    }
    return ids;
}

void WindowSwitcherController::watchClosedWindows(const UUID& sessionID) {
    closedWindowWatch_.cancel();
    if (!env_.openWindowIDs) return;
    // The first look keeps what is open as the session starts.
    watchedGeneration_ = env_.windowsGeneration ? env_.windowsGeneration() : std::nullopt;
    const auto open = env_.openWindowIDs();
    watchedOpenWindows_ = {open.begin(), open.end()};
    const auto look = [this, sessionID](const auto& again) -> void {
        closedWindowWatch_ = platform::MainLoop::shared().after(closedWindowCheckInterval, weakly([sessionID, again](WindowSwitcherController& s) {
            if (s.currentSessionID_ != sessionID) return;
            s.dropClosedWindows();
            again(again);
        }));
    };
    look(look);
}

void WindowSwitcherController::dropClosedWindows() {
    const auto generation = env_.windowsGeneration ? env_.windowsGeneration() : std::nullopt;
    if (generation && generation == watchedGeneration_) return;
    watchedGeneration_ = generation;
    const auto list = env_.openWindowIDs();
    std::unordered_set<platform::WindowID> open(list.begin(), list.end());
    // Only a window the list held and holds no more has closed: a row of a window the list never
    // named (the program's own settings window, an application without windows) stays.
    std::unordered_set<platform::WindowID> gone;
    for (const auto window : watchedOpenWindows_) {
        if (!open.contains(window)) gone.insert(window);
    }
    watchedOpenWindows_ = std::move(open);
    const auto closed = [&](const WindowSwitcherItem& item) { return !item.isWindowlessApp() && gone.contains(item.windowID); };
    // A window on its way to the front is left to its activation, which says how it went.
    if (committingSessionID_ || std::ranges::none_of(rawCollectedItems_, closed)) return;
    const auto selected = selectedItem();
    const auto before = rawCollectedItems_.size();
    std::erase_if(rawCollectedItems_, closed);
    FenroLog::info("WindowSwitcher", fmt::format("closed windows leave the list rows={} left={}", before - rawCollectedItems_.size(),
                                                 rawCollectedItems_.size()));
    applyRawItemsChange(std::nullopt, selected ? std::optional(selected->id()) : std::nullopt);
}

} // namespace morvane::app
