#pragma once

#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include <memory>

namespace morvane::app {

class AppState;

// Stores the walkthrough's language choice the way the General page stores its own: through the
// application state's General settings session, so that a write the store refuses for a cause
// that passes (another program holding its lock, a full disk) is written again by itself once it
// can be, and the choice is never dropped. A refused write is said on the walkthrough at once, in
// the session's own words, and stays on the General page's save line until it goes through or
// the person dismisses it there.
void storeOnboardingLanguage(const std::shared_ptr<AppState>& state, AppLanguage language);

} // namespace morvane::app
