#include "MorvaneCore/Windows/WindowServerSpaces.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/WindowSwitching.hpp"

#include <algorithm>

namespace morvane {

namespace WindowServerSpaceInspector {

Snapshot snapshot() {
    const auto services = platform::services();
    if (!services->windowSwitching) return {};
    const auto spaces = services->windowSwitching->spaceSnapshot();
    if (!spaces) return {};
    Snapshot s{spaces->activeSpaceWindowIDs, {}, true};
    for (const auto id : spaces->inactiveSpaceWindowIDs) {
        if (!s.activeSpaceWindowIDs.contains(id)) s.inactiveSpaceWindowIDs.insert(id);
    }
    return s;
}

WindowCatalogSpaceClassification classify(platform::WindowID windowID, bool isOnScreen, const Snapshot& snapshot) {
    using C = WindowCatalogSpaceClassification;
    if (!snapshot.hasSkyLightSpaceInfo) return isOnScreen ? C::unknown : C::notOrderedIn;
    if (snapshot.activeSpaceWindowIDs.contains(windowID) || isOnScreen) return C::activeSpace;
    if (snapshot.inactiveSpaceWindowIDs.contains(windowID)) return C::inactiveSpaceOnly;
    return C::notOrderedIn;
}

bool isInactiveSpaceWindow(platform::WindowID windowID, platform::ProcessID pid) {
    if (windowID == 0 || pid < 1) return false;
    const Snapshot s = snapshot();
    if (!s.hasSkyLightSpaceInfo || !s.inactiveSpaceWindowIDs.contains(windowID) || s.activeSpaceWindowIDs.contains(windowID)) return false;
    const auto services = platform::services();
    if (!services->windowServer) return false;
    const auto rows = services->windowServer->windowList(platform::WindowListOption::includingWindow, windowID);
    if (rows.empty()) return false;
    namespace K = platform::WindowRowKey;
    const auto& row = rows.front();
    const auto number = [&row](const char* key) -> std::optional<double> {
        const auto it = row.find(key);
        return it == row.end() ? std::nullopt : it->second.asNumber();
    };
    const auto owner = number(K::ownerPID), layer = number(K::layer), alpha = number(K::alpha);
    const auto bounds = row.find(K::bounds);
    if (!owner || !layer || !alpha || bounds == row.end()) return false;
    const auto frame = bounds->second.asRect();
    return static_cast<platform::ProcessID>(*owner) == pid && *layer == 0 && *alpha > 0.01 && frame && isValidWindowFrame(*frame) &&
           frame->size.width >= 60 && frame->size.height >= 40;
}

} // namespace WindowServerSpaceInspector

bool activateCrossSpaceWindow(platform::ProcessID pid, platform::WindowID windowID) {
    if (windowID == 0 || pid < 1 || RuntimeStorage::isTestProcess()) return false;
    const auto services = platform::services();
    return services->windowSwitching && services->windowSwitching->activateWindowAcrossSpaces(pid, windowID);
}

CrossSpaceAXWindowCache& CrossSpaceAXWindowCache::shared() {
    static auto* cache = new CrossSpaceAXWindowCache(160);
    return *cache;
}

std::optional<platform::AccessibilityElement> CrossSpaceAXWindowCache::element(platform::ProcessID pid, platform::WindowID windowID) const {
    std::lock_guard guard(lock_);
    const auto it = map_.find({pid, windowID});
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

void CrossSpaceAXWindowCache::store(platform::ProcessID pid, platform::WindowID windowID, const platform::AccessibilityElement& element) {
    if (pid <= 0 || windowID == 0) return;
    std::lock_guard guard(lock_);
    const Key key{pid, windowID};
    if (!map_.contains(key)) {
        order_.push_back(key);
        while (order_.size() > capacity_) {
            map_.erase(order_.front());
            order_.pop_front();
        }
    }
    map_.insert_or_assign(key, element);
}

void CrossSpaceAXWindowCache::removeAll(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    std::erase_if(order_, [pid](const Key& key) { return key.pid == pid; });
    std::erase_if(map_, [pid](const auto& entry) { return entry.first.pid == pid; });
}

std::vector<CrossSpaceAXWindowCache::Key> CrossSpaceAXWindowCache::keys() const {
    std::lock_guard guard(lock_);
    return {order_.begin(), order_.end()};
}

} // namespace morvane
