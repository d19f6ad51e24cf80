#pragma once

#include <string>

namespace morvane {

// Why the AI client refused or could not read a request. The text is looked up in the interface
// language of the moment it is asked for.
enum class AIServiceError {
    dataTransferConsentRequired,
    missingAPIKey,
    // The settings name a saved key that the keyring did not give: nothing is sent without it.
    // Unreadable: the keyring is locked or does not answer; unanswered: it did not answer in time
    // (its answer comes to a later request); missing: it answers without the key.
    savedKeyUnreadable,
    savedKeyUnanswered,
    savedKeyMissing,
    invalidEndpoint,
    // A key would travel in clear text: plain http to a host other than this machine.
    insecureKeyTransport,
    missingModel,
    invalidTemperature,
    invalidProxy,
    invalidResponse,
    runtimeRevoked,
};

std::string localizationKey(AIServiceError error);
std::string description(AIServiceError error);

} // namespace morvane
