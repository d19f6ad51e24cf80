/*
 * Converts between an array value and a plain list of elements, in both directions.
 */
#include "Platform/AccessibilityValue.hpp"

namespace morvane::platform {

AccessibilityValue AccessibilityValue::elements(const std::vector<AccessibilityElement>& elements) {
    Array values;
    values.reserve(elements.size());
    for (const auto& e : elements) values.push_back(element(e));
    return array(std::move(values));
}

std::optional<std::vector<AccessibilityElement>> AccessibilityValue::asElements() const {
    const Array* values = asArray();
    if (!values) return std::nullopt;
    std::vector<AccessibilityElement> result;
    result.reserve(values->size());
    for (const auto& value : *values) {
        const auto e = value.asElement();
        // One entry of another kind rejects the whole array instead of being skipped; an empty
        // array still gives an empty list, not nullopt.
        if (!e) return std::nullopt;
        result.push_back(*e);
    }
    return result;
}

} // namespace morvane::platform
