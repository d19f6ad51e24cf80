/*
 * Turns the outcome of an update check into the texts and buttons of its alert, then turns the
 * pressed button back into a decision. The two functions share no state; what joins them is the
 * button order, since the second reads the index as a position in the list the first built.
 * Reordering the buttons means changing both.
 */
#include "MorvaneApp/AppState/Update/UpdateAlertContent.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

namespace morvane::app {

std::optional<UpdateAlertContent> makeUpdateAlert(const UpdateCheckOutcome& outcome) {
    using K = UpdateCheckOutcome::Kind;
    UpdateAlertContent alert;
    switch (outcome.kind) {
        case K::cancelled: return std::nullopt;
        case K::available: {
            alert.message = L10n::tr("update.alert.new_title", outcome.manifest.version);
            alert.informativeText = L10n::tr("update.alert.new_message");
            alert.buttons = {L10n::tr("update.alert.download"), L10n::tr("update.alert.later"), L10n::tr("update.alert.skip_version")};
            // An index into the list above: 0 downloads, 1 is Later, 2 skips the version.
            alert.escapeButton = 1;
            const auto& notes = outcome.manifest.releaseNotes;
            // Trimming only decides whether there is anything to show; the notes kept below still
            // have their outer whitespace.
            if (notes && !PatternText::trimmingWhitespaceAndNewlines(*notes).empty()) {
                const auto characters = PatternText::characters(*notes);
                std::string kept;
                // Counts entries of the split text, not bytes, so the cut falls between
                // characters: of 16,005 entries the last 5 are dropped.
                for (std::size_t i = 0; i < characters.size() && i < 16000; ++i) kept += characters[i];
                alert.releaseNotes = std::move(kept);
            }
            return alert;
        }
        case K::latest:
            alert.message = L10n::tr("update.alert.latest_title");
            alert.informativeText = L10n::tr("update.alert.latest_message", outcome.version);
            break;
        case K::requiresOS:
            alert.message = L10n::tr("update.alert.unsupported_os_title");
            alert.informativeText = L10n::tr("update.alert.unsupported_os_message", outcome.version, outcome.minimum);
            break;
        case K::noCompatibleBuild:
            alert.message = L10n::tr("update.alert.incompatible_title");
            alert.informativeText = L10n::tr("update.alert.incompatible_message", outcome.version);
            break;
        case K::failed:
            if (outcome.failure == UpdateFailure::notConfigured) {
                alert.message = L10n::tr("update.alert.unavailable_title");
                alert.informativeText = L10n::tr("update.alert.unavailable_message");
                break;
            }
            alert.message = L10n::tr("update.alert.fail_title");
            alert.informativeText = L10n::tr(outcome.failure == UpdateFailure::network             ? "update.alert.fail_message"
                                             : outcome.failure == UpdateFailure::invalidResponse ? "update.alert.invalid_response"
                                                                                                 : "update.alert.open_failed");
            break;
    }
    // Reached by the cases that break; the new-release case has returned with its own three
    // buttons.
    alert.buttons = {L10n::tr("action.ok")};
    return alert;
}

UpdateAlertDecision updateAlertDecision(const UpdateCheckOutcome& outcome, std::optional<std::size_t> pressed) {
    if (outcome.kind == UpdateCheckOutcome::Kind::cancelled || !pressed) return UpdateAlertDecision::later;
    // Holds for the single OK button too; UpdateCheckManager::decided acts on a download only when
    // the outcome is an available release.
    if (*pressed == 0) return UpdateAlertDecision::download;
    // Index 2 exists only on the new-release alert, so for another outcome it counts as later.
    if (*pressed == 2 && outcome.kind == UpdateCheckOutcome::Kind::available) return UpdateAlertDecision::skipVersion;
    return UpdateAlertDecision::later;
}

} // namespace morvane::app
