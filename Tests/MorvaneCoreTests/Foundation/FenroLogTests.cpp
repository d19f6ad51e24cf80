#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

using morvane::FenroLog;
using morvane::LogDateFormat;
using Level = FenroLog::Level;
namespace fs = std::filesystem;

class FenroLogWriteTest : public morvane::testing::FenroLogTest {};

namespace {

double localWall(int hour, int minute, int second, double fraction) {
    std::tm fields{};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 2;
    fields.tm_mday = 14;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<double>(std::mktime(&fields)) + fraction;
}

} // namespace

TEST(FenroLogFormatTest, LineFormatAndLevelTable) {
    double at = localWall(14, 3, 7, 0.5127);
    EXPECT_EQ(FenroLog::formatLine(Level::warning, "EventTap", "tap slow", at),
              "14:03:07.512 [WARN ] [EventTap] \u26A0 tap slow");
    EXPECT_EQ(FenroLog::formatLine(Level::info, "Config", "a\nb", at), "14:03:07.512 [INFO ] [Config] \u2192 a\nb");
    // The shortest lines, which outgrow a string's inline room by less than its size.
    EXPECT_EQ(FenroLog::formatLine(Level::debug, "", "", at), "14:03:07.512 [DEBUG] [] \u00B7 ");
    EXPECT_EQ(FenroLog::formatLine(Level::fault, "A", "b", at), "14:03:07.512 [FAULT] [A] \u274C b");
    EXPECT_EQ(LogDateFormat::fileDate(at), "2026-03-14");
    EXPECT_EQ(LogDateFormat::longTime(at), "2026-03-14 14:03:07");
    EXPECT_EQ(LogDateFormat::lineTime(localWall(9, 0, 0, 0.0)), "09:00:00.000");

    const std::pair<Level, std::string> table[] = {{Level::debug, "DEBUG \u00B7"}, {Level::info, "INFO  \u2192"},
                                                   {Level::warning, "WARN  \u26A0"}, {Level::error, "ERROR \u2717"},
                                                   {Level::fault, "FAULT \u274C"}};
    for (std::size_t i = 0; i < std::size(table); ++i) {
        auto [level, nameAndMark] = table[i];
        EXPECT_EQ(FenroLog::levelName(level).size(), 5u);
        EXPECT_EQ(std::string(FenroLog::levelName(level)) + " " + std::string(FenroLog::levelMark(level)), nameAndMark);
        EXPECT_EQ(FenroLog::level(static_cast<int>(i)), level);
        EXPECT_EQ(FenroLog::allLevels[i], level);
        EXPECT_EQ(FenroLog::formatLine(level, "C", "m", at), "14:03:07.512 [" + nameAndMark.substr(0, 5) + "] [C] " +
                                                                 std::string(FenroLog::levelMark(level)) + " m");
    }
    EXPECT_FALSE(FenroLog::level(5).has_value());
    EXPECT_FALSE(FenroLog::level(-1).has_value());
}

