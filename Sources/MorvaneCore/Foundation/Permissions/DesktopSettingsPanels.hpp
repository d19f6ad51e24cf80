#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where the settings behind each grant the program asks for live on this desktop: the desktop's
// own settings panel, started as a fixed argument vector (no shell, no address for a link opener),
// or, where the desktop has none, the steps the person takes, shown in a window.
namespace DesktopSettingsPanels {

enum class Panel { accessibility, inputMonitoring, screenRecording, microphone, speechRecognition };
inline constexpr Panel allPanels[] = {Panel::accessibility, Panel::inputMonitoring, Panel::screenRecording, Panel::microphone,
                                      Panel::speechRecognition};

struct Command {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const Command&) const = default;
};

// The panels that may show `panel` under `currentDesktop` (XDG_CURRENT_DESKTOP: names joined by
// ":"), best first; the caller starts the first one installed.
// Whether `name` is one of the colon-separated names of XDG_CURRENT_DESKTOP's value.
bool hasDesktop(std::string_view desktops, std::string_view name);
std::vector<Command> candidates(Panel panel, std::string_view currentDesktop);

// The first candidate whose executable `installed` answers for.
std::optional<Command> choose(Panel panel, std::string_view currentDesktop, const std::function<bool(const std::string&)>& installed);

// The localization keys of the window shown when no panel could start: its title and its steps.
std::string_view guidanceTitleKey(Panel panel);
std::string_view guidanceKey(Panel panel);

} // namespace DesktopSettingsPanels

} // namespace morvane
