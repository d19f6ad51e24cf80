#include "AppStateFixture.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::app::testing {
namespace {

class ImportTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
    }
    std::filesystem::path file(const std::string& name, const std::string& contents) {
        auto path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::vector<AlertPresenter::Alert> alerts() const { return windows.alerts->openAlerts(); }
    std::string lastAlertMessage() const { return alerts().empty() ? "" : alerts().back().message; }

    morvane::testing::TemporaryDirectory folder;
};

TEST_F(ImportTest, FilesByKindAndSize) {
    struct Case {
        const char* name;
        std::string contents;
        const char* expectedAlert;  // empty: none
        bool decoded;
    };
    const std::string errorTitle = L10n::tr("fenropack.import.error_title");
    const Case cases[] = {
        // Any other kind of file is never read.
        {"notes.txt", "pack:A:1:0:0:0", "", false},
        {"big.fenropack", std::string(1'000'001, 'x'), "error", false},
        {"empty.fenroconfig", "", "error", false},
        {"a.fenropack", "pack:A:1:0:0:0", "pack", true},
        // A pack inside a backup file opens the pack preview.
        {"b.json", "pack:B:1:0:0:0", "pack", true},
        {"c.fenroconfig", "backup", "backup", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        previewedPacks.clear();
        while (windows.alerts->answer(AlertPresenter::firstButton + 9)) {}
        state->handleIncomingURLs({"file://" + file(c.name, c.contents).string()});
        const std::string message = lastAlertMessage();
        if (std::string(c.expectedAlert).empty()) {
            EXPECT_TRUE(alerts().empty());
            EXPECT_TRUE(previewedPacks.empty());
        } else if (std::string(c.expectedAlert) == "error") {
            EXPECT_EQ(message, errorTitle);
        } else if (std::string(c.expectedAlert) == "pack") {
            EXPECT_EQ(message, L10n::tr("fenropack.import.title_fmt", c.name[0] == 'a' ? "A" : "B"));
        } else {
            EXPECT_EQ(message, L10n::tr("general.backup.import_confirm_title"));
        }
    }
    // A backup of the size a pack may not have is still read.
    EXPECT_TRUE(AppState::readFileData(file("big.json", std::string(1'000'001, 'x')), AppState::maxBackupBytes).has_value());
    EXPECT_FALSE(AppState::readFileData(file("big.fenropack", std::string(1'000'001, 'x')), AppState::maxPackBytes).has_value());
    EXPECT_TRUE(AppState::readFileData(file("exact.fenropack", std::string(1'000'000, 'x')), AppState::maxPackBytes).has_value());
}

TEST_F(ImportTest, PackPreviewButtonsAndCommit) {
    // No conflicts: Safe Merge and Cancel only; 8 summaries show as 6; no script warning.
    state->presentFenroPackImport("pack:Tidy:3:0:0:8");
    ASSERT_EQ(alerts().size(), 1u);
    auto alert = alerts().front();
    EXPECT_EQ(alert.style, AlertPresenter::Style::informational);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{L10n::tr("fenropack.import.btn_merge_safe"), L10n::tr("action.cancel")}));
    EXPECT_NE(alert.informativeText.find("• rule 6"), std::string::npos);
    EXPECT_EQ(alert.informativeText.find("• rule 7"), std::string::npos);
    // The second button is Cancel: nothing is written.
    const auto before = configuration.stored;
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(configuration.stored, before);

    // Conflicts and scripts: a warning with three buttons and the numbered commands; overwriting
    // counts the added and the overwritten rules together.
    state->presentFenroPackImport("pack:Power:2:3:2:0");
    alert = alerts().front();
    EXPECT_EQ(alert.style, AlertPresenter::Style::warning);
    ASSERT_EQ(alert.buttons.size(), 3u);
    EXPECT_NE(alert.informativeText.find("1. Shell · rule: echo 0"), std::string::npos);
    EXPECT_NE(alert.informativeText.find("2. Shell · rule: echo 1"), std::string::npos);
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(configuration.stored.general.trailWidth, before.general.trailWidth + 5);
    const auto toasts = windows.log->calls("toast", "showExecuting");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().detail, L10n::tr("fenropack.import.success_toast", "Power", 5));
    EXPECT_EQ(windows.log->calls("toast", "setTitle").front().detail, L10n::tr("voice.hud.executed", toasts.front().detail));
}

TEST_F(ImportTest, PreviewThatNoLongerMatchesTheStoreIsRefused) {
    state->presentFenroPackImport("pack:Late:1:0:0:0");
    configuration.stored.general.soundFeedback = !configuration.stored.general.soundFeedback;
    const auto moved = configuration.stored;
    windows.alerts->answer(AlertPresenter::firstButton);
    EXPECT_EQ(configuration.stored, moved);
    EXPECT_EQ(alerts().back().informativeText, localizedMessage(ConfigurationEditError::conflict));
}

TEST_F(ImportTest, RemoteLinkAsksBeforeDownloading) {
    const std::string link = "fenro://import?url=https://fenro.app/packs/remote.fenropack";
    state->handleIncomingURLs({link});
    loop().runUntilIdle();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().message, L10n::tr("fenropack.import.download_confirm_title"));
    EXPECT_NE(alerts().front().informativeText.find("fenro.app"), std::string::npos);
    EXPECT_TRUE(fetchedURLs.empty());
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    loop().runUntilIdle();
    EXPECT_TRUE(fetchedURLs.empty());

    state->handleIncomingURLs({link});
    loop().runUntilIdle();
    windows.alerts->answer(AlertPresenter::firstButton);
    loop().runUntilIdle();
    EXPECT_EQ(fetchedURLs, std::vector<std::string>{"https://fenro.app/packs/remote.fenropack"});
    EXPECT_NE(lastAlertMessage().find("Remote"), std::string::npos);

    // Any failure of the download shows the one download message.
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    download = std::unexpected(RemotePackFetchError{RemotePackFetchError::Kind::payloadTooLarge, "too large"});
    state->handleIncomingURLs({link});
    loop().runUntilIdle();
    windows.alerts->answer(AlertPresenter::firstButton);
    loop().runUntilIdle();
    EXPECT_EQ(alerts().back().informativeText, L10n::tr("fenropack.import.download_failed"));
}

TEST_F(ImportTest, BackupConfirmationCommitsOnConfirm) {
    const auto before = configuration.stored;
    state->presentBackupImport("backup");
    EXPECT_EQ(alerts().front().informativeText, L10n::tr("general.backup.import_confirm_msg"));
    windows.alerts->answer(AlertPresenter::firstButton);
    EXPECT_NE(configuration.stored.general.soundFeedback, before.general.soundFeedback);
    EXPECT_EQ(windows.log->calls("toast", "showExecuting").front().detail, L10n::tr("general.backup.import_success"));
}

TEST(ScriptActionDetails, ListsEveryScriptRule) {
    auto config = AppConfig::defaultConfig();
    GestureRule shell;
    shell.pattern = "UD";
    shell.action = ActionModel::shellScript("rm -rf ~/tmp");
    config.profiles.front().rules.push_back(shell);
    const auto details = scriptActionDetails(config);
    ASSERT_FALSE(details.empty());
    EXPECT_NE(details.back().find("rm -rf ~/tmp"), std::string::npos);
}

} // namespace
} // namespace morvane::app::testing
