/*
 * Binds the supervisor's hooks to the shared pointer, scroll, trackpad, snapshot and menu
 * services, and turns the installed displays into one line of text. Two such lines can be compared
 * to see whether a screen's number, place, size or scale has changed.
 */
#include "MorvaneApp/AppState/ListeningSupervisor.hpp"

#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace morvane::app {

namespace {

// A whole scale keeps one decimal ("2.0"); any other prints as it is ("1.25").
std::string scaleText(double scale) {
    // Infinity equals its own truncation, so the finite test is what keeps it out of the
    // one-decimal form.
    if (std::isfinite(scale) && scale == std::trunc(scale)) return fmt::format("{:.1f}", scale);
    return fmt::format("{}", scale);
}

// Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12. Infinity and not-a-number
// have no integer value to convert to, so they become 0.
long long truncated(double value) { return std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : 0; }

} // namespace

std::string ListeningSupervisor::screenDescriptor(const platform::Screen& screen) {
    const std::uint32_t number = screen.displayID ? static_cast<std::uint32_t>(*screen.displayID) : 0;
    return fmt::format("{}:{}x{}x{}x{}@{}", number, truncated(screen.frame.origin.x), truncated(screen.frame.origin.y),
                       truncated(screen.frame.size.width), truncated(screen.frame.size.height), scaleText(screen.backingScale));
}

// The lambdas capture nothing and look up their shared service when called, so the hooks can be
// copied and kept freely. Members not named here, such as the practice queries and the two
// presenters, stay empty.
ListeningSupervisorHooks ListeningSupervisorHooks::live() {
    return {
        .restoreSystemPointerSpeedAsync = [] { MousePointerManager::shared().restoreSystemPointerSpeedAsync(); },
        .restoreSystemPointerSpeedSynchronously = [] { MousePointerManager::shared().restoreSystemPointerSpeedSynchronously(); },
        .syncRuntimePointerSpeed =
            [](const GeneralSettings& general) {
                MousePointerManager::shared().syncRuntimePointerSpeed(general, true, false, false);
            },
        .invalidatePointerDeviceIdentity = [] { MousePointerManager::shared().invalidateDeviceIdentity(); },
        .stopScrollInterpolation = [] { MouseScrollEnhancer::shared().stopInterpolation(); },
        .rebindTrackpadDevicesIfRunning = [] { MultitouchBridge::shared().rebindDevicesIfRunning(); },
        .refreshInterfaceSnapshots =
            [] {
                auto& cache = MainThreadUISnapshotCache::shared();
                cache.refreshProcessTableNow();
                cache.refreshGeometryAndFrontmostNow();
            },
        .dismissGestureTrail = {},
        .dismissClickTeach = {},
        .updateStatusMenu = inertHook<void()>("the tray menu follows the listening state's notice itself"),
        .screenTopologySignature =
            [] {
                const auto services = platform::services();
                // Without a display service the signature is empty, the same answer as for no
                // screens at all.
                if (!services->displays) return std::string();
                std::string signature;
                // Descriptors are joined in the order the service lists the screens, so the same
                // screens in another order give another signature.
                for (const auto& screen : services->displays->screens()) {
                    if (!signature.empty()) signature += "|";
                    signature += ListeningSupervisor::screenDescriptor(screen);
                }
                return signature;
            },
        .prepareMenuCatalog =
            [](platform::ProcessID pid, const std::string& bundleIdentifier, const std::string& name) {
                // The generation moves on first, so that a read of the previous application that
                // is still under way is not kept.
                auto& helper = AppMenuShortcutHelper::shared();
                helper.handleApplicationActivated(pid);
                helper.prefetchCatalogAsync(pid, bundleIdentifier, name, "");
            },
    };
}

} // namespace morvane::app
