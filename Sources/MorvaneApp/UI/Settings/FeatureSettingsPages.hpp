#pragma once

namespace morvane::app {

// Puts the voice and window switcher pages into the settings window (once per process).
void registerFeatureSettingsPages();

} // namespace morvane::app
