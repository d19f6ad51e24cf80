#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "Platform/Accessibility.hpp"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// The result of reading one accessibility attribute of another application's element.
template <typename Value>
struct AXWindowAttribute {
    // The read failed with this code, or succeeded with a value of the wrong type (then `failure`).
    struct Failed {
        platform::AccessibilityError code = platform::AccessibilityError::failure;
        bool operator==(const Failed&) const = default;
    };
    // The element does not support the attribute.
    struct Unsupported {
        bool operator==(const Unsupported&) const = default;
    };
    // The attribute exists but has no value.
    struct Missing {
        bool operator==(const Missing&) const = default;
    };

    std::variant<Value, Failed, Unsupported, Missing> storage = Missing{};

    static AXWindowAttribute value(Value v) { return {std::variant<Value, Failed, Unsupported, Missing>(std::in_place_index<0>, std::move(v))}; }
    static AXWindowAttribute failed(platform::AccessibilityError code) { return {Failed{code}}; }
    static AXWindowAttribute unsupported() { return {Unsupported{}}; }
    static AXWindowAttribute missing() { return {Missing{}}; }

    bool isValue() const { return storage.index() == 0; }
    const Value* get() const { return storage.index() == 0 ? &std::get<0>(storage) : nullptr; }
    std::optional<platform::AccessibilityError> failedCode() const {
        if (const auto* f = std::get_if<Failed>(&storage)) return f->code;
        return std::nullopt;
    }
    bool isUnsupported() const { return std::holds_alternative<Unsupported>(storage); }
    bool isMissing() const { return std::holds_alternative<Missing>(storage); }

    // The same non-value case for another value type (a value gives nothing).
    template <typename Other>
    std::optional<AXWindowAttribute<Other>> withoutValue() const {
        if (const auto code = failedCode()) return AXWindowAttribute<Other>::failed(*code);
        if (isUnsupported()) return AXWindowAttribute<Other>::unsupported();
        if (isMissing()) return AXWindowAttribute<Other>::missing();
        return std::nullopt;
    }

    bool operator==(const AXWindowAttribute&) const = default;
};

using AXElementAttribute = AXWindowAttribute<platform::AccessibilityElement>;
using AXElementListAttribute = AXWindowAttribute<std::vector<platform::AccessibilityElement>>;

// The largest element list the window layer accepts from another application.
inline constexpr std::size_t maxAcceptedElementArray = 400;

// The list of elements in a raw value: none unless it is an array of at most 400 entries that are
// all elements (an empty array is an empty list).
std::optional<std::vector<platform::AccessibilityElement>> axElementArray(const platform::AccessibilityValue* value);

// The non-value cases of a read's error code: no value → missing; attribute unsupported and not
// implemented → unsupported; everything else → failed with the code.
template <typename Value>
AXWindowAttribute<Value> axAttributeFromError(platform::AccessibilityError error) {
    using E = platform::AccessibilityError;
    switch (error) {
    case E::noValue: return AXWindowAttribute<Value>::missing();
    case E::attributeUnsupported:
    case E::notImplemented: return AXWindowAttribute<Value>::unsupported();
    default: return AXWindowAttribute<Value>::failed(error);
    }
}

// One read of an element-valued attribute; a successful read of something else is failed(-25200).
AXElementAttribute axElementAttribute(const platform::AccessibilityResult<platform::AccessibilityValue>& read);
// One read of an element-list attribute ("AXWindows", "AXChildren"), through axElementArray.
AXElementListAttribute axElementListAttribute(const platform::AccessibilityResult<platform::AccessibilityValue>& read);

// The localized outcome text of a window-layer key, in the interface language active now.
std::string windowOutcomeText(std::string_view key);

// The outcome of a failed read of an element a window action depends on: invalid element → "target
// changed", API disabled → permission, anything else (success included) → unresponsive.
ActionExecutionResult axElementFailureText(platform::AccessibilityError error);
// The outcome of one state-changing call: success → submitted; refused codes → "not supported";
// API disabled → permission; invalid element → "target changed"; anything else → indeterminate.
ActionExecutionResult axMutationFailureText(platform::AccessibilityError error);

// Attribute unsupported, action unsupported, not implemented: the codes that let a state-changing
// operation try its next means.
bool isUnsupportedMutationCode(platform::AccessibilityError error);

} // namespace morvane
