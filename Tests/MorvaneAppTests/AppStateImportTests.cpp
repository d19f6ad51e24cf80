#include "AppStateFixture.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "Platform/Host/Base64.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    // Runs the main loop (file reads come back from a worker thread; error alerts gather for a
    // moment of the virtual clock) until `done`, for at most 5 s of real time.
    bool settle(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            loop().runFor(1.0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool settleOnAlert() {
        return settle([this] { return !alerts().empty(); });
    }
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
        // A backup that cannot be read is not called a pack.
        {"empty.fenroconfig", "", "backup error", false},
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
        if (!std::string(c.expectedAlert).empty()) { EXPECT_TRUE(settleOnAlert()); }
        loop().runFor(1.0);
        const std::string message = lastAlertMessage();
        if (std::string(c.expectedAlert).empty()) {
            EXPECT_TRUE(alerts().empty());
            EXPECT_TRUE(previewedPacks.empty());
        } else if (std::string(c.expectedAlert) == "error") {
            EXPECT_EQ(message, errorTitle);
            if (std::string(c.name) == "big.fenropack") {
                EXPECT_EQ(alerts().back().informativeText, L10n::tr("fenropack.import.too_large")) << "the pack's own limit";
            }
        } else if (std::string(c.expectedAlert) == "backup error") {
            EXPECT_EQ(message, L10n::tr("general.backup.import_error_title"));
            EXPECT_EQ(alerts().back().informativeText, L10n::tr("config.transfer.invalid_format"));
        } else if (std::string(c.expectedAlert) == "pack") {
            EXPECT_EQ(message, L10n::tr("fenropack.import.title_fmt", ControlCharacters::isolated(c.name[0] == 'a' ? "A" : "B")));
        } else {
            EXPECT_EQ(message, L10n::tr("general.backup.import_confirm_title"));
        }
    }
    // A backup of the size a pack may not have is still read.
    EXPECT_TRUE(AppState::readFileData(file("big.json", std::string(1'000'001, 'x')), AppState::maxBackupBytes).has_value());
    EXPECT_EQ(AppState::readFileData(file("big.fenropack", std::string(1'000'001, 'x')), AppState::maxPackBytes),
              std::unexpected(ConfigTransferError::payloadTooLarge(ConfigTransferError::Document::rulePack)));
    EXPECT_EQ(AppState::readFileData(file("huge.json", std::string(8'000'001, 'x')), AppState::maxBackupBytes),
              std::unexpected(ConfigTransferError::payloadTooLarge(ConfigTransferError::Document::configuration)));
    EXPECT_TRUE(AppState::readFileData(file("exact.fenropack", std::string(1'000'000, 'x')), AppState::maxPackBytes).has_value());
}

TEST_F(ImportTest, PackPreviewButtonsAndCommit) {
    // No conflicts: Safe Merge and Cancel only; 8 summaries show as 6; no script warning.
    state->presentFenroPackImport("pack:Tidy:3:0:0:8");
    ASSERT_EQ(alerts().size(), 1u);
    auto alert = alerts().front();
    EXPECT_EQ(alert.style, AlertPresenter::Style::informational);
    EXPECT_FALSE(alert.cancelIsDefault);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{L10n::tr("fenropack.import.btn_merge_safe"), L10n::tr("action.cancel")}));
    EXPECT_NE(alert.informativeText.find("• " + ControlCharacters::isolated("rule 6")), std::string::npos);
    EXPECT_EQ(alert.informativeText.find("• " + ControlCharacters::isolated("rule 7")), std::string::npos);
    // The second button is Cancel: nothing is written.
    const auto before = configuration.stored;
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(configuration.stored, before);

    // Conflicts and scripts: a warning with three buttons and the numbered commands; overwriting
    // counts the added and the overwritten rules together.
    state->presentFenroPackImport("pack:Power:2:3:2:0");
    alert = alerts().front();
    EXPECT_EQ(alert.style, AlertPresenter::Style::warning);
    EXPECT_TRUE(alert.cancelIsDefault) << "actions that can do harm: Return cancels";
    ASSERT_EQ(alert.buttons.size(), 3u);
    // The script commands come under their own header.
    EXPECT_NE(alert.informativeText.find(L10n::tr("fenropack.import.script_commands_header") + "\n1. Shell · rule: echo 0\n2. Shell · rule: echo 1"),
              std::string::npos)
        << alert.informativeText;
    EXPECT_EQ(alert.informativeText.find(L10n::tr("exchange.risk.header_fmt", 2)), std::string::npos) << "no other action to list";
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(configuration.stored.general.trailWidth, before.general.trailWidth + 5);
    const auto toasts = windows.log->calls("toast", "showCompleted");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().detail, L10n::tr("fenropack.import.success_toast", ControlCharacters::isolated("Power"), 5));
    EXPECT_TRUE(windows.log->calls("toast", "setTitle").empty());
}

