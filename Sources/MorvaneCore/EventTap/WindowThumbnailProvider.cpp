/*
 * Turns switcher rows into small images on a worker pool and hands them to a callback on the main
 * thread, keeping results in a cache that lives for one session. A caller begins a session and
 * passes its id to each fetch; cached windows are answered from the cache, the others are
 * captured, stored and then delivered. The id is compared again before the capture, at the store
 * and at delivery, so work from an ended session drops out at the next of these points. One mutex
 * guards the cache and the current id, and it is held neither during a capture nor during the
 * callback.
 */
#include "MorvaneCore/EventTap/WindowThumbnailProvider.hpp"

#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <unordered_set>

namespace morvane {

namespace {

// Four workers: at most four captures at once across every fetch.
platform::GlobalPool& capturePool() {
    // Never deleted, so no static destructor tears the pool down at exit while a capture may still
    // be running.
    static auto* pool = new platform::GlobalPool("fenro.switcher.thumbs", WindowThumbnailProvider::maxConcurrentCaptures);
    return *pool;
}

} // namespace

WindowThumbnailProvider::Operations WindowThumbnailProvider::Operations::live() {
    Operations o;
    o.isScreenRecordingGranted = [] { return PermissionManager::shared().isScreenRecordingGranted(); };
    o.allowInCurrentProcess = [] { return !RuntimeStorage::isTestProcess(); };
    o.captureWindow = [](platform::WindowID window, double width, double height) -> std::optional<Image> {
        const auto services = platform::services();
        if (!services->windowSwitching) return std::nullopt;
        return services->windowSwitching->captureWindow(window, {width, height});
    };
    o.windowIcon = [](platform::WindowID window, int side) -> std::optional<Image> {
        const auto services = platform::services();
        if (!services->windowSwitching) return std::nullopt;
        return services->windowSwitching->windowIcon(window, side);
    };
    return o;
}

WindowThumbnailProvider& WindowThumbnailProvider::shared() {
    static auto* holder = new std::shared_ptr<WindowThumbnailProvider>(make(Operations::live()));
    return **holder;
}

// Deliveries and queued captures go through weak_from_this, which yields a lockable pointer only
// when a shared_ptr owns the object; the private constructor leaves this as the way to create one.
std::shared_ptr<WindowThumbnailProvider> WindowThumbnailProvider::make(Operations operations) {
    return std::shared_ptr<WindowThumbnailProvider>(new WindowThumbnailProvider(std::move(operations)));
}

// A request for 320 gives 320 × 240; 0 is raised to 160 and gives 160 × 120.
std::pair<int, int> WindowThumbnailProvider::thumbnailBox(int maxPixelWidth) {
    const int width = std::max(maxPixelWidth, 160);
    return {width, std::max(static_cast<int>(std::lround(0.75 * width)), 120)};
}

bool WindowThumbnailProvider::hasVisibleContent(const Image& image) {
    if (image.width < 2 || image.height < 2 || image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) return false;
    // A 16 × 16 sampling, as a tiny rendering would see it.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Integer scaling keeps the index below the size: at width 320, x = 15 reads column
            // 300. Content lying wholly between the sampled points, here 20 columns apart, is not
            // noticed.
            const auto p = image.pixel(x * image.width / 16, y * image.height / 16);
            if ((p & 0xFF) >= 3) return true;
        }
    }
    return false;
}

UUID WindowThumbnailProvider::beginSession() {
    const UUID id = UUID::random();
    // Id and cache change under one lock: a worker of the old session either stores before the
    // clear or fails its id check afterwards.
    std::lock_guard guard(lock_);
    activeSessionID_ = id;
    cache_.clear();
    return id;
}

void WindowThumbnailProvider::clearSessionCache() {
    std::lock_guard guard(lock_);
    // This id is handed to nobody, so every id given out earlier stops being current.
    activeSessionID_ = UUID::random();
    cache_.clear();
}

