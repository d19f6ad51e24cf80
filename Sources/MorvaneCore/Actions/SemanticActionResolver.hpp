#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"

#include <string_view>

namespace morvane {

// Turns an application-independent intention into the concrete action for one application: the
// file manager, the code editors, the developer-tools editor and every other application bind
// going back and forth to different keys.
namespace SemanticActionResolver {

// Always a shortcut, window or system action.
ActionModel resolve(SemanticActionType action, std::string_view bundleIdentifier);

} // namespace SemanticActionResolver

} // namespace morvane
