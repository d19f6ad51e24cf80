// The built-in spoken application names reach this desktop's programs: the ones named by their
// Linux desktop entries, and those of a purpose (settings, mail, music, folders) the program the
// desktop has for it, through the same catalog the local parser and the AI answers use.
#include "MorvaneCore/Voice/LiveApplicationCatalogSource.hpp"
#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Host/ApplicationLaunchLookup.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using platform::ApplicationIdentityTable;

// No running applications, no custom aliases and a null fallback: a name can resolve here through
// the built-in alias table and nothing else.
VoiceApplicationCatalog aliasesOnly() { return VoiceApplicationCatalog({}, VoiceCommandParser::defaultAppAliases(), {}, nullptr); }

// Runs the utterance through the real parser and keeps the identifier of the launch action. The
// result is empty both when nothing was parsed and when the action is not a launch, so a caller
// that expects a launch must check for empty first.
std::string bundleOfSpoken(const std::string& utterance) {
    const VoiceCommandParser parser([](const std::map<std::string, std::string>&) { return aliasesOnly(); });
    const auto parsed = parser.parse(utterance, std::nullopt, {});
    if (!parsed) return {};
    const auto* launch = std::get_if<ActionModel::LaunchApp>(&parsed->action.value);
    return launch ? launch->bundleIdentifier : std::string();
}

// A desktop: its installed entries and, optionally, a mimeapps list.
struct Desktop {
    // Stands in for both the data and the configuration directory: entries go into applications/,
    // the chosen defaults into mimeapps.list beside it. Each Desktop owns its own directory, so
    // tests do not see each other's programs.
    testing::TemporaryDirectory home;

