#include "MorvaneCore/Windows/InputIgnoredWindows.hpp"

#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace morvane {

InputIgnoredWindows& InputIgnoredWindows::shared() {
    static auto* instance = new InputIgnoredWindows();
    return *instance;
}

std::set<std::uint32_t> InputIgnoredWindows::liveIDs() {
    std::set<std::uint32_t> ids;
    const auto services = platform::services();
    if (!services->windowServer || !services->workspace) return ids;
    // Asked on every pointer read: while the window server tells that nothing changed, the
    // last answer stands instead of a walk over every window. Never destroyed: a pointer read may
    // still come while the process exits.
    struct Kept {
        std::mutex lock;
        std::optional<std::pair<std::uint64_t, std::set<std::uint32_t>>> answer;
        std::weak_ptr<platform::WindowServer> from;
    };
    static auto* const kept = new Kept;
    const auto generation = services->windowServer->windowsGeneration();
    if (generation) {
        std::lock_guard guard(kept->lock);
        if (kept->answer && kept->answer->first == *generation && kept->from.lock() == services->windowServer) return kept->answer->second;
    }
    ids = walk(*services);
    if (generation && services->windowServer->windowsGeneration() == generation) {
        std::lock_guard guard(kept->lock);
        kept->answer.emplace(*generation, ids);
        kept->from = services->windowServer;
    }
    return ids;
}

std::set<std::uint32_t> InputIgnoredWindows::walk(const platform::Services& services) {
    std::set<std::uint32_t> ids;
    const auto own = services.workspace->currentProcessID();
    for (const auto& row : services.windowServer->windowList(platform::WindowListOption::all)) {
        const auto number = row.find(platform::WindowRowKey::number);
        const auto pid = row.find(platform::WindowRowKey::ownerPID);
        if (number == row.end() || pid == row.end()) continue;
        const auto n = number->second.asNumber();
        const auto p = pid->second.asNumber();
        if (!n || !p || static_cast<platform::ProcessID>(*p) != own || *n < 1 || *n > 4294967295.0) continue;
        const auto window = services.windowServer->ownWindow(static_cast<platform::WindowID>(*n));
        if (window && window->ignoresMouseEvents) ids.insert(static_cast<std::uint32_t>(*n));
    }
    return ids;
}

void InputIgnoredWindows::refresh() {
    const auto live = liveIDs();
    std::lock_guard guard(lock_);
    ids_.assign(live.begin(), live.end());
}

std::vector<std::uint32_t> InputIgnoredWindows::ids() const {
    std::lock_guard guard(lock_);
    return ids_;
}

} // namespace morvane
