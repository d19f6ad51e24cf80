#include "MorvaneCore/Foundation/Diagnostics/DiagnosticsExportEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include <fmt/format.h>

#include <map>
#include <unistd.h>

using morvane::DiagnosticsExportEnvironment;
using morvane::FenroLog;
namespace fs = std::filesystem;

class FenroLogExportTest : public morvane::testing::FenroLogTest {
protected:
    void SetUp() override {
        FenroLogTest::SetUp();
        // The exports are written in the interface language; these cases read the Chinese one.
        previousLanguage_ = morvane::LocalizationManager::shared().currentLanguage();
        // The language belongs to a shared manager, so the earlier value must be saved before this
        // call; otherwise TearDown would restore Chinese for the tests that follow.
        morvane::LocalizationManager::shared().setLanguage(morvane::AppLanguage::zhHans);
        desktop_ = morvane::RuntimeStorage::testDirectory() / "Desktop";
        fs::remove_all(desktop_);
        environment_.destinationDirectory = [this] { return desktop_; };
        environment_.homeDirectory = [] { return fs::path("/home/alice"); };
        environment_.loginName = [] { return std::string("alice"); };
        environment_.compatibilityReport = [] { return std::string("radar report"); };
        // Stands in for the zip tool. It copies each file's content during the call, as the
        // summary is gone from the log folder afterwards, and writes a small file where the
        // archive is expected. With zipWorks_ off it reports failure before touching anything,
        // which sends the export down its folder fallback.
        environment_.zip = [this](const fs::path& archive, const std::vector<fs::path>& files) {
            if (!zipWorks_) return false;
            zipped_.clear();
            for (const auto& file : files) zipped_.emplace_back(file.filename().string(), readFile(file));
            std::ofstream(archive) << "zip";
            return true;
        };
    }

    void TearDown() override {
        morvane::LocalizationManager::shared().setLanguage(previousLanguage_);
        FenroLogTest::TearDown();
    }

    // Builds the ending shared by the export names, hardware model, machine identifier and date
    // joined by underscores, from the same sources the product exposes, so the expected names hold
    // on whatever machine runs the tests.
    std::string suffix() const {
        return fmt::format("{}_{}_{}", FenroLog::hardwareModelIdentifier(), FenroLog::machineIdentifier(),
                           morvane::LogDateFormat::fileDate(morvane::platform::clock().wall()));
    }

    // Places a file straight into the log folder without going through the logger, so a test can
    // choose its name and date. The folder is created first because it may not exist yet.
    void writeLog(const std::string& name, const std::string& content) {
        fs::create_directories(FenroLog::logDirectory());
        std::ofstream(FenroLog::logDirectory() / name) << content;
    }

    fs::path desktop_;
    DiagnosticsExportEnvironment environment_;
    bool zipWorks_ = true;
    // Name and content of each file in the last successful zip call, in the order they were
    // passed.
    std::vector<std::pair<std::string, std::string>> zipped_;
    morvane::AppLanguage previousLanguage_ = morvane::AppLanguage::system;
};

