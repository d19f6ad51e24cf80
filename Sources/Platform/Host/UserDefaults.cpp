/*
 * Keeps settings as one JSON object per domain, in memory and in a file named after the domain.
 * Lookups try the stored values first and then the registered defaults, which are never written to
 * the file. Each setter ends in store, which changes memory, writes the whole object out and
 * undoes the memory change when the write fails. Two locks divide the work: writeMutex_ puts
 * stores and reloads in sequence, mutex_ guards the values for short moments, and where both are
 * held writeMutex_ is taken first.
 */
#include "Platform/Host/UserDefaults.hpp"

#include "Platform/Host/Base64.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace morvane::platform {
namespace {

using nlohmann::json;
using std::unexpected;

// The process-wide instances, guarded by their own mutex. An empty pointer means that instance is
// created at its next use.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> standard;
    std::shared_ptr<UserDefaults> global;
    std::vector<std::shared_ptr<UserDefaults>> retired; // keeps old references valid
};

Installed& installed() {
    static Installed* state = new Installed(); // lives to process end
    return *state;
}

// The languages are registered rather than stored, so a value in the global domain's file takes
// precedence and they are not written to it.
std::shared_ptr<UserDefaults> makeGlobal() {
    auto defaults = std::make_shared<UserDefaults>(std::string(UserDefaults::globalDomainName));
    if (auto languages = SystemInfo::preferredLanguages(); !languages.empty()) {
        defaults->registerDefaults(json{{"AppleLanguages", languages}});
    }
    return defaults;
}

// JSON has no spelling for infinity or NaN and the library writes them as null, so a value holding
// one at any depth would not survive a reload.
bool isFiniteThroughout(const json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (!isFiniteThroughout(element)) return false;
        }
    }
    return true;
}

PosixError invalidValue(std::string_view key) { return PosixError{EINVAL, "set", std::string(key)}; }

} // namespace

UserDefaults& UserDefaults::standard() {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (!state.standard) state.standard = std::make_shared<UserDefaults>(std::string(standardDomain));
    return *state.standard;
}

UserDefaults& UserDefaults::global() {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (!state.global) state.global = makeGlobal();
    return *state.global;
}

void UserDefaults::installStandard(std::shared_ptr<UserDefaults> defaults) {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    // standard() hands out plain references, so the replaced instance is kept rather than
    // destroyed.
    if (state.standard) state.retired.push_back(std::move(state.standard));
    state.standard = std::move(defaults);
}

void UserDefaults::installGlobal(std::shared_ptr<UserDefaults> defaults) {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    if (state.global) state.retired.push_back(std::move(state.global));
    state.global = std::move(defaults);
}

std::filesystem::path UserDefaults::defaultDirectory() { return SystemInfo::configHome() / "fenro"; }

// Only stored goes to the file; registered lives in memory and survives a reload.
struct UserDefaults::Values {
    json stored = json::object();
    json registered = json::object();
};

// path_ is built from the members directory_ and domain_, so both must be declared before it.
// Domain "app" in directory "/d" gives "/d/app.json".
UserDefaults::UserDefaults(std::string domain, std::filesystem::path directory)
    : domain_(std::move(domain)), directory_(std::move(directory)), path_(directory_ / (domain_ + ".json")),
      values_(std::make_unique<Values>()) {
    load();
}

UserDefaults::~UserDefaults() = default;

// Reads and parses before taking mutex_, so lookups do not wait for the disk.
void UserDefaults::load() {
    json values = json::object();
    bool unreadable = false;
    if (auto text = Files::read(path_)) {
        // With exceptions off, bad text yields a discarded value, which is not an object. Valid
        // JSON of another kind, such as [1], is treated the same way: the values start empty and
        // the file is marked to be kept.
        json parsed = json::parse(*text, nullptr, false);
        if (parsed.is_object()) values = std::move(parsed);
        else unreadable = true;
    }
    std::lock_guard lock(mutex_);
    values_->stored = std::move(values);
    keepUnreadableFile_ = unreadable;
}

// Taking writeMutex_ keeps a reload from landing between a store's change in memory and its file
// write, where it would bring the old values back.
void UserDefaults::reload() {
    std::lock_guard writing(writeMutex_);
    load();
}

// Returns a copy, so the caller can use it after the lock is released.
std::optional<json> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_->stored.find(key); it != values_->stored.end()) return *it;
    if (auto it = values_->registered.find(key); it != values_->registered.end()) return *it;
    return std::nullopt;
}

