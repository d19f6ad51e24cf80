#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/Virtual/VirtualAccessibilityModel.hpp"
#include "Platform/Virtual/VirtualModel.hpp"

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvane::platform {

class VirtualDesktop;
struct DesktopChange;
class VirtualAccessibilityObserver;

// The accessibility of the virtual desktop. Each application's tree is its application element,
// its windows (taken live from the desktop's window model, with their title-bar buttons), its menu
// bar and the elements a test or scenario adds. A window closed through its close button leaves the
// desktop's window list too, and every change of the model that a real desktop announces reaches
// the observers, on the main loop.
//
// Messages take the application's latency on the installed clock; a hung application answers
// cannotComplete once the element's messaging time-out has passed.
class VirtualAccessibility final : public Accessibility, public std::enable_shared_from_this<VirtualAccessibility> {
public:
    // The messaging time-out of elements that have none of their own, until changed.
    static constexpr double defaultMessagingTimeout = 6.0;

    static std::shared_ptr<VirtualAccessibility> create(std::weak_ptr<VirtualDesktop> desktop);
    ~VirtualAccessibility() override;

    // ---- Accessibility
    AccessibilityResult<ProcessID> processIdentifier(const AccessibilityElement& element) override;
    AccessibilityError setMessagingTimeout(const AccessibilityElement& element, double seconds) override;
    AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element) override;
    AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute) override;
    AccessibilityResult<std::vector<AccessibilityValue>> attributeValues(const AccessibilityElement& element,
                                                                         const std::vector<std::string>& attributes,
                                                                         bool stopOnError) override;
    AccessibilityResult<bool> isAttributeSettable(const AccessibilityElement& element,
                                                  std::string_view attribute) override;
    AccessibilityError setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                         const AccessibilityValue& value) override;
    AccessibilityResult<std::vector<std::string>> actionNames(const AccessibilityElement& element) override;
    AccessibilityError performAction(const AccessibilityElement& element, std::string_view action) override;
    AccessibilityResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& element,
                                                                Point point) override;
    AccessibilityResult<WindowID> windowNumber(const AccessibilityElement& element) override;
    AccessibilityResult<std::shared_ptr<AccessibilityObserver>> createObserver(
        ProcessID pid, AccessibilityObserver::Callback callback) override;

    // ---- Building the trees (tests, scenarios)
    // Whether the process is trusted; untrusted, every message answers apiDisabled.
    void setTrustCheck(std::function<bool()> isTrusted);
    void setApplicationBehavior(ProcessID pid, AccessibilityBehavior behavior);
    // Overrides the application's behaviour for one element.
    void setElementBehavior(const AccessibilityElement& element, AccessibilityBehavior behavior);
    void configureWindow(WindowID window, WindowAccessibility configuration);
    // The element of a desktop window; nothing for a window the desktop does not have.
    std::optional<AccessibilityElement> windowElement(WindowID window);
    std::optional<AccessibilityElement> titleBarButton(WindowID window, TitleBarButton button);
    // Adds `spec` (and its children) under `parent`: an application, a window or an added element.
    std::optional<AccessibilityElement> addElement(const AccessibilityElement& parent, const AccessibilityNodeSpec& spec);
    // Removes an added element and its children, announcing it destroyed.
    bool removeElement(const AccessibilityElement& element);
    // Replaces the application's menu bar with these menus (see AccessibilityNodeSpec::menuBarMenu).
    AccessibilityElement setMenuBar(ProcessID pid, const std::vector<AccessibilityNodeSpec>& menus);
    // Changes an attribute of an added element as its application would, announcing value and
    // title changes.
    bool changeAttribute(const AccessibilityElement& element, const std::string& attribute, AccessibilityValue value);
    // The element with keyboard focus inside the application.
    bool setFocusedElement(ProcessID pid, std::optional<AccessibilityElement> element);
    // The added element of the application whose "AXIdentifier" is `identifier`.
    std::optional<AccessibilityElement> elementWithIdentifier(ProcessID pid, const std::string& identifier) const;
    // Children of an element (as added), for walking the tree in tests.
    std::vector<AccessibilityElement> children(const AccessibilityElement& element);
    // The actions applications received, oldest first.
    std::vector<PerformedAccessibilityAction> performedActions() const;
    // Posts a notification about an element to the observers of its application.
    void announce(const AccessibilityElement& element, std::string notification);

