#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"

#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {
constexpr RawStringCatalog<WindowSwitcherPresentationMode, 2> presentationModes{{{{"holdModifier", ""}, {"interactiveSticky", ""}}}};
constexpr RawStringCatalog<WindowSwitcherInlineAction, 4> inlineActions{
    {{{"closeWindow", ""}, {"toggleMinimize", ""}, {"toggleHideApp", ""}, {"quitApp", ""}}}};
} // namespace

std::string_view toString(WindowSwitcherPresentationMode value) { return presentationModes.raw(value); }
std::optional<WindowSwitcherPresentationMode> windowSwitcherPresentationModeFromString(std::string_view raw) {
    return presentationModes.parse(raw);
}
std::string_view toString(WindowSwitcherInlineAction value) { return inlineActions.raw(value); }
std::optional<WindowSwitcherInlineAction> windowSwitcherInlineActionFromString(std::string_view raw) { return inlineActions.parse(raw); }

std::string WindowSwitcherItem::id() const { return fmt::format("{}:{}", pid, windowID); }

} // namespace morvane

std::size_t std::hash<morvane::WindowSwitcherItem>::operator()(const morvane::WindowSwitcherItem& v) const noexcept {
    morvane::HashCombine h;
    h.add(v.windowID).add(v.pid).add(v.bundleIdentifier.value_or("")).add(v.bundleIdentifier.has_value()).add(v.appName).add(v.title);
    h.add(v.frame.origin.x).add(v.frame.origin.y).add(v.frame.size.width).add(v.frame.size.height);
    h.add(v.screenID.value_or(0)).add(v.screenID.has_value()).add(v.isMinimized).add(v.hasVerifiedMinimizedState).add(v.isHidden);
    h.add(v.isFullscreen).add(v.isFocused).add(v.isAccessoryOwner).add(v.isOnInactiveSpace).add(v.mruRank.value_or(-1));
    h.add(v.mruRank.has_value()).add(v.zOrderIndex);
    return h.value;
}
