#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The versioned export file: a configuration with the format version and the moment it was
// written. All three keys are required when reading.
struct FenroConfigBundle {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    // Seconds since 1970-01-01 UTC; written as an ISO-8601 UTC date ("2026-12-19T05:46:42Z").
    double exportedAt = 0;
    AppConfig config;

    std::expected<nlohmann::json, ConfigurationCodingError> encode() const;
    static std::expected<FenroConfigBundle, ConfigurationCodingError> decode(const nlohmann::json& json);

    // The ISO-8601 form of the date, whole seconds in UTC, and its reading (fractional seconds
    // accepted); none for text of another form.
    static std::string formatDate(double seconds);
    static std::optional<double> parseDate(std::string_view text);

    bool operator==(const FenroConfigBundle&) const = default;
};

} // namespace morvane