private:
    friend class VirtualAccessibilityObserver;

    struct Node {
        enum class Kind { window, titleBarButton, added };
        ProcessID pid = 0;
        std::uint64_t parent = 0; // 0: the application element
        WindowID window = 0;      // the window the node is, or lies in; 0: outside windows
        Kind kind = Kind::added;
        TitleBarButton button = TitleBarButton::close;
        AccessibilityNodeSpec spec; // its children live in `children`
        std::vector<std::uint64_t> children;
    };
    struct WindowState {
        std::map<TitleBarButton, std::uint64_t> buttons;
        std::optional<Rect> zoomRestore;
        std::optional<Rect> fullScreenRestore;
    };
    struct ApplicationState {
        std::optional<std::uint64_t> menuBar;
        std::vector<std::uint64_t> children; // added directly under the application
        std::optional<AccessibilityElement> focusedElement;
        std::map<std::string, AccessibilityValue> attributes; // written by callers (AXEnhancedUserInterface...)
    };
    // What an element is at the moment of one call.
    struct Target {
        AccessibilityElement element;
        std::optional<Node> node; // none: the system-wide or an application element
        std::optional<VirtualApplication> application;
        std::optional<VirtualWindow> window; // the window the element is or lies in
    };

    explicit VirtualAccessibility(std::weak_ptr<VirtualDesktop> desktop);
    void attach();
    void handleChange(const DesktopChange& change);

    // Sends one message to the application that answers for `element`: the trust check, the
    // application's life, its latency and time-out, and its forced error. Nothing when it answered.
    // `waiter`, when given, is the element whose messaging time-out the caller waits with (the
    // system-wide element of a hit test asks the application under the point).
    std::optional<AccessibilityError> message(const AccessibilityElement& element, ProcessID pid, bool batch = false,
                                              const AccessibilityElement* waiter = nullptr);
    // What `element` is now; invalidUIElement when it no longer exists.
    AccessibilityResult<Target> resolve(const AccessibilityElement& element);
    std::map<std::string, AccessibilityValue> attributesOf(const Target& target);
    std::set<std::string> settableOf(const Target& target);
    std::vector<std::string> actionsOf(const Target& target);
    AccessibilityError setWindowAttribute(const Target& target, std::string_view attribute, const AccessibilityValue& value);
    AccessibilityError pressTitleBarButton(const Target& target);
    std::optional<AccessibilityElement> deepestAt(const VirtualWindow& window, Point point);

    std::uint64_t addNodeLocked(ProcessID pid, std::uint64_t parent, WindowID window, const AccessibilityNodeSpec& spec);
    void removeNodeLocked(std::uint64_t token, std::vector<std::uint64_t>& removed);
    std::uint64_t windowTokenLocked(WindowID window, ProcessID pid);
    std::uint64_t buttonTokenLocked(WindowID window, ProcessID pid, TitleBarButton button);
    void forgetWindowLocked(WindowID window);
    void forgetApplicationLocked(ProcessID pid);

    const std::weak_ptr<VirtualDesktop> desktop_;
    std::uint64_t changeObserver_ = 0;

    mutable std::mutex mutex_;
    std::function<bool()> isTrusted_;
    double globalTimeout_ = defaultMessagingTimeout;
    std::unordered_map<AccessibilityElement, double> timeouts_;
    std::unordered_map<ProcessID, AccessibilityBehavior> applicationBehavior_;
    std::unordered_map<AccessibilityElement, AccessibilityBehavior> elementBehavior_;
    std::unordered_map<std::uint64_t, Node> nodes_;
    std::unordered_map<WindowID, std::uint64_t> windowTokens_;
    std::unordered_map<WindowID, WindowAccessibility> windowConfiguration_;
    std::unordered_map<WindowID, WindowState> windowState_;
    std::unordered_map<ProcessID, ApplicationState> applications_;
    std::vector<std::weak_ptr<VirtualAccessibilityObserver>> observers_;
    std::vector<PerformedAccessibilityAction> performed_;
    std::uint64_t nextToken_ = 1;
};

} // namespace morvane::platform
