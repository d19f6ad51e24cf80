#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "Platform/CapturedImage.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvane {

// The small window images of the switcher panel, per thumbnail session: a mapped window's own
// content, the application's icon for minimized, hidden and other-space windows. At most four
// captures run at once; all work of a session is dropped once another begins or it is cleared;
// images arrive on the main thread.
class WindowThumbnailProvider : public std::enable_shared_from_this<WindowThumbnailProvider> {
public:
    using Image = platform::CapturedImage;
    using OnThumbnail = std::function<void(platform::WindowID, const Image&)>;

    struct Operations {
        std::function<bool()> isScreenRecordingGranted;
        std::function<bool()> allowInCurrentProcess;
        // (window, box width, box height) → the window's content scaled into the box.
        std::function<std::optional<Image>(platform::WindowID, double, double)> captureWindow;
        std::function<std::optional<Image>(platform::WindowID, int)> windowIcon;
        static Operations live();
    };

    static constexpr int maxConcurrentCaptures = 4;

    static WindowThumbnailProvider& shared();
    static std::shared_ptr<WindowThumbnailProvider> make(Operations operations);

    UUID beginSession();
    void clearSessionCache();
    std::optional<Image> cachedThumbnail(platform::WindowID windowID) const;
    void invalidateCachedThumbnail(platform::WindowID windowID);
    void fetchThumbnails(const std::vector<WindowSwitcherItem>& items, const UUID& sessionID, bool showThumbnails, int maxPixelWidth,
                         OnThumbnail onThumbnail);

    // The box for a requested width: at least 160 × 120, four by three.
    static std::pair<int, int> thumbnailBox(int maxPixelWidth);
    // Some pixel is not (nearly) transparent.
    static bool hasVisibleContent(const Image& image);

private:
    explicit WindowThumbnailProvider(Operations operations) : operations_(std::move(operations)) {}
    bool isCurrent(const UUID& sessionID) const;
    bool storeIfSessionCurrent(const Image& image, platform::WindowID windowID, const UUID& sessionID);
    void deliver(platform::WindowID windowID, Image image, const UUID& sessionID, const OnThumbnail& onThumbnail);
    void captureOne(const WindowSwitcherItem& item, const UUID& sessionID, int width, const OnThumbnail& onThumbnail);

    Operations operations_;
    mutable std::mutex lock_;
    std::unordered_map<platform::WindowID, Image> cache_;
    UUID activeSessionID_ = UUID::random();
};

} // namespace morvane
