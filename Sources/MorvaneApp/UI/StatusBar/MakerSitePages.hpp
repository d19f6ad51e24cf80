#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// The maker's web pages, tagged with where the visit came from. The base address is a setting of
// the build (FENRO_WEBSITE_URL), never a user's input.
namespace MakerSitePages {

// The build's own website address, without a trailing slash.
std::string baseAddress();
// The language segment of a localization folder name, by exact comparison: "zh-Hant" → "/zh-tw/",
// "en" → "/en/", "ja" → "/ja/", anything else (Simplified Chinese) → "/".
std::string_view languageSegment(std::string_view lprojName);

// Every builder answers none when the base is not an http(s) address.
std::optional<std::string> changelog(std::string_view base, std::string_view lprojName);
// The same page as the home page's what's-new card links it (tagged as coming from that card).
std::optional<std::string> whatsNewChangelog(std::string_view base, std::string_view lprojName);
// The user manual and the affiliate page fall back to fixed forms under the base.
std::string userManual(std::string_view base, std::string_view lprojName);
// The user guide installed with the program: "<prefix>/share/doc/fenro/USER-GUIDE.md" beside the
// "<prefix>/bin" that holds the executable (from a build folder, "share/doc/fenro/USER-GUIDE.md"
// beside the executable, the link to its checkout's guide), else the system's documentation
// folders; none when no such file exists.
std::optional<std::filesystem::path> installedUserGuide(
    const std::optional<std::filesystem::path>& executable,
    const std::function<bool(const std::filesystem::path&)>& isFile = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::is_regular_file(p, error);
    });
std::string affiliateProgram(std::string_view base, std::string_view lprojName);
// The product's public discussion forum, "<base>/discussions/": one address for every language.
std::optional<std::string> discussionForum(std::string_view base);
std::string shareLink(std::string_view base, std::string_view lprojName);

} // namespace MakerSitePages

// The About page's content column for the width available: min(max(W − 48, 320), 960) wide,
// centred (x0 = floor((W − w) / 2)).
struct AboutColumn {
    double width = 320;
    double x0 = 0;
    bool operator==(const AboutColumn&) const = default;
};
AboutColumn aboutColumn(double availableWidth);

} // namespace morvane::app
