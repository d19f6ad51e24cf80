#pragma once

#include "Platform/PreferenceDomains.hpp"

#include <map>
#include <mutex>
#include <string>

namespace morvane::platform {

// The preference domains of the virtual desktop's applications. What an application stores
// (`setValue`, `removeValue`) reaches readers when they first read the domain or after they
// synchronize it, as with a real preferences cache.
class VirtualPreferenceDomains final : public PreferenceDomains {
public:
    void synchronize(std::string_view domain) override;
    std::optional<PreferenceValue> value(std::string_view domain, std::string_view key) override;

    // ---- The owning applications' side (tests, scenarios)
    void setValue(const std::string& domain, const std::string& key, PreferenceValue value);
    void removeValue(const std::string& domain, const std::string& key);
    void setDomain(const std::string& domain, std::map<std::string, PreferenceValue> values);
    int synchronizeCount(const std::string& domain) const;

private:
    using Domain = std::map<std::string, PreferenceValue, std::less<>>;

    mutable std::mutex mutex_;
    std::map<std::string, Domain, std::less<>> stored_;  // what the owners wrote
    std::map<std::string, Domain, std::less<>> visible_; // this process's copy, per domain read
    std::map<std::string, int, std::less<>> synchronized_;
};

} // namespace morvane::platform
