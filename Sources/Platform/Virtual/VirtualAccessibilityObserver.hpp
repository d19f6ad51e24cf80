#pragma once

#include "Platform/Accessibility.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

class VirtualAccessibility;

// An observer of one application of the virtual desktop: its registrations, and the callback the
// virtual accessibility calls on the main loop.
class VirtualAccessibilityObserver final : public AccessibilityObserver {
public:
    VirtualAccessibilityObserver(std::weak_ptr<VirtualAccessibility> owner, ProcessID pid, Callback callback);

    ProcessID pid() const override { return pid_; }
    AccessibilityError addNotification(const AccessibilityElement& element, std::string_view notification) override;
    AccessibilityError removeNotification(const AccessibilityElement& element, std::string_view notification) override;

    // A registration on the element itself, or on its application, receives the notification.
    bool wants(const AccessibilityElement& element, std::string_view notification) const;
    void deliver(const AccessibilityElement& element, const std::string& notification) const;

private:
    struct Registration {
        AccessibilityElement element;
        std::string notification;
        bool operator==(const Registration&) const = default;
    };

    // Registering is a message to the application like any other: it can fail or time out.
    std::optional<AccessibilityError> check(const AccessibilityElement& element, std::string_view notification);

    const std::weak_ptr<VirtualAccessibility> owner_;
    const ProcessID pid_;
    const Callback callback_;
    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
};

} // namespace morvane::platform
