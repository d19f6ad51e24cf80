/*
 * Answers three questions: which number a window element carries, which window belongs to an
 * application, an inner element or a point, and which screen a point or frame lies on. The window
 * searches written out here check a mutation control between reads and end with no result once it
 * is no longer valid. Nothing read is kept between calls, and an absent result can mean a failed
 * or abandoned read as well as no match. The live screen functions fetch the display top and the
 * screen list, then pass them to overloads that compute from their arguments alone.
 */
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/PointedWindowNode.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;

// Roles that end the parent walk of resolveWindowId: nothing above such an element is asked.
bool isWalkWindowRole(std::string_view role) {
    return role == "AXWindow" || role == "AXDialog" || role == "AXSheet" || role == "AXSystemDialog";
}

// The walk roles without AXWindow: findWindowElementWalk accepts these only with a non-zero window
// number.
bool isLenientWindowRole(std::string_view role) { return role == "AXDialog" || role == "AXSheet" || role == "AXSystemDialog"; }

std::optional<WindowLookupNode> liveNode(const AccessibilityElement& element) { return WindowLookupEnvironment::live().read(element); }

// Distance to the nearest edge or corner, 0 inside the frame. For a frame spanning 0 to 100 both
// ways, the point (103, 104) gives dx 3 and dy 4, so 5.
double distance(platform::Point p, const platform::Rect& f) {
    const double dx = std::max({f.minX() - p.x, p.x - f.maxX(), 0.0});
    const double dy = std::max({f.minY() - p.y, p.y - f.maxY(), 0.0});
    return std::hypot(dx, dy);
}

// Both sides are tested before multiplying, since two negative ones would give a positive area for
// rectangles that are apart diagonally. Rectangles that only touch count as 0.
double overlapArea(const platform::Rect& a, const platform::Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    if (!(w > 0) || !(h > 0)) return 0;
    return w * h;
}

// Without platform services the list is empty, and the screen functions then return none.
std::vector<platform::Screen> liveScreens() {
    const auto services = platform::services();
    if (!services || !services->displays) return {};
    return services->displays->screens();
}

} // namespace

// ---- Window ids ----------------------------------------------------------------------------------

std::optional<platform::WindowID> AccessibilityWindowHelper::fastTokenWindowId(const AccessibilityElement& element) {
    return AXLive::windowNumber(element);
}

// A success code alone does not prove that an element came back, so callers must test both halves
// of the pair.
std::pair<AccessibilityError, std::optional<AccessibilityElement>> AccessibilityWindowHelper::copyElementAttribute(
    const AccessibilityElement& element, std::string_view attribute, double timeout) {
    const auto read = AXLive::copy(element, attribute, timeout);
    if (!read) return {read.error(), std::nullopt};
    const auto value = read->asElement();
    if (!value) return {AccessibilityError::success, std::nullopt};
    // The time-out belongs to an element, so the returned one needs its own before further calls
    // are made on it.
    AXLive::setTimeout(*value, timeout);
    return {AccessibilityError::success, value};
}

