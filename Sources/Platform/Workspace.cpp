#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

namespace morvane::platform {

void Workspace::postDistributed(const std::string& name, std::optional<std::string> object) {
    postDistributed(name, std::move(object), nlohmann::json::object());
}

} // namespace morvane::platform
