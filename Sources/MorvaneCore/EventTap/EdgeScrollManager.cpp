/*
 * Turns wheel events over a configured screen corner into single volume or brightness steps.
 * handleEdgeScroll filters the event, resolves the pointer to a display and a corner action,
 * normalizes the delta and feeds it to accumulate; a step that comes out goes to the matching
 * Environment callback. The running sum and the corner, action and display it belongs to are
 * guarded by stateLock_, which is released before the step and cancel callbacks run.
 */
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/SystemCommands/DisplayBrightnessController.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

using Region = EdgeScrollManager::ScreenEdgeRegion;

// Deltas of this size or smaller count as no movement.
constexpr double deltaEpsilon = 0.001;
// System-defined key types of the sound keys.
constexpr std::int32_t soundUpKey = 0;
constexpr std::int32_t soundDownKey = 1;

std::optional<EdgeScrollManager::Display> makeDisplay(platform::DisplayID id, std::string name, platform::Rect appKitFrame) {
    auto display = BrightnessDisplay::make(id, std::move(name));
    if (!display) return std::nullopt;
    return EdgeScrollManager::Display{display->id, std::move(display->identity), std::move(display->name), appKitFrame};
}

std::optional<EdgeScrollManager::Environment::Located> liveDisplayAt(platform::Point quartz) {
    using Located = EdgeScrollManager::Environment::Located;
    if (!platform::MainLoop::isMainThread()) {
        auto& cache = MainThreadUISnapshotCache::shared();
        const auto mainTop = cache.mainDisplayTop();
        // Until the cache has been filled there is no way to place the point, so the event goes on
        // unconsumed.
        if (!cache.hasInitializedSnapshot() || !mainTop) return std::nullopt;
        const double top = *mainTop;
        // Window-server y grows downward and interface y upward: with the main display's top at
        // 1080, y 100 becomes 980.
        const platform::Point p{quartz.x, top - quartz.y};
        const auto displays = cache.displaySnapshots();
        const CachedDisplaySnapshot* hit = nullptr;
        // Exact hits come first over all displays. Were the widened frames tried at once, a point
        // just inside one display could be claimed by its neighbour's 2-unit margin.
        for (const auto& d : displays) {
            if (d.appKitFrame.contains(p)) { hit = &d; break; }
        }
        if (!hit) {
            for (const auto& d : displays) {
                if (d.appKitFrame.grown(2).contains(p)) { hit = &d; break; }
            }
        }
        if (!hit) return std::nullopt;
        auto display = makeDisplay(hit->displayID, hit->localizedName, hit->appKitFrame);
        if (!display) return std::nullopt;
        return Located{std::move(*display), p};
    }
    const auto services = platform::services();
    if (!services->displays) return std::nullopt;
    const double top = ScreenCoordinateSpace::mainDisplayTopInAppKit();
    const platform::Point p{quartz.x, top - quartz.y};
    const auto screens = services->displays->screens();
    const platform::Screen* hit = nullptr;
    for (const auto& s : screens) {
        if (s.frame.contains(p)) { hit = &s; break; }
    }
    if (!hit) {
        for (const auto& s : screens) {
            if (s.frame.grown(2).contains(p)) { hit = &s; break; }
        }
    }
    // A screen without a display ID cannot be named to the brightness controller, so it gives no
    // target at all, not even for volume.
    if (!hit || !hit->displayID) return std::nullopt;
    auto display = makeDisplay(*hit->displayID, hit->localizedName, hit->frame);
    if (!display) return std::nullopt;
    return Located{std::move(*display), p};
}

} // namespace

EdgeScrollManager::Environment EdgeScrollManager::Environment::live() {
    Environment env;
    env.displayAt = liveDisplayAt;
    env.isPhysicalWheel = [](const platform::InputEvent& event) { return MouseScrollEnhancer::isDiscreteMouseWheelEvent(event); };
    env.stepBrightness = [](const Display& display, int step) {
        DisplayBrightnessController::shared().adjust(BrightnessDisplay{display.id, display.identity, display.name}, step);
    };
    env.stepVolume = [](int step) {
        platform::GlobalPool::userInitiated().async(
            [step] { KeySimulation::postSystemKey(step > 0 ? soundUpKey : soundDownKey, std::nullopt, nullptr); });
    };
    env.cancelPendingBrightness = [] { DisplayBrightnessController::shared().cancelPending(); };
    // The answer the wheel enhancer reads, so that a corner and the wheel agree on up.
    env.deviceScrollsNaturally = MouseScrollEnhancer::deviceScrollsNaturally;
    return env;
}

EdgeScrollManager& EdgeScrollManager::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* instance = new EdgeScrollManager(Environment::live());
    return *instance;
}

