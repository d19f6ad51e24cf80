#pragma once

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "Support/TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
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

} // namespace morvane::testing
