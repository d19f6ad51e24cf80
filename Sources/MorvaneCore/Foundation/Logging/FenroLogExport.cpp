// Exports of the logs for users who report a problem.
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "MorvaneCore/Foundation/Diagnostics/DiagnosticsExportEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace morvane {
namespace {

namespace fs = std::filesystem;
namespace Files = platform::Files;

// Below the ring's declared capacity of 300, so with a full ring the oldest 50 lines stay out of
// an export.
constexpr int kSnapshotEntries = 250;
constexpr int kTailFallbackEntries = 120;
constexpr std::string_view kSummaryName = "diagnostics_info.txt";
// The level markers stop before the bracket because the level field is padded to five characters:
// "[WARN" matches "[WARN ]", while "[WARN]" would not. The category markers are closed, so
// "[Config]" does not match a longer category that starts the same way.
constexpr std::string_view kTailMarkers[] = {"[WARN",          "[ERROR",   "[FAULT",  "[WindowSwitcher]",
                                             "[CloudSync]", "[Config]", "[EventTap]"};

bool isKeptLogName(std::string_view name) { return name.ends_with(".log") || name.ends_with(".log.1"); }

// A missing or unreadable file counts as empty, which lets an export go on with whichever part of
// the day's log exists.
std::string readOrEmpty(const fs::path& file) { return Files::read(file).value_or(std::string()); }

// Same model, machine and date as logFileName, without the ".log", so the caller can add its own
// ending.
std::string machineSuffix() {
    return fmt::format("{}_{}_{}", FenroLog::hardwareModelIdentifier(), FenroLog::machineIdentifier(),
                       LogDateFormat::fileDate(platform::clock().wall()));
}

// The export's file name in the interface language: the prefix, the machine and date, the
// extension. The prefix stays one name component whatever a table holds.
std::string exportName(std::string_view prefixKey, std::string_view extension) {
    std::string prefix = L10n::tr(prefixKey);
    std::replace(prefix.begin(), prefix.end(), '/', '_');
    return prefix + machineSuffix() + std::string(extension);
}

// The report callback is optional: when unset, the part between the two light rules stays blank.
// The ring is read at the moment of the call, so the snapshot can hold debug lines that the daily
// file leaves out.
std::string liveSnapshotText(const DiagnosticsExportEnvironment& environment) {
    auto entries = FenroLog::snapshotFlightRecorder(kSnapshotEntries);
    std::string text = heavyRule();
    text += "\n" + L10n::tr("diagnostics.snapshot_title");
    text += "\n" + L10n::tr("diagnostics.export_time", LogDateFormat::longTime(platform::clock().wall()));
    text += "\n" + lightRule();
    text += "\n" + (environment.compatibilityReport ? environment.compatibilityReport() : std::string());
    text += "\n" + lightRule();
    text += fmt::format("\n[Recent Flight Recorder Breadcrumbs: {} entries]", entries.size());
    if (entries.empty()) text += "\n  (empty)";
    for (const auto& entry : entries) text += "\n  " + entry;
    text += "\n" + heavyRule() + "\n";
    return text;
}

// The text is returned raw; exportDiagnosticsBundle passes it through the sanitizer before writing
// it.
std::string summaryText(const DiagnosticsExportEnvironment& environment, const std::vector<std::string>& logNames) {
    const auto& facts = LogIdentity::machineFacts();
    auto entries = FenroLog::snapshotFlightRecorder(kSnapshotEntries);
    std::string names;
    for (const auto& name : logNames) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    std::string text = L10n::tr("diagnostics.summary.title") + "\n";
    // The rule character takes three bytes in UTF-8, so it is appended as a string 31 times; the
    // fill constructor of std::string repeats a single char.
    for (int i = 0; i < 31; ++i) text += "\u2550";
    text += "\n" + L10n::tr("diagnostics.export_time", LogDateFormat::longTime(platform::clock().wall()));
    text += "\n" + L10n::tr("diagnostics.summary.version", LogIdentity::version(), LogIdentity::buildNumber());
    text += "\n" + L10n::tr("diagnostics.summary.system", facts.osVersion);
    text += "\n" + L10n::tr("diagnostics.summary.model", FenroLog::hardwareModelIdentifier(), FenroLog::machineIdentifier());
    text += "\n" + L10n::tr("diagnostics.summary.chip", FenroLog::cpuBrand());
    text += "\n" + L10n::tr("diagnostics.summary.log_files", names);
    text += "\n" + L10n::tr("diagnostics.summary.note") + "\n\n";
    text += environment.compatibilityReport ? environment.compatibilityReport() : std::string();
    text += fmt::format("\n\n[Recent Flight Recorder Breadcrumbs ({})]\n", entries.size());
    if (entries.empty()) text += "(empty)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += '\n';
        text += entries[i];
    }
    return text;
}

