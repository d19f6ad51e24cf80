/*
 * Converts gesture triggers between the GestureType variant and a JSON object whose single member
 * is named after the case, and derives display text and hashes from the variant. Reading runs from
 * decodeOrThrow, which finds the case and its payload, to decodeCase, which reads the fields
 * through the required... helpers. Failures found on the way are thrown as
 * GestureTypeDecodingError with a dotted path; decode hands them back as a value, while from_json
 * lets them pass. The name tables serve both reading and writing, so their order has to match the
 * variant and the enums.
 */
#include "MorvaneCore/Configuration/GestureType.hpp"
#include "MorvaneCore/Foundation/Coding/SingleCaseMember.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <cmath>

namespace morvane {
namespace {

using json = nlohmann::json;
using Kind = GestureTypeDecodingError::Kind;

// Entry i names alternative i of GestureType::Case: to_json indexes the table with caseIndex(),
// and decodeCase switches on the position found here. A new case therefore needs the same place in
// the variant, this table and that switch. The strings are stored keys, so renaming one makes
// triggers already saved under it unreadable.
constexpr std::array<std::string_view, 7> kCaseNames{
    "mouseStroke", "trackpadSwipe", "trackpadTap", "trackpadTipTap", "trackpadPinch", "cornerTrigger", "shortcut"};

// The position of the matching name is cast straight to the enum, so Enum has to count from 0
// without gaps in table order: "pinchOut" sits at 1 and gives PinchDirection::pinchOut. Text that
// matches no entry gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromString(std::string_view raw, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == raw) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// These tables are searched when reading and indexed by enumerator value in toString, so entries
// keep the declaration order of their enum and a new enumerator needs an entry here.
constexpr std::array<std::string_view, 2> kTipTapNames{"leftFirstRightTap", "rightFirstLeftTap"};
constexpr std::array<std::string_view, 2> kPinchNames{"pinchIn", "pinchOut"};
constexpr std::array<std::string_view, 4> kCornerNames{"topLeft", "topRight", "bottomLeft", "bottomRight"};

// An empty base stands for the trigger itself and adds no dot: "" with "pattern" gives "pattern",
// "mouseStroke" with "pattern" gives "mouseStroke.pattern".
std::string joinPath(std::string_view base, std::string_view key) {
    return base.empty() ? std::string(key) : std::string(base) + "." + std::string(key);
}

// The reference points into `object` and lives no longer than it does. A member that is present
// but null passes here; the string and integer readers then report it as typeMismatch, not
// keyNotFound.
const json& requiredMember(const json& object, std::string_view key, std::string_view path) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw GestureTypeDecodingError(Kind::keyNotFound, joinPath(path, key),
                                       "No value associated with key \"" + std::string(key) + "\".");
    }
    return *it;
}

std::string requiredString(const json& object, std::string_view key, std::string_view path) {
    const json& v = requiredMember(object, key, path);
    if (!v.is_string()) {
        throw GestureTypeDecodingError(Kind::typeMismatch, joinPath(path, key), "Expected to decode String but found another type.");
    }
    return v.get<std::string>();
}

// A value of another JSON type, such as the string "3", is a typeMismatch; a number that cannot
// become a whole Int is dataCorrupted.
std::int64_t requiredInteger(const json& object, std::string_view key, std::string_view path) {
    const json& v = requiredMember(object, key, path);
    if (v.is_number_integer()) {
        // nlohmann parses non-negative integers as unsigned, so the upper bound is checked before
        // converting: 9223372036854775808 is one above INT64_MAX and would otherwise come out
        // negative.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw GestureTypeDecodingError(Kind::dataCorrupted, joinPath(path, key), "Number does not fit in Int.");
        }
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        // A whole number written with a fraction part still reads as an integer; anything else does not.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
        // 2.0 has returned 2 above; 2.5 ends here.
        throw GestureTypeDecodingError(Kind::dataCorrupted, joinPath(path, key), "Number does not fit in Int.");
    }
    throw GestureTypeDecodingError(Kind::typeMismatch, joinPath(path, key), "Expected to decode Int but found another type.");
}

// `parse` returns an optional, and its empty result means the string is not one of the enum's raw
// values. A missing member or a non-string has already thrown in requiredString, so dataCorrupted
// here means an unknown word only.
template <typename Enum, typename Parse>
Enum requiredRaw(const json& object, std::string_view key, std::string_view path, Parse parse, std::string_view typeName) {
    const std::string raw = requiredString(object, key, path);
    if (auto v = parse(raw)) return *v;
    throw GestureTypeDecodingError(Kind::dataCorrupted, joinPath(path, key),
                                   "Cannot initialize " + std::string(typeName) + " from invalid String value " + raw);
}

