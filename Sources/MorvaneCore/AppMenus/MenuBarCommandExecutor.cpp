#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"

namespace morvane::MenuBarCommandExecutor {

ActionExecutionResult execute(const MenuBarCommandAction&, std::optional<platform::ProcessID>, const ActionPermitPtr&) {
    return ActionExecutionResult::failed("菜单命令不可用");
}

} // namespace morvane::MenuBarCommandExecutor
