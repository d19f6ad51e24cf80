// Which standard window command a clicked control stands for: by its subrole or title, or, when
// the application shows nothing at the point, by where the click fell among the window buttons
// as the desktop lays them out.
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "Platform/Platform.hpp"

namespace morvane::UIElementInspector {

namespace {

// Windows smaller than this have no title-bar buttons worth guessing at.
constexpr double minimumWidth = 80;
constexpr double minimumHeight = 24;

} // namespace

std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier) {
    return inferredTrafficLightAction(windowFrame, point, bundleIdentifier, WindowButtonLayout::live());
}

std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier,
                                                           const std::optional<WindowButtonLayout>& layout) {
    std::optional<platform::WindowServer::WindowDecoration> decoration;
    if (layout && layout->drawer != WindowButtonLayout::Drawer::fixedTopLeft) {
        const auto services = platform::services();
        if (services && services->windowServer) decoration = services->windowServer->decorationAt(point);
    }
    return inferredTrafficLightAction(windowFrame, point, bundleIdentifier, layout, decoration);
}

std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier,
                                                           const std::optional<WindowButtonLayout>& layout,
                                                           const std::optional<platform::WindowServer::WindowDecoration>& decoration) {
    if (!layout || SystemShellChrome::isSystemShellChrome(bundleIdentifier)) return std::nullopt;
    if (windowFrame.size.width < minimumWidth || windowFrame.size.height < minimumHeight) return std::nullopt;
    return layout->commandAt(windowFrame, point, decoration);
}

std::optional<WindowActionType> inferredTrafficLightActionAtPress(platform::Rect windowFrame, platform::Point point,
                                                                  std::optional<std::string_view> bundleIdentifier,
                                                                  const std::optional<WindowButtonLayout>& layout,
                                                                  const std::optional<platform::WindowServer::WindowDecoration>& atPress) {
    if (atPress) return inferredTrafficLightAction(windowFrame, point, bundleIdentifier, layout, atPress);
    return inferredTrafficLightAction(windowFrame, point, bundleIdentifier, layout);
}

std::optional<WindowActionType> standardWindowAction(std::optional<std::string_view> subrole, std::optional<std::string_view> role,
                                                     std::string_view title, bool isInTabOrWebContent) {
    if (isInTabOrWebContent) return std::nullopt;
    if (subrole) {
        if (*subrole == "AXZoomButton") return WindowActionType::maximize;
        if (*subrole == "AXMinimizeButton") return WindowActionType::minimize;
        if (*subrole == "AXCloseButton") return WindowActionType::closeWindow;
        if (*subrole == "AXFullScreenButton") return WindowActionType::toggleFullScreen;
    }
    const std::string normalized = AppMenuCommandCatalog::normalizeTitleForMatching(title);
    if (ElementWordTables::isMaximizeTitle(normalized)) return WindowActionType::maximize;
    if (ElementWordTables::isMinimizeTitle(normalized)) return WindowActionType::minimize;
    if (ElementWordTables::isCloseWindowWord(normalized)) {
        if (!role || role->empty() || *role == "AXMenuItem" || *role == "AXButton") return WindowActionType::closeWindow;
    }
    return std::nullopt;
}

} // namespace morvane::UIElementInspector
