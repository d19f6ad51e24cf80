// The exports a person asks for (the tray's log export, the About page's diagnostics bundle) are
// made with the environment that carries the compatibility report.
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include <functional>
#include <string>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

class DiagnosticsExportReportTest : public testing::FenroLogTest {};

// Both exports are run with one environment, and the radar heading must turn up in each text.
TEST_F(DiagnosticsExportReportTest, TheLogExportAndTheBundleSummaryCarryTheCompatibilityReport) {
    const auto desktop = RuntimeStorage::testDirectory() / "Desktop";
    fs::remove_all(desktop);
    // Starts from the real export environment, so its compatibility report is the one under test;
    // only the destination and the zip step are replaced.
    auto environment = CompatibilityDiagnosticRadar::exportEnvironment();
    environment.destinationDirectory = [desktop] { return desktop; };
    std::string summary;
    // Reads the summary while the export is still running, because the file is handed over only
    // for packing. Returning true makes the export take the archive as made.
    environment.zip = [&summary](const fs::path& archive, const std::vector<fs::path>& files) {
        for (const auto& file : files) {
            if (file.filename() == "diagnostics_info.txt") summary = readFile(file);
        }
        std::ofstream(archive) << "zip";
        return true;
    };
    // The log export gives no file unless today's log exists, so one line is written first.
    FenroLog::info("Config", "a line of today");

    struct Row {
        const char* exported;
        std::function<std::string()> text;
    };
    // The lambdas run only when the loop below calls them, log export first.
    const Row rows[] = {
        {"log export",
         [&] {
             const auto file = FenroLog::exportToDesktop(environment);
             // A failed export becomes empty text, so the search below fails with the row's name
             // instead of dereferencing nothing.
             return file ? readFile(*file) : std::string();
         }},
        {"diagnostics bundle",
         [&] {
             summary.clear();
             (void)FenroLog::exportDiagnosticsBundle(environment);
             return summary;
         }},
    };
    for (const auto& row : rows) {
        EXPECT_NE(row.text().find("[Compatibility & EventTap Latency Radar]"), std::string::npos) << row.exported;
    }
}

} // namespace
} // namespace morvane
