#include "MorvaneCore/Foundation/Conflicts/EventTapPointKind.hpp"

namespace morvane {

std::string_view toString(EventTapPointKind kind) {
    switch (kind) {
    case EventTapPointKind::hid: return "hid";
    case EventTapPointKind::session: return "session";
    case EventTapPointKind::annotated: return "annotated";
    case EventTapPointKind::other: return "other";
    }
    return "other";
}

std::optional<EventTapPointKind> eventTapPointKindFromString(std::string_view raw) {
    for (auto kind : {EventTapPointKind::hid, EventTapPointKind::session, EventTapPointKind::annotated,
                      EventTapPointKind::other}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

EventTapPointKind eventTapPointKind(std::uint32_t location) {
    switch (location) {
    case 0: return EventTapPointKind::hid;
    case 1: return EventTapPointKind::session;
    case 2: return EventTapPointKind::annotated;
    default: return EventTapPointKind::other;
    }
}

} // namespace morvane