std::optional<platform::WindowID> AccessibilityWindowHelper::resolveWindowId(const AccessibilityElement& element,
                                                                             int maxParentDepth, double timeout) {
    // The cheapest answer comes first: an element that knows its number costs no attribute read.
    if (const auto own = AXLive::windowNumber(element)) return own;
    AXLive::setTimeout(element, timeout);
    // A time-out of 0.12 gives 0.36, cut to 0.35; one of 0.03 gives 0.09, raised to 0.12. The
    // clock starts before the "AXWindow" read, so that read uses up part of the budget. The budget
    // is checked only between steps, so a step already under way can run past it.
    const double budget = std::clamp(3 * timeout, 0.12, 0.35);
    const double start = monotonicNowSeconds();
    // Once the element names its window, that window's answer is final: even an absent number is
    // returned and the parent walk does not run.
    if (const auto [code, window] = copyElementAttribute(element, "AXWindow", timeout); code == AccessibilityError::success && window)
        return AXLive::windowNumber(*window);
    AccessibilityElement current = element;
    // Counts the elements examined, the starting one included; zero or a negative depth still
    // examines the start.
    int remaining = std::max(1, maxParentDepth);
    while (monotonicNowSeconds() - start < budget) {
        AXLive::setTimeout(current, timeout);
        if (const auto id = AXLive::windowNumber(current)) return id;
        const auto role = AXLive::copy(current, "AXRole");
        // These errors end the walk, as the element is gone or not answering, or access is off.
        // After another error, such as a missing role, the parent is still tried.
        if (!role && (role.error() == AccessibilityError::apiDisabled || role.error() == AccessibilityError::cannotComplete ||
                      role.error() == AccessibilityError::invalidUIElement))
            break;
        if (role) {
            if (const std::string* text = role->asString(); text && isWalkWindowRole(*text)) return AXLive::windowNumber(current);
        }
        const auto parent = AXLive::copy(current, "AXParent");
        const auto parentElement = parent ? parent->asElement() : std::nullopt;
        if (!parentElement) break;
        AXLive::setTimeout(*parentElement, timeout);
        current = *parentElement;
        if (--remaining <= 0) break;
    }
    // Every early end of the walk and an exhausted budget arrive here, where the starting element,
    // not the last parent reached, is asked once more.
    return AXLive::windowNumber(element);
}

// ---- Identity and lookup -------------------------------------------------------------------------

std::optional<AccessibilityElement> AccessibilityWindowHelper::getAppElement(const AccessibilityElement& element) {
    const auto pid = AXLive::owner(element);
    if (!pid) return std::nullopt;
    const auto application = AccessibilityElement::application(*pid);
    // Set here so that later calls on the application element by the caller are bounded too.
    AXLive::setTimeout(application, 0.25);
    return application;
}

std::optional<bool> AccessibilityWindowHelper::readBooleanAttribute(const AccessibilityElement& element,
                                                                    std::string_view attribute, double timeout) {
    const auto read = AXLive::copy(element, attribute, timeout);
    // A failed read gives none, not false, so callers can tell "unknown" from "off".
    if (!read) return std::nullopt;
    return read->asBoolean();
}

AXWindowTraits AccessibilityWindowHelper::readWindowTraits(const AccessibilityElement& element) {
    AXLive::setTimeout(element, 0.12);
    const auto map = WindowLookup::readAttributes({"AXRole", "AXSubrole", "AXIdentifier", "AXTitle", "AXModal"}, element);
    // An attribute that is missing or not text leaves only its own field empty; the other traits
    // are still filled.
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto attribute = WindowLookup::stringAttribute(name, map);
        if (const std::string* value = attribute.get()) return *value;
        return std::nullopt;
    };
    AXWindowTraits traits{text("AXRole"), text("AXSubrole"), text("AXIdentifier"), text("AXTitle"), std::nullopt};
    // The attribute is kept while its value is read: a pointer into a temporary would dangle.
    const auto modal = WindowLookup::boolAttribute("AXModal", map);
    if (modal.get()) traits.modal = *modal.get();
    return traits;
}

