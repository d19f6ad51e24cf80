/*
 * Checks the text that opens and closes a log session, and the clearing of old log files when one
 * begins. The base fixture empties the log folder and sets virtual time to the real date before a
 * test runs. The tests then plant files of a chosen age or log a few lines, call the session
 * functions, and read back the day's file, the flight recorder and the captured system log.
 */
#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>

#include <chrono>
#include <regex>
#include <unistd.h>

using morvane::FenroLog;
namespace fs = std::filesystem;

class FenroLogSessionTest : public morvane::testing::FenroLogTest {
protected:
    // Creates `name` in the log folder, last modified `age` seconds before the (virtual) now.
    fs::path fileAged(const std::string& name, double age) {
        fs::create_directories(FenroLog::logDirectory());
        fs::path file = FenroLog::logDirectory() / name;
        std::ofstream(file) << "old\n";
        double when = morvane::platform::clock().wall() - age;
        // A time point of system_clock takes whole ticks, so the fractional seconds need an
        // explicit cast; from_sys then moves the result to the file clock, whose epoch may differ.
        auto sinceEpoch = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(when));
        fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(sinceEpoch)));
        return file;
    }
};

TEST_F(FenroLogSessionTest, HeaderFramesTheRunWithTheMachineFacts) {
    std::string header = FenroLog::sessionHeader();
    auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(header);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    // The checks below index up to lines[10], so a header of another length has to end the test
    // here.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], morvane::heavyRule());
    EXPECT_EQ(lines[1], "Fenro 会话开始");
    EXPECT_EQ(lines[2], morvane::lightRule());
    EXPECT_EQ(lines[3], fmt::format("  版本      : {} (build {})", morvane::LogIdentity::version(),
                                    morvane::LogIdentity::buildNumber()));
    EXPECT_EQ(lines[4], "  系统      : " + morvane::platform::SystemInfo::osVersion());
    EXPECT_EQ(lines[5], fmt::format("  型号      : {} (ID: {})", FenroLog::hardwareModelIdentifier(),
                                    FenroLog::machineIdentifier()));
    EXPECT_EQ(lines[6], "  芯片      : " + FenroLog::cpuBrand());
    EXPECT_EQ(lines[7], fmt::format("  内存      : {} MB", morvane::platform::SystemInfo::physicalMemory() / 1048576));
    EXPECT_EQ(lines[8], fmt::format("  PID       : {}", ::getpid()));
    EXPECT_TRUE(std::regex_match(lines[9], std::regex("  时间      : \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(lines[10], morvane::heavyRule());
}

TEST_F(FenroLogSessionTest, BeginWritesTheHeaderLineAndPurgesOnlyExpiredLogFiles) {
    constexpr double day = 86400;
    // The ages sit close to the seven-day limit: 604860 seconds is a minute past it and must go,
    // while the kept file at 601200 is an hour short. That file's name also carries a 2020 date,
    // so the modification time decides and not the name.
    fs::path expired = fileAged("Old_host_2020-01-01.log", 7 * day + 60);
    fs::path expiredPart = fileAged("Old_host_2020-01-01.log.1", 8 * day);
    fs::path expiredCrash = fileAged("Fenro_Crash_Latest.log", 7 * day + 60);
    fs::path kept = fileAged("Recent_host_2020-01-02.log", 7 * day - 3600);
    fs::path notALog = fileAged("diagnostics_export.zip", 30 * day);
    // Ends in a number like the rotated part above, yet stays at 30 days old: age and such an
    // ending are not enough to get a file purged.
    fs::path lookalike = fileAged("notes.log.2", 30 * day);

    FenroLog::beginSession([] { return std::string("displays=1 coResident=[none] eventTaps=[none]"); });

    EXPECT_FALSE(fs::exists(expired));
    EXPECT_FALSE(fs::exists(expiredPart));
    EXPECT_FALSE(fs::exists(expiredCrash));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(notALog));
    EXPECT_TRUE(fs::exists(lookalike));

    std::string file = readFile(FenroLog::currentFileURL());
    // The level and category stand before the first rule; the next header line follows bare, as
    // part of the same message.
    EXPECT_TRUE(file.find("[INFO ] [Session] \u2192 " + morvane::heavyRule() + "\nFenro 会话开始\n") != std::string::npos)
        << file;
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(10).size(), 1u);
    EXPECT_TRUE(mirrored().empty()); // the header is not mirrored to the system log
    EXPECT_TRUE(morvane::FenroCrashGuard::isInstalled());
    EXPECT_EQ(loop().pendingCount(), 0u); // no compatibility summary is scheduled in a test process
    EXPECT_FALSE(loop().nextTimerDeadline().has_value());
}

TEST_F(FenroLogSessionTest, EndWritesTheFooterAndClosesTheFile) {
    FenroLog::info("Test", "during the run");
    FenroLog::endSession();
    auto lines = fileLines(FenroLog::currentFileURL());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("[INFO ] [Session] \u2192 \u2014 Fenro 退出 \u2014"));
    // A line after the end reopens the file.
    FenroLog::info("Test", "after the end");
    // Two lines from before plus this one: reopening appends and does not truncate.
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 3u);
}