// The line's time comes from a per-thread memo of the current second: each line must read exactly
// as the local time of its own instant, through second, minute, day and year boundaries and both
// changes of daylight saving time, whatever second the thread formatted before.
TEST(FenroLogFormatTest, LineTimeIsTheLocalTimeOfEachInstant) {
    const char* previousZone = std::getenv("TZ");
    const std::string savedZone = previousZone ? previousZone : "";
    auto reference = [](double wall) {
        double whole = std::floor(wall);
        auto seconds = static_cast<std::time_t>(whole);
        std::tm fields{};
        localtime_r(&seconds, &fields);
        int milliseconds = std::min(999, static_cast<int>((wall - whole) * 1000.0));
        return fmt::format("{:02}:{:02}:{:02}.{:03}", fields.tm_hour, fields.tm_min, fields.tm_sec, milliseconds);
    };
    // 2026-03-29 01:00 UTC and 2026-10-25 01:00 UTC: the clocks of Berlin change; 2026-12-31 23:00 UTC
    // is midnight there on New Year's Eve.
    const double instants[] = {1774746000, 1792890000, 1798758000, 1773496987};
    const double offsets[] = {-3601, -1, -0.001, -0.0005, 0, 0.0004, 0.001, 0.5127, 0.9995, 0.99999, 1, 59.999, 60, 3600.25};
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (double instant : instants) {
            for (double offset : offsets) {
                const double wall = instant + offset;
                EXPECT_EQ(LogDateFormat::lineTime(wall), reference(wall)) << zone << " " << fmt::format("{:.4f}", wall);
                EXPECT_EQ(FenroLog::formatLine(Level::debug, "ClickReplay", "posted", wall),
                          reference(wall) + " [DEBUG] [ClickReplay] \u00B7 posted");
            }
        }
    }
    EXPECT_EQ(LogDateFormat::lineTime(1774745999.75), "00:59:59.750"); // UTC, the zone the loop ended in
    if (previousZone) ::setenv("TZ", savedZone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(FenroLogFormatTest, MachineIdentifiers) {
    EXPECT_EQ(FenroLog::sanitizedModelIdentifier("MacBookPro18,3"), "MacBookPro18_3");
    EXPECT_EQ(FenroLog::sanitizedModelIdentifier("ThinkPad X1 Carbon Gen 9"), "ThinkPad_X1_Carbon_Gen_9");
    EXPECT_EQ(FenroLog::sanitizedModelIdentifier("Präzision-5"), "Präzision_5"); // letters beyond ASCII stay
    EXPECT_EQ(FenroLog::sanitizedModelIdentifier(""), "Linux");
    EXPECT_EQ(FenroLog::shortMachineIdentifier("", "Mac-Mini.local"), "unknownm");
    EXPECT_EQ(FenroLog::shortMachineIdentifier(" \n", "host"), "unknownh");
    EXPECT_EQ(FenroLog::shortMachineIdentifier("0A1B2C3D-4E5F-6789-ABCD-EF0123456789\n", "h"), "0a1b2c3d");
    EXPECT_EQ(FenroLog::shortMachineIdentifier("12-34-56-78-9a", "h"), "12345678");

    EXPECT_EQ(FenroLog::machineIdentifier().size(), 8u);
    EXPECT_EQ(FenroLog::currentFileURL().filename().string(),
              FenroLog::hardwareModelIdentifier() + "_" + FenroLog::machineIdentifier() + "_" +
                  LogDateFormat::fileDate(morvane::platform::clock().wall()) + ".log");
    EXPECT_EQ(FenroLog::logDirectory(), morvane::RuntimeStorage::stateDirectory());
}

TEST_F(FenroLogWriteTest, DebugStaysOutOfTheFileAndInfoReachesAllThree) {
    FenroLog::debug("EventTap", "only in memory");
    FenroLog::scoped("Config").info("everywhere");

    auto ring = FenroLog::snapshotFlightRecorder(10);
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_TRUE(ring[0].ends_with("[DEBUG] [EventTap] \u00B7 only in memory"));
    EXPECT_TRUE(ring[1].ends_with("[INFO ] [Config] \u2192 everywhere"));

    auto lines = fileLines(FenroLog::currentFileURL());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], ring[1]);

    auto system = mirrored();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].level, Level::debug);
    EXPECT_EQ(system[1].category, "Config");
    EXPECT_EQ(system[1].message, "everywhere"); // the message alone, not the line

    FenroLog::setMinimumFileLevel(Level::error);
    FenroLog::warning("Config", "below the file level now");
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 1u);
}

