#include "MorvaneCore/ElementReading/UIElementReader.hpp"

namespace morvane::UIElementInspector {

ActionExecutionResult executePress(const UIElementAction&, std::optional<platform::ProcessID>, const ActionPermitPtr&) {
    return ActionExecutionResult::failed("界面元素操作不可用");
}

} // namespace morvane::UIElementInspector