// `index` is a position in kCaseNames and `path` the case name, so a missing finger count is
// reported at "trackpadTap.fingers". The default label stands for index 6; a case added after
// shortcut would be read as a shortcut until it gets a label of its own.
GestureType decodeCase(std::size_t index, const json& payload, std::string_view path) {
    switch (index) {
    case 0: return GestureType::mouseStroke(requiredString(payload, "pattern", path));
    case 1: {
        // Fingers are read first, so when both fields are bad the error names the fingers.
        const std::int64_t fingers = requiredInteger(payload, "fingers", path);
        const StrokeDirection direction =
            requiredRaw<StrokeDirection>(payload, "direction", path, StrokeDirection::fromRawValue, "StrokeDirection");
        return GestureType::trackpadSwipe(fingers, direction);
    }
    case 2: return GestureType::trackpadTap(requiredInteger(payload, "fingers", path));
    case 3:
        return GestureType::trackpadTipTap(requiredRaw<GestureType::TipTapFinger>(
            payload, "leadFinger", path, tipTapFingerFromString, "TipTapFinger"));
    case 4:
        return GestureType::trackpadPinch(requiredRaw<GestureType::PinchDirection>(
            payload, "direction", path, pinchDirectionFromString, "PinchDirection"));
    case 5:
        return GestureType::cornerTrigger(
            requiredRaw<GestureType::ScreenCorner>(payload, "corner", path, gestureScreenCornerFromString, "ScreenCorner"));
    default: return GestureType::shortcut(requiredString(payload, "shortcutString", path));
    }
}

// For {"trackpadTap": {"fingers": 3}} the case found is 2, the payload is {"fingers": 3} and the
// result is trackpadTap(3). Errors about the outer object carry an empty path, and a payload that
// is not an object carries the case name.
GestureType decodeOrThrow(const json& j) {
    if (!j.is_object()) {
        throw GestureTypeDecodingError(Kind::typeMismatch, "", "Expected to decode Dictionary but found another type.");
    }
    const std::optional<std::size_t> found = singleCaseMember(j, kCaseNames);
    if (!found) throw GestureTypeDecodingError(Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    const std::string_view name = kCaseNames[*found];
    const json& payload = j.at(name);
    if (!payload.is_object()) {
        throw GestureTypeDecodingError(Kind::typeMismatch, std::string(name), "Expected to decode Dictionary but found another type.");
    }
    return decodeCase(*found, payload, name);
}

} // namespace

// The views refer to string literals and stay valid for the whole run. The same words are written
// by to_json and read back by the parsers below.
std::string_view toString(GestureType::TipTapFinger v) { return kTipTapNames[static_cast<std::size_t>(v)]; }
std::string_view toString(GestureType::PinchDirection v) { return kPinchNames[static_cast<std::size_t>(v)]; }
std::string_view toString(GestureType::ScreenCorner v) { return kCornerNames[static_cast<std::size_t>(v)]; }

std::optional<GestureType::TipTapFinger> tipTapFingerFromString(std::string_view raw) {
    return enumFromString<GestureType::TipTapFinger>(raw, kTipTapNames);
}
std::optional<GestureType::PinchDirection> pinchDirectionFromString(std::string_view raw) {
    return enumFromString<GestureType::PinchDirection>(raw, kPinchNames);
}
std::optional<GestureType::ScreenCorner> gestureScreenCornerFromString(std::string_view raw) {
    return enumFromString<GestureType::ScreenCorner>(raw, kCornerNames);
}

// The visitor has one overload for each variant alternative, so adding a case without its text
// stops the build at std::visit.
std::string GestureType::displayName() const {
    struct Visitor {
        std::string operator()(const MouseStroke& c) const { return L10n::tr("gesture_type.mouse_stroke", c.pattern); }
        std::string operator()(const TrackpadSwipe& c) const {
            return L10n::tr("gesture_type.trackpad_swipe", c.fingers, c.direction.displayName());
        }
        std::string operator()(const TrackpadTap& c) const { return L10n::tr("gesture_type.trackpad_tap", c.fingers); }
        std::string operator()(const TrackpadTipTap& c) const {
            return L10n::tr(c.leadFinger == TipTapFinger::leftFirstRightTap ? "gesture_type.tiptap_left_right"
                                                                            : "gesture_type.tiptap_right_left");
        }
        std::string operator()(const TrackpadPinch& c) const {
            return L10n::tr(c.direction == PinchDirection::pinchIn ? "gesture_type.pinch_in" : "gesture_type.pinch_out");
        }
        std::string operator()(const CornerTrigger& c) const {
            // Indexed by the enumerator value, so the keys follow ScreenCorner: bottomLeft is 2
            // and takes the third key.
            static constexpr std::array<std::string_view, 4> keys{
                "gesture_type.corner_top_left", "gesture_type.corner_top_right", "gesture_type.corner_bottom_left",
                "gesture_type.corner_bottom_right"};
            return L10n::tr(keys[static_cast<std::size_t>(c.corner)]);
        }
        std::string operator()(const Shortcut& c) const { return L10n::tr("gesture_type.shortcut", c.shortcutString); }
    };
    return std::visit(Visitor{}, value);
}