// Both callbacks are tested before the call, and an unset one hands the sanitizer an empty string.
LogSanitizer sanitizerFor(const DiagnosticsExportEnvironment& environment) {
    return LogSanitizer(environment.homeDirectory ? environment.homeDirectory().string() : std::string(),
                        environment.loginName ? environment.loginName() : std::string());
}

// An earlier fallback export of ours holds nothing but its summary and log files; only such a
// folder may be replaced. Anything else under that name belongs to the user.
bool isEarlierExportFolder(const fs::path& folder) {
    auto entries = Files::list(folder);
    // A folder that cannot be listed, or a plain file of that name, counts as the user's and is
    // left alone.
    if (!entries) return false;
    bool hasSummary = false;
    for (const auto& entry : *entries) {
        if (entry.status.type != platform::FileType::regular) return false;
        if (entry.name == kSummaryName) hasSummary = true;
        else if (!isKeptLogName(entry.name)) return false;
    }
    // The summary is required: an empty folder, or one with nothing but log files, is not taken
    // for an earlier export.
    return hasSummary;
}

// The fallback folder's path: the base name, or, when something of the user's is there already,
// the first free "<base> (n)".
fs::path fallbackFolder(const fs::path& destination, const std::string& baseName) {
    fs::path folder = destination / baseName;
    // The numbered names pass the same test as the first, so the result may be an existing folder
    // that the caller has to empty. With a user's folder at "X" and an earlier export at "X (2)",
    // the result is "X (2)"; if that is the user's too, it is "X (3)".
    for (int n = 2; Files::exists(folder) && !isEarlierExportFolder(folder); ++n) {
        folder = destination / fmt::format("{} ({})", baseName, n);
    }
    return folder;
}