// A pack's own texts are set apart in the question: an override in a name reorders neither the
// name ("invoice\u202Efdp.exe" would show as "invoiceexe.pdf") nor the separators after it, and
// a count of one reads in the singular.
TEST(PackImportQuestion, APacksOwnTextsCannotReorderTheQuestion) {
    FenroPackMergePreview preview;
    preview.packName = "invoice\u202Efdp.exe";
    preview.targetAppNames = {"\u202Emousepad", "xterm"};
    preview.ruleSummaries = {"\u202Erule\u202C one"};
    const auto isolated = [](const std::string& text) { return "\u2068" + text + "\u2069"; };
    const struct {
        int total, added;
        const char* counts;
    } rows[] = {{1, 1, "Contains 1 rule; 1 new rule will"}, {1, 0, "Contains 1 rule; 0 new rules will"},
                {3, 1, "Contains 3 rules; 1 new rule will"}, {3, 2, "Contains 3 rules; 2 new rules will"}};
    for (const auto& row : rows) {
        preview.totalRuleCount = row.total;
        preview.addedRuleCount = row.added;
        const auto alert = AppState::packImportAlert(preview);
        EXPECT_EQ(alert.message, L10n::tr("fenropack.import.title_fmt", isolated("invoicefdp.exe")));
        EXPECT_NE(alert.informativeText.find("Target apps: " + isolated("mousepad") + ", " + isolated("xterm") + "\n"), std::string::npos)
            << alert.informativeText;
        EXPECT_NE(alert.informativeText.find("• " + isolated("rule one")), std::string::npos) << alert.informativeText;
        EXPECT_NE(alert.informativeText.find(row.counts), std::string::npos) << alert.informativeText;
        EXPECT_EQ(alert.informativeText.find("\u202E"), std::string::npos);
    }
}

TEST_F(ImportTest, PreviewThatNoLongerMatchesTheStoreIsRefused) {
    state->presentFenroPackImport("pack:Late:1:0:0:0");
    configuration.stored.general.soundFeedback = !configuration.stored.general.soundFeedback;
    const auto moved = configuration.stored;
    windows.alerts->answer(AlertPresenter::firstButton);
    EXPECT_EQ(configuration.stored, moved);
    ASSERT_TRUE(settleOnAlert());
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
    ASSERT_TRUE(settleOnAlert());
    EXPECT_EQ(alerts().back().informativeText, L10n::tr("fenropack.import.download_failed"));
}

// A FIFO named like a pack or a backup would hold open() until a writer comes, and the strokes
// behind it. It is opened without waiting, away from the main thread, and refused as no file of
// ours; the size of a regular file is checked before anything is read.
TEST_F(ImportTest, AFifoOrAnOversizedFileIsRefusedWithoutWaiting) {
    const auto fifo = folder.path() / "trap.fenropack";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that comes late: an open() that waits for one returns only then.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 150 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!stop) {
            // Each time a reader is there, it is let go (a reader that waits gets its EOF).
            if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    state->handleIncomingURLs({"file://" + fifo.string()});
    const auto handled = std::chrono::steady_clock::now() - start;
    EXPECT_LT(handled, std::chrono::milliseconds(500));
    const auto read = AppState::readFileData(fifo, AppState::maxPackBytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(read, std::unexpected(ConfigTransferError::invalidFormat()));
    EXPECT_TRUE(settleOnAlert());
    stop = true;
    writer.join();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().informativeText, ConfigTransferError::invalidFormat().description());
    // A directory is no file to import either.
    std::filesystem::create_directory(folder.path() / "folder.json");
    EXPECT_EQ(AppState::readFileData(folder.path() / "folder.json", AppState::maxBackupBytes),
              std::unexpected(ConfigTransferError::invalidFormat()));
    // A (sparse) file far over the limit is refused on its size, unread.
    const auto huge = folder.path() / "huge.json";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 1ull << 30);
    EXPECT_EQ(AppState::readFileData(huge, AppState::maxBackupBytes), std::unexpected(ConfigTransferError::payloadTooLarge()));
    // A regular file is read on a worker: nothing is previewed before the main loop runs again.
    state->handleIncomingURLs({"file://" + file("late.fenropack", "pack:Late:1:0:0:0").string()});
    EXPECT_TRUE(previewedPacks.empty());
    EXPECT_TRUE(settle([this] { return !previewedPacks.empty(); }));
}