// A swipe becomes its finger count followed by the arrows for its direction, and a mouse stroke
// shows its pattern as entered. Taps, tip-taps, corners and shortcuts have no short form here and
// share the ellipsis.
std::string GestureType::compactTrigger() const {
    if (const auto* c = as<MouseStroke>()) return c->pattern;
    if (const auto* c = as<TrackpadSwipe>()) {
        return std::to_string(c->fingers) + GesturePattern::displayArrows(c->direction.rawValue());
    }
    if (const auto* c = as<TrackpadPinch>()) return c->direction == PinchDirection::pinchIn ? "↘↙" : "↖↗";
    return "…";
}

// The list is built once, on the first call, and shared by later callers, so the returned
// reference stays valid. The finger count changes slowest: index 0 is two fingers up, index 4
// three fingers up, and the two pinches take indexes 12 and 13.
const std::vector<GestureType>& GestureType::editableTrackpadTriggers() {
    static const std::vector<GestureType> triggers = [] {
        std::vector<GestureType> list;
        for (std::int64_t fingers : {2, 3, 4}) {
            for (StrokeDirection d : {StrokeDirection::up, StrokeDirection::down, StrokeDirection::left, StrokeDirection::right}) {
                list.push_back(trackpadSwipe(fingers, d));
            }
        }
        list.push_back(trackpadPinch(PinchDirection::pinchIn));
        list.push_back(trackpadPinch(PinchDirection::pinchOut));
        return list;
    }();
    return triggers;
}

// Only decoding errors become the unexpected value; others, such as std::bad_alloc, still
// propagate.
std::expected<GestureType, GestureTypeDecodingError> GestureType::decode(const json& j) {
    try {
        return decodeOrThrow(j);
    } catch (const GestureTypeDecodingError& e) {
        return std::unexpected(e);
    }
}

// The field names have to match those decodeCase asks for. A pinch out is written as
// {"trackpadPinch": {"direction": "pinchOut"}}.
void to_json(json& j, const GestureType& type) {
    struct Visitor {
        // The doubled braces hold one key-value pair, which nlohmann turns into an object; single
        // braces would give a two-element array.
        json operator()(const GestureType::MouseStroke& c) const { return {{"pattern", c.pattern}}; }
        json operator()(const GestureType::TrackpadSwipe& c) const {
            json o = json::object();
            o["fingers"] = c.fingers;
            o["direction"] = std::string(c.direction.rawValue());
            return o;
        }
        json operator()(const GestureType::TrackpadTap& c) const { return {{"fingers", c.fingers}}; }
        json operator()(const GestureType::TrackpadTipTap& c) const { return {{"leadFinger", toString(c.leadFinger)}}; }
        json operator()(const GestureType::TrackpadPinch& c) const { return {{"direction", toString(c.direction)}}; }
        json operator()(const GestureType::CornerTrigger& c) const { return {{"corner", toString(c.corner)}}; }
        json operator()(const GestureType::Shortcut& c) const { return {{"shortcutString", c.shortcutString}}; }
    };
    // Starting from an empty object drops whatever `j` held, leaving the single case member that
    // reading expects.
    j = json::object();
    j[std::string(kCaseNames[type.caseIndex()])] = std::visit(Visitor{}, type.value);
}

// The assignment happens only after decoding has succeeded, so `type` keeps its old value when
// this throws.
void from_json(const json& j, GestureType& type) { type = decodeOrThrow(j); }

} // namespace morvane

// Starts from the case index and mixes in the fields of the active case, so that a mouse stroke
// and a shortcut with the same text start from different indexes, 0 and 6. A field added to a
// case's equality may be left out here, but one ignored by equality must not be added, or equal
// triggers could hash differently.
std::size_t std::hash<morvane::GestureType>::operator()(const morvane::GestureType& type) const noexcept {
    using morvane::GestureType;
    std::size_t h = std::hash<std::size_t>()(type.caseIndex());
    // The shifts of the running value make the order of calls matter, so the same fields mixed in
    // another order generally give another hash.
    auto combine = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    auto str = [](std::string_view s) { return std::hash<std::string_view>()(s); };
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // `if constexpr` is needed because each alternative has different members: only the
            // branch for the visited type is compiled.
            if constexpr (std::is_same_v<C, GestureType::MouseStroke>) combine(str(c.pattern));
            else if constexpr (std::is_same_v<C, GestureType::TrackpadSwipe>) {
                combine(std::hash<std::int64_t>()(c.fingers));
                combine(str(c.direction.rawValue()));
            } else if constexpr (std::is_same_v<C, GestureType::TrackpadTap>) combine(std::hash<std::int64_t>()(c.fingers));
            else if constexpr (std::is_same_v<C, GestureType::TrackpadTipTap>) combine(str(morvane::toString(c.leadFinger)));
            else if constexpr (std::is_same_v<C, GestureType::TrackpadPinch>) combine(str(morvane::toString(c.direction)));
            else if constexpr (std::is_same_v<C, GestureType::CornerTrigger>) combine(str(morvane::toString(c.corner)));
            else combine(str(c.shortcutString));
        },
        type.value);
    return h;
}