// A private scratch folder (0700) for the sanitized copies that are packed.
std::optional<fs::path> makeStagingFolder() {
    std::string pattern = (platform::SystemInfo::temporaryDirectory() / "fenro-diagnostics-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so `pattern` holds the real path afterwards.
    // On failure the caller reads errno for its message; nothing that may change errno belongs
    // between the two.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves `i` past the sequence it reads and sets `c` negative when that sequence is
        // ill-formed. Empty text passes as valid.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Splits at every line end: "\n", "\r", U+0085, U+2028 and U+2029.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Ends the current line at `at` and starts the next one after a separator of `width` bytes.
    auto cut = [&](std::size_t at, std::size_t width) {
        lines.emplace_back(text.substr(start, at - start));
        start = at + width;
    };
    for (std::size_t i = 0; i < text.size();) {
        // "\r" and "\n" are separate cuts, so "a\r\nb" gives "a", "" and "b"; the tail drops the
        // blank one later.
        if (text[i] == '\n' || text[i] == '\r') {
            cut(i, 1);
            i += 1;
        } else if (text.substr(i, 2) == "\xC2\x85") {
            cut(i, 2);
            i += 2;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            cut(i, 3);
            i += 3;
        } else {
            ++i;
        }
    }
    // The rest after the last separator is added even when empty: "a\n" gives "a" and "", and
    // empty text gives one empty line.
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string_view trimmedView(std::string_view text) {
    // The cast matters: bytes of non-ASCII text can be negative as char, and std::isspace is
    // undefined for such values.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Log lines are written on the file queue, so a read without this wait could miss the latest ones.
void waitForFileQueue() { FenroLog::flush(); }

} // namespace

std::optional<fs::path> FenroLog::exportToDesktop() { return exportToDesktop(DiagnosticsExportEnvironment::live()); }

std::optional<fs::path> FenroLog::exportToDesktop(const DiagnosticsExportEnvironment& environment) {
    waitForFileQueue();
    fs::path today = currentFileURL();
    // Appends to the file name itself, "x.log" to "x.log.1"; operator/ would name a child of the
    // log file instead.
    fs::path rotated = fs::path(today) += ".1";
    if (!Files::exists(today) && !Files::exists(rotated)) return std::nullopt;

    fs::path destination = environment.destinationDirectory();
    (void)Files::createDirectories(destination);
    // The name carries the date, not the time, so a second export on the same day takes the place
    // of the first.
    fs::path exportFile = destination / exportName("diagnostics.log_name_prefix", ".log");
    (void)Files::remove(exportFile);

    // The rotated part holds the older lines and goes first, which keeps the day in time order
    // with the snapshot at the end.
    std::string content = readOrEmpty(rotated) + readOrEmpty(today) + liveSnapshotText(environment);
    if (!Files::replaceAtomically(exportFile, content)) return std::nullopt;
    return exportFile;
}

std::optional<fs::path> FenroLog::exportDiagnosticsBundle() {
    return exportDiagnosticsBundle(DiagnosticsExportEnvironment::live());
}

std::optional<fs::path> FenroLog::exportDiagnosticsBundle(const DiagnosticsExportEnvironment& environment) {
    waitForFileQueue();
    std::string baseName = exportName("diagnostics.bundle_name_prefix", "");
    auto entries = Files::list(logDirectory());
    if (!entries) return std::nullopt;
    std::vector<std::string> logNames;
    for (const auto& entry : *entries) {
        if (isKeptLogName(entry.name)) logNames.push_back(entry.name);
    }
    // Sorted by name, so neither the summary's list nor the packing order depends on how the
    // folder is listed.
    std::sort(logNames.begin(), logNames.end());
    if (logNames.empty()) return std::nullopt;

    fs::path destination = environment.destinationDirectory();
    (void)Files::createDirectories(destination);

    // Everything packed is a sanitized copy, so no home path leaves the machine, as the summary
    // promises. The copies live in a private scratch folder, never in the log folder.
    auto staging = makeStagingFolder();
    if (!staging) {
        error("Export", "诊断包降级导出失败: " + platform::PosixError::fromErrno("mkdtemp").description());
        return std::nullopt;
    }
    LogSanitizer sanitizer = sanitizerFor(environment);
    std::vector<fs::path> packed;
    for (const auto& name : logNames) {
        auto bytes = Files::read(logDirectory() / name);
        // A log that cannot be read, or whose copy cannot be written, is skipped and the rest is
        // still packed.
        if (!bytes) continue;
        if (Files::replaceAtomically(*staging / name, sanitizer.sanitize(*bytes))) packed.push_back(*staging / name);
    }
    fs::path summary = *staging / kSummaryName;
    if (auto written = Files::replaceAtomically(summary, sanitizer.sanitize(summaryText(environment, logNames))); !written) {
        warning("Export", "诊断摘要写入失败: " + written.error().description());
    }
    // Without a summary the bundle still goes out, but a fallback folder lacking it is not
    // recognised by isEarlierExportFolder, so the next fallback takes a numbered name.
    if (Files::exists(summary)) packed.push_back(summary);

    // From here on failures leave `result` empty instead of returning, so the scratch folder is
    // removed on these paths too. It has to outlast the zip call and the copying, since `packed`
    // points into it.
    std::optional<fs::path> result;
    fs::path archive = destination / (baseName + ".zip");
    (void)Files::remove(archive);
    // An unset zip callback and a failed one both lead to the plain folder.
    if (environment.zip && environment.zip(archive, packed)) {
        result = archive;
    } else {
        fs::path folder = fallbackFolder(destination, baseName);
        (void)Files::removeAll(folder); // only an earlier export of ours, see fallbackFolder
        if (auto created = Files::createDirectories(folder); !created) {
            error("Export", "诊断包降级导出失败: " + created.error().description());
        } else {
            for (const auto& file : packed) {
                if (auto bytes = Files::read(file)) (void)Files::replaceAtomically(folder / file.filename(), *bytes);
            }
            result = folder;
        }
    }
    (void)Files::removeAll(*staging);
    return result;
}

std::string FenroLog::recentSanitizedLogTail(int maxLines) {
    return recentSanitizedLogTail(maxLines, DiagnosticsExportEnvironment::live());
}

std::string FenroLog::recentSanitizedLogTail(int maxLines, const DiagnosticsExportEnvironment& environment) {
    waitForFileQueue();
    LogSanitizer sanitizer = sanitizerFor(environment);
    auto text = Files::read(currentFileURL());
    std::vector<std::string> candidates;
    // The ring stands in when today's file is missing, empty or not valid UTF-8. A readable file
    // without a marked line does not fall back; the result is then an empty string.
    if (!text || text->empty() || !isValidUTF8(*text)) candidates = snapshotFlightRecorder(kTailFallbackEntries);
    else candidates = splitLines(*text);

    std::vector<std::string> kept;
    for (auto& line : candidates) {
        std::string_view trimmed = trimmedView(line);
        if (trimmed.empty()) continue;
        bool marked = std::any_of(std::begin(kTailMarkers), std::end(kTailMarkers),
                                  [&](std::string_view marker) { return trimmed.find(marker) != std::string_view::npos; });
        // `trimmed` views into `line`, so the marker test must be finished before the move. The
        // line is kept untrimmed.
        if (marked) kept.push_back(std::move(line));
    }
    // Clamped before the cast: 0 or a negative limit gives one line, where a cast -1 would become
    // a huge count.
    std::size_t count = static_cast<std::size_t>(std::max(maxLines, 1));
    // The comparison keeps the unsigned subtraction from wrapping: 10 kept lines and a count of 4
    // start at index 6, while 3 lines and a count of 5 start at 0.
    std::size_t first = kept.size() > count ? kept.size() - count : 0;
    std::string result;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first) result += '\n';
        result += sanitizer.sanitize(kept[i]);
    }
    return result;
}

} // namespace morvane
