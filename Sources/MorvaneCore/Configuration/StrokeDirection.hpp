#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvane {

// One of the eight directions of a stroke segment, in screen coordinates (y grows downward).
// The token of a direction is the character a pattern string holds for it.
struct StrokeDirection {
    enum Value : std::uint8_t { up, down, left, right, upLeft, upRight, downLeft, downRight };

    constexpr StrokeDirection(Value v) : value(v) {}

    Value value;

    // Sector half-widths, in degrees.
    static constexpr double default8WayHysteresisHalfWidth = 34;
    static constexpr double default4WayHysteresisHalfWidth = 55;
    static constexpr double ergonomicDiagonalHalfWidth = 27.5;
    static constexpr double recordingDiagonalHalfWidth = 24.5;

    static const std::array<StrokeDirection, 8>& allCases();

    // The token; constructing from a raw value accepts exactly one of the eight tokens.
    std::string_view rawValue() const;
    static std::optional<StrokeDirection> fromRawValue(std::string_view raw);

    std::string_view arrowSymbol() const;
    double centerAngleDegrees() const;
    int compassIndex() const;
    bool isDiagonal() const;
    std::string_view displayNameKey() const;
    std::string displayName() const;

    // atan2 of the vector in degrees, in (-180, 180]: (atan2(dy, dx) * 180) / pi, in that order.
    static double angleDegrees(double dx, double dy);
    // atan2 of the vector in degrees, in [0, 360): 0 right, 90 down, 180 left, 270 up.
    static double normalizedAngleDegrees(double dx, double dy);
    // Unsigned difference of two angles, in [0, 180].
    static double angularDifferenceDegrees(double a, double b);
    // Number of 45-degree steps between two directions, 0 to 4.
    static int compassStepDistance(StrokeDirection a, StrokeDirection b);

    static StrokeDirection from4Way(double dx, double dy);
    static StrokeDirection from4Way(double dx, double dy, std::optional<StrokeDirection> locked, double hysteresisHalfWidth);
    static StrokeDirection from8Way(double dx, double dy);
    static StrokeDirection from8Way(double dx, double dy, std::optional<StrokeDirection> locked, double hysteresisHalfWidth);

    // One direction for a whole nearly straight stroke: the enabled diagonals get a band of
    // 2 * diagonalHalfWidth (clamped to 15...33 degrees); diagonals not enabled never result.
    static StrokeDirection classifySingleStroke(double dx, double dy, const std::set<StrokeDirection>& enabledDiagonals,
                                                double diagonalHalfWidth);

    bool operator==(const StrokeDirection&) const = default;
    auto operator<=>(const StrokeDirection&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::StrokeDirection> {
    std::size_t operator()(morvane::StrokeDirection d) const noexcept { return std::hash<int>()(d.value); }
};

// Stored as its token; reading throws nlohmann::json::exception for anything but one of the eight
// tokens. A serializer rather than free functions, as a direction has no default value.
template <>
struct nlohmann::adl_serializer<morvane::StrokeDirection> {
    static void to_json(nlohmann::json& json, morvane::StrokeDirection direction);
    static morvane::StrokeDirection from_json(const nlohmann::json& json);
};
