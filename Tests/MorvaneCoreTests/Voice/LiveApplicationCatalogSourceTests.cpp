/*
 * Checks how running and installed applications become candidates for voice commands. Running ones
 * are filtered from a list; installed ones are looked up in an index scanned from desktop files in
 * temporary folders. The last part joins source, catalog and parser and counts how often the
 * installed entries are requested.
 */
#include "MorvaneCore/Voice/LiveApplicationCatalogSource.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane {
namespace {

using App = VoiceApplicationCatalog::Application;
using platform::ActivationPolicy;
using platform::RunningApplication;

TEST(LiveApplicationCatalogSourceTests, OnlyRegularNamedApplicationsAreRunningCandidates) {
    // Only the first is acceptable. The others fail for one reason each: accessory policy, no
    // name, no identifier, already terminated.
    std::vector<RunningApplication> running(5);
    running[0].bundleIdentifier = "org.gnome.Nautilus";
    running[0].localizedName = "Files";
    running[1].bundleIdentifier = "agent";
    running[1].localizedName = "Agent";
    running[1].activationPolicy = ActivationPolicy::accessory;
    running[2].bundleIdentifier = "nameless";
    running[3].localizedName = "No identifier";
    running[4].bundleIdentifier = "gone";
    running[4].localizedName = "Gone";
    running[4].isTerminated = true;
    EXPECT_EQ(LiveApplicationCatalogSource::catalogApplications(running), (std::vector<App>{{"org.gnome.Nautilus", "Files"}}));
}

TEST(LiveApplicationCatalogSourceTests, InstalledApplicationsAreFoundByEntryIdThenByTheirNames) {
    testing::TemporaryDirectory home, system;
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // the scan reads it.
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write(home / "applications" / "firefox.desktop", "[Desktop Entry]\nName=Firefox Web Browser\nName[zh_CN]=火狐浏览器\n");
    write(system / "applications" / "org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Text Editor\n[Desktop Action new]\nName=New Window\n");
    // Differs from the first entry only in case, which shows that an exact entry id wins over a
    // looser match.
    write(system / "applications" / "Firefox.desktop", "[Desktop Entry]\nName=Other\n");
    const auto entries = platform::DesktopEntryIndex::scan({home / "applications", system / "applications"});

    // The second field of the result is the name as it was asked for, not the one in the entry.
    // Names match regardless of case; the title of a desktop action does not count, and path-like
    // names find nothing.
    const std::vector<std::pair<const char*, std::optional<App>>> cases{
        {"firefox", App{"firefox", "firefox"}},
        {"Firefox", App{"Firefox", "Firefox"}},
        {"firefox.desktop", App{"firefox", "firefox.desktop"}},
        {"FIREFOX WEB BROWSER", App{"firefox", "FIREFOX WEB BROWSER"}},
        {"火狐浏览器", App{"firefox", "火狐浏览器"}},
        {"text editor", App{"org.gnome.TextEditor", "text editor"}},
        {"new window", std::nullopt},
        {"../firefox", std::nullopt},
        {"file:firefox", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LiveApplicationCatalogSource::findInstalled(name, entries), expected);
    }

    // Through a catalog and the parser: a name no table holds is looked up on disk.
    int diskReads = 0;
    const LiveApplicationCatalogSource source{
        .runningApplications = [] { return std::vector<RunningApplication>{}; },
        .installedEntries =
            [&] {
                // Counts each request for the entries, so a lookup that should not happen becomes
                // visible.
                ++diskReads;
                return entries;
            },
    };
    // The parser holds the source by reference, so the source has to outlive it.
    const VoiceCommandParser parser([&](const auto& custom) { return source.makeCatalog(custom); });
    EXPECT_EQ(parser.parse("打开火狐浏览器", std::nullopt, {})->action, ActionModel::launchApp("firefox", "火狐浏览器"));
    EXPECT_EQ(parser.parse("open text editor", std::nullopt, {})->action, ActionModel::launchApp("org.gnome.TextEditor", "text editor"));
    // Starts the count again after the two lookups above. A name with a slash must be turned down
    // before the entries are even requested.
    diskReads = 0;
    EXPECT_EQ(parser.parse("open a/b", std::nullopt, {}), std::nullopt);
    EXPECT_EQ(diskReads, 0);
}

} // namespace
} // namespace morvane
