#pragma once

#include "MorvaneCore/Configuration/CornerScrollPreferences.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace morvane {

// Corner scrolling: scrolling while the pointer rests in a screen corner adjusts the volume or
// the brightness. Wheel deltas collect per corner and display; every whole unit becomes one step.
class EdgeScrollManager {
public:
    // Where the pointer is for corner scrolling.
    enum class ScreenEdgeRegion : std::uint8_t { topLeftCorner, topRightCorner, bottomLeftCorner, bottomRightCorner, normalContent };

    struct ResolvedCornerTarget {
        ScreenEdgeRegion region = ScreenEdgeRegion::normalContent;
        EdgeScrollAction action = EdgeScrollAction::none;
        bool operator==(const ResolvedCornerTarget&) const = default;
    };

    // A display that can take brightness steps.
    struct Display {
        platform::DisplayID id = 0;
        std::string identity;
        std::string name;
        // Interface coordinates (origin bottom left, y up).
        platform::Rect appKitFrame;
        bool operator==(const Display&) const = default;
    };

    // Everything outside the accumulation. The live value reads the main-thread snapshot cache off
    // the main thread and the screen list on it.
    struct Environment {
        // The display under a window-server point (a display that is online and has an identity),
        // with the point in interface coordinates.
        struct Located {
            Display display;
            platform::Point appKitPoint;
        };
        std::function<std::optional<Located>(platform::Point)> displayAt;
        // A plain mouse-wheel event of a physical device (not ours, no phase, not continuous).
        std::function<bool(const platform::InputEvent&)> isPhysicalWheel;
        std::function<void(const Display&, int)> stepBrightness;
        // Posts the sound-up (+1) or sound-down (−1) key; never on the calling thread.
        std::function<void(int)> stepVolume;
        std::function<void()> cancelPendingBrightness;
        // Whether the device behind the event scrolls naturally (the server then delivers the
        // wheel turned round); nothing: no such setting.
        std::function<std::optional<bool>(const platform::InputEvent&)> deviceScrollsNaturally;

        static Environment live();
    };

    static EdgeScrollManager& shared();
    explicit EdgeScrollManager(Environment environment);

    // One wheel event; true when it was consumed.
    bool handleEdgeScroll(const platform::InputEvent& event, const GeneralSettings& settings);
    void reset();
    ScreenEdgeRegion detectCornerRegion(platform::Point quartzPoint, const CornerScrollPreferences& preferences);

    // Zone size: 28 when not finite, else within 16 to 64.
    static double clampedZoneSize(double cornerZoneSize);
    // Geometry alone; point and frame in interface coordinates. Right wins over left, top over bottom.
    static ScreenEdgeRegion corner(platform::Point point, const platform::Rect& screenFrame, double cornerZoneSize);
    static ResolvedCornerTarget resolveAction(platform::Point point, const platform::Rect& screenFrame,
                                              const CornerScrollPreferences& preferences);
    // The chosen delta with the device's and the user's inversions applied; 0 for no delta.
    static double normalizePhysicalDelta(double fixedDelta, std::int64_t intDelta, bool isDirectionInvertedFromDevice,
                                         bool invertUserPreference);
    static bool isDirectionInvertedFromDevice(const platform::InputEvent& event);
    // The event field or, where no backend sets it, the device's natural scrolling.
    bool isTurnedRoundByDevice(const platform::InputEvent& event) const;
    // Event field of the scroll direction the device inverted.
    static constexpr std::uint32_t directionInvertedFromDeviceField = 137;

    // The accumulation step (under the state lock): +1, −1 or 0.
    int accumulate(ScreenEdgeRegion region, EdgeScrollAction action, platform::DisplayID display, double delta);

private:
    struct Resolved {
        ResolvedCornerTarget target;
        Display display;
    };
    std::optional<Resolved> resolve(platform::Point quartzPoint, const CornerScrollPreferences& preferences);

    Environment io_;
    std::mutex stateLock_;
    double accumulatedDeltaY_ = 0;
    std::optional<platform::DisplayID> lastDisplay_;
    ScreenEdgeRegion lastRegion_ = ScreenEdgeRegion::normalContent;
    EdgeScrollAction lastAction_ = EdgeScrollAction::none;
};

} // namespace morvane
