#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <ranges>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::app {
namespace {

constexpr std::size_t readChunk = 65'536;
constexpr std::size_t shownRuleSummaries = 6;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

std::string numbered(std::string header, const std::vector<std::string>& details) {
    for (std::size_t i = 0; i < details.size(); ++i) header += "\n" + std::to_string(i + 1) + ". " + details[i];
    return header;
}

// A pack's own texts in its question are cut to what a few lines hold, so that however long the
// pack makes them, the question's notice and its actions come right after.
constexpr std::size_t shownNameCharacters = 120;
constexpr std::size_t shownDescriptionCharacters = 280;

// The text cut to at most `characters` characters (never inside one), ending in "…" when cut.
std::string cutPart(const std::string& text, std::size_t characters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characters) return text.substr(0, i) + "\u2026";
    }
    return text;
}

// A pack's own text as its question shows it: cut, and set apart in a direction of its own, so
// that an override in a name cannot reorder the question's words or separators after it.
std::string shownPart(const std::string& text, std::size_t characters) {
    return ControlCharacters::isolated(cutPart(ControlCharacters::withoutDirectionControls(text), characters));
}

// The pack's applications, each set apart, as many as fit in `characters` (then "…").
std::string shownNames(const std::vector<std::string>& names, std::size_t characters) {
    std::vector<std::string> shown;
    std::size_t used = 0;
    for (const auto& name : names) {
        const std::string part = cutPart(ControlCharacters::withoutDirectionControls(name), shownNameCharacters);
        const std::size_t length = UnicodeText::length(part) + (shown.empty() ? 0 : 2);
        if (used + length > characters) {
            shown.push_back("\u2026");
            break;
        }
        used += length;
        shown.push_back(ControlCharacters::isolated(part));
    }
    return joined(shown, ", ");
}

// The actions that can do harm, numbered, as the alert's extra text: the script commands under
// their own header, then every other action that acts on the computer under its header.
std::string riskyActionsText(const std::vector<std::string>& scripts, const std::vector<std::string>& risky) {
    std::vector<std::string> others = risky;
    for (const auto& script : scripts) {
        if (const auto same = std::ranges::find(others, script); same != others.end()) others.erase(same);
    }
    std::vector<std::string> sections;
    if (!scripts.empty()) sections.push_back(numbered(L10n::tr("fenropack.import.script_commands_header"), scripts));
    if (!others.empty()) {
        const auto count = static_cast<std::int64_t>(others.size());
        sections.push_back(numbered(L10n::tr(L10n::countKey("exchange.risk.header_fmt", count), count), others));
    }
    return joined(sections, "\n\n");
}

} // namespace

std::expected<std::string, ConfigTransferError> AppState::readFileData(const std::filesystem::path& path, std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::unexpected(ConfigTransferError::invalidFormat());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(ConfigTransferError::invalidFormat());
    // The cap is a pack's or a configuration's: the refusal names the limit that was passed.
    const auto tooLarge = ConfigTransferError::payloadTooLarge(maxBytes <= maxPackBytes ? ConfigTransferError::Document::rulePack
                                                                                         : ConfigTransferError::Document::configuration);
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) return std::unexpected(tooLarge);
    std::string data;
    std::string chunk(readChunk, '\0');
    // The file may grow while it is read: never more than the limit.
    while (true) {
        const auto want = std::min(readChunk, maxBytes + 1 - data.size());
        const auto got = ::read(file.get(), chunk.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(ConfigTransferError::invalidFormat());
        if (got == 0) break;
        data.append(chunk.data(), static_cast<std::size_t>(got));
        if (data.size() > maxBytes) return std::unexpected(tooLarge);
    }
    return data;
}

void AppState::enqueueImport(std::function<void()> start, ImportDocument document, bool openedFile) {
    if (!importInProgress_) {
        importInProgress_ = true;
        return start();
    }
    const auto waitingAlike = static_cast<std::size_t>(
        std::ranges::count(waitingImports_, openedFile, &WaitingImport::openedFile));
    if (waitingAlike >= (openedFile ? maxWaitingFiles : maxWaitingImports)) {
        FenroLog::warning("Import", "too many imports waiting; one was refused");
        return showPackImportError(L10n::tr("fenropack.import.too_many_waiting"), document);
    }
    waitingImports_.push_back({std::move(start), openedFile});
}