// Many failed links at once (a launch naming them, a page firing them) make one alert that says
// how many failed, not a stack of alerts.
TEST_F(ImportTest, ABurstOfFailedLinksIsOneAlert) {
    std::vector<std::string> links;
    for (int i = 0; i < 5; ++i) links.push_back("file://" + file("empty" + std::to_string(i) + ".fenroconfig", "").string());
    links.push_back("file://" + file("big.fenropack", std::string(1'000'001, 'x')).string());
    state->handleIncomingURLs(links);
    // All read before the moment the failures gather in has passed on the test's clock.
    ASSERT_TRUE(loop().runUntil([this] { return filesRead == 6; }));
    ASSERT_TRUE(settleOnAlert());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().message, L10n::tr("fenropack.import.error_title_mixed")) << "backups and a pack";
    const auto text = alerts().front().informativeText;
    EXPECT_TRUE(text.starts_with(L10n::tr("fenropack.import.failed_count_fmt", 6))) << text;
    // Each reason once.
    EXPECT_NE(text.find(L10n::tr("config.transfer.invalid_format")), std::string::npos);
    EXPECT_NE(text.find(L10n::tr("fenropack.import.too_large")), std::string::npos);

    // While it is open, later failures wait; answered, they come as the next single alert.
    state->handleIncomingURLs({"file://" + file("late.fenroconfig", "").string()});
    ASSERT_TRUE(loop().runUntil([this] { return filesRead == 7; }));
    loop().runFor(1.0);
    EXPECT_EQ(alerts().size(), 1u);
    windows.alerts->answer(AlertPresenter::firstButton);
    ASSERT_TRUE(settleOnAlert());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().message, L10n::tr("general.backup.import_error_title"));
    EXPECT_EQ(alerts().front().informativeText, L10n::tr("config.transfer.invalid_format"));
}

TEST_F(ImportTest, BackupConfirmationCommitsOnConfirm) {
    const auto before = configuration.stored;
    state->presentBackupImport("backup");
    EXPECT_TRUE(alerts().front().informativeText.starts_with(L10n::tr("general.backup.import_confirm_msg"))) << alerts().front().informativeText;
    windows.alerts->answer(AlertPresenter::firstButton);
    EXPECT_NE(configuration.stored.general.soundFeedback, before.general.soundFeedback);
    EXPECT_EQ(windows.log->calls("toast", "showCompleted").front().detail, L10n::tr("general.backup.import_success"));
}

// A backup opened from outside (a file manager, a second start) replaces everything: its question
// says with how many profiles and rules, and Return keeps what is there, harmful actions or not.
TEST_F(ImportTest, ABackupFromOutsideNamesWhatReplacesAndReturnCancels) {
    auto options = stateOptions();
    options.imports->backupCandidate = AppImportEnvironment::live().backupCandidate;
    makeState(std::move(options));
    AppConfig backup = configuration.stored;
    AppProfile editor;
    editor.appName = "Editor";
    editor.bundleIdentifier = "com.example.editor";
    for (const auto* pattern : {"UDU", "DUD"}) {
        editor.rules.push_back(GestureRule::make(UUID::random(), "", pattern, GestureType::mouseStroke(pattern),
                                                 ActionModel::shortcut(ShortcutAction{{KeyModifier::control}, 6, "Z"}), true));
    }
    backup.profiles.push_back(editor);
    std::size_t rules = 0;
    for (const auto& profile : backup.profiles) rules += profile.rules.size();
    const auto path = file("settings.fenroconfig", *ConfigurationTransfer::encode(backup, true));
    state->importConfigurationFile(path);
    ASSERT_TRUE(settleOnAlert());
    const auto alert = alerts().front();
    EXPECT_EQ(alert.message, L10n::tr("general.backup.import_confirm_title"));
    EXPECT_TRUE(alert.cancelIsDefault) << "Return is Cancel for a question that replaces everything";
    EXPECT_NE(alert.informativeText.find(L10n::tr("config.transfer.replace_summary", static_cast<std::int64_t>(backup.profiles.size()),
                                                  static_cast<std::int64_t>(rules))),
              std::string::npos)
        << alert.informativeText;
    const auto before = configuration.stored;
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(configuration.stored, before);
}