// Han characters or kana letters (U+3041..U+30FA, U+3400..U+9FFF).
bool holdsEastAsianWords(std::string_view text) {
    // Adding to i rather than subtracting from the size keeps texts shorter than three bytes from
    // wrapping around the unsigned length.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only a three-byte UTF-8 lead (1110xxxx) can start a character in the wanted ranges.
        // Continuation bytes never have this form, so stepping one byte at a time cannot begin in
        // the middle of a character.
        if ((c & 0xF0) != 0xE0) continue;
        // Joins 4, 6 and 6 payload bits. For 日, bytes E6 97 A5, that is 0x6000 + 0x5C0 + 0x25 =
        // 0x65E5, inside the Han range; the rule character ═ (U+2550) also takes three bytes but
        // falls outside both ranges.
        const char32_t point = (char32_t(c & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                               char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
        if ((point >= 0x3041 && point <= 0x30FA) || (point >= 0x3400 && point <= 0x9FFF)) return true;
    }
    return false;
}

// An English interface exports in English: the file names, the snapshot's and the summary's
// headings and labels; nothing but what the logs themselves hold is in another language.
TEST_F(FenroLogExportTest, AnEnglishInterfaceExportsInEnglish) {
    // Overrides the Chinese set in SetUp; TearDown still restores the language from before the
    // test.
    morvane::LocalizationManager::shared().setLanguage(morvane::AppLanguage::en);
    FenroLog::info("Config", "today's line");
    auto exported = FenroLog::exportToDesktop(environment_);
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(*exported, desktop_ / ("Fenro_Logs_" + suffix() + ".log"));
    const std::string text = readFile(*exported);
    EXPECT_NE(text.find(morvane::heavyRule() + "\nFenro live diagnostic snapshot & in-memory trail (Flight Recorder)\nExport time : "),
              std::string::npos)
        << text;
    // The logged line and the fake radar report are plain English, so an East Asian character here
    // could only come from the export's own wording.
    EXPECT_FALSE(holdsEastAsianWords(text)) << text;

    auto bundle = FenroLog::exportDiagnosticsBundle(environment_);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(*bundle, desktop_ / ("Fenro_Diagnostics_" + suffix() + ".zip"));
    const std::string& summary = zipped_.back().second;
    EXPECT_TRUE(summary.starts_with("Fenro diagnostic information\n═══════════════════════════════\nExport time : ")) << summary;
    for (const char* label : {"\nVersion     : ", "\nSystem      : ", "\nModel       : ", "\nProcessor   : ", "\nLog files   : ",
                              "\nNote        : This bundle holds only the run logs"})
        EXPECT_NE(summary.find(label), std::string::npos) << label;
    EXPECT_FALSE(holdsEastAsianWords(summary)) << summary;
}

TEST_F(FenroLogExportTest, DesktopExportJoinsRotatedPartTodayAndASnapshot) {
    EXPECT_FALSE(FenroLog::exportToDesktop(environment_).has_value()); // no file today yet

    FenroLog::info("Config", "today's line");
    // The += joins ".1" to the file name itself, where /= would make it a child path. The result
    // is the name of today's rotated part.
    std::ofstream(fs::path(FenroLog::currentFileURL()) += ".1") << "rotated part\n";
    auto exported = FenroLog::exportToDesktop(environment_);
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(*exported, desktop_ / ("Fenro日志_" + suffix() + ".log"));
    std::string text = readFile(*exported);
    EXPECT_TRUE(text.starts_with("rotated part\n"));
    // The snapshot must follow directly after today's last line, which fixes the order as rotated
    // part, today's file, snapshot.
    EXPECT_NE(text.find("today's line\n" + morvane::heavyRule() + "\nFenro 导出实时诊断快照 & 内存黑匣子轨迹 (Flight Recorder)\n导出时间 : "),
              std::string::npos);
    EXPECT_NE(text.find(morvane::lightRule() + "\nradar report\n" + morvane::lightRule() +
                        "\n[Recent Flight Recorder Breadcrumbs: 1 entries]\n  "),
              std::string::npos);
    EXPECT_TRUE(text.ends_with(morvane::heavyRule() + "\n"));

    // Empties only the ring; the log files stay, so the second export still has its lines but an
    // empty breadcrumb list.
    FenroLog::clearFlightRecorder();
    auto again = FenroLog::exportToDesktop(environment_);
    ASSERT_EQ(again, exported);
    EXPECT_NE(readFile(*again).find("entries]\n  (empty)\n"), std::string::npos); // replaced, not appended
    EXPECT_EQ(occurrences(readFile(*again), "rotated part"), 1u);
}

TEST_F(FenroLogExportTest, BundlePacksSanitizedLogsInNameOrderWithTheSummaryLast) {
    // The files are created out of name order, so the sorted result cannot come from creation
    // order.
    writeLog("B_x_2026-01-02.log", "b\n");
    writeLog("A_x_2026-01-01.log.1", "a rotated\n");
    writeLog("A_x_2026-01-01.log", "opened /home/alice/Documents/notes.txt\n");
    writeLog("Fenro_Crash_Latest.log", "crash\n");
    writeLog("other.txt", "not packed\n");
    FenroLog::info("Config", "ring line in /home/alice/private");

    auto bundle = FenroLog::exportDiagnosticsBundle(environment_);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(*bundle, desktop_ / ("Fenro诊断包_" + suffix() + ".zip"));

    std::vector<std::string> names;
    for (const auto& [name, content] : zipped_) names.push_back(name);
    std::string today = FenroLog::currentFileURL().filename().string();
    std::vector<std::string> expected{"A_x_2026-01-01.log", "A_x_2026-01-01.log.1", "B_x_2026-01-02.log",
                                      "Fenro_Crash_Latest.log", today, "diagnostics_info.txt"};
    // Today's file name depends on the machine, so its place is found by sorting. The last element
    // is left out because the summary must stay at the end whatever its name.
    std::sort(expected.begin(), expected.end() - 1);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(zipped_[0].second, "opened ~/Documents/notes.txt\n");
    const std::string& summary = zipped_.back().second;
    EXPECT_TRUE(summary.starts_with("Fenro 诊断信息\n═══════════════════════════════\n导出时间 : "));
    // The match stops after the third log, since the order of the names that follow depends on
    // today's file name.
    EXPECT_NE(summary.find("\n日志文件 : A_x_2026-01-01.log, A_x_2026-01-01.log.1, B_x_2026-01-02.log, "),
              std::string::npos);
    EXPECT_NE(summary.find("API Key、窗口标题或家目录隐私路径。\n\nradar report\n\n[Recent Flight Recorder Breadcrumbs (1)]\n"),
              std::string::npos);
    // The ring line also reaches the summary, so its home path has to be hidden there as well as
    // in the packed logs.
    EXPECT_TRUE(summary.ends_with("ring line in ~/private"));
    EXPECT_EQ(summary.find("/home/alice"), std::string::npos);
    EXPECT_FALSE(fs::exists(FenroLog::logDirectory() / "diagnostics_info.txt"));
    // The originals stay as they were.
    EXPECT_EQ(readFile(FenroLog::logDirectory() / "A_x_2026-01-01.log"), "opened /home/alice/Documents/notes.txt\n");
}

TEST_F(FenroLogExportTest, FailedZipFallsBackToAFolderAndNeverDeletesAFolderOfTheUser) {
    zipWorks_ = false;
    FenroLog::info("Config", "line");
    // Takes the fallback folder's name in advance with a file the export did not write, which
    // forces the " (2)" name below.
    fs::path folder = desktop_ / ("Fenro诊断包_" + suffix());
    fs::create_directories(folder);
    std::ofstream(folder / "thesis.docx") << "the user's own";

    auto first = FenroLog::exportDiagnosticsBundle(environment_);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, desktop_ / ("Fenro诊断包_" + suffix() + " (2)"));
    EXPECT_EQ(readFile(folder / "thesis.docx"), "the user's own");
    EXPECT_TRUE(fs::exists(*first / FenroLog::currentFileURL().filename()));
    EXPECT_TRUE(fs::exists(*first / "diagnostics_info.txt"));
    EXPECT_FALSE(fs::exists(FenroLog::logDirectory() / "diagnostics_info.txt"));

    // An earlier export of ours under that name is replaced.
    std::ofstream(*first / "stale.log") << "from the earlier export";
    // The result must be the same " (2)" folder again, not a "(3)", and the extra file placed in
    // it must be gone.
    auto second = FenroLog::exportDiagnosticsBundle(environment_);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(fs::exists(*second / "stale.log"));
}

