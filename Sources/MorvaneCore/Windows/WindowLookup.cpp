#include "MorvaneCore/Windows/WindowLookup.hpp"

#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"

#include <algorithm>
#include <array>

namespace morvane {
namespace {

using platform::AccessibilityError;
using platform::AccessibilityValue;
using Raw = AXWindowAttribute<AccessibilityValue>;

const std::vector<std::string>& nodeAttributes() {
    static const std::vector<std::string> names{"AXRole", "AXSubrole", "AXMinimized", "AXPosition", "AXSize", "AXParent"};
    return names;
}

bool isWindowLikeRole(const std::optional<std::string>& role) {
    return role && (*role == "AXWindow" || *role == "AXDialog" || *role == "AXSheet" || *role == "AXSystemDialog");
}

bool isTolerated(AccessibilityError code) {
    return code == AccessibilityError::notEnoughPrecision || code == AccessibilityError::parameterizedAttributeUnsupported ||
           code == AccessibilityError::actionUnsupported || code == AccessibilityError::cannotComplete ||
           code == AccessibilityError::illegalArgument;
}

Raw entry(std::string_view name, const AXAttributeMap& map) {
    const auto it = map.find(name);
    return it == map.end() ? Raw::missing() : it->second;
}

template <typename T, typename Extract>
AXWindowAttribute<T> typed(std::string_view name, const AXAttributeMap& map, Extract extract) {
    const Raw raw = entry(name, map);
    const AccessibilityValue* value = raw.get();
    if (!value) return *raw.template withoutValue<T>();
    const Raw again = WindowLookup::attributeValue(*value);
    if (!again.isValue()) return *again.template withoutValue<T>();
    if (auto extracted = extract(*again.get())) return AXWindowAttribute<T>::value(std::move(*extracted));
    return AXWindowAttribute<T>::failed(AccessibilityError::failure);
}

template <typename T>
AXWindowAttribute<T> tolerate(AXWindowAttribute<T> attribute) {
    if (const auto code = attribute.failedCode(); code && isTolerated(*code)) return AXWindowAttribute<T>::unsupported();
    return attribute;
}

} // namespace

bool WindowLookupNode::isStandardUsable(const std::optional<WindowLookupNode>& node, bool lenient,
                                        bool acceptsUnreadableMinimized, double minimumSide) {
    if (!node || node->failure || !node->pid || *node->pid <= 0 || !node->role) return false;
    const std::string& role = *node->role;
    if (role == "AXWindow") {
        if (!node->frame) return false;
    } else {
        const bool lenientRole = role == "AXDialog" || role == "AXSheet" || role == "AXSystemDialog";
        if (!lenient || !lenientRole || !node->frame) return false;
    }
    const platform::Rect& frame = *node->frame;
    if (!isValidWindowFrame(frame) || frame.size.width < minimumSide || frame.size.height < minimumSide) return false;
    if (const std::string* subrole = node->subrole.get()) {
        if (*subrole == "AXDesktop") return false;
        if (!lenient && *subrole == "AXSystemFloatingWindow") return false;
    } else if (node->subrole.failedCode()) {
        return false;
    }
    if (const bool* minimized = node->minimized.get()) return !*minimized;
    if (node->minimized.failedCode()) return false;
    return acceptsUnreadableMinimized || node->visible == true;
}

namespace WindowLookup {

Raw attributeValue(const AccessibilityValue& value) {
    if (value.isNull()) return Raw::missing();
    if (const auto code = value.asError()) {
        if (*code == AccessibilityError::success) return Raw::failed(AccessibilityError::failure);
        return axAttributeFromError<AccessibilityValue>(*code);
    }
    return Raw::value(value);
}

AXWindowAttribute<bool> boolAttributeValue(const AccessibilityValue& value) {
    const Raw raw = attributeValue(value);
    if (!raw.isValue()) return *raw.withoutValue<bool>();
    if (const auto flag = raw.get()->asBoolean()) return AXWindowAttribute<bool>::value(*flag);
    return AXWindowAttribute<bool>::failed(AccessibilityError::failure);
}

AXAttributeMap readAttributes(const std::vector<std::string>& names, const platform::AccessibilityElement& element) {
    AXAttributeMap map;
    const auto batch = AXLive::copyMany(element, names);
    if (batch && batch->size() == names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) map.insert_or_assign(names[i], attributeValue((*batch)[i]));
        return map;
    }
    if (!batch && (batch.error() == AccessibilityError::apiDisabled || batch.error() == AccessibilityError::invalidUIElement ||
                   batch.error() == AccessibilityError::cannotComplete)) {
        // The element as a whole did not answer: asking it again name by name would only wait longer.
        for (const auto& name : names) map.insert_or_assign(name, Raw::failed(batch.error()));
        return map;
    }
    for (const auto& name : names) {
        const auto single = AXLive::copy(element, name);
        map.insert_or_assign(name, single ? attributeValue(*single) : axAttributeFromError<AccessibilityValue>(single.error()));
    }
    return map;
}

AXWindowAttribute<std::string> stringAttribute(std::string_view name, const AXAttributeMap& map) {
    return typed<std::string>(name, map, [](const AccessibilityValue& v) -> std::optional<std::string> {
        if (const std::string* s = v.asString()) return *s;
        return std::nullopt;
    });
}

AXWindowAttribute<bool> boolAttribute(std::string_view name, const AXAttributeMap& map) {
    return typed<bool>(name, map, [](const AccessibilityValue& v) { return v.asBoolean(); });
}

AXElementAttribute elementAttribute(std::string_view name, const AXAttributeMap& map) {
    return typed<platform::AccessibilityElement>(name, map, [](const AccessibilityValue& v) { return v.asElement(); });
}

AXWindowAttribute<platform::Rect> frameAttribute(const AXAttributeMap& map) {
    using R = AXWindowAttribute<platform::Rect>;
    const Raw position = entry("AXPosition", map);
    const Raw size = entry("AXSize", map);
    if (const auto code = position.failedCode()) return R::failed(*code);
    if (const auto code = size.failedCode()) return R::failed(*code);
    if (position.isUnsupported() || size.isUnsupported()) return R::unsupported();
    if (position.isMissing() || size.isMissing()) return R::missing();
    const auto origin = position.get()->asPoint();
    const auto extent = size.get()->asSize();
    if (!origin || !extent) return R::failed(AccessibilityError::failure);
    const platform::Rect frame{*origin, *extent};
    if (!isValidWindowFrame(frame)) return R::failed(AccessibilityError::failure);
    return R::value(frame);
}

WindowLookupNode makeNode(std::optional<platform::ProcessID> pid, std::optional<platform::WindowID> id,
                          std::optional<bool> visible, const AXAttributeMap& map) {
    WindowLookupNode node;
    const auto role = stringAttribute("AXRole", map);
    if (const std::string* text = role.get()) node.role = *text;
    node.subrole = stringAttribute("AXSubrole", map);
    node.minimized = boolAttribute("AXMinimized", map);
    node.parent = elementAttribute("AXParent", map);
    if (const auto frame = frameAttribute(map); frame.isValue()) node.frame = *frame.get();
    const bool windowLike = isWindowLikeRole(node.role);
    if (windowLike && node.frame) {
        node.subrole = tolerate(node.subrole);
        node.minimized = tolerate(node.minimized);
    }
    std::optional<AccessibilityError> failed = role.failedCode();
    if (windowLike) {
        for (const auto code : {node.subrole.failedCode(), node.minimized.failedCode(), entry("AXPosition", map).failedCode(),
                                entry("AXSize", map).failedCode()}) {
            if (!failed) failed = code;
        }
    }
    if (failed) node.failure = axElementFailureText(*failed);
    node.pid = pid;
    node.id = id;
    node.visible = visible;
    return node;
}

WindowLookupNode readNode(const platform::AccessibilityElement& element, const OnScreenWindows& onScreenWindows) {
    const auto pid = AXLive::owner(element);
    AXLive::setTimeout(element, 0.12);
    const AXAttributeMap map = readAttributes(nodeAttributes(), element);
    const auto id = AccessibilityWindowHelper::resolveWindowId(element, 32, 0.12);
    std::optional<bool> visible;
    if (id) {
        visible = false;
        if (pid && onScreenWindows) {
            if (const auto windows = onScreenWindows()) {
                visible = std::ranges::any_of(*windows, [&](const WindowServerWindow& w) { return w.id == *id && w.pid == *pid; });
            }
        }
    }
    return makeNode(pid, id, visible, map);
}

} // namespace WindowLookup

} // namespace morvane