EdgeScrollManager::EdgeScrollManager(Environment environment) : io_(std::move(environment)) {}

// Passes the size through a temporary preferences value, so the range rule stays in one place,
// effectiveCornerZoneSize.
double EdgeScrollManager::clampedZoneSize(double size) {
    CornerScrollPreferences prefs;
    prefs.cornerZoneSize = size;
    return prefs.effectiveCornerZoneSize();
}

Region EdgeScrollManager::corner(platform::Point p, const platform::Rect& f, double cornerZoneSize) {
    if (f.size.width <= 0 || f.size.height <= 0) return Region::normalContent;
    // Accepts the same 2-unit margin as the display lookup, so a pointer resting on or just past
    // the outer edge still counts as in the corner.
    if (!f.grown(2).contains(p)) return Region::normalContent;
    const double z = clampedZoneSize(cornerZoneSize);
    // Half the frame caps the zone, so opposite zones at most meet in the middle: a frame 40 wide
    // turns a zone of 28 into 20.
    const double zx = std::min(f.size.width * 0.5, z);
    const double zy = std::min(f.size.height * 0.5, z);
    const bool left = p.x <= f.minX() + zx;
    const bool right = p.x >= f.maxX() - zx;
    // Y grows upward, so the top strip lies at maxY. On a 1920 by 1080 frame at the origin with
    // zone 28, the top right corner starts at x 1892 and y 1052.
    if (p.y >= f.maxY() - zy && (left || right)) return right ? Region::topRightCorner : Region::topLeftCorner;
    if ((left || right) && p.y <= f.minY() + zy) return right ? Region::bottomRightCorner : Region::bottomLeftCorner;
    return Region::normalContent;
}

EdgeScrollManager::ResolvedCornerTarget EdgeScrollManager::resolveAction(platform::Point p, const platform::Rect& frame,
                                                                         const CornerScrollPreferences& prefs) {
    const auto region = corner(p, frame, prefs.cornerZoneSize);
    EdgeScrollAction action = EdgeScrollAction::none;
    switch (region) {
    case Region::topLeftCorner: action = prefs.topLeft; break;
    case Region::topRightCorner: action = prefs.topRight; break;
    case Region::bottomLeftCorner: action = prefs.bottomLeft; break;
    case Region::bottomRightCorner: action = prefs.bottomRight; break;
    case Region::normalContent: break;
    }
    // A corner with no action is returned as normalContent, so callers, detectCornerRegion
    // included, cannot tell it from the open screen.
    if (region == Region::normalContent || action == EdgeScrollAction::none) return {};
    return {region, action};
}

double EdgeScrollManager::normalizePhysicalDelta(double fixedDelta, std::int64_t intDelta, bool invertedFromDevice,
                                                 bool invertUserPreference) {
    double delta = 0;
    // The fixed-point delta is preferred because it keeps fractions; the integer one stands in
    // when it is not finite or close to zero.
    if (std::isfinite(fixedDelta) && std::abs(fixedDelta) > deltaEpsilon) {
        delta = fixedDelta;
    } else if (intDelta != 0) {
        delta = static_cast<double>(intDelta);
    }
    if (!std::isfinite(delta) || std::abs(delta) <= deltaEpsilon) return 0;
    if (invertedFromDevice) delta = -delta;
    // Two inversions cancel out: a delta of -3 stays -3 with both set and becomes 3 with just one.
    if (invertUserPreference) delta = -delta;
    return delta;
}

bool EdgeScrollManager::isDirectionInvertedFromDevice(const platform::InputEvent& event) {
    return event.integerField(directionInvertedFromDeviceField) != 0;
}

// Either source suffices and they are joined by or, so a device reported by both is still turned
// round once. A missing callback or an empty answer counts as not turned.
bool EdgeScrollManager::isTurnedRoundByDevice(const platform::InputEvent& event) const {
    if (isDirectionInvertedFromDevice(event)) return true;
    return io_.deviceScrollsNaturally && io_.deviceScrollsNaturally(event).value_or(false);
}

std::optional<EdgeScrollManager::Resolved> EdgeScrollManager::resolve(platform::Point quartz,
                                                                      const CornerScrollPreferences& prefs) {
    if (!io_.displayAt) return std::nullopt;
    auto located = io_.displayAt(quartz);
    if (!located) return std::nullopt;
    // Braced initialization runs left to right, so the frame is read before the display is moved
    // away.
    return Resolved{resolveAction(located->appKitPoint, located->display.appKitFrame, prefs), std::move(located->display)};
}

Region EdgeScrollManager::detectCornerRegion(platform::Point quartz, const CornerScrollPreferences& prefs) {
    const auto resolved = resolve(quartz, prefs);
    return resolved ? resolved->target.region : Region::normalContent;
}

