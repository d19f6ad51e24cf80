// Which standard window command a clicked control stands for: by its subrole or title, or, when
// the application shows nothing at the point, by where the click fell among the window buttons.
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"

namespace morvane::UIElementInspector {

namespace {

// Windows smaller than this have no title-bar buttons worth guessing at.
constexpr double minimumWidth = 80;
constexpr double minimumHeight = 24;

} // namespace

std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier) {
    if (SystemShellChrome::isSystemShellChrome(bundleIdentifier)) return std::nullopt;
    if (windowFrame.size.width < minimumWidth || windowFrame.size.height < minimumHeight) return std::nullopt;
    if (!windowFrame.contains(point)) return std::nullopt;
    const double dx = point.x - windowFrame.origin.x;
    const double dy = point.y - windowFrame.origin.y;
    if (dy < 0 || dy > 44 || dx < 6 || dx > 74) return std::nullopt;
    if (dx < 28) return WindowActionType::closeWindow;
    if (dx < 52) return WindowActionType::minimize;
    if (dx < 74) return WindowActionType::maximize;
    return std::nullopt;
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
