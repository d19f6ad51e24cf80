/*
 * Checks the ring that holds the latest log lines in memory, first on recorders of the tests' own
 * and then through the log, which writes the ring out as a dump or as part of a crash report. The
 * tests that go through the log share one process-wide ring, so they rely on the base fixture to
 * empty it, clear the log folder and capture the lines meant for the system log. Many expected
 * counts follow from which of these places a line reaches.
 */
#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/FlightRecorder.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"
#include "Support/CountingOperatorNew.hpp"

#include <fmt/format.h>

#include <limits>

using morvane::FenroCrashGuard;
using morvane::FenroLog;
using morvane::FlightRecorder;
namespace fs = std::filesystem;

class FlightRecorderDumpTest : public morvane::testing::FenroLogTest {};

TEST(FlightRecorderTest, DumpCooldown) {
    FlightRecorder recorder(/*appliesDumpCooldown=*/true);
    EXPECT_TRUE(recorder.claimDump(100.0, false));
    EXPECT_FALSE(recorder.claimDump(104.9, false)); // within 5 seconds
    EXPECT_TRUE(recorder.claimDump(104.9, true));   // bypassed; now the last dump
    // The bypassed claim at 104.9 restarted the wait, so 109.8 is just 4.9 seconds on. This
    // refusal must not restart it again, or the claim at 109.9 would fail too.
    EXPECT_FALSE(recorder.claimDump(109.8, false));
    EXPECT_TRUE(recorder.claimDump(109.9, false));  // 5 seconds after the bypassed one
    EXPECT_TRUE(recorder.claimDump(50.0, false));   // a clock that went backwards never blocks
    recorder.clear();
    // Just 0.1 seconds after the claim at 50.0, so it would be refused had the clear kept that
    // time.
    EXPECT_TRUE(recorder.claimDump(50.1, false));   // clearing forgets the last dump

    FlightRecorder testProcess(/*appliesDumpCooldown=*/false);
    EXPECT_TRUE(testProcess.claimDump(100.0, false));
    EXPECT_TRUE(testProcess.claimDump(100.1, false));
}

TEST(FlightRecorderTest, KeepsTheNewestLinesShortAndLongInOrder) {
    FlightRecorder recorder;
    // The two lengths lie on either side of a slot's limit: one fills the room exactly, the other
    // is one character too long.
    const std::string fits(FlightRecorder::slotRoom, 'f');
    const std::string longer(FlightRecorder::slotRoom + 1, 'l');
    for (std::size_t i = 0; i < FlightRecorder::capacity; ++i) recorder.append(fmt::format("line {}", i));
    // A slot that held a long line takes a short one again, and the other way round.
    recorder.append(longer);
    recorder.append("newest");
    recorder.append(fits);
    recorder.append(longer + "2");
    recorder.append("short after a long one");
    // These capacity - 2 lines, the short one before them and the last one after fill the ring
    // exactly, so whatever came earlier is pushed out and the short one is the oldest left. Even i
    // gives a short line, odd i a long one.
    for (std::size_t i = 0; i < FlightRecorder::capacity - 2; ++i) recorder.append(i % 2 ? longer : fmt::format("x{}", i));
    recorder.append("last");
    const auto lines = recorder.snapshot(static_cast<int>(FlightRecorder::capacity));
    ASSERT_EQ(lines.size(), FlightRecorder::capacity);
    EXPECT_EQ(lines.front(), "short after a long one");
    EXPECT_EQ(lines[1], "x0");
    EXPECT_EQ(lines[2], longer);
    EXPECT_EQ(lines.back(), "last");
    EXPECT_EQ(recorder.snapshot(3), (std::vector<std::string>{fmt::format("x{}", FlightRecorder::capacity - 4), longer, "last"}));
    recorder.clear();
    EXPECT_TRUE(recorder.snapshot(10).empty());
    recorder.append("after the clear");
    EXPECT_EQ(recorder.snapshot(10), (std::vector<std::string>{"after the clear"}));
}

// A line kept only in the ring (a click's debug lines) costs no heap block, once the writing
// thread's buffer has room: neither while the ring fills nor once it wraps.
TEST_F(FlightRecorderDumpTest, ADebugLineCostsNoHeapBlock) {
    // The fixture's mirror copies a line's category and message into strings, which could show up
    // as heap blocks here, so debug lines are kept from it.
    morvane::fenroLogState().systemLogMirrorTakesDebug = false; // as the live mirror
    FenroLog::debug("EventTap", "a line to give this thread's buffer its room, and some more text");
    // Twice the capacity guarantees that the ring wraps while the count is taken. The snapshot
    // below builds strings and so stays outside.
    const std::size_t allocations = morvane::testing::allocationsDuring([] {
        for (std::size_t i = 0; i < 2 * FlightRecorder::capacity; ++i) FenroLog::debug("EventTap", "plain click: handed back");
    });
    EXPECT_EQ(allocations, 0u);
    const auto lines = FenroLog::snapshotFlightRecorder(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(" [DEBUG] [EventTap] \u00B7 plain click: handed back")) << lines[1];
}

