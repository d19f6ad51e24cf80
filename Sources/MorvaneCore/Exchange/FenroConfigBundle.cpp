/*
 * Turns an export bundle into JSON and back, checking both directions before a result is handed
 * out. Encoding takes the configuration first and then the date; decoding reads the keys in turn
 * and stops at the first failure. The date goes through one text form, written in whole seconds,
 * so a fraction in exportedAt does not survive a round trip.
 */
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace morvane {

namespace Coding = ConfigurationCoding;

std::string FenroConfigBundle::formatDate(double seconds) {
    // Floor rather than a plain cast, which rounds towards zero: -0.5 becomes -1 and prints as
    // 23:59:59 on 1969-12-31.
    const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<double> FenroConfigBundle::parseDate(std::string_view text) {
    const std::string owned(text);
    std::tm parts{};
    int consumed = 0;
    // The widths are only upper limits for sscanf, so the count of 19 characters is what refuses
    // short fields such as "2026-1-2T".
    if (std::sscanf(owned.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 || consumed != 19) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(19);
    double fraction = 0;
    if (rest.starts_with('.')) {
        std::size_t digits = 1;
        double scale = 0.1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            // ".25" adds 2 * 0.1 and 5 * 0.01; a point without digits is refused below.
            fraction += (rest[digits] - '0') * scale;
            scale /= 10;
            ++digits;
        }
        if (digits == 1) return std::nullopt;
        rest.remove_prefix(digits);
    }
    if (rest != "Z") return std::nullopt;
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return static_cast<double>(::timegm(&parts)) + fraction;
}

std::expected<nlohmann::json, ConfigurationCodingError> FenroConfigBundle::encode() const {
    auto encodedConfig = config.encode();
    if (!encodedConfig) return std::unexpected(encodedConfig.error().inside("config"));
    // Must come before formatDate, whose cast to time_t is undefined for NaN or infinity.
    if (!std::isfinite(exportedAt)) {
        return std::unexpected(
            ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "exportedAt", "Date is not a finite number"));
    }
    return nlohmann::json{{"schemaVersion", schemaVersion}, {"exportedAt", formatDate(exportedAt)}, {"config", std::move(*encodedConfig)}};
}

std::expected<FenroConfigBundle, ConfigurationCodingError> FenroConfigBundle::decode(const nlohmann::json& json) {
    try {
        const auto& object = Coding::requireObject(json);
        FenroConfigBundle bundle;
        Coding::readRequired(object, "schemaVersion", [&](const auto& value) { bundle.schemaVersion = Coding::decodeInt64(value); });
        Coding::readRequired(object, "exportedAt", [&](const auto& value) {
            const auto date = parseDate(Coding::decodeString(value));
            if (!date) Coding::dataCorrupted("Expected date string to be ISO8601-formatted.");
            bundle.exportedAt = *date;
        });
        Coding::readRequired(object, "config", [&](const auto& value) {
            auto decoded = AppConfig::decode(value);
            // AppConfig::decode returns its error; throwing it sends it through the same catch as
            // the other keys.
            if (!decoded) throw decoded.error();
            bundle.config = std::move(*decoded);
        });
        return bundle;
    } catch (const ConfigurationCodingError& error) {
        return std::unexpected(error);
    }
}

} // namespace morvane
