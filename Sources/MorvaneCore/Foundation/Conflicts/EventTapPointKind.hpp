#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane {

// Where an event tap sits in the input path.
enum class EventTapPointKind { hid, session, annotated, other };

std::string_view toString(EventTapPointKind kind);
// Exactly one of the four raw values.
std::optional<EventTapPointKind> eventTapPointKindFromString(std::string_view raw);
// From the window server's tap location number: 0 hid, 1 session, 2 annotated, else other.
EventTapPointKind eventTapPointKind(std::uint32_t location);

} // namespace morvane