TEST_F(FlightRecorderDumpTest, DumpWritesRecentLinesAsOneWarning) {
    for (int i = 1; i <= 12; ++i) FenroLog::debug("EventTap", fmt::format("crumb {}", i));
    FenroLog::flushFlightRecorderToDisk("tap recovered", 80, false);
    FenroLog::flushFlightRecorderToDisk("second in a test process", 80, false);

    auto lines = fileLines(FenroLog::currentFileURL());
    // A dump is an opening line, 12 entries and a closing line, 14 together. The second follows at
    // once and is still written, which gives 28; the debug lines themselves are below the file's
    // level.
    ASSERT_EQ(lines.size(), 2u * (1 + 12 + 1));
    EXPECT_TRUE(lines[0].ends_with(
        "[WARN ] [FlightRecorder] \u26A0 \u2500\u2500 [FlightRecorder Dump] reason=tap recovered entries=12 \u2500\u2500"));
    EXPECT_TRUE(lines[1].starts_with("  ") && lines[1].ends_with("crumb 1"));
    EXPECT_TRUE(lines[12].ends_with("crumb 12"));
    EXPECT_EQ(lines[13], "\u2500\u2500 [End FlightRecorder Dump] \u2500\u2500");
    // The dump is neither recorded in the ring nor mirrored to the system log.
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(100).size(), 12u);
    EXPECT_EQ(mirrored().size(), 12u);

    FenroLog::setMinimumFileLevel(FenroLog::Level::error);
    // A dump is a warning, so a file level of error leaves it out, even with the last argument
    // true.
    FenroLog::flushFlightRecorderToDisk("not written at error level", 80, true);
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 28u);
}

TEST_F(FlightRecorderDumpTest, EmptyRingDumpsNothing) {
    FenroLog::flushFlightRecorderToDisk("empty", 80, true);
    EXPECT_FALSE(fs::exists(FenroLog::currentFileURL()));
}

TEST_F(FlightRecorderDumpTest, CrashReportsGoToTodaysFileAndAccumulateInTheLatestCrashLog) {
    std::vector<std::string> stack;
    for (int i = 0; i < 100; ++i) stack.push_back(fmt::format("frame {}", i));
    FenroLog::flushCrashReportSynchronously("first", stack);
    FenroLog::flushCrashReportSynchronously("second", {});

    std::string latest = readFile(FenroCrashGuard::latestCrashLogURL());
    EXPECT_EQ(occurrences(latest, "\u274C [FENRO EMERGENCY EXCEPTION / CRASH REPORT]\n"), 2u);
    EXPECT_LT(latest.find("Reason : first\n"), latest.find("Reason : second\n"));
    // The heading counts the 100 frames given, while the list stops after 64 of them, frame 0 to
    // frame 63.
    EXPECT_NE(latest.find("[Call Stack (100 frames)]\n  frame 0\n"), std::string::npos);
    EXPECT_NE(latest.find("  frame 63\n"), std::string::npos);
    EXPECT_EQ(latest.find("frame 64"), std::string::npos);
    EXPECT_NE(latest.find("[Call Stack (0 frames)]\n"), std::string::npos);
    EXPECT_NE(latest.find("[Flight Recorder Ring Buffer (0 entries)]\n  (empty)\n"), std::string::npos);
    EXPECT_TRUE(latest.starts_with(morvane::heavyRule() + "\n"));
    EXPECT_TRUE(latest.ends_with(morvane::heavyRule() + "\n"));
    EXPECT_EQ(readFile(FenroLog::currentFileURL()), latest);
    auto system = mirrored();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].category, "CrashGuard");
    EXPECT_EQ(system[0].level, FenroLog::Level::fault);
    EXPECT_EQ(system[0].message, "first");
}

TEST_F(FlightRecorderDumpTest, CrashReportToACustomFileTouchesNothingElse) {
    FenroLog::info("Test", "ring entry");
    fs::path custom = FenroLog::logDirectory() / "custom-report.txt";
    FenroLog::flushCrashReportSynchronously("custom", {"only frame"}, custom);
    std::string report = readFile(custom);
    EXPECT_NE(report.find("[Flight Recorder Ring Buffer (1 entries)]\n  "), std::string::npos);
    EXPECT_NE(report.find("ring entry\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(FenroCrashGuard::latestCrashLogURL()));
    // The info line from before is still the day's one line: the report did not go there as well.
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 1u);
}
