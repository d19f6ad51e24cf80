#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace morvane::platform {

// Typed reads of one scenario object: a missing (or null) key gives nothing, a key of the wrong
// kind fails naming its path. Booleans are never read as numbers.
class ScenarioReader {
public:
    template <typename T>
    using Result = std::expected<T, std::string>;

    ScenarioReader(const nlohmann::json& object, std::string path) : object_(object), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    const nlohmann::json* find(const std::string& key) const {
        const auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }
    std::string wrongType(const std::string& key, const char* expected) const { return at(key) + ": expected " + expected; }

    Result<std::optional<double>> number(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_number()) return std::unexpected(wrongType(key, "a number"));
        return value->get<double>();
    }
    Result<std::optional<std::int64_t>> integer(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_number_integer()) return std::unexpected(wrongType(key, "an integer"));
        return value->get<std::int64_t>();
    }
    Result<std::optional<bool>> boolean(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) return std::unexpected(wrongType(key, "a Boolean"));
        return value->get<bool>();
    }
    Result<std::optional<std::string>> string(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return std::unexpected(wrongType(key, "a string"));
        return value->get<std::string>();
    }
    // An array of objects or of strings is checked by the caller, entry by entry.
    Result<const nlohmann::json*> array(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return nullptr;
        if (!value->is_array()) return std::unexpected(wrongType(key, "an array"));
        return value;
    }
    Result<std::optional<ScenarioReader>> object(const std::string& key) const {
        const auto* value = find(key);
        if (!value) return std::optional<ScenarioReader>{};
        if (!value->is_object()) return std::unexpected(wrongType(key, "an object"));
        return std::optional<ScenarioReader>{ScenarioReader(*value, at(key))};
    }

private:
    const nlohmann::json& object_;
    std::string path_;
};

} // namespace morvane::platform