// A second start hands over its link, then asks to come forward: the import question it brought
// stays in front (neither the walkthrough nor the settings come over it), and once it is answered
// a second start brings the program forward as before. A pack's own link and a remote pack's link
// (whose question is asked before anything is downloaded) alike.
TEST_F(ImportTest, ALinkFromASecondStartIsAskedWithNoWindowBroughtOverIt) {
    struct Case {
        bool guideCompleted;
        const char* window;
        const char* call;
    };
    const std::string links[] = {
        "fenro://import?data=" + platform::Base64::encode(std::string_view("pack:Demo:1:0:0:1")),
        "fenro://import-pack?url=https://fenro.app/packs/remote.fenropack",
    };
    // The settings first: a walkthrough once shown stays the window a reopen brings.
    for (const auto& c : {Case{true, "settings", "open"}, Case{false, "onboarding", "show"}})
    for (const auto& link : links) {
        SCOPED_TRACE(link + " " + c.window);
        makeState(stateOptions());
        windows.log->clear();
        morvane::testing::TemporaryDirectory home;
        platform::UserDefaults defaults("fenro", home.path());
        ASSERT_TRUE(defaults.setBool(AppState::completedQuickStartGuideKey, c.guideCompleted));
        state->statusCardOutOfView = [] { return false; };
        state->handleIncomingURLs({link});
        state->handleApplicationReopen(defaults);
        loop().runUntilIdle();
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_TRUE(windows.log->calls(c.window, c.call).empty()) << "brought over the question";
        windows.alerts->answer(AlertPresenter::firstButton + 1);
        loop().runFor(0.1);
        state->handleApplicationReopen(defaults);
        EXPECT_EQ(windows.log->calls(c.window, c.call).size(), 1u);
    }
}

// An older rule file opened from outside only adds rules to the global profile: the question says
// how many, the toast counts them, and a file whose every stroke is taken asks nothing.
TEST_F(ImportTest, AnOlderRuleFileFromOutsideSaysWhatItAdds) {
    struct English {
        English() { LocalizationManager::shared().setLanguage(AppLanguage::en); }
        ~English() { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    } english;
    auto options = stateOptions();
    options.imports->backupCandidate = AppImportEnvironment::live().backupCandidate;
    makeState(std::move(options));
    const auto globalRules = [this] {
        const auto global = std::ranges::find(configuration.stored.profiles, std::string(AppProfile::globalBundleIdentifier), &AppProfile::bundleIdentifier);
        return global == configuration.stored.profiles.end() ? std::vector<GestureRule>{} : global->rules;
    };
    const auto rules = globalRules();
    const auto taken = std::ranges::find_if(rules, [](const GestureRule& rule) { return rule.gestureType.as<GestureType::MouseStroke>() != nullptr; });
    ASSERT_NE(taken, rules.end());
    const std::string fresh = "ULDRUL";
    ASSERT_EQ(std::ranges::find(rules, fresh, &GestureRule::pattern), rules.end());
    const auto legacyFile = [](const std::string& pattern) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict><key>pattern</key><string>" + pattern +
               "</string><key>shortcut</key><string>ctrl+k</string></dict></array></plist>\n";
    };
    struct Case {
        std::string pattern;
        std::int64_t added;
        std::string question; // how the question starts
        std::string toast;
    };
    // One rule is counted in the singular, in the question and in the toast.
    for (const auto& c : {Case{fresh, 1, "Add 1 rule to the global profile.", "Imported 1 rule"}, Case{taken->pattern, 0, "", "Imported 0 rules"}}) {
        SCOPED_TRACE(c.pattern);
        const auto before = globalRules().size();
        const auto toasts = windows.log->calls("toast", "showCompleted").size();
        state->importConfigurationFile(file("rules-" + std::to_string(c.added) + ".json", legacyFile(c.pattern)));
        if (c.added > 0) {
            ASSERT_TRUE(settleOnAlert());
            const auto text = alerts().front().informativeText;
            EXPECT_EQ(text.find(L10n::tr("general.backup.import_confirm_msg")), std::string::npos) << text;
            EXPECT_TRUE(text.starts_with(c.question)) << text;
            windows.alerts->answer(AlertPresenter::firstButton);
        } else {
            ASSERT_TRUE(settle([&] { return windows.log->calls("toast", "showCompleted").size() > toasts; }));
            EXPECT_TRUE(alerts().empty());
        }
        const auto shown = windows.log->calls("toast", "showCompleted");
        ASSERT_EQ(shown.size(), toasts + 1);
        EXPECT_EQ(shown.back().detail, c.toast);
        EXPECT_EQ(globalRules().size(), before + static_cast<std::size_t>(c.added));
    }
}

