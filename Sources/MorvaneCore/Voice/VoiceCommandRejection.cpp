/*
 * Maps a refusal reason to a message key, then has the shared localization manager turn that key
 * into the text to show.
 */
#include "MorvaneCore/Voice/VoiceCommandRejection.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

namespace morvane {

std::string_view localizationKey(VoiceCommandRejection rejection) {
    switch (rejection) {
    case VoiceCommandRejection::negated: return "voice.ignored.negated";
    case VoiceCommandRejection::unclear: return "voice.ignored.unclear";
    case VoiceCommandRejection::specificTarget: return "voice.ignored.specific_target";
    }
    // Reached only by a value outside the enumerators, which then reads as unclear.
    return "voice.ignored.unclear";
}

std::string localizedMessage(VoiceCommandRejection rejection) {
    return LocalizationManager::shared().tr(localizationKey(rejection));
}

} // namespace morvane
