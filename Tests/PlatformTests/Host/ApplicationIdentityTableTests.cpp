#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace morvane::platform {
namespace {

const char* const sample = R"({"applications": [
  {"identifier": "com.example.Browser", "desktopEntries": ["example-browser"], "wmClasses": ["Example-browser"], "executables": ["exbrowser"]},
  {"identifier": "com.example.Files", "desktopEntries": ["org.example.Files"], "wmClasses": ["files"]}
]})";

TEST(ApplicationIdentityTable, MatchesByDesktopEntryWMClassOrExecutableAndFallsBackToWhatTheDesktopTells) {
    const auto table = ApplicationIdentityTable::parse(sample);
    ASSERT_TRUE(table) << table.error();
    const struct {
        LinuxApplicationTraits traits;
        std::string expected;
    } cases[] = {
        {{.desktopEntryId = "example-browser"}, "com.example.Browser"},
        {{.wmClassInstance = "example-browser", .wmClass = "Whatever"}, "com.example.Browser"}, // the instance, any case
        {{.wmClass = "EXAMPLE-BROWSER"}, "com.example.Browser"},
        {{.wmClass = "Other", .executable = "/opt/example/exbrowser"}, "com.example.Browser"}, // the executable's name
        {{.wmClass = "Files"}, "com.example.Files"},
        // Nothing in the table: the desktop entry id, else the class, else the instance.
        {{.desktopEntryId = "org.other.App", .wmClassInstance = "app", .wmClass = "App"}, "org.other.App"},
        {{.wmClassInstance = "app", .wmClass = "App", .executable = "/usr/bin/app"}, "App"},
        {{.wmClassInstance = "app"}, "app"},
        {{}, ""},
        // Desktop entry ids and executables are exact: a case or a path part does not match.
        {{.desktopEntryId = "Example-Browser"}, "Example-Browser"},
        {{.executable = "/usr/bin/exbrowser-helper"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table->bundleIdentifier(c.traits), c.expected)
            << c.traits.desktopEntryId << " | " << c.traits.wmClassInstance << " | " << c.traits.wmClass << " | " << c.traits.executable;
    }
    EXPECT_EQ(table->desktopEntries("com.example.Files"), std::vector<std::string>{"org.example.Files"});
    EXPECT_EQ(table->desktopEntries("org.other.App"), std::vector<std::string>{"org.other.App"}) << "an id no row has is an entry id";
}

TEST(ApplicationIdentityTable, ABrokenTableSaysWhatIsWrong) {
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"[]", "not a JSON object"},
        {"{}", "no list of applications"},
        {R"({"applications": [{"desktopEntries": ["a"]}]})", "application 0 has no identifier"},
        {R"({"applications": [{"identifier": "x", "wmClasses": "a"}]})", "wmClasses is not a list"},
        {R"({"applications": [{"identifier": "x", "executables": [""]}]})", "executables holds a name"},
        {R"({"applications": [{"identifier": "x"}]})", "names no application"},
    };
    for (const auto& c : cases) {
        const auto table = ApplicationIdentityTable::parse(c.text);
        ASSERT_FALSE(table) << c.text;
        EXPECT_NE(table.error().find(c.fault), std::string::npos) << table.error();
    }
}

// Every row of the shipped table is reached by each of its own names, and no name is claimed by
// two rows (the second could never match).
TEST(ApplicationIdentityTable, EveryShippedRowIsReachedByEachOfItsNames) {
    const auto& table = ApplicationIdentityTable::shared();
    ASSERT_GT(table.rows().size(), 20u);
    std::map<std::string, std::string> claimed;
    for (const auto& row : table.rows()) {
        for (const auto& id : row.desktopEntries) {
            EXPECT_EQ(table.bundleIdentifier({.desktopEntryId = id}), row.identifier) << "desktop entry " << id;
            EXPECT_TRUE(claimed.emplace("entry " + id, row.identifier).second) << id << " is claimed twice";
        }
        for (const auto& name : row.wmClasses) {
            EXPECT_EQ(table.bundleIdentifier({.wmClass = name}), row.identifier) << "WM_CLASS " << name;
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(claimed.emplace("class " + lower, row.identifier).second) << name << " is claimed twice";
        }
        for (const auto& name : row.executables) {
            EXPECT_EQ(table.bundleIdentifier({.executable = "/usr/bin/" + name}), row.identifier) << "executable " << name;
            EXPECT_TRUE(claimed.emplace("exe " + name, row.identifier).second) << name << " is claimed twice";
        }
    }
}

TEST(DesktopEntryIndex, FindsTheEntryOfAWindowByStartupWMClassThenById) {
    testing::TemporaryDirectory home, system;
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write(home / "applications" / "org.example.Viewer.desktop", "[Desktop Entry]\nName=Viewer\nStartupWMClass=viewer-main\n");
    write(system / "applications" / "org.example.Viewer.desktop", "[Desktop Entry]\nName=Hidden by the user's copy\n");
    write(system / "applications" / "kde" / "writer.desktop", "[Desktop Entry]\nName=Writer\n[Desktop Action x]\nStartupWMClass=nope\n");
    write(system / "applications" / "notes.txt", "[Desktop Entry]\n");
    const auto entries = DesktopEntryIndex::scan({home / "applications", system / "applications", system / "missing"});
    std::set<std::string> ids;
    for (const auto& e : entries) ids.insert(e.id);
    EXPECT_EQ(ids, (std::set<std::string>{"org.example.Viewer", "kde-writer"}));

    EXPECT_EQ(DesktopEntryIndex::match(entries, "", "viewer-main", "Viewer-main"), "org.example.Viewer");
    EXPECT_EQ(DesktopEntryIndex::match(entries, "", "x", "Org.Example.Viewer"), "org.example.Viewer");
    EXPECT_EQ(DesktopEntryIndex::match(entries, "", "kde-writer", ""), "kde-writer");
    EXPECT_EQ(DesktopEntryIndex::match(entries, "", "nope", "Nope"), std::nullopt) << "only the main group counts";
    EXPECT_EQ(DesktopEntryIndex::match(entries, "", "", ""), std::nullopt);
}

// A GTK window declares its application id (_GTK_APPLICATION_ID): that names its entry before any
// StartupWMClass or id its WM_CLASS would match.
TEST(DesktopEntryIndex, TheDeclaredApplicationIdComesBeforeTheWindowClass) {
    const std::vector<DesktopEntryIndex::Entry> entries{{"mousepad-legacy", "/a/mousepad-legacy.desktop", "Mousepad", {"Old"}},
                                                        {"org.xfce.mousepad", "/a/org.xfce.mousepad.desktop", "", {"Mousepad"}},
                                                        {"mousepad", "/a/mousepad.desktop", "", {"Mousepad"}}};
    const struct {
        std::string_view applicationId, instance, wmClass;
        std::optional<std::string> entry;
    } rows[] = {
        {"org.xfce.mousepad", "mousepad", "Mousepad", "org.xfce.mousepad"},
        {"ORG.XFCE.Mousepad", "mousepad", "Mousepad", "org.xfce.mousepad"}, // any case
        {"org.example.Unknown", "mousepad", "Mousepad", "mousepad-legacy"},  // no such entry: StartupWMClass
        {"", "mousepad", "Mousepad", "mousepad-legacy"},
        {"", "mousepad", "", "mousepad-legacy"},
        {"org.xfce.mousepad", "", "", "org.xfce.mousepad"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DesktopEntryIndex::match(entries, row.applicationId, row.instance, row.wmClass), row.entry) << row.applicationId;
}

} // namespace
} // namespace morvane::platform
