/*
 * Turns an AIServiceError into user-facing text in two steps: a switch picks the localization key,
 * and L10n looks that key up at the moment of the call, so no translated text is kept here.
 */
#include "MorvaneCore/AI/AIServiceError.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

std::string localizationKey(AIServiceError error) {
    switch (error) {
    case AIServiceError::dataTransferConsentRequired: return "ai.error.data_transfer_consent";
    case AIServiceError::missingAPIKey: return "ai.error.missing_api_key";
    case AIServiceError::savedKeyUnreadable: return "ai.error.saved_key_unreadable";
    case AIServiceError::savedKeyUnanswered: return "ai.error.saved_key_unanswered";
    case AIServiceError::savedKeyMissing: return "ai.error.saved_key_missing";
    case AIServiceError::invalidEndpoint: return "ai.error.invalid_endpoint";
    case AIServiceError::insecureKeyTransport: return "ai.error.insecure_key_transport";
    case AIServiceError::missingModel: return "ai.error.missing_model";
    case AIServiceError::invalidTemperature: return "ai.error.invalid_temperature";
    case AIServiceError::invalidProxy: return "ai.error.invalid_proxy";
    case AIServiceError::invalidResponse: return "ai.error.invalid_response";
    // The one key taken from the ai.status group instead of ai.error.
    case AIServiceError::runtimeRevoked: return "ai.status.request_settings_changed";
    }
    // Reached only with a value that matches no enumerator, such as a cast integer. The switch has
    // no default, so a compiler that warns about unhandled enumerators can point here when one is
    // added.
    return "ai.error.invalid_response";
}

std::string description(AIServiceError error) { return L10n::tr(localizationKey(error)); }

} // namespace morvane
