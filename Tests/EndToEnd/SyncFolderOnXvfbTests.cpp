// Restore from a sync folder where six machines left conflicting copies, in the real settings
// window: the read keeps every configuration that lost, and the confirmation says where.
#include "FenroOnXvfbFixture.hpp"
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

// A file that cannot be read counts as empty text, so the comparisons below fail on it instead of
// throwing.
std::string bytesOf(const fs::path& file) { return platform::Files::read(file).value_or(""); }

// Nothing here calls the restore code directly. The test lays out the folder, starts the program,
// drives its settings window with real clicks, then compares the files on disk with the bytes it
// wrote.
TEST_F(FenroOnXvfbTest, ARestoreOverSixMachinesCopiesKeepsEveryOneAndSaysWhere) {
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    // The fixture holds this directory, so the home outlasts the test body, as the program in
    // fenro_ does.
    const fs::path home = otherHomes_.emplace_back().path();
    testing::TemporaryDirectory shared;
    const fs::path product = shared / "Fenro";
    fs::create_directories(product);
    // The sync file and six machines' copies, each its own configuration.
    std::map<std::string, std::string> written;
    const double now = static_cast<double>(::time(nullptr));
    // Index 0 is the sync file itself, 1 to 6 are the copies. For i = 3 the machine is "machine3",
    // the trail width 5 and the time now - 597. The different widths and names keep the contents
    // apart, and the rising times make machine6 the newest.
    for (int i = 0; i <= 6; ++i) {
        const std::string machine = i == 0 ? "base" : "machine" + std::to_string(i);
        AppConfig config = AppConfig::makeFactoryDefault();
        config.general.trailWidth = 2 + i;
        written[machine] = CloudSyncEnvelope{1, machine, now - 600 + i, std::nullopt, ConfigurationTransfer::portable(config)}.encode().value();
        const std::string name = i == 0 ? "fenro_config_sync.fenroconfig" : "fenro_config_sync.sync-conflict-" + machine + ".fenroconfig";
        ASSERT_TRUE(platform::Files::replaceAtomically(product / name, written[machine], 0600));
    }
    // These settings and the environment must be in place before the launch, because the program
    // is started with them.
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    ASSERT_TRUE(defaults.setString(CloudConfigurationEnvironment::folderKey, shared.path().string()));
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    // A fatal assertion inside a helper only leaves the helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(launchFenro(home, "xcb"));
    // Same home and environment as the running program, so this start finds it, and the settings
    // window opens in the first one, whose log is read next.
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();

    testing::FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto find = [&](const std::string& name, const std::string& role = {}, const std::string& window = {}) {
        std::optional<testing::FenroAccessibleWindows::Found> found;
        // The predicate stores each lookup, so after a timeout the result is empty.
        testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor);
        return found;
    };
    // True means only that the click was sent. Whether the program acted on it shows in the next
    // lookup.
    const auto press = [&](const std::string& name, const std::string& role, const std::string& window = {}) {
        const auto found = find(name, role, window);
        if (!found) return false;
        std::this_thread::sleep_for(150ms);
        click(found->centerX(), found->centerY(), leftButton);
        return true;
    };
    ASSERT_TRUE(press("Preferences & About", "", "Fenro - Preferences")) << "the sidebar's Preferences & About row\n" << fenro_->log();
    ASSERT_TRUE(press("Restore from Sync Folder", "AXButton")) << "the backup card's restore\n" << fenro_->log();
    // The button is looked for but not pressed: the file checks below cover what had been done by
    // the time the confirmation opened.
    ASSERT_TRUE(find("Restore", "AXButton")) << "the confirmation opens\n" << fenro_->log();
    std::this_thread::sleep_for(400ms);
    const std::string shot = "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / "sync-restore-kept.png").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(shot.c_str()), 0) << "a screenshot of the confirmation";

    // Every configuration that lost is in the backups folder with its own bytes; none vanished.
    std::map<std::string, int> found;
    for (const auto& entry : fs::directory_iterator(product / "backups")) {
        for (const auto& [machine, bytes] : written) {
            // Matching goes by content, so the names of the backup files do not matter.
            if (bytesOf(entry.path()) == bytes) ++found[machine];
        }
    }
    // Stops at 5 because machine6 won. A lost configuration counts 0 and one stored twice counts
    // 2, and both fail.
    for (int i = 0; i <= 5; ++i) {
        const std::string machine = i == 0 ? "base" : "machine" + std::to_string(i);
        EXPECT_EQ(found[machine], 1) << machine << " is kept once";
    }
    EXPECT_EQ(bytesOf(product / "fenro_config_sync.fenroconfig"), written["machine6"]) << "the newest became the sync file";
    // (What the confirmation says of them is read in the card's own tests; the screenshot shows it.)
}

} // namespace
} // namespace morvane
