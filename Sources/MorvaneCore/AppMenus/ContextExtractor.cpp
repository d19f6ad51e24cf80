#include "MorvaneCore/AppMenus/ContextExtractor.hpp"

#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/AppMenus/SelectedTextWriter.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <utility>
#include <vector>

namespace morvane {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;

constexpr std::uint16_t keyV = 9;

struct Frontmost {
    std::string name;
    std::string bundle;
    platform::ProcessID pid = 0;
};

Frontmost frontmostFromWorkspace() {
    const auto services = platform::services();
    const auto front = services->workspace ? services->workspace->frontmostApplication() : std::nullopt;
    if (!front) return {};
    return {front->localizedName.value_or(""), front->bundleIdentifier.value_or(""), front->pid};
}

Frontmost frontmost() {
    if (platform::MainLoop::isMainThread() || RuntimeStorage::isTestProcess()) return frontmostFromWorkspace();
    auto& cache = MainThreadUISnapshotCache::shared();
    if (cache.isInitialized()) {
        const auto app = cache.snapshotFrontApp();
        Frontmost front;
        front.pid = app.pid;
        std::optional<CachedProcessSnapshot> process;
        if (app.pid >= 1) process = cache.snapshotProcess(app.pid);
        if (process && process->localizedName) front.name = *process->localizedName;
        if (app.bundleId) front.bundle = *app.bundleId;
        else if (process && process->bundleIdentifier) front.bundle = *process->bundleIdentifier;
        return front;
    }
    return MainThreadSync::ask(ContextExtractor::mainThreadWait, [] { return frontmostFromWorkspace(); }).value_or(Frontmost{});
}

bool isTrusted() {
    const auto services = platform::services();
    return services->permissions && services->permissions->isGranted(platform::PermissionKind::accessibility);
}

// The element an attribute names, with the time-out set on it.
std::pair<AccessibilityError, std::optional<AccessibilityElement>> elementAttribute(platform::Accessibility& ax,
                                                                                    const AccessibilityElement& element,
                                                                                    std::string_view attribute) {
    ax.setMessagingTimeout(element, ContextExtractor::readTimeout);
    const auto value = ax.attributeValue(element, attribute);
    if (!value) return {value.error(), std::nullopt};
    const auto found = value->asElement();
    if (found) ax.setMessagingTimeout(*found, ContextExtractor::readTimeout);
    return {AccessibilityError::success, found};
}

std::optional<platform::ProcessID> resolveFrontmost() {
    return MainThreadUISnapshotCache::shared().resolveFrontmostPID(std::nullopt, ContextExtractor::frontmostTimeout);
}

// Everything the clipboard held, to put back after the paste.
struct ClipboardContents {
    std::vector<std::pair<std::string, platform::Pasteboard::Data>> items;

    static ClipboardContents of(const platform::Pasteboard& pasteboard) {
        ClipboardContents contents;
        for (const auto& type : pasteboard.types()) {
            if (auto data = pasteboard.data(type)) contents.items.emplace_back(type, std::move(*data));
        }
        return contents;
    }
    void restore(platform::Pasteboard& pasteboard) const {
        pasteboard.clearContents();
        for (const auto& [type, data] : items) pasteboard.setData(data, type);
    }
};

// Puts the earlier contents back unless someone copied something since our own write.
void restoreLater(std::shared_ptr<platform::Pasteboard> pasteboard, ClipboardContents saved, std::int64_t ours, double delay) {
    auto restore = [pasteboard, saved = std::move(saved), ours] {
        if (pasteboard->changeCount() == ours) saved.restore(*pasteboard);
    };
    if (delay <= 0) return restore();
    platform::MainLoop::shared().after(delay, std::move(restore));
}

} // namespace

ActiveContext ContextExtractor::extractCurrentContext() {
    const auto front = frontmost();
    ActiveContext context;
    context.appName = front.name;
    context.bundleIdentifier = front.bundle;
    const auto services = platform::services();
    if (UIElementInspector::isLiveAccessRefused() || !isTrusted() || !services->accessibility) return context;
    auto& ax = *services->accessibility;

    const double deadline = monotonicNowSeconds() + accessibilityBudget;
    const auto inTime = [&] { return deadline > monotonicNowSeconds(); };
    std::optional<AccessibilityElement> application;
    if (front.pid >= 1) {
        application = platform::Accessibility::applicationElement(front.pid);
        ax.setMessagingTimeout(*application, readTimeout);
    } else {
        application = elementAttribute(ax, platform::Accessibility::systemWideElement(), "AXFocusedApplication").second;
        if (!application) return context;
    }
    if (inTime()) {
        const auto [error, window] = elementAttribute(ax, *application, "AXFocusedWindow");
        if (error == AccessibilityError::cannotComplete) return context;
        if (window && inTime()) {
            if (const auto title = ax.attributeValue(*window, "AXTitle"); title && title->asString()) context.windowTitle = *title->asString();
        }
    }
    if (inTime()) {
        const auto [error, focused] = elementAttribute(ax, *application, "AXFocusedUIElement");
        if (focused && inTime()) {
            const auto selected = ax.attributeValue(*focused, "AXSelectedText");
            const auto* text = selected ? selected->asString() : nullptr;
            if (text && !UnicodeText::trimmed(*text).empty()) context.selectedText = *text;
        }
    }
    return context;
}

std::future<ActiveContext> ContextExtractor::extractCurrentContextAsync() {
    static auto* queue = new platform::SerialQueue("com.morvane.fenro.context-extraction");
    auto promise = std::make_shared<std::promise<ActiveContext>>();
    auto future = promise->get_future();
    queue->async([promise] { promise->set_value(extractCurrentContext()); });
    return future;
}

bool ContextExtractor::replaceSelectedText(std::string_view text, std::optional<platform::ProcessID> expected) {
    if (UIElementInspector::isLiveAccessRefused() || !isTrusted()) return false;
    const auto pid = resolveFrontmost();
    if (!pid || (expected && *expected != *pid)) return false;
    const auto stillFront = [&] { return resolveFrontmost() == pid; };
    if (!stillFront()) return false;
    if (writeSelectedTextDirectly(text, *pid)) return true;
    if (!stillFront()) return false;

    const auto pasteboard = platform::services()->pasteboard;
    if (!pasteboard) return false;
    auto saved = ClipboardContents::of(*pasteboard);
    const std::int64_t ours = pasteboard->clearContents();
    if (!pasteboard->setString(text)) {
        restoreLater(pasteboard, std::move(saved), pasteboard->changeCount(), 0);
        return false;
    }
    if (!stillFront()) {
        restoreLater(pasteboard, std::move(saved), ours, 0);
        return false;
    }
    bool posted = false;
    {
        KeyboardLaneHold lane(nullptr);
        if (lane.held()) {
            const auto io = KeySimulation::liveIO(std::nullopt, false, nullptr, nullptr);
            posted = KeySimulation::emitChord(keyV, {KeyModifier::command}, false, io);
        }
    }
    restoreLater(pasteboard, std::move(saved), ours, posted ? clipboardRestoreDelay : 0);
    return posted;
}

} // namespace morvane