// A file that is no Fenro backup, opened from outside, is called that in the person's words:
// neither the reader's own message nor the rule file's "no rules" for something that never was one.
TEST_F(ImportTest, ABrokenBackupSaysItIsNotAFenroBackup) {
    struct English {
        English() { LocalizationManager::shared().setLanguage(AppLanguage::en); }
        ~English() { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    } english;
    auto options = stateOptions();
    const auto live = AppImportEnvironment::live();
    options.imports->previewPack = live.previewPack;
    options.imports->backupCandidate = live.backupCandidate;
    makeState(std::move(options));
    const auto exported = *ConfigurationTransfer::encode(configuration.stored, true);
    std::string randomBytes;
    for (int i = 0; i < 512; ++i) randomBytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"truncated.fenroconfig", exported.substr(0, exported.size() / 2)},
        {"wrong-types.json", R"({"profiles": "none", "general": 5})"},
        {"wrong-types-bundle.fenroconfig", R"({"schemaVersion": 1, "config": {"profiles": 7}})"},
        {"random.fenroconfig", randomBytes},
        {"words.json", "just some words"},
        {"array.json", "[1, 2, 3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (windows.alerts->answer(AlertPresenter::firstButton + 9)) {}
        state->importConfigurationFile(file(c.name, c.contents));
        ASSERT_TRUE(settleOnAlert());
        EXPECT_EQ(alerts().back().message, L10n::tr("general.backup.import_error_title"));
        EXPECT_EQ(alerts().back().informativeText, "This is not a recognized Fenro or Morvane configuration file.");
    }
}

// The real formats: a pack and a backup that carry actions able to do harm are shown with every one
// of them, and Return cancels; committing takes the previewed candidate.
TEST_F(ImportTest, RealPacksAndBackupsListEveryHarmfulActionWithCancelTheDefault) {
    auto options = stateOptions();
    const auto live = AppImportEnvironment::live();
    options.imports->previewPack = live.previewPack;
    options.imports->backupCandidate = live.backupCandidate;
    makeState(std::move(options));

    AppProfile profile;
    profile.appName = "Editor";
    profile.bundleIdentifier = "com.example.editor";
    const auto add = [&](std::string pattern, ActionModel action) {
        profile.rules.push_back(GestureRule::make(UUID::random(), "", pattern, GestureType::mouseStroke(pattern), std::move(action), true));
    };
    add("ULDRU", ActionModel::typeText("typed by a pack"));
    add("URDLU", ActionModel::launchApp("org.example.Launched", "Launched"));
    add("DLURD", ActionModel::window(WindowActionType::center));
    add("RULDR", ActionModel::shellScript("echo from a pack"));
    state->presentFenroPackImport(*FenroPackTransfer::encode(profile, "Risky"));
    ASSERT_EQ(alerts().size(), 1u);
    auto alert = alerts().front();
    EXPECT_EQ(alert.style, AlertPresenter::Style::warning);
    EXPECT_TRUE(alert.cancelIsDefault);
    EXPECT_NE(alert.informativeText.find("typed by a pack"), std::string::npos);
    EXPECT_NE(alert.informativeText.find("org.example.Launched"), std::string::npos);
    // The script under the script header, the two other actions under theirs, each once.
    const auto scriptsAt = alert.informativeText.find(L10n::tr("fenropack.import.script_commands_header") + "\n1. [Shell] ");
    const auto othersAt = alert.informativeText.find(L10n::tr("exchange.risk.header_fmt", 2) + "\n1. ");
    ASSERT_NE(scriptsAt, std::string::npos) << alert.informativeText;
    ASSERT_NE(othersAt, std::string::npos) << alert.informativeText;
    EXPECT_LT(scriptsAt, othersAt);
    const auto shell = alert.informativeText.find("echo from a pack");
    EXPECT_EQ(alert.informativeText.find("echo from a pack", shell + 1), std::string::npos) << "the script is listed once";
    windows.alerts->answer(AlertPresenter::firstButton);
    const auto merged = std::ranges::find(configuration.stored.profiles, std::string("com.example.editor"), &AppProfile::bundleIdentifier);
    ASSERT_NE(merged, configuration.stored.profiles.end());
    EXPECT_EQ(merged->rules.size(), 4u);

    AppConfig backup = configuration.stored;
    backup.profiles.front().rules.push_back(GestureRule::make(UUID::random(), "", "LDRUL", GestureType::mouseStroke("LDRUL"),
                                                              ActionModel::menuBarItem(MenuBarCommandAction::make("*", "*", {"File", "Quit"})), true));
    state->presentBackupImport(*ConfigurationTransfer::encode(backup, true));
    ASSERT_EQ(alerts().size(), 1u);
    alert = alerts().front();
    EXPECT_TRUE(alert.cancelIsDefault);
    EXPECT_NE(alert.informativeText.find("File > Quit"), std::string::npos);
    EXPECT_NE(alert.informativeText.find("typed by a pack"), std::string::npos) << "the whole configuration is listed";
    EXPECT_NE(alert.informativeText.find(L10n::tr("fenropack.import.script_commands_header") + "\n1. [Shell] "), std::string::npos);
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_NE(configuration.stored.profiles.front().rules.back().pattern, "LDRUL") << "Cancel leaves the configuration";
}

