#include "Platform/Platform.hpp"

#include "Platform/Host/PublishedPointer.hpp"

#include <utility>

namespace morvane::platform {

namespace {

// Never destroyed: the installed services live until the process ends, so none of their
// destructors runs while other statics (and the threads still reading them) are going away.
// The tap thread asks for the set at nearly every step of an event: it is handed over without a
// mutex round.
PublishedPointer<const Services>& installedServices() {
    static auto* const current = new PublishedPointer<const Services>(std::make_shared<const Services>());
    return *current;
}

} // namespace

void install(Services services) {
    auto next = std::make_shared<const Services>(std::move(services));
    // `previous` is released here, outside the exchange: its services' destructors may call out.
    const auto previous = installedServices().exchange(std::move(next));
}

std::shared_ptr<const Services> services() { return installedServices().load(); }

} // namespace morvane::platform
