/*
 * Keeps the registrations of one observer and decides which notifications reach it. Adding and
 * removing both pass through check first and only then take mutex_ to touch the list, so the lock
 * is not held while the owner is asked about the element. wants tells whether some registration
 * matches, and deliver runs the callback without asking that question again, so a caller has to
 * ask it first.
 */
#include "Platform/Virtual/VirtualAccessibilityObserver.hpp"

#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualAccessibilityDetail.hpp"

#include <algorithm>

namespace morvane::platform {

using Error = AccessibilityError;

VirtualAccessibilityObserver::VirtualAccessibilityObserver(std::weak_ptr<VirtualAccessibility> owner, ProcessID pid,
                                                           Callback callback)
    : owner_(std::move(owner)), pid_(pid), callback_(std::move(callback)) {}

AccessibilityError VirtualAccessibilityObserver::addNotification(const AccessibilityElement& element,
                                                                 std::string_view notification) {
    if (auto failure = check(element, notification)) return *failure;
    const Registration registration{element, std::string(notification)};
    std::lock_guard lock(mutex_);
    // Two registrations are equal when both element and notification match, so one element can be
    // listed under several notifications but not twice under the same one.
    if (std::ranges::find(registrations_, registration) != registrations_.end())
        return Error::notificationAlreadyRegistered;
    registrations_.push_back(registration);
    return Error::success;
}

AccessibilityError VirtualAccessibilityObserver::removeNotification(const AccessibilityElement& element,
                                                                    std::string_view notification) {
    if (auto failure = check(element, notification)) return *failure;
    std::lock_guard lock(mutex_);
    // addNotification lets no duplicates in, so the count erased is 0 or 1.
    const auto removed = std::erase(registrations_, Registration{element, std::string(notification)});
    return removed ? Error::success : Error::notificationNotRegistered;
}

bool VirtualAccessibilityObserver::wants(const AccessibilityElement& element, std::string_view notification) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(registrations_, [&](const Registration& r) {
        return r.notification == notification && (r.element == element || r.element.isApplication());
    });
}

// mutex_ is not held here, so the callback may add or remove registrations without blocking on it.
void VirtualAccessibilityObserver::deliver(const AccessibilityElement& element, const std::string& notification) const {
    callback_(element, notification);
}

std::optional<AccessibilityError> VirtualAccessibilityObserver::check(const AccessibilityElement& element,
                                                                      std::string_view notification) {
    // Holding the shared pointer for the whole check keeps the owner alive from message through
    // resolve.
    auto owner = owner_.lock();
    if (!owner) return Error::invalidUIElementObserver;
    if (element.pid != pid_) return Error::illegalArgument;
    if (!virtual_accessibility::supportedNotifications().contains(notification)) return Error::notificationUnsupported;
    if (auto failure = owner->message(element, pid_)) return *failure;
    if (auto target = owner->resolve(element); !target) return target.error();
    return std::nullopt;
}

} // namespace morvane::platform