// With a mirror that leaves debug lines out (the live one), a debug line below the file's level
// goes nowhere but the ring: nothing is handed to the file queue's thread for it.
TEST_F(FenroLogWriteTest, ADebugLineTheMirrorLeavesOutGoesToTheRingAlone) {
    morvane::fenroLogState().systemLogMirrorTakesDebug = false;
    FenroLog::debug("ClickReplay", "posted synthetic down");
    FenroLog::info("ClickReplay", "given up");
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(10).size(), 2u);
    const auto system = mirrored();
    ASSERT_EQ(system.size(), 1u) << "the debug line never reached the file queue";
    EXPECT_EQ(system[0].level, Level::info);
    FenroLog::setMinimumFileLevel(Level::debug);
    FenroLog::debug("ClickReplay", "written to the file at the debug level");
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 2u);
}

TEST_F(FenroLogWriteTest, MultiLineMessageIsOneRingEntryAndSeveralFileLines) {
    FenroLog::info("Session", "first\nsecond\nthird");
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(10).size(), 1u);
    auto lines = fileLines(FenroLog::currentFileURL());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "second");
    EXPECT_EQ(lines[2], "third");
}

TEST_F(FenroLogWriteTest, RingKeepsTheNewest300OldestFirst) {
    for (int i = 1; i <= 301; ++i) FenroLog::debug("Ring", fmt::format("line {}", i));
    auto all = FenroLog::snapshotFlightRecorder(1000);
    ASSERT_EQ(all.size(), 300u);
    EXPECT_TRUE(all.front().ends_with("line 2"));
    EXPECT_TRUE(all.back().ends_with("line 301"));
    auto newest = FenroLog::snapshotFlightRecorder(2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_TRUE(newest[0].ends_with("line 300"));
    EXPECT_TRUE(FenroLog::snapshotFlightRecorder(0).empty());
    EXPECT_TRUE(FenroLog::snapshotFlightRecorder(-3).empty());
    FenroLog::clearFlightRecorder();
    EXPECT_TRUE(FenroLog::snapshotFlightRecorder(1000).empty());
}

// A writer builds its next line in the buffer of the entry the ring overwrote: every entry must
// still be its own line, whatever the lengths before it (short, long, beyond the reused size), at
// every level, from two threads, and the file lines unchanged by it.
TEST_F(FenroLogWriteTest, LinesBuiltInOverwrittenEntriesAreEachTheirOwn) {
    // Lengths that go up and down within a factor of two of one another, and a few beyond the reused size.
    auto text = [](int i) {
        return fmt::format("line {} {}", i, std::string(i % 97 == 0 ? 600u : 100u + static_cast<std::size_t>(i * 7 % 13) * 10u, 'x'));
    };
    const int count = 2 * static_cast<int>(morvane::FlightRecorder::capacity) + 50;
    for (int i = 1; i <= count; ++i) {
        const Level level = i % 5 == 0 ? Level::info : Level::debug;
        std::thread writer;
        if (i % 7 == 0) writer = std::thread([&] { FenroLog::log(level, "Ring", text(i)); });
        else FenroLog::log(level, "Ring", text(i));
        if (writer.joinable()) writer.join();
    }
    const auto ring = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
    ASSERT_EQ(ring.size(), morvane::FlightRecorder::capacity);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const int i = count - static_cast<int>(ring.size()) + 1 + static_cast<int>(k);
        const std::string level = i % 5 == 0 ? "[INFO ] [Ring] \u2192 " : "[DEBUG] [Ring] \u00B7 ";
        ASSERT_EQ(ring[k].substr(13), level + text(i)) << i;
    }
    const auto lines = fileLines(FenroLog::currentFileURL());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count / 5));
    EXPECT_EQ(lines.back().substr(13), "[INFO ] [Ring] \u2192 " + text(count));
}

TEST_F(FenroLogWriteTest, DeletedOrReplacedFileIsRecreatedOnTheNextLine) {
    FenroLog::info("Test", "before");
    fs::path file = FenroLog::currentFileURL();
    ASSERT_TRUE(fs::exists(file));
    fs::remove(file);
    FenroLog::info("Test", "after delete");
    auto lines = fileLines(file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("after delete"));

    // Replaced by another file under the same name (a new inode): the new file gets the line.
    fs::rename(file, fs::path(file) += ".moved");
    std::ofstream(file) << "replacement\n";
    FenroLog::info("Test", "after replace");
    lines = fileLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("after replace"));
    EXPECT_EQ(fileLines(fs::path(file) += ".moved").size(), 1u);
}

