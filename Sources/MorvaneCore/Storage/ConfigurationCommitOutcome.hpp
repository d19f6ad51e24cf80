#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <optional>
#include <string>

namespace morvane {

// What one commit reports, stamped with the state's generation tokens after it.
struct ConfigurationCommitOutcome {
    AppConfig config;              // the live configuration after the commit
    bool succeeded = false;        // committed, ephemeral and unchanged attempts
    bool published = false;        // the live configuration was replaced
    std::optional<std::string> error;
    bool firstFailure = false;     // a failure while no earlier failure was on record
    bool busy = false;             // refused: another commit was running on this thread
    UUID configurationGeneration;
    UUID resultGeneration;

    bool operator==(const ConfigurationCommitOutcome&) const = default;
};

} // namespace morvane
