#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::platform {

// One typed value of a preference domain: a Boolean is never an integer and an integer is never
// text, so callers see exactly what the owning application stored.
class PreferenceValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PreferenceValue>;
    using Dictionary = std::map<std::string, PreferenceValue>;
    enum class Kind { boolean, integer, real, string, data, array, dictionary };

    static PreferenceValue boolean(bool value) { return make(value); }
    static PreferenceValue integer(std::int64_t value) { return make(value); }
    static PreferenceValue real(double value) { return make(value); }
    static PreferenceValue string(std::string value) { return make(std::move(value)); }
    static PreferenceValue data(Data value) { return make(std::move(value)); }
    static PreferenceValue array(Array value) { return make(std::move(value)); }
    static PreferenceValue dictionary(Dictionary value) { return make(std::move(value)); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    std::optional<bool> asBoolean() const { return copy<bool>(); }
    std::optional<std::int64_t> asInteger() const { return copy<std::int64_t>(); }
    std::optional<double> asReal() const { return copy<double>(); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Data* asData() const { return std::get_if<Data>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    // A member of a dictionary value; nothing when this is not a dictionary or has no such key.
    const PreferenceValue* member(const std::string& key) const;

    bool operator==(const PreferenceValue&) const = default;

private:
    // The order follows Kind.
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary>;
    PreferenceValue() = default;
    template <typename T>
    static PreferenceValue make(T&& value) {
        PreferenceValue result;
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
