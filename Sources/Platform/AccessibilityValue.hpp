#pragma once

#include "Platform/AccessibilityElement.hpp"
#include "Platform/AccessibilityError.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::platform {

struct AccessibilityRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AccessibilityRange&) const = default;
};

// The value of one accessibility attribute, typed as the application delivered it: a caller that
// wants a Boolean gets nothing from a number and vice versa. `null` is a delivered null value, not
// a missing one; `error` is an error value inside a batch read (it may carry any code).
class AccessibilityValue {
public:
    using Array = std::vector<AccessibilityValue>;
    enum class Kind { null, boolean, number, string, point, size, rect, range, element, array, error };

    AccessibilityValue() = default;
    static AccessibilityValue boolean(bool value) { return make(value); }
    static AccessibilityValue number(double value) { return make(value); }
    static AccessibilityValue string(std::string value) { return make(std::move(value)); }
    static AccessibilityValue point(Point value) { return make(value); }
    static AccessibilityValue size(Size value) { return make(value); }
    static AccessibilityValue rect(Rect value) { return make(value); }
    static AccessibilityValue range(AccessibilityRange value) { return make(value); }
    static AccessibilityValue element(AccessibilityElement value) { return make(value); }
    static AccessibilityValue array(Array values) { return make(std::move(values)); }
    static AccessibilityValue error(AccessibilityError code) { return make(code); }
    static AccessibilityValue elements(const std::vector<AccessibilityElement>& elements);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    std::optional<bool> asBoolean() const { return copy<bool>(); }
    std::optional<double> asNumber() const { return copy<double>(); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    std::optional<Point> asPoint() const { return copy<Point>(); }
    std::optional<Size> asSize() const { return copy<Size>(); }
    std::optional<Rect> asRect() const { return copy<Rect>(); }
    std::optional<AccessibilityRange> asRange() const { return copy<AccessibilityRange>(); }
    std::optional<AccessibilityElement> asElement() const { return copy<AccessibilityElement>(); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    std::optional<AccessibilityError> asError() const { return copy<AccessibilityError>(); }
    // The array as elements; nothing when this is not an array or an entry is not an element.
    std::optional<std::vector<AccessibilityElement>> asElements() const;

    bool operator==(const AccessibilityValue&) const = default;

private:
    // The order follows Kind.
    using Storage = std::variant<std::monostate, bool, double, std::string, Point, Size, Rect, AccessibilityRange,
                                 AccessibilityElement, Array, AccessibilityError>;
    template <typename T>
    static AccessibilityValue make(T&& value) {
        AccessibilityValue result;
        result.storage_.template emplace<std::decay_t<T>>(std::forward<T>(value));
        return result;
    }
    template <typename T>
    std::optional<T> copy() const {
        if (const T* value = std::get_if<T>(&storage_)) return *value;
        return std::nullopt;
    }

    Storage storage_;
};

} // namespace morvane::platform
