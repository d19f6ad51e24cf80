#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"

namespace morvane::app::testing {

// AI settings that let a request start: on, consented, with an endpoint, a model and a key.
inline AIConfig readyAIConfig() {
    AIConfig config;
    config.isEnabled = true;
    config.endpoint = "https://ai.example.test/v1";
    config.modelName = "m";
    config.apiKey = "k";
    config.hasAcknowledgedDataTransfer = true;
    return config;
}

} // namespace morvane::app::testing