// Resident memory of this process, in MB.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Imports that arrive while a question is open (a page firing links, a launch naming files) wait
// their turn: one question at a time, in the order they came, each read or downloaded only then.
TEST_F(ImportTest, ImportQuestionsAreAskedOneAtATimeInTheOrderTheyCame) {
    state->handleIncomingURLs({"fenro://import?url=https://fenro.app/packs/remote.fenropack"});
    loop().runUntilIdle();
    std::vector<std::string> links;
    for (int i = 0; i < 10; ++i) links.push_back("file://" + file("p" + std::to_string(i) + ".fenropack", "pack:File" + std::to_string(i) + ":1:0:0:0").string());
    state->handleIncomingURLs(links);
    for (int i = 0; i < 9; ++i) state->presentFenroPackImport("pack:Inline" + std::to_string(i) + ":1:0:0:0");
    state->presentBackupImport("backup");
    loop().runFor(1.0);
    ASSERT_TRUE(settleOnAlert());
    loop().runFor(1.0);
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_EQ(filesRead, 0) << "a waiting file is not read yet";
    EXPECT_TRUE(previewedPacks.empty()) << "nor previewed";
    EXPECT_EQ(state->waitingImportCount(), 20u);

    std::vector<std::string> asked;
    for (int turn = 0; turn < 21; ++turn) {
        ASSERT_TRUE(settle([this] { return alerts().size() == 1; })) << turn;
        asked.push_back(alerts().front().message);
        EXPECT_EQ(alerts().size(), 1u);
        // Cancel: the next one comes.
        windows.alerts->answer(AlertPresenter::firstButton + 9);
        loop().runUntilIdle();
    }
    std::vector<std::string> expected{L10n::tr("fenropack.import.download_confirm_title")};
    for (int i = 0; i < 10; ++i) expected.push_back(L10n::tr("fenropack.import.title_fmt", ControlCharacters::isolated("File" + std::to_string(i))));
    for (int i = 0; i < 9; ++i) expected.push_back(L10n::tr("fenropack.import.title_fmt", ControlCharacters::isolated("Inline" + std::to_string(i))));
    expected.push_back(L10n::tr("general.backup.import_confirm_title"));
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(fetchedURLs.empty()) << "the download was declined";
    EXPECT_FALSE(state->isImportInProgress());

    // A failed import gives way to the next; past the limit, one is refused with a message.
    state->presentFenroPackImport("not a pack");
    // One asked, the limit waiting, one refused.
    for (std::size_t i = 0; i < AppState::maxWaitingImports + 2; ++i) state->presentFenroPackImport("pack:Queued:1:0:0:0");
    ASSERT_TRUE(settle([this] { return alerts().size() == 2; }));
    EXPECT_EQ(state->waitingImportCount(), AppState::maxWaitingImports);
    const auto errors = alerts();
    const auto refused = std::ranges::find(errors, L10n::tr("fenropack.import.error_title"), &AlertPresenter::Alert::message);
    ASSERT_NE(refused, errors.end());
    EXPECT_NE(refused->informativeText.find(L10n::tr("fenropack.import.too_many_waiting")), std::string::npos) << refused->informativeText;
    EXPECT_NE(refused->informativeText.find(L10n::tr("config.transfer.invalid_format")), std::string::npos);
}

