/*
 * Offers a leftover crash log to the user for sending, with private details removed first.
 * Detection compares the log's fingerprint with the one stored in user defaults and builds a
 * redacted, shortened excerpt. The prompt archives the log before it shows the alert, and the
 * answer arrives later in a callback that works only on copies and a weak reference. The excerpt
 * then goes to the feedback sheet, or to the log when no sheet was supplied.
 */
#include "MorvaneApp/AppState/CrashReportPromptCoordinator.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"
#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::app {
namespace {

// Matching ignores case, and the replacement may use ICU group references such as $1. A pattern or
// replacement that ICU rejects gives back the text unchanged.
std::string replacingAll(const std::string& text, const char* pattern, const char* replacement) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string instead of copying it, so it has to be a named local that
    // outlives the matcher.
    const auto input = icu::UnicodeString::fromUTF8(text);
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), input, UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status)) return text;
    const auto result = matcher.replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    result.toUTF8String(out);
    return out;
}

// What the log's key=value fields and a trace may carry of the user's content.
std::string redactContent(std::string text) {
    // A bearer token first: a field rule below would take only the word "Bearer" as the value.
    text = replacingAll(text, "\\bbearer\\s+\\S+", "Bearer <redacted>");
    // Fields that hold titles, typed or selected text, addresses, file paths or secrets.
    text = replacingAll(text,
                        "\\b(title|window_?title|app_?title|text|selected_?text|query|prompt|url|path|file|key|api_?key|"
                        "token|secret|password|passwd|authorization|cookie)(\\s*[=:]\\s*)(\"[^\"]*\"|'[^']*'|\\S+)",
                        "$1$2<redacted>");
    // Keys in the shape the AI providers give them.
    text = replacingAll(text, "\\b(sk|pk|rk)-[A-Za-z0-9_\\-]{8,}", "<redacted-key>");
    // Names of the user's own files and folders (system paths stay: they locate the crash).
    text = replacingAll(text, "~/[^\\s\"'()<>,;]+", "~/<path>");
    // Example of the order: "Authorization: Bearer abc" first becomes "Authorization: Bearer
    // <redacted>", then the field rule takes the word Bearer, which leaves "Authorization:
    // <redacted> <redacted>".
    return text;
}

// The first `limit` user-perceived characters.
std::string prefixOfCharacters(const std::string& text, std::size_t limit) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // Character boundaries keep a letter with its combining accents, so the cut never falls inside
    // one. The root locale makes the result independent of the user's language.
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text;
    characters->setText(unicode);
    std::size_t count = 0;
    int32_t end = characters->first();
    for (int32_t next = characters->next(); next != icu::BreakIterator::DONE; next = characters->next()) {
        // Tested before `end` moves: with limit 2 and "abcd", `end` goes 1, 2, and the third
        // boundary stops the loop, which leaves "ab".
        if (count == limit) break;
        end = next;
        ++count;
    }
    if (count < limit) return text;
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

} // namespace

CrashReportPromptCoordinator::Environment CrashReportPromptCoordinator::Environment::live() {
    // `presentFeedback` stays empty here; a caller that wants the feedback sheet has to set it.
    Environment environment;
    environment.logURL = FenroCrashGuard::latestCrashLogURL();
    environment.defaults = &platform::UserDefaults::standard();
    environment.now = [] { return platform::clock().wall(); };
    // An account without a passwd entry leaves the name empty, and redaction then skips the name
    // step.
    if (const auto* entry = ::getpwuid(::getuid())) environment.userName = entry->pw_name ? entry->pw_name : "";
    if (const char* home = std::getenv("HOME")) environment.homeDirectory = home;
    environment.isTestProcess = RuntimeStorage::isTestProcess();
    return environment;
}

