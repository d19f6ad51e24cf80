#pragma once

#include "Platform/PreferenceValue.hpp"

#include <optional>
#include <string_view>

namespace morvane::platform {

// Other applications' preference domains, read only. Reads may come from this process's copy of a
// domain; `synchronize` refreshes that copy so that changes the owner made since show. Any thread.
class PreferenceDomains {
public:
    virtual ~PreferenceDomains() = default;
    virtual void synchronize(std::string_view domain) = 0;
    // The value stored under `key`; nothing when the domain or the key does not exist.
    virtual std::optional<PreferenceValue> value(std::string_view domain, std::string_view key) = 0;
};

} // namespace morvane::platform
