#include "MorvaneApp/AppState/ActionResultTexts.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"

namespace morvane::app {

std::string presentedActionError(std::string_view message) { return EngineFailureTexts::presented(message); }

} // namespace morvane::app
