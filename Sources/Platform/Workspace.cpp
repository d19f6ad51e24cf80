#include "Platform/Workspace.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <nlohmann/json.hpp>

namespace morvane::platform {

void Workspace::postDistributed(const std::string& name, std::optional<std::string> object) {
    postDistributed(name, std::move(object), nlohmann::json::object());
}

void Workspace::openURLAndAnswer(const std::string& url, std::function<void(bool opened)> answer) {
    const bool opened = openURL(url);
    if (answer) MainLoop::shared().post([answer = std::move(answer), opened] { answer(opened); });
}

} // namespace morvane::platform
