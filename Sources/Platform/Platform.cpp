#include "Platform/Platform.hpp"

#include <mutex>
#include <utility>

namespace morvane::platform {

namespace {

std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Services>& installedServices() {
    static std::shared_ptr<const Services> current = std::make_shared<const Services>();
    return current;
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