TEST_F(FenroLogExportTest, BundleWithTheRealZipTool) {
    if (::access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/zip";
    // Only the zip step becomes the real one; destination, home and login stay those of the
    // fixture.
    environment_.zip = DiagnosticsExportEnvironment::live().zip;
    FenroLog::info("Config", "line");
    auto bundle = FenroLog::exportDiagnosticsBundle(environment_);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->extension(), ".zip");
    EXPECT_TRUE(readFile(*bundle).starts_with("PK"));
    EXPECT_TRUE(FenroLog::exportDiagnosticsBundle(environment_).has_value()); // replaces the earlier archive
}

TEST_F(FenroLogExportTest, NothingToPackGivesNoBundle) {
    EXPECT_FALSE(FenroLog::exportDiagnosticsBundle(environment_).has_value()); // no log folder
    // A folder that exists but holds no log file counts as nothing to pack, just like a missing
    // folder.
    writeLog("notes.txt", "x");
    EXPECT_FALSE(FenroLog::exportDiagnosticsBundle(environment_).has_value());
}

TEST_F(FenroLogExportTest, TailKeepsMarkedLinesAndHidesTheHomeFolder) {
    FenroLog::info("Recognition", "not important");
    FenroLog::info("EventTap", "tap at /home/alice/x");
    FenroLog::warning("Update", "slow");
    FenroLog::info("Config", "saved by alice to /home/alice/.config");
    FenroLog::error("Export", "failed");

    // Five lines are logged and three asked for, so the tail is indexes 2, 3 and 4, oldest first.
    std::string tail = FenroLog::recentSanitizedLogTail(3, environment_);
    auto lines = fileLines(FenroLog::currentFileURL());
    // Guards the indexing below, which reads up to lines[4].
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(tail, lines[2] + "\n" + morvane::LogSanitizer("/home/alice", "alice").sanitize(lines[3]) + "\n" + lines[4]);
    // The login name as a plain word stays; only the home path is shortened to ~.
    EXPECT_NE(tail.find("saved by alice to ~/.config"), std::string::npos);
    // A limit of 0 still yields the newest line, so the limit acts as at least 1.
    EXPECT_EQ(FenroLog::recentSanitizedLogTail(0, environment_), lines[4]);

    // Without today's file the ring is filtered the same way.
    fs::remove(FenroLog::currentFileURL());
    // The newest entry has no home path in it, so it can be compared unsanitized.
    EXPECT_EQ(FenroLog::recentSanitizedLogTail(1, environment_), FenroLog::snapshotFlightRecorder(1)[0]);
    FenroLog::clearFlightRecorder();
    EXPECT_EQ(FenroLog::recentSanitizedLogTail(5, environment_), "");
}

TEST(LogSanitizerTest, HidesHomeAndLoginFolders) {
    // The trailing slash of the configured home is ignored, so a path that ends at the folder
    // itself is matched too.
    EXPECT_EQ(morvane::LogSanitizer("/home/bob/", "bob").sanitize("/home/bob/a and /home/bob"), "~/a and ~");
    // When the home lies elsewhere, /home/ followed by the login name is hidden as well.
    EXPECT_EQ(morvane::LogSanitizer("/srv/users/bob", "bob").sanitize("/srv/users/bob/x /home/bob/y"), "~/x ~/y");
    // Taking "/" as a home to hide would turn the slashes of unrelated paths such as /etc into ~.
    EXPECT_EQ(morvane::LogSanitizer("/", "b").sanitize("/home/b/x /etc"), "/home/b/x /etc"); // too short a login, root home
    EXPECT_EQ(morvane::LogSanitizer("", "").sanitize("text"), "text");
}
