#include "MorvaneCore/Input/TrackpadGestureRecognizer.hpp"

#include "MorvaneCore/Input/TrackpadGestureActivation.hpp"

#include <cmath>
#include <set>
#include <vector>

namespace morvane {
namespace {

bool isTouching(const MTPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && (p.state == 2 || p.state == 3 || p.state == 4);
}

} // namespace

std::optional<GestureType> TrackpadGestureRecognizer::process(std::span<const MTPoint> touches, std::uint64_t modifierFlags,
                                                              double frameTime) {
    std::vector<MTPoint> valid;
    if (TrackpadGestureActivation::isArmed(modifierFlags) && std::isfinite(frameTime) && !touches.empty()) {
        valid.reserve(touches.size());
        for (const MTPoint& p : touches) {
            if (isTouching(p)) valid.push_back(p);
        }
    }

    const int n = static_cast<int>(valid.size());
    if (n == 0) {
        initialTouchPositions.clear();
        gestureTriggered = false;
        currentFingerCount = 0;
        return std::nullopt;
    }

    bool sameSet = n == currentFingerCount;
    if (sameSet) {
        std::set<std::int32_t> ids;
        for (const MTPoint& p : valid) ids.insert(p.id);
        sameSet = ids.size() == initialTouchPositions.size();
        for (auto it = ids.begin(); sameSet && it != ids.end(); ++it) sameSet = initialTouchPositions.contains(*it);
    }

    if (!sameSet) {
        currentFingerCount = n;
        initialTouchPositions.clear();
        for (const MTPoint& p : valid) initialTouchPositions[p.id] = {p.x, p.y, frameTime};
        gestureTriggered = false;
        return std::nullopt;
    }

    if (gestureTriggered) return std::nullopt;

    if (n == 3 || n == 4) {
        float sumX = 0, sumY = 0;
        for (const MTPoint& p : valid) {
            auto it = initialTouchPositions.find(p.id);
            if (it == initialTouchPositions.end()) return std::nullopt;
            sumX += p.x - it->second.x;
            sumY += p.y - it->second.y;
        }
        const float avgX = sumX / static_cast<float>(n);
        const float avgY = sumY / static_cast<float>(n);
        if (std::hypot(avgX, avgY) > 0.08f) {
            gestureTriggered = true;
            // The trackpad's y axis runs opposite to the screen's.
            return GestureType::trackpadSwipe(n, StrokeDirection::from4Way(avgX, -avgY));
        }
        return std::nullopt;
    }

    if (n == 2) {
        const MTPoint& c0 = valid[0];
        const MTPoint& c1 = valid[1];
        auto e0 = initialTouchPositions.find(c0.id);
        auto e1 = initialTouchPositions.find(c1.id);
        if (e0 == initialTouchPositions.end() || e1 == initialTouchPositions.end()) return std::nullopt;
        const InitialTouch& p0 = e0->second;
        const InitialTouch& p1 = e1->second;
        const float d0 = std::hypot(p0.x - p1.x, p0.y - p1.y);
        const float d1 = std::hypot(c0.x - c1.x, c0.y - c1.y);
        const double mx = static_cast<double>((c0.x + c1.x) / 2 - (p0.x + p1.x) / 2);
        const double my = static_cast<double>((c0.y + c1.y) / 2 - (p0.y + p1.y) / 2);
        const float dd = std::fabs(d1 - d0);
        if (std::hypot(mx, my) > 0.12 && dd < 0.08f) {
            gestureTriggered = true;
            return GestureType::trackpadSwipe(2, StrokeDirection::from4Way(mx, -my));
        }
        if (dd > 0.12f) {
            gestureTriggered = true;
            return GestureType::trackpadPinch(d1 > d0 ? GestureType::PinchDirection::pinchOut : GestureType::PinchDirection::pinchIn);
        }
    }
    return std::nullopt;
}

} // namespace morvane
