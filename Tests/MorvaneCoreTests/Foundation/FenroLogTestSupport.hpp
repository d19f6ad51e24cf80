#pragma once

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "Support/TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::testing {

// A clean log folder, an empty flight recorder and a captured system log for each test, on
// virtual time.
class FenroLogTest : public VirtualTimeTest {
protected:
    struct MirroredLine {
        FenroLog::Level level;
        std::string category;
        std::string message;
    };

    void SetUp() override {
        VirtualTimeTest::SetUp();
        // Virtual time that starts at the real date, so files written now count as written "now".
        clock().setWall(platform::SystemClock().wall());
        FenroLog::closeLogFile();
        FenroLog::clearFlightRecorder();
        FenroLog::setMinimumFileLevel(FenroLog::Level::info);
        std::error_code ignored;
        std::filesystem::remove_all(FenroLog::logDirectory(), ignored);
        fenroLogState().systemLogMirrorTakesDebug = true;
        fenroLogState().fileQueue.sync([this] {
            fenroLogState().systemLogMirror = [this](FenroLog::Level level, std::string_view category,
                                                     std::string_view message) {
                std::lock_guard lock(mirrorMutex_);
                mirrored_.push_back({level, std::string(category), std::string(message)});
            };
        });
    }

    void TearDown() override {
        fenroLogState().fileQueue.sync([] { fenroLogState().systemLogMirror = nullptr; });
        fenroLogState().systemLogMirrorTakesDebug = false;
        FenroLog::closeLogFile();
        FenroLog::setMinimumFileLevel(FenroLog::Level::info);
        VirtualTimeTest::TearDown();
    }

    std::vector<MirroredLine> mirrored() {
        std::lock_guard lock(mirrorMutex_);
        return mirrored_;
    }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::vector<std::string> fileLines(const std::filesystem::path& file) {
        std::vector<std::string> lines;
        std::istringstream in(readFile(file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::size_t occurrences(const std::string& text, const std::string& piece) {
        std::size_t count = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
        return count;
    }

private:
    std::mutex mirrorMutex_;
    std::vector<MirroredLine> mirrored_;
};

// Matches the flight recorder's lines, each read after its "HH:mm:ss.SSS " time, against
// `patterns` (whole-message regular expressions) in their order, other lines between them allowed.
// Empty when every pattern matched; otherwise the first that did not and the messages read.
inline std::string unmatchedRingMessages(const std::vector<std::string>& patterns) {
    static const std::regex time(R"(\d\d:\d\d:\d\d\.\d\d\d )");
    std::string messages;
    std::size_t next = 0;
    for (const auto& line : FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity)) {
        if (line.size() < 13 || !std::regex_match(line.substr(0, 13), time)) return "a line without its time: " + line;
        const std::string message = line.substr(13);
        messages += message + "\n";
        if (next < patterns.size() && std::regex_match(message, std::regex(patterns[next]))) ++next;
    }
    return next == patterns.size() ? std::string() : "missing: " + patterns[next] + "\nin:\n" + messages;
}

} // namespace morvane::testing