    // The id serves as file stem, Name and Exec alike, so a lookup result can be compared with the
    // id directly. The extra text is appended as it is and must bring its own line end, as
    // "OnlyShowIn=XFCE;\n" does.
    void install(const std::string& id, const std::string& extra = "") {
        // An ofstream does not create missing directories; a repeated call finds the directory
        // there and changes nothing.
        fs::create_directories(home / "applications");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a later scan reads it.
        std::ofstream(home / "applications" / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << id
                                                                << "\n" << extra;
    }
    // Appends, so earlier choices stay. Each call writes its own group header: three choices give
    // three [Default Applications] groups with one key each, and the lookup has to honour all of
    // them.
    void choose(const std::string& mime, const std::string& id) {
        std::ofstream(home / "mimeapps.list", std::ios::app) << "[Default Applications]\n" << mime << "=" << id << ".desktop;\n";
    }
    // Gives the id of the desktop entry found for the identifier, or an empty string when there is
    // none. The directory is scanned again on each call, so programs installed between two calls
    // are seen.
    std::string started(const std::string& identifier, std::vector<std::string> desktops = {}) {
        const platform::ApplicationLaunchLookup lookup{
            .table = ApplicationIdentityTable::shared(),
            .installed = platform::DesktopEntryIndex::scan({home / "applications"}),
            .folders = {.mimeappsLists = {home / "mimeapps.list"}, .applicationDirectories = {home / "applications"}},
            .desktops = std::move(desktops)};
        const auto path = lookup.find(identifier);
        // The stem drops just the last extension: org.gnome.Evolution.desktop becomes
        // org.gnome.Evolution, dots kept.
        return path ? path->stem().string() : std::string();
    }
};

TEST(VoiceAliasesOnLinux, EveryBuiltInAliasNamesAnApplicationOfTheIdentityTable) {
    // No Linux build of it exists; asking for it says which application was looked for.
    const std::set<std::string> onlyElsewhere{"com.apple.Safari"};
    // A set, because several spoken names share one application; the size checked at the end
    // counts distinct identifiers.
    std::set<std::string> applications;
    for (const auto& [spoken, target] : VoiceCommandParser::defaultAppAliases()) {
        // Inserted before the skip below, so Safari is one of the 16 although its table row is not
        // examined.
        applications.insert(target.bundleId);
        if (onlyElsewhere.contains(target.bundleId)) continue;
        const auto* row = ApplicationIdentityTable::shared().row(target.bundleId);
        // Must be an ASSERT: the next check dereferences the row.
        ASSERT_NE(row, nullptr) << "“" << spoken << "” names " << target.bundleId << ", which the identity table lacks";
        // One way to find a program is enough: entry names, launches or a purpose. The check fails
        // when all three are empty.
        EXPECT_FALSE(row->desktopEntries.empty() && row->launches.empty() && row->defaultFor.empty()) << target.bundleId;
    }
    EXPECT_EQ(applications.size(), 16u);
}

TEST(VoiceAliasesOnLinux, SpokenNamesStartTheDesktopsProgramForThem) {
    Desktop desktop;
    // Three settings programs are installed, two of them tied to a desktop by OnlyShowIn. With no
    // desktop named, both drop out and obconf is left; with XFCE named, xfce-settings-manager is
    // taken although obconf is still there.
    for (const char* id : {"gnome-control-center", "xfce-settings-manager", "obconf", "thunderbird", "org.gnome.Evolution", "rhythmbox",
                           "vlc", "org.gnome.Nautilus", "thunar", "xterm", "code", "wechat", "netease-cloud-music", "xpad",
                           "bytedance-feishu", "com.alibabainc.dingtalk", "antigravity", "google-chrome"}) {
        desktop.install(id, std::string(id) == "gnome-control-center"    ? "OnlyShowIn=GNOME;Unity;\n"
                            : std::string(id) == "xfce-settings-manager" ? "OnlyShowIn=XFCE;\n"
                                                                         : "");
    }
    // Each purpose below has two installed candidates, so the choice decides: Evolution over
    // thunderbird, vlc over rhythmbox, thunar over Nautilus.
    desktop.choose("x-scheme-handler/mailto", "org.gnome.Evolution");
    desktop.choose("audio/mpeg", "vlc");
    desktop.choose("inode/directory", "thunar");
    const struct {
        const char* utterance;
        std::vector<std::string> desktops;
        const char* started;
    } rows[] = {
        {"打开设置", {}, "obconf"},
        {"设置", {"XFCE"}, "xfce-settings-manager"},
        {"系统设置", {"GNOME"}, "gnome-control-center"},
        {"open mail", {}, "org.gnome.Evolution"},
        {"郵件", {}, "org.gnome.Evolution"},
        {"打开音乐", {}, "vlc"},
        {"文件管理器", {}, "thunar"},
        {"open finder", {}, "thunar"},
        {"终端", {}, "xterm"},
        {"open notes", {}, "xpad"},
        {"vscode", {}, "code"},
        {"打开微信", {}, "wechat"},
        {"网易云音乐", {}, "netease-cloud-music"},
        {"飞书", {}, "bytedance-feishu"},
        {"钉钉", {}, "com.alibabainc.dingtalk"},
        {"antigravity", {}, "antigravity"},
        {"浏览器", {}, "google-chrome"},
        {"safari", {}, ""},
        {"qq音乐", {}, ""},
    };
    for (const auto& row : rows) {
        const std::string bundle = bundleOfSpoken(row.utterance);
        // Checked first so that the rows expecting no program, safari and qq音乐, cannot pass merely
        // because the words were not understood: the name must resolve, and the lookup must then
        // find nothing.
        ASSERT_FALSE(bundle.empty()) << row.utterance;
        EXPECT_EQ(desktop.started(bundle, row.desktops), row.started) << row.utterance << " → " << bundle;
    }
}

// Geary is installed before thunderbird and its id also sorts before it, yet thunderbird starts:
// "first" follows neither installation order nor the alphabet.
TEST(VoiceAliasesOnLinux, WithoutAChoiceTheFirstInstalledProgramOfThePurposeStarts) {
    Desktop desktop;
    // Nothing has been installed yet, so the applications directory does not even exist; the scan
    // has to cope with that.
    EXPECT_EQ(desktop.started("com.apple.mail"), "");
    desktop.install("org.gnome.Geary");
    desktop.install("thunderbird");
    EXPECT_EQ(desktop.started("com.apple.mail"), "thunderbird");
    // A choice of a program that is gone is passed over.
    desktop.choose("x-scheme-handler/mailto", "kmail-removed");
    EXPECT_EQ(desktop.started("com.apple.mail"), "thunderbird");
    desktop.install("pcmanfm");
    // The list holds a mail choice but none for folders, so the file manager is found without one.
    EXPECT_EQ(desktop.started("com.apple.Finder"), "pcmanfm");
}

// The AI's answer names an application as the person spoke it; the resolver looks that name up in
// the catalog the live source builds, which holds the same built-in names as the local parse.
TEST(VoiceAliasesOnLinux, TheAIsApplicationNamesReachTheSameApplicationsAsTheLocalParse) {
    // Both sources are replaced by empty ones, so what runs or is installed on the test machine
    // cannot change the result.
    const LiveApplicationCatalogSource source{.runningApplications = [] { return std::vector<platform::RunningApplication>{}; },
                                              .installedEntries = [] { return std::vector<platform::DesktopEntryIndex::Entry>{}; }};
    const VoiceApplicationCatalog catalog = source.makeCatalog({});
    for (const char* spoken : {"设置", "mail", "文件管理器", "terminal", "音乐", "notes"}) {
        const auto found = catalog.lookup(std::string(spoken), std::nullopt);
        ASSERT_TRUE(found.has_value()) << spoken;
        // Compares two independent paths to the identifier. The row check after it also rules out
        // that both sides agree on an empty string.
        EXPECT_EQ(found->bundleIdentifier, bundleOfSpoken(spoken)) << spoken;
        EXPECT_NE(ApplicationIdentityTable::shared().row(found->bundleIdentifier), nullptr) << spoken;
    }
}

} // namespace
} // namespace morvane
