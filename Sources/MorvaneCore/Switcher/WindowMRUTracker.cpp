/*
 * Keeps two bounded lists, newest first: noting an entry erases it wherever it stands and puts it
 * back at the front, so noting it again moves it instead of duplicating it.
 */
#include "MorvaneCore/Switcher/WindowMRUTracker.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace morvane {

WindowMRUTracker& WindowMRUTracker::shared() {
    // Never deleted, so the tracker stays usable even during static destruction at exit.
    static auto* tracker = [] {
        auto* t = new WindowMRUTracker();
        const auto services = platform::services();
        t->ownPID = services->workspace ? services->workspace->currentProcessID() : 0;
        return t;
    }();
    return *tracker;
}

void WindowMRUTracker::noteActivatedApp(platform::ProcessID pid) {
    std::erase(appOrder, pid);
    appOrder.insert(appOrder.begin(), pid);
    if (appOrder.size() > maxAppRecords) appOrder.resize(maxAppRecords);
}

void WindowMRUTracker::noteFocusedWindow(platform::ProcessID pid, platform::WindowID window) {
    const std::pair record{pid, window};
    std::erase(windowRecords, record);
    windowRecords.insert(windowRecords.begin(), record);
    if (windowRecords.size() > maxWindowRecords) windowRecords.resize(maxWindowRecords);
    noteActivatedApp(pid);
}

void WindowMRUTracker::removeApp(platform::ProcessID pid) {
    // std::mutex is not recursive: a caller already holding `lock` must not call this.
    std::lock_guard guard(lock);
    std::erase(appOrder, pid);
    std::erase_if(windowRecords, [pid](const auto& r) { return r.first == pid; });
}

} // namespace morvane