void AppState::finishImport() {
    importInProgress_ = false;
    if (waitingImports_.empty()) return;
    // The slot is kept for the next import, which starts from the loop, not from inside the
    // answer of the question before it.
    importInProgress_ = true;
    auto next = std::move(waitingImports_.front().start);
    waitingImports_.pop_front();
    std::weak_ptr<AppState> weak = weak_from_this();
    platform::MainLoop::shared().post([weak, next = std::move(next)] {
        if (weak.lock()) next();
    });
}

void AppState::failImport(const std::string& message, ImportDocument document) {
    showPackImportError(message, document);
    finishImport();
}

void AppState::importConfigurationFile(const std::filesystem::path& path) {
    // The kind of file decides first: anything but a pack or a backup is never read.
    const auto extension = lowercased(path.extension().string());
    if (extension != ".fenropack" && extension != ".fenroconfig" && extension != ".json") {
        FenroLog::info("Import", "ignored a file that is not a configuration ext=" + extension);
        return;
    }
    // Waiting, the import holds its path only: the file is read when its turn comes.
    enqueueImport([this, path, extension] { readFileForImport(path, extension); },
                  extension == ".fenropack" ? ImportDocument::rulePack : ImportDocument::backup, true);
}

void AppState::readFileForImport(const std::filesystem::path& path, const std::string& extension) {
    const auto document = extension == ".fenropack" ? ImportDocument::rulePack : ImportDocument::backup;
    if (!imports_.readFile) return failImport(L10n::tr("config.transfer.invalid_format"), document);
    std::weak_ptr<AppState> weak = weak_from_this();
    imports_.readFile(path, extension == ".fenropack" ? maxPackBytes : maxBackupBytes,
                      [weak, extension, document](std::expected<std::string, ConfigTransferError> data) {
                          auto state = weak.lock();
                          if (!state) return;
                          if (!data) return state->failImport(data.error().description(), document);
                          if (data->empty()) return state->failImport(L10n::tr("config.transfer.invalid_format"), document);
                          if (extension == ".fenropack") return state->askPackImport(std::move(*data));
                          // A backup file may hold a pack.
                          if (state->imports_.previewPack && state->imports_.previewPack(*data, state->readCurrentConfiguration(), false)) {
                              return state->askPackImport(std::move(*data));
                          }
                          state->askBackupImport(*data);
                      });
}

void AppState::importRemotePack(const std::string& url) {
    enqueueImport([this, url] { askRemotePackDownload(url); });
}

void AppState::askRemotePackDownload(const std::string& url) {
    // A link from any page could start a download: the user agrees first, and sees where from.
    const auto host = URLComponents::split(url).value_or(URLComponents{}).host.value_or(url);
    AlertPresenter::Alert alert{AlertPresenter::Style::informational, L10n::tr("fenropack.import.download_confirm_title"),
                                L10n::tr("fenropack.import.download_confirm_fmt", host),
                                {L10n::tr("fenropack.import.btn_download"), L10n::tr("action.cancel")}};
    FenroLog::info("Import", "asking whether to download a remote rule pack host=" + host);
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.alerts->present(alert, false, [weak, url](int response) {
        auto state = weak.lock();
        if (!state) return;
        if (response != AlertPresenter::firstButton || !state->imports_.fetchRemotePack) return state->finishImport();
        state->imports_.fetchRemotePack(url, [weak](std::expected<std::string, RemotePackFetchError> result) {
            auto state = weak.lock();
            if (!state) return;
            if (!result) {
                FenroLog::warning("Import", "remote rule pack download failed: " + result.error().message);
                return state->failImport(L10n::tr("fenropack.import.download_failed"));
            }
            state->askPackImport(std::move(*result));
        });
    });
}

