#pragma once

#include "Platform/Identifiers.hpp"

// The one header that needs the whole JSON library: this value holds a JSON object.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace morvane::platform {

// A notification between processes. `senderPid` lets a receiver check who sent it.
struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    nlohmann::json userInfo;
    ProcessID senderPid = 0;
    bool operator==(const DistributedNotification&) const = default;
};

} // namespace morvane::platform
