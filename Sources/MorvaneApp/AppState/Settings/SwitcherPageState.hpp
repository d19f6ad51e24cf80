#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

class SettingsEditSession;

// The pure decisions of the window switcher page, kept apart from its widgets.
namespace SwitcherPageState {

// The value the page shows: the stored switcher settings (the fallback below without a stored
// configuration) with every pending draft of the page's session laid over its field.
WindowSwitcherConfig displayedConfig(const std::optional<WindowSwitcherConfig>& stored, const SettingsEditSession* session);
// What the page shows while the application state is gone.
WindowSwitcherConfig fallbackConfig();

// Which controls take input; the master switch itself never dims.
struct Enablement {
    bool dependents = true;  // pop-ups, buttons and the dependent switches
    bool smartSplit = true;  // only for the cards layout
    double dependentAlpha = 1.0;
    double smartSplitAlpha = 1.0;
    double mockupAlpha = 1.0;
};
Enablement enablement(const WindowSwitcherConfig& config);

enum class Tone { secondary, green, orange };
struct CaptureStatus {
    std::string_view key;
    Tone tone = Tone::secondary;
    bool showsButtons = false;
};
// The status line under the thumbnails switch; on X11 window images are always available.
CaptureStatus captureStatus(bool showThumbnails, bool windowImagesAvailable);

// The hint at the foot of the scope card, naming the global gesture that opens the switcher.
std::string synergyHintText(const std::optional<AppConfig>& stored);

// The banner over the page while another window switcher runs, naming it where it is known.
std::string externalSwitcherBanner(const std::optional<std::string>& runningSwitcher);

} // namespace SwitcherPageState

} // namespace morvane::app
