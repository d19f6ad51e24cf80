#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// Typed reads of one scenario object: a missing (or null) key gives nothing (or the fallback the
// caller names), a key of the wrong kind fails naming its path. Booleans are never read as numbers.
class ScenarioReader {
public:
    template <typename T>
    using Result = std::expected<T, std::string>;

    ScenarioReader(const nlohmann::json& object, std::string path) : object_(object), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    const nlohmann::json* find(const std::string& key) const;
    std::string wrongType(const std::string& key, const char* expected) const { return at(key) + ": expected " + expected; }

    Result<std::optional<double>> number(const std::string& key) const;
    // `Json` only defers the use of the JSON type to the reading .cpp file, which sees all of it.
    template <typename Int = std::int64_t, typename Json = nlohmann::json>
    Result<std::optional<Int>> integer(const std::string& key) const {
        const Json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_number_integer()) return std::unexpected(wrongType(key, "an integer"));
        return value->template get<Int>();
    }
    Result<std::optional<bool>> boolean(const std::string& key) const;
    Result<std::optional<std::string>> string(const std::string& key) const;

    // The same reads with the value a missing key stands for.
    Result<double> number(const std::string& key, double fallback) const {
        return orFallback(number(key), fallback);
    }
    template <typename Int>
    Result<Int> integer(const std::string& key, Int fallback) const {
        return orFallback(integer<Int>(key), fallback);
    }
    Result<bool> boolean(const std::string& key, bool fallback) const {
        return orFallback(boolean(key), fallback);
    }
    Result<std::string> string(const std::string& key, std::string fallback) const {
        return orFallback(string(key), std::move(fallback));
    }

    // An array of objects is checked by the caller, entry by entry.
    Result<const nlohmann::json*> array(const std::string& key) const;
    // An array of strings; a missing key is an empty list.
    Result<std::vector<std::string>> strings(const std::string& key) const;
    Result<std::optional<ScenarioReader>> object(const std::string& key) const;

private:
    template <typename T>
    static Result<T> orFallback(Result<std::optional<T>> read, T fallback) {
        if (!read) return std::unexpected(std::move(read.error()));
        return std::move(*read).value_or(std::move(fallback));
    }

    const nlohmann::json& object_;
    std::string path_;
};

} // namespace morvane::platform

// Binds `var` to the value of `expr`, a ScenarioReader::Result, or returns its failure from the
// enclosing function (whose result has the same error type).
#define SCENARIO_READ(var, expr)                                                  \
    auto var##_read = (expr);                                                     \
    if (!var##_read) return std::unexpected(std::move(var##_read.error()));       \
    auto& var = *var##_read