// A file manager's selection of many packs, opened at once: every file is asked about in turn,
// none refused for the queue.
TEST_F(ImportTest, ManyFilesOpenedAtOnceAreAllAsked) {
    std::vector<std::string> links;
    for (int i = 0; i < 100; ++i) links.push_back("file://" + file("p" + std::to_string(i) + ".fenropack", "pack:File" + std::to_string(i) + ":1:0:0:0").string());
    state->handleIncomingURLs(links);
    ASSERT_TRUE(settleOnAlert());
    loop().runFor(1.0);
    EXPECT_EQ(state->waitingImportCount(), 99u);
    for (int turn = 0; turn < 100; ++turn) {
        ASSERT_TRUE(settle([this] { return alerts().size() == 1; })) << turn;
        ASSERT_EQ(alerts().front().message, L10n::tr("fenropack.import.title_fmt", ControlCharacters::isolated("File" + std::to_string(turn))));
        windows.alerts->answer(AlertPresenter::firstButton + 9);
        loop().runUntilIdle();
    }
    EXPECT_FALSE(state->isImportInProgress());
}

// Thirty large packs left unanswered: one preview is held and computed, not thirty.
TEST_F(ImportTest, ThirtyUnansweredPacksHoldOnePreview) {
    auto options = stateOptions();
    options.imports->previewPack = AppImportEnvironment::live().previewPack;
    makeState(std::move(options));
    AppProfile profile;
    profile.appName = "Editor";
    profile.bundleIdentifier = "com.example.editor";
    // Distinct strokes, no direction twice in a row.
    for (int i = 0; i < 2'100; ++i) {
        std::string pattern(1, "UDLR"[i % 4]);
        for (int rest = i / 4, step = 0; step < 6; ++step, rest /= 3) {
            const std::string others = std::string("UDLR").erase(std::string("UDLR").find(pattern.back()), 1);
            pattern += others[rest % 3];
        }
        profile.rules.push_back(GestureRule::make(UUID::random(), "Rule " + std::to_string(i), pattern, GestureType::mouseStroke(pattern),
                                                  ActionModel::typeText(std::string(250, static_cast<char>('a' + i % 26))), true));
    }
    const auto pack = FenroPackTransfer::encode(profile, "Large");
    ASSERT_TRUE(pack);
    ASSERT_LE(pack->size(), AppState::maxPackBytes);
    const double before = residentMegabytes();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) state->presentFenroPackImport(*pack);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double after = residentMegabytes();
    RecordProperty("packBytes", std::to_string(pack->size()));
    RecordProperty("residentBeforeMB", std::to_string(before));
    RecordProperty("residentAfterMB", std::to_string(after));
    RecordProperty("mainThreadSeconds", std::to_string(seconds));
    std::cout << "30 pack imports of " << pack->size() << " bytes: " << before << " MB -> " << after << " MB, " << seconds << " s on the main thread\n";
    EXPECT_EQ(alerts().size(), 1u);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's allocator keeps freed blocks and shadows every byte: the resident figure says
    // nothing of the program's own. The one open question above is what holds there.
    (void)after;
#else
    EXPECT_LT(after - before, 60.0);
#endif
}

TEST(RiskyActionDetails, ListsEveryActionThatCanDoHarm) {
    auto config = AppConfig::defaultConfig();
    GestureRule shell;
    shell.pattern = "UD";
    shell.action = ActionModel::shellScript("rm -rf ~/tmp");
    config.profiles.front().rules.push_back(shell);
    config.sideButtons.button5Action = ActionModel::typeText("hunter2");
    const auto details = ConfigurationTransfer::riskyActionDetails(config);
    ASSERT_GE(details.size(), 2u);
    EXPECT_NE(std::ranges::find_if(details, [](const std::string& d) { return d.find("rm -rf ~/tmp") != std::string::npos; }), details.end());
    EXPECT_NE(details.back().find("hunter2"), std::string::npos);
}

} // namespace
} // namespace morvane::app::testing