void EdgeScrollManager::reset() {
    {
        std::lock_guard guard(stateLock_);
        accumulatedDeltaY_ = 0;
        lastDisplay_.reset();
        lastRegion_ = Region::normalContent;
        lastAction_ = EdgeScrollAction::none;
    }
    // Called after the lock is released, so the callback may take its time or come back into this
    // object without blocking on stateLock_.
    if (io_.cancelPendingBrightness) io_.cancelPendingBrightness();
}

// Deltas of 0.4, 0.4 and 0.4 give 0, 0 and 1: the sum reaches 1.2, yields one step and restarts at
// 0, dropping the 0.2. One call never gives more than one step, so a delta of 5 also yields 1.
int EdgeScrollManager::accumulate(Region region, EdgeScrollAction action, platform::DisplayID display, double delta) {
    std::lock_guard guard(stateLock_);
    // A sum belongs to one corner, action and display; a change in any of them starts afresh, so
    // movement gathered for volume cannot trigger a brightness step.
    if (region != lastRegion_ || action != lastAction_ || !lastDisplay_ || *lastDisplay_ != display) {
        accumulatedDeltaY_ = 0;
        lastRegion_ = region;
        lastAction_ = action;
        lastDisplay_ = display;
    }
    if (region == Region::normalContent || action == EdgeScrollAction::none) return 0;
    if (!std::isfinite(delta) || std::abs(delta) <= deltaEpsilon) {
        accumulatedDeltaY_ = 0;
        return 0;
    }
    // Turning back discards the old sum instead of working it off: after 0.6, a delta of -0.5
    // leaves -0.5, not 0.1.
    const bool opposite = (delta > 0) != (accumulatedDeltaY_ > 0) && accumulatedDeltaY_ != 0;
    const double total = delta + (opposite ? 0 : accumulatedDeltaY_);
    accumulatedDeltaY_ = total;
    if (std::abs(total) >= 1) {
        accumulatedDeltaY_ = 0;
        return total > 0 ? 1 : -1;
    }
    return 0;
}

bool EdgeScrollManager::handleEdgeScroll(const platform::InputEvent& event, const GeneralSettings& settings) {
    const auto& prefs = settings.cornerScroll;
    if (!prefs.hasAnyConfiguredCorner() || !settings.enableEdgeScrollControl) {
        // Once the feature is off, the first event clears leftover state and cancels pending
        // brightness; later events find nothing held and skip the reset.
        bool holding = false;
        {
            std::lock_guard guard(stateLock_);
            holding = accumulatedDeltaY_ != 0 || lastRegion_ != Region::normalContent || lastAction_ != EdgeScrollAction::none ||
                      lastDisplay_.has_value();
        }
        if (holding) reset();
        return false;
    }
    // An event with any of these flag bits set passes on unconsumed and leaves the sum as it is.
    if ((event.flags & 0x1C0000) != 0) return false;
    if (!io_.isPhysicalWheel || !io_.isPhysicalWheel(event)) return false;

    auto resolved = resolve(event.location, prefs);
    if (!resolved) return false;
    // Leaving the corner drops the partial sum, so coming back starts from zero. The lock is taken
    // here directly and pending brightness work is not cancelled, unlike in reset.
    if (resolved->target.region == Region::normalContent) {
        std::lock_guard guard(stateLock_);
        if (lastRegion_ != Region::normalContent) {
            accumulatedDeltaY_ = 0;
            lastRegion_ = Region::normalContent;
            lastAction_ = EdgeScrollAction::none;
            lastDisplay_ = resolved->display.id;
        }
        return false;
    }
    const double delta = normalizePhysicalDelta(event.doubleField(platform::EventField::scrollWheelEventFixedPtDeltaAxis1),
                                                event.integerField(platform::EventField::scrollWheelEventDeltaAxis1),
                                                isTurnedRoundByDevice(event), prefs.invertDirection);
    // With no vertical movement the event is left to others, and the partial sum is lost.
    if (delta == 0) {
        std::lock_guard guard(stateLock_);
        accumulatedDeltaY_ = 0;
        return false;
    }
    const int step = accumulate(resolved->target.region, resolved->target.action, resolved->display.id, delta);
    // Consumed although no step is due yet; otherwise the content under the pointer would scroll
    // while the sum builds up.
    if (step == 0) return true;
    if (resolved->target.action == EdgeScrollAction::brightness) {
        if (io_.stepBrightness) io_.stepBrightness(resolved->display, step);
    } else if (resolved->target.action == EdgeScrollAction::volume) {
        if (io_.stepVolume) io_.stepVolume(step);
    }
    return true;
}

} // namespace morvane
