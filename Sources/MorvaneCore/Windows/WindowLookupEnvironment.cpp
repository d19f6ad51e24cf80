#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <thread>
#include <unordered_map>

namespace morvane {
namespace {

using platform::AccessibilityError;
using platform::AccessibilityValue;

platform::ProcessID ownProcess() {
    const auto services = platform::services();
    return services && services->workspace ? services->workspace->currentProcessID() : 0;
}

// The last list read for each set of left-out windows, with the window server's generation then:
// a later environment's first read takes it while the server tells of no change (a server that
// cannot tell never shares). A handful of sets at most are in use.
struct SharedLists {
    struct Entry {
        std::uint64_t generation = 0;
        std::vector<WindowServerWindow> windows;
    };
    std::mutex lock;
    std::map<std::set<platform::WindowID>, Entry> byExcluded;
};

SharedLists& sharedLists() {
    static auto* lists = new SharedLists;
    return *lists;
}

struct Awakenings {
    std::mutex lock;
    std::unordered_map<platform::ProcessID, double> lastAttempt;
};

Awakenings& awakenings() {
    // Never destroyed: a worker may still be looking while the process exits.
    static auto* const state = new Awakenings;
    return *state;
}

} // namespace

std::optional<std::uint64_t> WindowLookupRowCache::currentGeneration() const {
    if (generation_) return generation_();
    const auto services = platform::services();
    return services && services->windowServer ? services->windowServer->windowsGeneration() : std::nullopt;
}

std::vector<WindowServerWindow> WindowLookupRowCache::cachedOnScreenWindows() {
    const double now = monotonicNowSeconds();
    // Asked before the read: a change told while it runs makes the next ask read again.
    const auto generation = currentGeneration();
    {
        std::lock_guard guard(lock_);
        // A window server that tells a generation is believed alone: while it tells of no change
        // since the last read that list holds, however old, and a change makes it go at once.
        const bool young = now >= lastRefresh_ && now - lastRefresh_ <= maxAge;
        if (generation ? readGeneration_ == generation : young) return rows_;
    }
    if (generation) {
        auto& shared = sharedLists();
        std::lock_guard guard(shared.lock);
        if (const auto it = shared.byExcluded.find(excluded_); it != shared.byExcluded.end() && it->second.generation == *generation) {
            std::lock_guard own(lock_);
            lastRefresh_ = now;
            readGeneration_ = generation;
            rows_ = it->second.windows;
            return rows_;
        }
    }
    // Read without the lock: two threads may refresh together, the later list stays. The rows
    // are the ones the input-window thread keeps (read once per change of the window server's
    // generation for everyone), already parsed.
    const auto kept = InputWindowCache::keptInteractiveRows(excluded_);
    if (!kept) return {};
    std::vector<WindowServerWindow> windows;
    windows.reserve(kept->parsed.size());
    for (const auto& entry : kept->parsed) windows.push_back(entry.window);
    if (generation) {
        auto& shared = sharedLists();
        std::lock_guard guard(shared.lock);
        if (shared.byExcluded.size() >= 8 && !shared.byExcluded.contains(excluded_)) shared.byExcluded.clear();
        shared.byExcluded[excluded_] = SharedLists::Entry{*generation, windows};
    }
    std::lock_guard guard(lock_);
    ++reads_;
    lastRefresh_ = now;
    readGeneration_ = generation;
    rows_ = windows;
    return windows;
}

std::size_t WindowLookupRowCache::reads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

namespace WindowLookup {

namespace {

bool awaken(platform::ProcessID pid, platform::ProcessID ownPid, bool testProcess) {
    if (pid == ownPid || pid < 1 || testProcess) return false;
    const auto services = platform::services();
    if (!services || !services->workspace) return false;
    const auto application = services->workspace->application(pid);
    if (!application || application->isTerminated || application->activationPolicy == platform::ActivationPolicy::prohibited)
        return false;
    const double now = monotonicNowSeconds();
    {
        auto& state = awakenings();
        std::lock_guard guard(state.lock);
        if (const auto it = state.lastAttempt.find(pid); it != state.lastAttempt.end() && now - it->second < 60) return false;
        state.lastAttempt[pid] = now;
        if (state.lastAttempt.size() > 64) std::erase_if(state.lastAttempt, [now](const auto& entry) { return now - entry.second >= 60; });
    }
    const auto element = platform::AccessibilityElement::application(pid);
    const AccessibilityError code = AXLive::set(element, "AXManualAccessibility", AccessibilityValue::boolean(true), 0.08);
    FenroLog::info("WindowAction", fmt::format("manual accessibility requested pid={} bundle={} result={}", pid,
                                               platform::KnownApplicationNames::ownName(application->bundleIdentifier.value_or("-")), platform::code(code)));
    if (code != AccessibilityError::success) return false;
    if (!platform::MainLoop::isMainThread()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return true;
}

} // namespace

bool awakenAccessibility(platform::ProcessID pid, platform::ProcessID ownPid) {
    return awaken(pid, ownPid, RuntimeStorage::isTestProcess());
}

bool awakenAccessibilityForTesting(platform::ProcessID pid, platform::ProcessID ownPid) { return awaken(pid, ownPid, false); }

std::size_t awakeningEntries() {
    auto& state = awakenings();
    std::lock_guard guard(state.lock);
    return state.lastAttempt.size();
}

void resetAwakenings() {
    auto& state = awakenings();
    std::lock_guard guard(state.lock);
    state.lastAttempt.clear();
}

std::optional<WindowServerWindow> windowServerWindow(platform::Point point, const std::set<platform::WindowID>& excluded) {
    // The kept rows, parsed once per change on screen: a lookup looks only at the windows under
    // the point, however many the desktop holds.
    const auto kept = InputWindowCache::keptInteractiveRows(excluded);
    if (!kept) return std::nullopt;
    return PointerWindowIdentity::windowUnderPoint(kept->rows, kept->parsed, point);
}

WindowLookupResult<platform::AccessibilityElement> findWindowElement(platform::WindowID id, const platform::AccessibilityElement& application,
                                                                     const WindowLookupEnvironment& env,
                                                                     const std::shared_ptr<WindowMutationControl>& control,
                                                                     bool includeLenientRoles, bool acceptsUnreadableMinimized,
                                                                     double minimumSide, bool includeMinimized) {
    using R = WindowLookupResult<platform::AccessibilityElement>;
    const auto stopped = [&] { return R::failed(control->refusalOutcome()); };
    const auto matches = [&](const platform::AccessibilityElement& candidate) {
        auto node = env.read(candidate);
        if (!node || node->id != id) return false;
        // Judged as the window it is once restored: everything but its minimized state counts.
        if (includeMinimized && node->minimized.get() && *node->minimized.get()) node->minimized = AXWindowAttribute<bool>::value(false);
        return WindowLookupNode::isStandardUsable(node, includeLenientRoles, acceptsUnreadableMinimized, minimumSide);
    };
    for (const auto& read : {env.focused, env.main}) {
        if (!control->isStillValid()) return stopped();
        if (const auto candidate = read(application); candidate.get() && matches(*candidate.get())) return R::found(*candidate.get());
    }
    if (!control->isStillValid()) return stopped();
    const auto list = env.windows(application);
    if (const auto code = list.failedCode()) return R::failed(axElementFailureText(*code));
    const auto* windows = list.get();
    if (!windows) return R::absent();
    for (const auto& window : *windows) {
        if (!control->isStillValid()) return stopped();
        if (matches(window)) return R::found(window);
    }
    return R::absent();
}

} // namespace WindowLookup

WindowLookupEnvironment WindowLookupEnvironment::live(std::set<platform::WindowID> excluded) {
    auto cache = std::make_shared<WindowLookupRowCache>(std::move(excluded));
    WindowLookupEnvironment env;
    env.ownPID = ownProcess();
    env.frontmost = []() -> std::optional<Element> {
        const auto services = platform::services();
        if (!services || !services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        if (!front || front->pid < 1) return std::nullopt;
        return Element::application(front->pid);
    };
    env.hit = [](platform::Point point) -> AXElementAttribute {
        const auto services = platform::services();
        if (!services || !services->accessibility) return AXElementAttribute::failed(AccessibilityError::failure);
        const auto systemWide = Element::systemWide();
        services->accessibility->setMessagingTimeout(systemWide, 0.12);
        const platform::Point at{static_cast<float>(point.x), static_cast<float>(point.y)};
        const auto element = services->accessibility->elementAtPosition(systemWide, at);
        if (!element) return axAttributeFromError<Element>(element.error());
        return AXElementAttribute::value(*element);
    };
    env.hint = [cache](platform::Point point) { return WindowLookup::windowServerWindow(point, cache->excluded()); };
    env.application = [](platform::ProcessID pid) -> std::optional<Element> {
        if (pid < 1) return std::nullopt;
        return Element::application(pid);
    };
    env.owner = [](const Element& e) { return AXLive::owner(e); };
    env.read = [cache](const Element& e) -> std::optional<WindowLookupNode> {
        return WindowLookup::readNode(e, [cache] { return std::optional(cache->cachedOnScreenWindows()); });
    };
    const auto elementRead = [](const char* attribute) {
        return [attribute](const Element& e) { return axElementAttribute(AXLive::copy(e, attribute, 0.12)); };
    };
    env.focused = elementRead("AXFocusedWindow");
    env.main = elementRead("AXMainWindow");
    env.window = elementRead("AXWindow");
    env.windows = [](const Element& e) {
        auto list = axElementListAttribute(AXLive::copy(e, "AXWindows", 0.12));
        if (list.failedCode() == AccessibilityError::cannotComplete) list = axElementListAttribute(AXLive::copy(e, "AXWindows", 0.4));
        return list;
    };
    env.children = [](const Element& e) { return axElementListAttribute(AXLive::copy(e, "AXChildren", 0.12)); };
    env.awakenAccessibility = [own = env.ownPID](platform::ProcessID pid) { return WindowLookup::awakenAccessibility(pid, own); };
    return env;
}

} // namespace morvane
