/*
 * Tests the offer to report a crash left in a log file, and the redaction applied to that log's
 * text. The fixture writes a log into a temporary folder and hands the coordinator an environment
 * with that path, a fixed clock and a fixed user, so archive names and redacted text can be
 * compared exactly. Answers to the alert end up in `feedback`, while alerts and window calls are
 * read from the shared app fixture. The redaction test needs none of this and calls the sanitizer
 * directly.
 */
#include "AppStateFixture.hpp"

#include "MorvaneApp/AppState/CrashReportPromptCoordinator.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::app::testing {
namespace {

class CrashPromptTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
        // The standard defaults outlive the fixture, so the key is removed before and after each
        // test; otherwise a report handled in one test could affect the next.
        platform::UserDefaults::standard().remove(CrashReportPromptCoordinator::lastHandledFingerprintKey);
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove(CrashReportPromptCoordinator::lastHandledFingerprintKey);
        AppStateTest::TearDown();
    }
    CrashReportPromptCoordinator::Environment environment() {
        CrashReportPromptCoordinator::Environment environment;
        environment.logURL = folder.path() / "Fenro_Crash_Latest.log";
        environment.defaults = &platform::UserDefaults::standard();
        // This time gives the archive its suffix: 1800000123.0 becomes
        // `Fenro_Crash_Archived_1800000123.log`.
        environment.now = [] { return 1'800'000'123.0; };
        environment.userName = "mark";
        environment.homeDirectory = "/home/mark";
        environment.presentFeedback = [this](const std::string& category, const std::string&, const std::string& diagnostics) {
            feedback.push_back(category + "|" + diagnostics);
        };
        return environment;
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the coordinator reads it. Each call replaces the previous content.
    void writeReport(const std::string& text) { std::ofstream(folder.path() / "Fenro_Crash_Latest.log", std::ios::binary) << text; }

    morvane::testing::TemporaryDirectory folder;
    std::vector<std::string> feedback;
};

TEST_F(CrashPromptTest, OffersEachReportOnceAndArchivesItFirst) {
    CrashReportPromptCoordinator::promptIfNeeded(*state, environment());
    EXPECT_TRUE(windows.alerts->openAlerts().empty());  // no report

    // A report of nothing but whitespace raises no alert and is left in place, not archived.
    writeReport("   \n\t ");
    CrashReportPromptCoordinator::promptIfNeeded(*state, environment());
    EXPECT_TRUE(windows.alerts->openAlerts().empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Fenro_Crash_Latest.log"));

    writeReport("=== [FENRO FATAL POSIX SIGNAL] sig=11\nframe /home/mark/src/fenro\n");
    CrashReportPromptCoordinator::promptIfNeeded(*state, environment());
    ASSERT_EQ(windows.alerts->openAlerts().size(), 1u);
    EXPECT_EQ(windows.alerts->openAlerts().front().message, L10n::tr("crash.prompt.title"));
    // Checked while the alert is still unanswered: the log has been moved before the person
    // chooses anything.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Fenro_Crash_Latest.log"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Fenro_Crash_Archived_1800000123.log"));
    windows.alerts->answer(AlertPresenter::firstButton);
    ASSERT_EQ(feedback.size(), 1u);
    // The home path is replaced up to its end, and the report's final newline is gone.
    EXPECT_EQ(feedback.front(), "bug|[Sanitized Crash Trace]\n=== [FENRO FATAL POSIX SIGNAL] sig=11\nframe ~/<path>");
    EXPECT_EQ(windows.log->calls("settings", "open").size(), 1u);

    // Launching again offers nothing.
    CrashReportPromptCoordinator::promptIfNeeded(*state, environment());
    EXPECT_TRUE(windows.alerts->openAlerts().empty());
    // A test process never asks.
    writeReport("another crash");
    auto test = environment();
    test.isTestProcess = true;
    CrashReportPromptCoordinator::promptIfNeeded(*state, test);
    EXPECT_TRUE(windows.alerts->openAlerts().empty());
}

TEST(CrashTraceRedaction, KeepsNothingPersonal) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The user name is replaced as a whole path component or word, so `markdown` and the key
    // `mark=3` stay. A quoted value goes as a whole, spaces included, while the `pid=42` after it
    // survives.
    const Case cases[] = {
        {"open /home/mark/Documents/taxes 2025.pdf", "open ~/<path> 2025.pdf"},
        {"/mnt/backup/home/mark/x", "/mnt/backup~/<path>"},
        {"/mnt/backup/mark/x", "/mnt/backup/<user>/x"},
        {"user mark crashed", "user <user> crashed"},
        {"markdown stays, mark=3 stays", "markdown stays, mark=3 stays"},
        {"窗口切换 title=\"Bank — Statement\" pid=42", "窗口切换 title=<redacted> pid=42"},
        {"AI 请求 key=sk-abcdefghijklmnop model=x", "AI 请求 key=<redacted> model=x"},
        {"header Authorization: Bearer eyJhbGci.x.y", "header Authorization: <redacted> <redacted>"},
        {"stray sk-proj-1234567890abcdef", "stray <redacted-key>"},
        {"#3 /usr/lib/x86_64-linux-gnu/libc.so.6", "#3 /usr/lib/x86_64-linux-gnu/libc.so.6"},
        {"selected_text=hunter2 done", "selected_text=<redacted> done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrashReportPromptCoordinator::sanitizeCrashTrace(c.text, 3600, "mark", "/home/mark"), c.expected);
    }
    // The limit counts characters, not bytes.
    const std::string long10k(10'000, 'a');
    EXPECT_EQ(CrashReportPromptCoordinator::sanitizeCrashTrace(long10k, 3600, "", "").size(), 3600u);
    // In UTF-8 each `é` takes two bytes, so a limit of 2 must return four bytes; a byte count
    // would return only one letter.
    EXPECT_EQ(CrashReportPromptCoordinator::sanitizeCrashTrace("ééé", 2, "", ""), "éé");
}

} // namespace
} // namespace morvane::app::testing