std::optional<WindowThumbnailProvider::Image> WindowThumbnailProvider::cachedThumbnail(platform::WindowID windowID) const {
    std::lock_guard guard(lock_);
    const auto it = cache_.find(windowID);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

// The session goes on, so a capture of this window already under way can still put an image back.
void WindowThumbnailProvider::invalidateCachedThumbnail(platform::WindowID windowID) {
    std::lock_guard guard(lock_);
    cache_.erase(windowID);
}

// On the main thread, and only while the session is still the current one.
void WindowThumbnailProvider::deliver(platform::WindowID windowID, Image image, const UUID& sessionID, const OnThumbnail& onThumbnail) {
    std::weak_ptr<WindowThumbnailProvider> weak = weak_from_this();
    platform::MainLoop::shared().post([weak, onThumbnail, windowID, image = std::move(image), sessionID] {
        // isCurrent releases the lock before the callback runs, so the callback may call back into
        // the provider.
        if (auto self = weak.lock(); self && self->isCurrent(sessionID)) onThumbnail(windowID, image);
    });
}

bool WindowThumbnailProvider::isCurrent(const UUID& sessionID) const {
    std::lock_guard guard(lock_);
    return activeSessionID_ == sessionID;
}

bool WindowThumbnailProvider::storeIfSessionCurrent(const Image& image, platform::WindowID windowID, const UUID& sessionID) {
    if (!hasVisibleContent(image)) return false;
    // Comparison and insert share one lock, so no session change fits between them. Calling
    // isCurrent here would lock the non-recursive mutex twice.
    std::lock_guard guard(lock_);
    if (activeSessionID_ != sessionID) return false;
    cache_.insert_or_assign(windowID, image);
    return true;
}

void WindowThumbnailProvider::captureOne(const WindowSwitcherItem& item, const UUID& sessionID, int width, const OnThumbnail& onThumbnail) {
    if (!isCurrent(sessionID)) return;
    const auto [boxWidth, boxHeight] = thumbnailBox(width);
    std::optional<Image> image;
    // Minimized, hidden and other-space windows have no content on screen to read.
    if (!item.isMinimized && !item.isHidden && !item.isOnInactiveSpace) image = operations_.captureWindow(item.windowID, boxWidth, boxHeight);
    // The icon also stands in when a capture fails or comes back blank; its side is the box
    // height, 240 for a width of 320.
    if (!image || !hasVisibleContent(*image)) image = operations_.windowIcon(item.windowID, boxHeight);
    if (!image || !storeIfSessionCurrent(*image, item.windowID, sessionID)) return;
    deliver(item.windowID, std::move(*image), sessionID, onThumbnail);
}

void WindowThumbnailProvider::fetchThumbnails(const std::vector<WindowSwitcherItem>& items, const UUID& sessionID, bool showThumbnails,
                                              int maxPixelWidth, OnThumbnail onThumbnail) {
    if (!showThumbnails || !operations_.isScreenRecordingGranted() || !operations_.allowInCurrentProcess()) return;
    if (!isCurrent(sessionID)) return;
    std::vector<WindowSwitcherItem> kept;
    std::unordered_set<platform::WindowID> seen;
    for (const auto& item : items) {
        // Number 0 is skipped, and of rows with the same window the first one counts.
        if (item.windowID != 0 && seen.insert(item.windowID).second) kept.push_back(item);
    }
    if (kept.empty()) return;
    const int width = std::max(maxPixelWidth, 160);
    std::weak_ptr<WindowThumbnailProvider> weak = weak_from_this();
    for (auto& item : kept) {
        if (auto cached = cachedThumbnail(item.windowID)) {
            deliver(item.windowID, std::move(*cached), sessionID, onThumbnail);
            continue;
        }
        // The job holds only a weak pointer, so queued work does not keep the provider alive. A
        // window still being captured for an earlier fetch is not in the cache yet and is queued
        // again.
        capturePool().async([weak, item = std::move(item), sessionID, width, onThumbnail] {
            if (auto self = weak.lock()) self->captureOne(item, sessionID, width, onThumbnail);
        });
    }
}

} // namespace morvane