AlertPresenter::Alert AppState::packImportAlert(const FenroPackMergePreview& preview) {
    std::vector<std::string> lines;
    if (preview.packDescription && !preview.packDescription->empty()) lines.push_back(shownPart(*preview.packDescription, shownDescriptionCharacters));
    lines.push_back(L10n::tr(L10n::countKey("fenropack.import.summary_fmt", preview.totalRuleCount, preview.addedRuleCount),
                             shownNames(preview.targetAppNames, shownDescriptionCharacters),
                             preview.totalRuleCount, preview.addedRuleCount));
    if (preview.skippedConflictCount > 0) lines.push_back(L10n::tr(L10n::countKey("fenropack.import.conflicts_fmt", preview.skippedConflictCount), preview.skippedConflictCount));
    std::vector<std::string> summaries;
    for (std::size_t i = 0; i < preview.ruleSummaries.size() && i < shownRuleSummaries; ++i) {
        summaries.push_back("• " + shownPart(preview.ruleSummaries[i], shownNameCharacters));
    }
    if (!summaries.empty()) lines.push_back(joined(summaries, "\n"));
    if (preview.scriptActionCount >= 1) lines.push_back(L10n::tr(L10n::countKey("fenropack.import.script_warning_fmt", preview.scriptActionCount), preview.scriptActionCount));
    // Every action that can act on the computer is shown, not only scripts, and Return cancels.
    const bool risky = !preview.riskyActionDetails.empty();
    if (risky) lines.push_back(riskyActionsText(preview.scriptActionDetails, preview.riskyActionDetails));
    AlertPresenter::Alert alert{risky ? AlertPresenter::Style::warning : AlertPresenter::Style::informational,
                                L10n::tr("fenropack.import.title_fmt", shownPart(preview.packName, shownNameCharacters)), joined(lines, "\n\n"),
                                {L10n::tr("fenropack.import.btn_merge_safe")}};
    alert.cancelIsDefault = risky;
    if (preview.skippedConflictCount > 0) alert.buttons.push_back(L10n::tr("fenropack.import.btn_merge_overwrite"));
    alert.buttons.push_back(L10n::tr("action.cancel"));
    return alert;
}

void AppState::presentFenroPackImport(const std::string& data) {
    enqueueImport([this, data] { askPackImport(data); });
}

void AppState::presentBackupImport(const std::string& data) {
    enqueueImport([this, data] { askBackupImport(data); }, ImportDocument::backup);
}

void AppState::askPackImport(std::string data) {
    const auto baseline = readCurrentConfiguration();
    auto preview = imports_.previewPack ? imports_.previewPack(data, baseline, false)
                                        : std::expected<PackMergePreview, ConfigTransferError>(std::unexpected(ConfigTransferError::invalidFormat()));
    if (!preview) return failImport(preview.error().description());
    const auto alert = packImportAlert(*preview);
    FenroLog::info("Import", "asking whether to import a rule pack rules=" + std::to_string(preview->totalRuleCount) +
                                 " scripts=" + std::to_string(preview->scriptActionCount));
    const bool offersOverwrite = preview->skippedConflictCount > 0;
    // The answer keeps the pack only while an overwrite may still ask for its second preview.
    if (!offersOverwrite) std::string().swap(data);
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.alerts->present(alert, false,
                             [weak, data = std::move(data), baseline, safe = std::move(*preview), offersOverwrite](int response) {
                                 auto state = weak.lock();
                                 if (!state) return;
                                 std::optional<PackMergePreview> chosen;
                                 if (response == AlertPresenter::firstButton) {
                                     chosen = safe;
                                 } else if (offersOverwrite && response == AlertPresenter::firstButton + 1) {
                                     auto overwrite = state->imports_.previewPack(data, baseline, true);
                                     if (!overwrite) return state->failImport(overwrite.error().description());
                                     chosen = std::move(*overwrite);
                                 }
                                 if (!chosen) return state->finishImport();
                                 if (auto error = state->commitWholeConfiguration(chosen->candidateConfig, baseline)) {
                                     return state->failImport(localizedMessage(*error));
                                 }
                                 const auto applied = chosen->addedRuleCount + chosen->overwrittenConflictCount;
                                 state->showCompletedToast(L10n::tr(L10n::countKey("fenropack.import.success_toast", applied),
                                                                    shownPart(chosen->packName, shownNameCharacters), applied));
                                 state->finishImport();
                             });
}

