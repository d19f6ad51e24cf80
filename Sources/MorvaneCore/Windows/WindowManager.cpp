#include "MorvaneCore/Windows/WindowManager.hpp"

#include <fmt/format.h>

namespace morvane {

WindowManager& WindowManager::shared() {
    static WindowManager* manager = new WindowManager();
    return *manager;
}

void WindowManager::execute(WindowActionType action, std::optional<platform::Point>, double,
                            std::optional<platform::ProcessID>, const ActionPermitPtr&, Completion completion) {
    if (completion) completion(ActionExecutionResult::failed(fmt::format("窗口操作不可用 action={}", toString(action))));
}

} // namespace morvane
