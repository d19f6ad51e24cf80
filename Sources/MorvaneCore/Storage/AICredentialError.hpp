#pragma once

#include <string>

namespace morvane {

// Why an AI key could not be kept: the only case is that the secret store did not take it.
enum class AICredentialError { unavailable };

// "Could not save credentials. Your input is preserved; please retry." in the interface language.
std::string localizedDescription(AICredentialError error);

} // namespace morvane