void AppState::askBackupImport(const std::string& data) {
    const auto baseline = readCurrentConfiguration();
    auto candidate = imports_.backupCandidate
                         ? imports_.backupCandidate(data, baseline)
                         : std::expected<ConfigurationTransfer::Candidate, ConfigTransferError>(std::unexpected(ConfigTransferError::invalidFormat()));
    if (!candidate) return failImport(candidate.error().description(), ImportDocument::backup);
    // An older rule file only adds rules to the global profile: the question says how many, and a
    // file whose every stroke is taken already asks nothing and changes nothing.
    const auto added = candidate->addedRules;
    if (added && *added == 0) {
        showCompletedToast(L10n::tr(L10n::countKey("general.backup.imported_rules", 0), std::int64_t{0}));
        return finishImport();
    }
    const auto scripts = ConfigurationTransfer::scriptActionDetails(candidate->config);
    const auto details = ConfigurationTransfer::riskyActionDetails(candidate->config);
    std::string text;
    if (added) {
        const auto count = static_cast<std::int64_t>(*added);
        text = L10n::tr(L10n::countKey("config.transfer.merge_summary", count), count);
    } else {
        const auto scriptCount = static_cast<std::int64_t>(scripts.size());
        text = scripts.empty() ? L10n::tr("general.backup.import_confirm_msg")
                               : L10n::tr(L10n::countKey("general.backup.import_script_warning", scriptCount), scriptCount);
        // What replaces what is there, in the words the Import Config… button's question uses.
        std::size_t rules = 0;
        for (const auto& profile : candidate->config.profiles) rules += profile.rules.size();
        const auto profiles = static_cast<std::int64_t>(candidate->config.profiles.size());
        text += "\n\n" + L10n::tr(L10n::countKey("config.transfer.replace_summary", profiles), profiles, static_cast<std::int64_t>(rules));
    }
    if (!details.empty()) text += "\n\n" + riskyActionsText(scripts, details);
    AlertPresenter::Alert alert{details.empty() ? AlertPresenter::Style::informational : AlertPresenter::Style::warning,
                                L10n::tr("general.backup.import_confirm_title"), text,
                                {L10n::tr("common.confirm"), L10n::tr("action.cancel")}};
    // The whole configuration goes: Return keeps it, as in every question that replaces everything.
    alert.cancelIsDefault = true;
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.alerts->present(alert, false, [weak, baseline, added, config = std::move(candidate->config)](int response) {
        auto state = weak.lock();
        if (!state) return;
        if (response != AlertPresenter::firstButton) return state->finishImport();
        if (auto error = state->commitWholeConfiguration(config, baseline)) {
            return state->failImport(localizedMessage(*error), ImportDocument::backup);
        }
        const auto count = static_cast<std::int64_t>(added.value_or(0));
        state->showCompletedToast(added ? L10n::tr(L10n::countKey("general.backup.imported_rules", count), count)
                                        : L10n::tr("general.backup.import_success"));
        state->finishImport();
    });
}

void AppState::showPackImportError(const std::string& message, ImportDocument document) {
    pendingImportErrors_.emplace_back(message, document);
    if (importErrorsScheduled_ || importErrorAlertOpen_) return;
    importErrorsScheduled_ = true;
    std::weak_ptr<AppState> weak = weak_from_this();
    platform::MainLoop::shared().after(importErrorBurstSeconds, [weak] {
        if (auto state = weak.lock()) state->showPendingImportErrors();
    });
}

void AppState::showPendingImportErrors() {
    importErrorsScheduled_ = false;
    if (importErrorAlertOpen_ || pendingImportErrors_.empty()) return;
    auto errors = std::exchange(pendingImportErrors_, {});
    std::string text = errors.front().first;
    if (errors.size() > 1) {
        // How many failed, then each distinct reason once.
        std::vector<std::string> reasons;
        for (const auto& error : errors | std::views::keys) {
            if (std::ranges::find(reasons, error) == reasons.end()) reasons.push_back(error);
        }
        text = L10n::tr("fenropack.import.failed_count_fmt", static_cast<int>(errors.size())) + "\n\n" + joined(reasons, "\n");
    }
    // The title names what could not be imported: a backup is not a pack.
    const auto documents = errors | std::views::values;
    const bool onlyBackups = std::ranges::all_of(documents, [](ImportDocument d) { return d == ImportDocument::backup; });
    const bool onlyPacks = std::ranges::all_of(documents, [](ImportDocument d) { return d == ImportDocument::rulePack; });
    const auto title = onlyPacks ? L10n::tr("fenropack.import.error_title")
                                 : L10n::tr(onlyBackups ? "general.backup.import_error_title" : "fenropack.import.error_title_mixed");
    importErrorAlertOpen_ = true;
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.alerts->present({AlertPresenter::Style::warning, title, text, {L10n::tr("action.ok")}},
                             false, [weak](int) {
                                 auto state = weak.lock();
                                 if (!state) return;
                                 state->importErrorAlertOpen_ = false;
                                 // What failed while this one was open comes next, as one alert.
                                 if (!state->pendingImportErrors_.empty()) state->showPendingImportErrors();
                             });
}

// A finished result or a new state, told as it is ("gestures paused", "report copied"): the words
// "Executed:" are for what a voice command ran.
void AppState::showCompletedToast(const std::string& text) { windows_.toast->showCompleted(text); }

} // namespace morvane::app