bool UserDefaults::contains(std::string_view key) const { return value(key).has_value(); }

// The type is checked after the lookup, so a stored value of another type hides a registered
// default: a stored "yes" over a registered true gives none.
std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // An unsigned value above the signed maximum, such as 9223372036854775808, gives none
        // instead of turning negative.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
        // A whole number written as a float is accepted: 3.0 gives 3, while 3.5 gives none. NaN
        // fails the comparison with itself and infinity fails the range check.
        double d = v->get<double>();
        // 2^63 itself does not fit; every double below it that has no fraction does.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Integers count as well: a stored 2 reads as 2.0.
std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// One element that is not a string makes the whole result none; an empty array gives an empty
// list.
std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : *v) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::vector<std::uint8_t>> UserDefaults::dataValue(std::string_view key) const {
    auto text = stringValue(key);
    if (!text) return std::nullopt;
    return Base64::decode(*text);
}

std::optional<json> UserDefaults::objectValue(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

PosixResult<void> UserDefaults::setBool(std::string_view key, bool value) { return store(key, json(value)); }
PosixResult<void> UserDefaults::setInteger(std::string_view key, std::int64_t value) { return store(key, json(value)); }
// Refused before store, so neither memory nor the file changes.
PosixResult<void> UserDefaults::setDouble(std::string_view key, double value) {
    if (!std::isfinite(value)) return unexpected(invalidValue(key));
    return store(key, json(value));
}
PosixResult<void> UserDefaults::setString(std::string_view key, std::string value) { return store(key, json(std::move(value))); }
PosixResult<void> UserDefaults::setStringArray(std::string_view key, std::vector<std::string> value) {
    return store(key, json(std::move(value)));
}
PosixResult<void> UserDefaults::setData(std::string_view key, const std::vector<std::uint8_t>& value) {
    return store(key, json(Base64::encode(value)));
}
PosixResult<void> UserDefaults::setObject(std::string_view key, json value) {
    if (!value.is_object() || !isFiniteThroughout(value)) return unexpected(invalidValue(key));
    return store(key, std::move(value));
}
// A registered default for the key shows through again afterwards.
PosixResult<void> UserDefaults::remove(std::string_view key) { return store(key, std::nullopt); }

// Merges key by key: a later registration replaces the same key and leaves the others.
void UserDefaults::registerDefaults(const json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults.items()) values_->registered[key] = value;
}

// An empty value means removal. writeMutex_ is held to the end, so files are written in the order
// the values changed. mutex_ is released during the write, so a reader can see the new value
// before it is on disk, and the old one again if the write fails.
PosixResult<void> UserDefaults::store(std::string_view key, std::optional<json> value) {
    std::lock_guard writing(writeMutex_);
    const std::string name(key);
    std::optional<json> previous;
    std::string text;
    bool keepUnreadable;
    {
        std::lock_guard lock(mutex_);
        if (auto it = values_->stored.find(name); it != values_->stored.end()) previous = *it;
        // A key with only a registered default counts as not there, and no file is written.
        if (!value && !previous) return {}; // removing what is not there changes nothing
        if (value) values_->stored[name] = *value;
        else values_->stored.erase(name);
        // Text that is not UTF-8 is written with replacement characters rather than refused.
        text = values_->stored.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
        keepUnreadable = keepUnreadableFile_;
    }
    auto written = [&]() -> PosixResult<void> {
        if (auto made = Files::createDirectories(directory_, 0700); !made) return made;
        // A file that could not be read is moved aside, not overwritten: it may be repairable.
        if (keepUnreadable) {
            // Must come before the replacement. If the move fails nothing is written and the flag
            // stays set, so the next store tries again. Once it succeeds the flag is cleared;
            // otherwise the next store would move the new file over the one set aside.
            if (auto moved = Files::rename(path_, path_.string() + ".unreadable"); !moved) return moved;
            std::lock_guard lock(mutex_);
            keepUnreadableFile_ = false;
        }
        return Files::replaceAtomically(path_, text, 0600);
    }();
    std::lock_guard lock(mutex_);
    if (!written) {
        // Only this key is put back. No other store can have changed it meanwhile, because
        // writeMutex_ is still held: a failed change from 1 to 2 restores 1, and a failed first
        // set removes the key.
        if (previous) values_->stored[name] = std::move(*previous);
        else values_->stored.erase(name);
        return written;
    }
    return {};
}

} // namespace morvane::platform
