#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

class AppState;

// A crash report the previous run left and nobody was asked about yet.
struct PendingCrashReport {
    std::filesystem::path fileURL;
    std::string fingerprint;
    std::string sanitizedExcerpt;
    bool operator==(const PendingCrashReport&) const = default;
};

// Offers, once per crash report, to send it through the feedback sheet. The excerpt leaves the
// machine, so it is redacted as the diagnostics export is: no user name, home folder, file names
// in the home folder, window titles, typed or selected text, keys or tokens.
class CrashReportPromptCoordinator {
public:
    CrashReportPromptCoordinator() = delete;

    static constexpr const char* lastHandledFingerprintKey = "fenro.crash.last_handled_fingerprint_v1";
    static constexpr std::size_t excerptLimit = 3600;

    struct Environment {
        std::filesystem::path logURL;
        platform::UserDefaults* defaults = nullptr;
        std::function<double()> now;
        std::string userName;
        std::string homeDirectory;
        bool isTestProcess = false;
        // The feedback sheet with its category, prefilled message and extra diagnostics.
        std::function<void(const std::string& category, const std::string& prefill, const std::string& diagnostics)> presentFeedback;
        static Environment live();
    };

    static void promptIfNeeded(AppState& state, const Environment& environment);
    static std::optional<PendingCrashReport> detectPendingCrashReport(const Environment& environment);
    static std::string sanitizeCrashTrace(std::string_view text, std::size_t maxChars, std::string_view userName,
                                          std::string_view homeDirectory);
    static void archiveHandledCrashReport(const PendingCrashReport& report, const Environment& environment);
};

} // namespace morvane::app