std::string CrashReportPromptCoordinator::sanitizeCrashTrace(std::string_view text, std::size_t maxChars,
                                                             std::string_view userName, std::string_view homeDirectory) {
    // The home folder has to become "~" first, because the last content rule looks for paths that
    // start with "~/".
    auto redacted = redactContent(DiagnosticSnapshotBuilder::redactUsername(text, userName, homeDirectory));
    // Cutting comes last: a key cut down to "sk-abc" beforehand would be too short for the key
    // rule to match. The limit therefore counts redacted text.
    return prefixOfCharacters(UnicodeText::trimmed(redacted), maxChars);
}

std::optional<PendingCrashReport> CrashReportPromptCoordinator::detectPendingCrashReport(const Environment& environment) {
    struct stat info {};
    if (::stat(environment.logURL.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1) return std::nullopt;
    // Size and modification second identify a log: 812 bytes changed at second 900 gives
    // "812-900".
    const auto fingerprint = std::to_string(info.st_size) + "-" + std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
    if (environment.defaults->stringValue(lastHandledFingerprintKey) == fingerprint) return std::nullopt;
    std::ifstream file(environment.logURL, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // Catches a log that could not be opened. No fingerprint is stored on this path, so the next
    // call tries again.
    if (!file.good() && !file.eof()) return std::nullopt;
    if (UnicodeText::trimmed(text).empty()) return std::nullopt;
    return PendingCrashReport{environment.logURL, fingerprint,
                              sanitizeCrashTrace(text, excerptLimit, environment.userName, environment.homeDirectory)};
}

// Needs `defaults` and `now` to be set. The fingerprint is stored first, so the log is not offered
// again even if moving it fails.
void CrashReportPromptCoordinator::archiveHandledCrashReport(const PendingCrashReport& report, const Environment& environment) {
    environment.defaults->setString(lastHandledFingerprintKey, report.fingerprint);
    // The archive stays in the log's own folder, so the rename does not have to cross file
    // systems.
    const auto destination = report.fileURL.parent_path() /
                             ("Fenro_Crash_Archived_" + std::to_string(static_cast<long long>(environment.now())) + ".log");
    std::error_code error;
    if (!std::filesystem::exists(report.fileURL, error)) return;
    std::filesystem::rename(report.fileURL, destination, error);
    // If the log cannot be renamed it is deleted; a failure here is ignored, since the stored
    // fingerprint already marks it as handled.
    if (error) std::filesystem::remove(report.fileURL, error);
}

void CrashReportPromptCoordinator::promptIfNeeded(AppState& state, const Environment& environment) {
    if (environment.isTestProcess) return;
    const auto report = detectPendingCrashReport(environment);
    if (!report) return;
    // Handled whatever the answer, even if the program stops while the question is open.
    archiveHandledCrashReport(*report, environment);
    // The send button has to stay first, because the callback compares the response with
    // `firstButton`.
    AlertPresenter::Alert alert{AlertPresenter::Style::informational, L10n::tr("crash.prompt.title"),
                                L10n::tr("crash.prompt.message"),
                                {L10n::tr("crash.prompt.btn_send"), L10n::tr("crash.prompt.btn_skip")}};
    // The alert may be answered after the state is gone, so the callback must not keep it alive or
    // use a plain reference. This needs a state owned by a shared_ptr; otherwise the lock yields
    // nothing.
    std::weak_ptr<AppState> weak = state.weak_from_this();
    // Copied because `environment` is only a reference and may not exist any more when the answer
    // comes.
    auto present = environment.presentFeedback;
    state.windows().alerts->present(alert, false, [weak, present, excerpt = report->sanitizedExcerpt](int response) {
        auto state = weak.lock();
        if (!state || response != AlertPresenter::firstButton) return;
        state->openSettings();
        const std::string diagnostics = "[Sanitized Crash Trace]\n" + excerpt;
        if (present) present("bug", L10n::tr("crash.prompt.prefill_message"), diagnostics);
        else state->windows().log->record("feedback", "present", diagnostics);
    });
}

} // namespace morvane::app
