#pragma once

namespace morvane::app {

// Puts the voice, window snapping and window switcher pages into the settings window (once per process).
void registerFeatureSettingsPages();

} // namespace morvane::app
