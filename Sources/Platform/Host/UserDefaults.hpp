#pragma once

#include "Platform/Host/PosixError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// Small typed settings of one domain, kept as one JSON object in `<directory>/<domain>.json`.
// Each value keeps its JSON type: a Boolean never reads as a number nor a number as a Boolean.
// Registered defaults answer for keys the file does not hold and are never written. Every change
// replaces the file atomically before the setter returns; a change that cannot be written is
// undone and reported. Thread-safe; readers never wait for the disk.
class UserDefaults {
public:
    static constexpr std::string_view standardDomain = "fenro";
    static constexpr std::string_view globalDomainName = "global";

    // The application's own domain.
    static UserDefaults& standard();
    // Settings shared by every application of the user; "AppleLanguages" is registered there
    // from the user's locale settings.
    static UserDefaults& global();
    // Replaces standard() and global() (tests point them at a folder of their own); a null
    // pointer restores the default. References handed out before stay valid.
    static void installStandard(std::shared_ptr<UserDefaults> defaults);
    static void installGlobal(std::shared_ptr<UserDefaults> defaults);
    // $XDG_CONFIG_HOME/fenro
    static std::filesystem::path defaultDirectory();

    explicit UserDefaults(std::string domain, std::filesystem::path directory = defaultDirectory());
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    ~UserDefaults();

    const std::string& domain() const { return domain_; }
    const std::filesystem::path& filePath() const { return path_; }

    std::optional<bool> boolValue(std::string_view key) const;
    // Integers, and floating-point numbers without a fraction that fit.
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    // None unless every element is a string.
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;
    // Bytes stored as a base64 string.
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view key) const;
    std::optional<nlohmann::json> objectValue(std::string_view key) const;
    // The value as stored, or the registered default, of whatever type.
    std::optional<nlohmann::json> value(std::string_view key) const;
    bool contains(std::string_view key) const;

    PosixResult<void> setBool(std::string_view key, bool value);
    PosixResult<void> setInteger(std::string_view key, std::int64_t value);
    // Non-finite numbers fail with EINVAL: JSON has no form for them.
    PosixResult<void> setDouble(std::string_view key, double value);
    PosixResult<void> setString(std::string_view key, std::string value);
    PosixResult<void> setStringArray(std::string_view key, std::vector<std::string> value);
    PosixResult<void> setData(std::string_view key, const std::vector<std::uint8_t>& value);
    // Fails with EINVAL unless `value` is an object without non-finite numbers.
    PosixResult<void> setObject(std::string_view key, nlohmann::json value);
    // Reveals the registered default, if any.
    PosixResult<void> remove(std::string_view key);

    // Merges `defaults` (a JSON object) into the registered defaults, in memory only.
    void registerDefaults(const nlohmann::json& defaults);
    // Reads the file again, dropping what is in memory.
    void reload();

private:
    PosixResult<void> store(std::string_view key, std::optional<nlohmann::json> value);
    void load();

    std::string domain_;
    std::filesystem::path directory_;
    std::filesystem::path path_;
    // Serialises writers so the file always ends up holding the latest state.
    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    // The stored and the registered values (guarded by mutex_); apart, so that this header needs
    // only the JSON declarations.
    struct Values;
    std::unique_ptr<Values> values_;
    // The file existed but held no JSON object: it is kept aside before the first write.
    bool keepUnreadableFile_ = false;
};

} // namespace morvane::platform
