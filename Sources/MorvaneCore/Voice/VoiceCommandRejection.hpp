#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morvane {

// Why an utterance is not executed.
enum class VoiceCommandRejection : std::uint8_t { negated, unclear, specificTarget };

std::string_view localizationKey(VoiceCommandRejection rejection);
// The feedback text in the interface language.
std::string localizedMessage(VoiceCommandRejection rejection);

} // namespace morvane