bool AccessibilityWindowHelper::isStandardUsableWindow(const AccessibilityElement& element) {
    // Uses the same flags and minimum side as getWindow, so both agree on which windows are
    // usable.
    return WindowLookupNode::isStandardUsable(liveNode(element), false, false, WindowLookupNode::minimumUsableSide);
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::getWindow(const AccessibilityElement& application,
                                                                         std::optional<platform::WindowID> excludingWindowId) {
    std::set<platform::WindowID> excluded;
    // No id and id 0 both leave the set empty, which means no exclusion at all, so windows without
    // a number stay eligible.
    if (excludingWindowId && *excludingWindowId != 0) excluded.insert(*excludingWindowId);
    return getWindow(application, excluded);
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::getWindow(const AccessibilityElement& application,
                                                                         const std::set<platform::WindowID>& excluded) {
    const auto env = WindowLookupEnvironment::live();
    const auto control = WindowMutationControl::standalone();
    if (!control->isStillValid()) return std::nullopt;
    const auto pid = env.owner(application);
    if (!pid) return std::nullopt;
    // A candidate must belong to the application's own process and be a usable standard window,
    // whichever of the reads below supplied it.
    const auto accept = [&](const AccessibilityElement& candidate) -> bool {
        const auto node = env.read(candidate);
        if (!node || node->pid != pid || !WindowLookupNode::isStandardUsable(node, false, false, WindowLookupNode::minimumUsableSide))
            return false;
        if (excluded.empty()) return true;
        // While something is excluded, a window without a number is refused, because it cannot be
        // told apart from the excluded ones.
        return node->id && !excluded.contains(*node->id);
    };
    // The focused window is preferred, then the main one, and the full list is read only when
    // neither is accepted. A failed read or a refused candidate just moves on to the next source.
    for (const auto& read : {env.focused, env.main}) {
        if (!control->isStillValid()) return std::nullopt;
        const auto candidate = read(application);
        if (const auto* element = candidate.get(); element && accept(*element)) return *element;
    }
    if (!control->isStillValid()) return std::nullopt;
    const auto list = env.windows(application);
    const auto* windows = list.get();
    if (!windows) return std::nullopt;
    std::unordered_set<AccessibilityElement> seen;
    for (const auto& window : *windows) {
        if (!control->isStillValid()) return std::nullopt;
        // A window listed twice is read only once. The set starts empty here, so a focused or main
        // window refused above is read again if the list holds it.
        if (!seen.insert(window).second) continue;
        if (accept(window)) return window;
    }
    return std::nullopt;
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::findWindowElement(const AccessibilityElement& element) {
    // The depth counts the element itself, so 12 allows it and up to 11 ancestors.
    return findWindowElementWalk(element, WindowLookupEnvironment::live(), nullptr, 12);
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::findWindowElementWalk(const AccessibilityElement& element,
                                                                                    const WindowLookupEnvironment& env,
                                                                                    WindowMutationControlPtr control,
                                                                                    int maxDepth) {
    if (!control) control = WindowMutationControl::standalone();
    if (maxDepth < 1) return std::nullopt;
    const auto pid = env.owner(element);
    if (!pid) return std::nullopt;
    if (env.window) {
        // The direct answer is taken only if that window has the same owner process as the
        // element; otherwise the walk decides. The environment may leave this operation unset,
        // hence the test before the call.
        if (const auto window = env.window(element); window.get() && env.owner(*window.get()) == pid) return *window.get();
    }
    std::unordered_set<AccessibilityElement> visited;
    AccessibilityElement current = element;
    for (int depth = 0; depth < maxDepth; ++depth) {
        // An element met a second time means the parent links form a loop, which ends the search
        // with no result.
        if (!control->isStillValid() || !visited.insert(current).second) return std::nullopt;
        const auto node = env.read(current);
        // The walk never leaves the element's process, and a node that reports a failure ends it
        // rather than being skipped.
        if (!node || node->pid != pid || node->failure) return std::nullopt;
        if (node->role == "AXWindow") return current;
        // An AXWindow is accepted above even without a number, but a dialog or sheet needs one. A
        // sheet without a number is passed over, and the walk goes on to its parent.
        if (node->role && isLenientWindowRole(*node->role) && node->id && *node->id != 0) return current;
        const auto* parent = node->parent.get();
        if (!node->role || !parent) return std::nullopt;
        current = *parent;
    }
    return std::nullopt;
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::findWindow(const AccessibilityElement& application,
                                                                          platform::WindowID id) {
    const auto result = WindowLookup::findWindowElement(id, application, WindowLookupEnvironment::live(),
                                                        WindowMutationControl::standalone(), false, false,
                                                        WindowLookupNode::minimumUsableSide);
    // Every outcome other than Found becomes none, so the caller does not learn why the lookup
    // failed.
    if (const auto* found = std::get_if<WindowLookupResult<AccessibilityElement>::Found>(&result.value)) return found->value;
    return std::nullopt;
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::findWindowIncludingMinimized(const AccessibilityElement& application,
                                                                                            platform::WindowID id) {
    // Differs from findWindow only in the last argument, which admits minimized windows.
    const auto result = WindowLookup::findWindowElement(id, application, WindowLookupEnvironment::live(),
                                                        WindowMutationControl::standalone(), false, false,
                                                        WindowLookupNode::minimumUsableSide, true);
    if (const auto* found = std::get_if<WindowLookupResult<AccessibilityElement>::Found>(&result.value)) return found->value;
    return std::nullopt;
}

std::optional<AccessibilityElement> AccessibilityWindowHelper::getFocusedWindow(std::optional<platform::Point> point) {
    // The own click-through windows as the main thread last published them: read without waiting.
    std::set<platform::WindowID> ownClickThrough;
    for (const auto id : MainThreadUISnapshotCache::shared().snapshotDisplaysAndIgnored().ignored) {
        // Only positive ids go into the set, so an entry of 0 cannot match a window that reports
        // 0.
        if (id > 0) ownClickThrough.insert(id);
    }
    const auto result = resolvePointedWindowNodeGuarded(point, false, WindowLookupEnvironment::live(std::move(ownClickThrough)), nullptr);
    if (const auto* found = std::get_if<PointedWindowResult::Found>(&result.value)) return found->value;
    return std::nullopt;
}

// ---- Screens -------------------------------------------------------------------------------------

std::optional<platform::Screen> AccessibilityWindowHelper::screenForMouseLocation(platform::Point point) {
    return screenForMouseLocation(point, ScreenCoordinateSpace::mainDisplayTopInAppKit(), liveScreens());
}

std::optional<platform::Screen> AccessibilityWindowHelper::screenForWindowFrame(const platform::Rect& frame) {
    return screenForWindowFrame(frame, ScreenCoordinateSpace::mainDisplayTopInAppKit(), liveScreens());
}

std::optional<platform::Screen> AccessibilityWindowHelper::screenForMouseLocation(platform::Point point, double top,
                                                                                  const std::vector<platform::Screen>& screens) {
    // Flips from a y axis that grows downwards to one that grows upwards: with a top of 900, y 100
    // becomes 800.
    const platform::Point p{point.x, top - point.y};
    for (const auto& screen : screens) {
        if (screen.frame.contains(p)) return screen;
    }
    const platform::Screen* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& screen : screens) {
        // A point just off an edge, within the margin of 2, still goes to the nearest such screen.
        // One farther out skips this loop's choice and gets the first screen of the list.
        if (!screen.frame.grown(2).contains(p)) continue;
        // The strict comparison keeps the earlier screen when two are equally near.
        if (const double d = distance(p, screen.frame); d < bestDistance) best = &screen, bestDistance = d;
    }
    if (best) return *best;
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

std::optional<platform::Screen> AccessibilityWindowHelper::screenForWindowFrame(const platform::Rect& r, double top,
                                                                                const std::vector<platform::Screen>& screens) {
    // After the flip the lower edge becomes the origin: with a top of 900, a frame at y 100 and
    // 300 high ends at 400, so it starts at 500 and reaches 800.
    const platform::Rect appKit{{r.minX(), top - r.maxY()}, r.size};
    const platform::Screen* best = nullptr;
    double bestArea = 0;
    for (const auto& screen : screens) {
        // Starting from 0 with a strict comparison, a screen that is merely touched is not chosen,
        // and equal areas keep the earlier screen.
        if (const double area = overlapArea(screen.frame, appKit); area > bestArea) best = &screen, bestArea = area;
    }
    if (best) return *best;
    // Reached only when no screen overlaps the frame, for example when its width or height is
    // zero. In the case above, the centre is 900 - (100 + 150) = 650.
    const platform::Point centre{r.minX() + r.size.width / 2, top - (r.minY() + r.size.height / 2)};
    for (const auto& screen : screens) {
        if (screen.frame.contains(centre)) return screen;
    }
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& screen : screens) {
        // Unlike the mouse lookup there is no margin: a window far outside all screens still gets
        // the nearest one.
        if (const double d = distance(centre, screen.frame); d < bestDistance) best = &screen, bestDistance = d;
    }
    if (best) return *best;
    if (screens.empty()) return std::nullopt;
    // Reached only if no distance compared as smaller, as with NaN coordinates.
    return screens.front();
}

} // namespace morvane