// A link planted where the day's file is, before the first line or while the file is open, is
// never written through: what it points at stays as it was, and the log's lines never reach it.
TEST_F(FenroLogWriteTest, ALinkPlantedInTheFilesPlaceIsNotAppendedThrough) {
    morvane::testing::TemporaryDirectory elsewhere;
    const fs::path target = elsewhere.path() / "someone-elses-file";
    std::ofstream(target) << "kept\n";
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "planted while the file is open" : "planted before the first line");
        FenroLog::closeLogFile();
        std::error_code ignored;
        fs::remove_all(FenroLog::logDirectory(), ignored);
        const fs::path file = FenroLog::currentFileURL();
        fs::create_directories(file.parent_path());
        if (whileOpen) {
            FenroLog::info("Test", "the file opened");
            fs::remove(file);
        }
        fs::create_symlink(target, file);
        FenroLog::info("Test", "through the link");
        FenroLog::info("Test", "and once more");
        EXPECT_EQ(readFile(target), "kept\n");
        EXPECT_TRUE(fs::is_symlink(file));
    }
    // The crash report's file, written in a crash, neither.
    const fs::path report = FenroLog::logDirectory() / "Fenro_Crash_Latest.log";
    fs::create_symlink(target, report);
    FenroLog::flushCrashReportSynchronously("a test's report", {});
    EXPECT_EQ(readFile(target), "kept\n");
}

TEST_F(FenroLogWriteTest, TheFoldersItCreatesAreTheOwnersAlone) {
    FenroLog::info("Test", "create the folders");
    const fs::path logs = FenroLog::currentFileURL().parent_path();
    for (const fs::path& folder : {logs, logs.parent_path()}) {
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
}

TEST_F(FenroLogWriteTest, RotatesOnlyAbove2MiB) {
    FenroLog::info("Test", "open the handle");
    fs::path file = FenroLog::currentFileURL();
    fs::path rotated = fs::path(file) += ".1";
    std::ofstream(rotated) << "an older rotated part\n";

    fs::resize_file(file, 2'097'152); // exactly 2 MiB: kept
    FenroLog::info("Test", "still the same file");
    EXPECT_EQ(readFile(rotated), "an older rotated part\n");
    EXPECT_GT(fs::file_size(file), 2'097'152u);

    fs::resize_file(file, 2'097'153);
    FenroLog::info("Test", "first line of the new file");
    EXPECT_EQ(fs::file_size(rotated), 2'097'153u); // the previous part was replaced
    auto lines = fileLines(file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("first line of the new file"));
}

TEST_F(FenroLogWriteTest, ConcurrentWritersLoseNoLine) {
    constexpr int threads = 4, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) FenroLog::info("Worker", fmt::format("{}:{}", t, i));
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(1000).size(), 300u);
}

// The file's writer thread stays for the rest of a burst of lines and then ends: the lines of the
// start, or of an action, leave no thread behind that only waits for the next.
TEST_F(FenroLogWriteTest, TheWritersThreadEndsSoonAfterABurstOfLines) {
    auto& queue = morvane::fenroLogState().fileQueue;
    for (int i = 0; i < 5; ++i) FenroLog::info("Burst", fmt::format("line {}", i));
    EXPECT_EQ(fileLines(FenroLog::currentFileURL()).size(), 5u);
    const auto wrote = std::chrono::steady_clock::now();
    while (queue.liveThreadCount() > 0 && std::chrono::steady_clock::now() - wrote < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double lingered = std::chrono::duration<double>(std::chrono::steady_clock::now() - wrote).count();
    EXPECT_EQ(queue.liveThreadCount(), 0u);
    EXPECT_LT(lingered, 1.0) << "the writer waited " << lingered << " s for another line";
}
