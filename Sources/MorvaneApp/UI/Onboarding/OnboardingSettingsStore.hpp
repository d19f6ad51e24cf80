#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include <functional>
#include <memory>

namespace morvane::app {

class AppState;

// The walkthrough stores what the person chooses the way the General page stores its own: through
// the application state's General settings session, so that a write the store refuses for a cause
// that passes (another program holding its lock, a full disk) is written again by itself once it
// can be, and the choice is never dropped. A refused write is said on the walkthrough at once, in
// the session's own words, and stays on the General page's save line until it goes through or
// the person dismisses it there.

// The language pop-up's choice.
void storeOnboardingLanguage(const std::shared_ptr<AppState>& state, AppLanguage language);
// A switch of the walkthrough: `change` sets the general fields it edits on a copy of the stored
// configuration, and every switch field it changed is submitted under its settings key. A change
// that leaves the stored configuration as it is only applies the stored configuration again.
void storeOnboardingSetting(const std::shared_ptr<AppState>& state, const std::function<void(AppConfig&)>& change);

} // namespace morvane::app
