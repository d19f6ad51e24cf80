/*
 * Builds page addresses from a base address and a localization folder name, finds the installed
 * user guide on disk, and computes a centred column. The address builders share one path: trailing
 * slashes are cut from the base, a language segment is added, then the page path and a tag query.
 * Builders that return an optional give none for a base that fails the web address check, while
 * the manual and affiliate builders switch to a form without a language segment. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#ifndef FENRO_WEBSITE_URL
#define FENRO_WEBSITE_URL "https://fenro.app"
#endif

namespace morvane::app::MakerSitePages {
namespace {

constexpr std::string_view aboutTags = "utm_source=linux_app&utm_medium=about";
constexpr std::string_view whatsNewTags = "utm_source=linux_app&utm_medium=whats_new";

bool isWebAddress(std::string_view base) {
    // The size test turns away a scheme with nothing after it. The comparison is case-sensitive.
    const auto rest = [&](std::string_view scheme) { return base.starts_with(scheme) && base.size() > scheme.size(); };
    if (!rest("https://") && !rest("http://")) return false;
    // No spaces, query or fragment in the base: the pages append their own.
    return base.find_first_of(" \t\r\n?#") == std::string_view::npos;
}

std::string trimmed(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

} // namespace

std::string baseAddress() { return trimmed(FENRO_WEBSITE_URL); }

std::string_view languageSegment(std::string_view lproj) {
    // Each segment starts and ends with a slash, so callers join it straight between a trimmed
    // base and a page path: "ja" gives "/ja/changelog/?" after the base.
    if (lproj == "zh-Hant") return "/zh-tw/";
    if (lproj == "en") return "/en/";
    if (lproj == "ja") return "/ja/";
    return "/";
}

namespace {

std::optional<std::string> changelogTagged(std::string_view base, std::string_view lproj, std::string_view tags) {
    if (!isWebAddress(base)) return std::nullopt;
    return trimmed(base) + std::string(languageSegment(lproj)) + "changelog/?" + std::string(tags);
}

} // namespace

std::optional<std::string> changelog(std::string_view base, std::string_view lproj) { return changelogTagged(base, lproj, aboutTags); }

std::optional<std::string> whatsNewChangelog(std::string_view base, std::string_view lproj) {
    return changelogTagged(base, lproj, whatsNewTags);
}

std::string userManual(std::string_view base, std::string_view lproj) {
    // The fragment must stay last, since a query written after "#" would become part of the
    // fragment.
    if (!isWebAddress(base)) return std::string(base) + "/?" + std::string(aboutTags) + "#guides";
    return trimmed(base) + std::string(languageSegment(lproj)) + "?" + std::string(aboutTags) + "#guides";
}

std::optional<std::filesystem::path> installedUserGuide(const std::optional<std::filesystem::path>& executable,
                                                       const std::function<bool(const std::filesystem::path&)>& isFile) {
    // Kept relative, because joining an absolute path with "/" would discard the prefix before it.
    const std::filesystem::path guide = std::filesystem::path("share") / "doc" / "fenro" / "USER-GUIDE.md";
    std::vector<std::filesystem::path> candidates;
    // For /opt/x/bin/app the first candidate lies under /opt/x. A bare program name has no parent
    // path and adds no candidate.
    if (executable && executable->parent_path().filename() == "bin") candidates.push_back(executable->parent_path().parent_path() / guide);
    // A build folder holds the program and, beside it, a link to its checkout's guide.
    else if (executable && executable->has_parent_path()) candidates.push_back(executable->parent_path() / guide);
    candidates.push_back(std::filesystem::path("/usr/local") / guide);
    candidates.push_back(std::filesystem::path("/usr") / guide);
    // Order decides: the copy nearest the executable wins, then /usr/local, then /usr.
    for (const auto& candidate : candidates) {
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string affiliateProgram(std::string_view base, std::string_view lproj) {
    if (!isWebAddress(base)) return std::string(base) + "/affiliates/?" + std::string(aboutTags);
    return trimmed(base) + std::string(languageSegment(lproj)) + "affiliates/?" + std::string(aboutTags);
}

std::optional<std::string> discussionForum(std::string_view base) {
    if (!isWebAddress(base)) return std::nullopt;
    return trimmed(base) + "/discussions/";
}

std::string shareLink(std::string_view base, std::string_view lproj) {
    return trimmed(base) + std::string(languageSegment(lproj)) + "?utm_source=app_share";
}

} // namespace morvane::app::MakerSitePages

namespace morvane::app {

AboutColumn aboutColumn(double W) {
    W = std::max(1.0, W);
    // A width of 1000 gives a column of 952 at 24; 1205 reaches the 960 cap, and 122.5 is floored
    // to 122.
    const double w = std::min(std::max(W - 48, 320.0), 960.0);
    return {w, std::floor((W - w) / 2)};
}

} // namespace morvane::app
