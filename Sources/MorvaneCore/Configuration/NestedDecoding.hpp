#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"

#include <nlohmann/json_fwd.hpp>

// Readers of the values the configuration records embed from other subsystems, reporting their
// failures as ConfigurationCodingError with the inner coding path kept.
namespace morvane::ConfigurationCoding {

// The standard 36-character text form.
UUID decodeUUID(const nlohmann::json& json);
GestureType decodeGestureType(const nlohmann::json& json);
ActionModel decodeAction(const nlohmann::json& json);

} // namespace morvane::ConfigurationCoding
