#include "Platform/Platform.hpp"

#include <mutex>
#include <utility>

namespace morvane::platform {

namespace {

// Neither is ever destroyed: the installed services live until the process ends, so none of
// their destructors runs while other statics (and the threads still reading them) are going away.
std::mutex& servicesMutex() {
    static auto* const mutex = new std::mutex();
    return *mutex;
}

std::shared_ptr<const Services>& installedServices() {
    static auto* const current = new std::shared_ptr<const Services>(std::make_shared<const Services>());
    return *current;
}

} // namespace

void install(Services services) {
    auto next = std::make_shared<const Services>(std::move(services));
    std::shared_ptr<const Services> previous;
    {
        std::lock_guard lock(servicesMutex());
        previous = std::exchange(installedServices(), std::move(next));
    }
    // `previous` is released here, outside the lock: its services' destructors may call out.
}

std::shared_ptr<const Services> services() {
    std::lock_guard lock(servicesMutex());
    return installedServices();
}

} // namespace morvane::platform
