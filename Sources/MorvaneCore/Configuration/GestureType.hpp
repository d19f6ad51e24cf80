#pragma once

#include "MorvaneCore/Configuration/StrokeDirection.hpp"

// The exception base alone: nlohmann::json::exception is this class.
#include <nlohmann/detail/exceptions.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// Why a stored trigger could not be read. `what()` is the description alone, so that callers
// that catch nlohmann's exceptions see the same text.
class GestureTypeDecodingError : public nlohmann::detail::exception {
public:
    enum class Kind { typeMismatch, keyNotFound, dataCorrupted };

    GestureTypeDecodingError(Kind kind, std::string codingPath, const std::string& description)
        : nlohmann::detail::exception(0, description.c_str()), kind(kind), codingPath(std::move(codingPath)) {}

    Kind kind;
    std::string codingPath; // dotted path of the failing value inside the trigger ("" for the trigger itself)
};

// What triggers a gesture rule.
struct GestureType {
    enum class TipTapFinger { leftFirstRightTap, rightFirstLeftTap };
    enum class PinchDirection { pinchIn, pinchOut };
    // The corner of a corner trigger; distinct from the corner-scrolling ScreenCorner.
    enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };

    struct MouseStroke {
        std::string pattern; // as entered, not normalised
        bool operator==(const MouseStroke&) const = default;
    };
    struct TrackpadSwipe {
        std::int64_t fingers = 0;
        StrokeDirection direction = StrokeDirection::up;
        bool operator==(const TrackpadSwipe&) const = default;
    };
    struct TrackpadTap {
        std::int64_t fingers = 0;
        bool operator==(const TrackpadTap&) const = default;
    };
    struct TrackpadTipTap {
        TipTapFinger leadFinger = TipTapFinger::leftFirstRightTap;
        bool operator==(const TrackpadTipTap&) const = default;
    };
    struct TrackpadPinch {
        PinchDirection direction = PinchDirection::pinchIn;
        bool operator==(const TrackpadPinch&) const = default;
    };
    struct CornerTrigger {
        ScreenCorner corner = ScreenCorner::topLeft;
        bool operator==(const CornerTrigger&) const = default;
    };
    struct Shortcut {
        std::string shortcutString;
        bool operator==(const Shortcut&) const = default;
    };

    // Alternatives in case-index order (0 to 6).
    using Case = std::variant<MouseStroke, TrackpadSwipe, TrackpadTap, TrackpadTipTap, TrackpadPinch, CornerTrigger, Shortcut>;
    Case value = MouseStroke{};

    static GestureType mouseStroke(std::string pattern) { return {MouseStroke{std::move(pattern)}}; }
    static GestureType trackpadSwipe(std::int64_t fingers, StrokeDirection direction) { return {TrackpadSwipe{fingers, direction}}; }
    static GestureType trackpadTap(std::int64_t fingers) { return {TrackpadTap{fingers}}; }
    static GestureType trackpadTipTap(TipTapFinger leadFinger) { return {TrackpadTipTap{leadFinger}}; }
    static GestureType trackpadPinch(PinchDirection direction) { return {TrackpadPinch{direction}}; }
    static GestureType cornerTrigger(ScreenCorner corner) { return {CornerTrigger{corner}}; }
    static GestureType shortcut(std::string shortcutString) { return {Shortcut{std::move(shortcutString)}}; }

    std::size_t caseIndex() const { return value.index(); }
    bool isMouseStroke() const { return std::holds_alternative<MouseStroke>(value); }
    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    std::string displayName() const;
    std::string compactTrigger() const;
    // Triggers offered in the rule editor: swipes for 2, 3 and 4 fingers (up, down, left, right),
    // then pinch in and pinch out.
    static const std::vector<GestureType>& editableTrackpadTriggers();

    // Strict reading of the stored form: exactly one recognised case member.
    static std::expected<GestureType, GestureTypeDecodingError> decode(const nlohmann::json& json);

    bool operator==(const GestureType&) const = default;
};

std::string_view toString(GestureType::TipTapFinger v);
std::string_view toString(GestureType::PinchDirection v);
std::string_view toString(GestureType::ScreenCorner v);
// Case-sensitive: only the exact raw strings are accepted.
std::optional<GestureType::TipTapFinger> tipTapFingerFromString(std::string_view raw);
std::optional<GestureType::PinchDirection> pinchDirectionFromString(std::string_view raw);
std::optional<GestureType::ScreenCorner> gestureScreenCornerFromString(std::string_view raw);

void to_json(nlohmann::json& json, const GestureType& type);
// Throws GestureTypeDecodingError.
void from_json(const nlohmann::json& json, GestureType& type);

} // namespace morvane

template <>
struct std::hash<morvane::GestureType> {
    std::size_t operator()(const morvane::GestureType& type) const noexcept;
};
