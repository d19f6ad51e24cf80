#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {
struct AppProfile;
namespace platform {
class ApplicationPresentation;
}
} // namespace morvane

namespace morvane::app {

// A chosen application.
struct ApplicationSelection {
    std::string bundleIdentifier;
    std::string name;

    // The trimmed identifier with the trimmed name (the identifier when the name is empty); none
    // for an absent or empty identifier, "*", or one that still holds white space or control
    // characters.
    static std::optional<ApplicationSelection> validated(std::optional<std::string_view> bundleIdentifier,
                                                         std::optional<std::string_view> displayName);

    bool operator==(const ApplicationSelection&) const = default;
};

// A running application as the frontmost tracker remembers it.
struct RunningApplicationIdentity {
    std::int32_t processID = 0;
    std::optional<ApplicationSelection> selection;
    bool terminated = false;
    bool operator==(const RunningApplicationIdentity&) const = default;
};

// The name an application profile is shown under where the application is named (the rule
// editor, the AI gesture wizard): the desktop's name for it, the desktop entry's Name in the
// interface language, from the presentation service; else the name the profile keeps (and the
// global profile's own name). The first asking reads the desktop entry: not for the stroke or
// hotkey paths.
std::string presentedProfileName(const AppProfile& profile, platform::ApplicationPresentation& presentation);
std::string presentedProfileName(const AppProfile& profile);
// The same for an application known by its identifier and a name kept for it (the learning
// records): the presentation service's name, else the kept one.
std::string presentedApplicationName(std::string_view applicationId, std::string kept, platform::ApplicationPresentation& presentation);
std::string presentedApplicationName(std::string_view applicationId, std::string kept);
// The name to show where a capture or a record kept one: that name, unless it is empty or the
// identifier itself (a process that names no application of its own), when the desktop's name
// for the application is shown instead, as above.
std::string shownApplicationName(std::string_view applicationId, std::string kept, platform::ApplicationPresentation& presentation);
std::string shownApplicationName(std::string_view applicationId, std::string kept);

} // namespace morvane::app
