#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictingApplication.hpp"
#include "MorvaneCore/Foundation/Conflicts/ExternalEventTapConflict.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

namespace morvane {

std::string_view toString(ExternalEventTapOverlapKind kind) {
    switch (kind) {
    case ExternalEventTapOverlapKind::mouseButtonFilter: return "mouse_click";
    case ExternalEventTapOverlapKind::scrollFilter: return "scroll";
    case ExternalEventTapOverlapKind::sideButtonFilter: return "side_buttons";
    }
    return "mouse_click";
}

std::optional<ExternalEventTapOverlapKind> externalEventTapOverlapKindFromString(std::string_view raw) {
    for (auto kind : {ExternalEventTapOverlapKind::mouseButtonFilter, ExternalEventTapOverlapKind::scrollFilter,
                      ExternalEventTapOverlapKind::sideButtonFilter}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

} // namespace morvane

std::size_t std::hash<morvane::ConflictingApplication>::operator()(const morvane::ConflictingApplication& app) const noexcept {
    return morvane::HashCombine{}.add(app.bundleIdentifier).add(app.displayName).add(app.conflictDescriptionKey).value;
}

std::size_t std::hash<morvane::LiveEventTapDescriptor>::operator()(const morvane::LiveEventTapDescriptor& tap) const noexcept {
    return morvane::HashCombine{}
        .add(tap.tapID)
        .add(tap.pid)
        .add(tap.bundleIdentifier)
        .add(tap.displayName)
        .add(tap.tapPoint)
        .add(tap.isActiveFilter)
        .add(tap.enabled)
        .add(tap.eventsOfInterest)
        .add(tap.minUsecLatency)
        .add(tap.avgUsecLatency)
        .add(tap.maxUsecLatency)
        .value;
}

std::size_t std::hash<morvane::ExternalEventTapConflict>::operator()(
    const morvane::ExternalEventTapConflict& conflict) const noexcept {
    morvane::HashCombine hash;
    hash.add(conflict.pid).add(conflict.bundleIdentifier).add(conflict.displayName);
    for (auto kind : conflict.overlaps) hash.add(kind);
    return hash.add(conflict.matchingTaps).value;
}
