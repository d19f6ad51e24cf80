#pragma once

#include "Platform/AccessibilityElement.hpp"
#include "Platform/AccessibilityError.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

template <typename T>
using AccessibilityResult = std::expected<T, AccessibilityError>;

// Receives the notifications one application posts about its elements. Notifications are
// delivered on the main loop, for as long as someone holds the observer.
class AccessibilityObserver {
public:
    // (the element the notification is about, the notification name)
    using Callback = std::function<void(const AccessibilityElement& element, const std::string& notification)>;

    virtual ~AccessibilityObserver() = default;
    virtual ProcessID pid() const = 0;
    // Registering on the application element receives the notification for every element of the
    // application; on another element, only for that element. Both are messages to the
    // application and can time out like any other.
    virtual AccessibilityError addNotification(const AccessibilityElement& element, std::string_view notification) = 0;
    virtual AccessibilityError removeNotification(const AccessibilityElement& element, std::string_view notification) = 0;
};

// A pop-up of another program open now: a window laid over the others that the window manager
// does not manage (an open menu, also a tooltip), and where it is.
struct OpenPopUp {
    ProcessID pid = 0;
    std::uint64_t window = 0;
    Rect frame;
    bool operator==(const OpenPopUp&) const = default;
};

// A menu item an application shows now, with its box (window-server coordinates).
struct ShownMenuItem {
    AccessibilityElement element;
    Rect box;
};

// Other applications' interface elements: reading and writing their attributes, performing their
// actions and observing their notifications. Every call except `processIdentifier` and
// `setMessagingTimeout` is a message to the application that owns the element: it blocks the
// calling thread until the application answers or the element's messaging time-out expires
// (`cannotComplete`). Any thread may call.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    static AccessibilityElement systemWideElement() { return AccessibilityElement::systemWide(); }
    static AccessibilityElement applicationElement(ProcessID pid) { return AccessibilityElement::application(pid); }

    virtual AccessibilityResult<ProcessID> processIdentifier(const AccessibilityElement& element) = 0;
    // Sticky: applies to every later message sent to this element. 0 returns the element to the
    // global time-out; on the system-wide element it sets the global time-out (0 restores the
    // default). A negative time-out is an illegal argument.
    virtual AccessibilityError setMessagingTimeout(const AccessibilityElement& element, double seconds) = 0;

    virtual AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element,
                                                                   std::string_view attribute) = 0;
    // One message for all names. Each entry is the attribute's value or an error value carrying why
    // it has none. With `stopOnError` the first failing attribute fails the whole call instead.
    virtual AccessibilityResult<std::vector<AccessibilityValue>> attributeValues(
        const AccessibilityElement& element, const std::vector<std::string>& attributes, bool stopOnError) = 0;
    // How many elements an element-list attribute (AXChildren) holds, and a run of them from
    // `index`: a list of a hundred thousand rows is counted and sampled instead of sent whole. An
    // attribute that is not a list of elements answers `illegalArgument`. These defaults read the
    // whole list; a backend that can count without it does.
    virtual AccessibilityResult<std::size_t> attributeValueCount(const AccessibilityElement& element, std::string_view attribute) {
        auto value = attributeValue(element, attribute);
        if (!value) return std::unexpected(value.error());
        const auto elements = value->asElements();
        if (!elements) return std::unexpected(AccessibilityError::illegalArgument);
        return elements->size();
    }
    virtual AccessibilityResult<std::vector<AccessibilityElement>> attributeElements(const AccessibilityElement& element,
                                                                                    std::string_view attribute, std::size_t index,
                                                                                    std::size_t maxValues) {
        auto value = attributeValue(element, attribute);
        if (!value) return std::unexpected(value.error());
        auto elements = value->asElements();
        if (!elements) return std::unexpected(AccessibilityError::illegalArgument);
        if (index >= elements->size()) return std::vector<AccessibilityElement>{};
        const auto end = index + std::min(maxValues, elements->size() - index);
        return std::vector<AccessibilityElement>(elements->begin() + static_cast<std::ptrdiff_t>(index),
                                                 elements->begin() + static_cast<std::ptrdiff_t>(end));
    }
    virtual AccessibilityResult<bool> isAttributeSettable(const AccessibilityElement& element,
                                                          std::string_view attribute) = 0;
    virtual AccessibilityError setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                 const AccessibilityValue& value) = 0;

    virtual AccessibilityResult<std::vector<std::string>> actionNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityError performAction(const AccessibilityElement& element, std::string_view action) = 0;

    // The deepest element at a point (window-server coordinates): of any application when asked
    // of the system-wide element, else of the element's application.
    virtual AccessibilityResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& element,
                                                                        Point point) = 0;
    // The pop-ups of other programs open now, the one on top first: one question to the window
    // server, none to an application. A backend that cannot tell answers `attributeUnsupported`.
    virtual AccessibilityResult<std::vector<OpenPopUp>> openPopUps() {
        return std::unexpected(AccessibilityError::attributeUnsupported);
    }
    // The menu items application `pid` shows now, each with its box: the items of its open menus
    // and the titles of its menu bar, read within `timeout` seconds in all. A backend that cannot
    // tell answers `attributeUnsupported`.
    virtual AccessibilityResult<std::vector<ShownMenuItem>> shownMenuItems(ProcessID, double /*timeout*/) {
        return std::unexpected(AccessibilityError::attributeUnsupported);
    }
    // The window-server window number of a window element; other elements answer `failure`, and
    // callers walk up to their window.
    virtual AccessibilityResult<WindowID> windowNumber(const AccessibilityElement& element) = 0;

    virtual AccessibilityResult<std::shared_ptr<AccessibilityObserver>> createObserver(
        ProcessID pid, AccessibilityObserver::Callback callback) = 0;

    // Why the elements inside other applications' windows cannot be read right now (in English,
    // for the log), or nothing when they can. Menus an application exports on the session bus
    // are read either way.
    virtual std::optional<std::string> unavailableReason() { return std::nullopt; }
};

} // namespace morvane::platform
