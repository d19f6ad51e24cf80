/*
 * Compares catalogue templates with the rules a profile already has and with the global profile,
 * and lets a bulk addition be taken back. analyze gives one row for each template, in the same
 * order, and title and suffix turn a row into the text shown. Once an import is stored,
 * recordAfterImport captures the rules before and after it, and undo later relies on that record.
 * The functions keep no state, so the caller holds the rows and the record.
 */
#include "MorvaneApp/AppState/Rules/TemplateImport.hpp"

#include "MorvaneCore/Configuration/GestureTemplateCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

namespace morvane::app {

std::string TemplateImportRow::suffix() const {
    switch (situation) {
    case Situation::exists: return L10n::tr("gestures.template.suffix.exists");
    case Situation::replaces: return L10n::tr("gestures.template.suffix.replace", otherRuleName);
    case Situation::overridesGlobal: return L10n::tr("gestures.template.suffix.shadow", otherRuleName);
    case Situation::fresh: return {};
    }
    return {};
}

std::string TemplateImportRow::title() const {
    // Names as a person reads them: a template's stored name (and a built-in rule's) in the
    // interface language, a name someone typed as typed.
    return GesturePattern::displayArrows(rule.pattern) + " (" + rule.pattern + ")  " + rule.localizedName() + "  →  " +
           rule.action.displayName() + suffix();
}

std::vector<GestureRule> TemplateImport::templatesFor(const AppProfile& profile) {
    return GestureTemplateCatalog::rules(profile.bundleIdentifier);
}

std::vector<TemplateImportRow> TemplateImport::analyze(const std::vector<GestureRule>& templates, const AppProfile& profile,
                                                       const std::vector<AppProfile>& profiles) {
    // The first global profile in the list counts. Without one the pointer stays null and no row
    // can become overridesGlobal.
    const AppProfile* global = nullptr;
    for (const auto& p : profiles) {
        if (p.isGlobal()) {
            global = &p;
            break;
        }
    }
    std::vector<TemplateImportRow> rows;
    for (const auto& rule : templates) {
        TemplateImportRow row{rule};
        const std::string stroke = GesturePattern::normalized(rule.pattern);
        const GestureRule* existing = nullptr;
        for (const auto& r : profile.rules) {
            // Disabled rules count here too, since importing onto their stroke would still replace
            // them.
            if (r.gestureType.isMouseStroke() && GesturePattern::normalized(r.pattern) == stroke) {
                existing = &r;
                break;
            }
        }
        const GestureRule* globalRule = nullptr;
        if (global) {
            for (const auto& r : global->rules) {
                // A disabled global rule is passed over because it has no effect to shadow. The
                // text is compared as written, not normalized.
                if (r.isEnabled && r.pattern == rule.pattern) {
                    globalRule = &r;
                    break;
                }
            }
        }
        // The profile's own rule is tested before the global one, so a stroke found in both is
        // reported as exists or replaces. An identical action leaves nothing to import, so that
        // row is also locked.
        if (existing && existing->action == rule.action) {
            row.situation = TemplateImportRow::Situation::exists;
            row.startsTicked = false;
            row.canChange = false;
        } else if (existing) {
            row.situation = TemplateImportRow::Situation::replaces;
            row.otherRuleName = existing->localizedName();
            row.startsTicked = false;
        } else if (globalRule) {
            row.situation = TemplateImportRow::Situation::overridesGlobal;
            row.otherRuleName = globalRule->localizedName();
            row.startsTicked = false;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<ConfigurationEditError> TemplateImport::undo(const BatchImportRecord& record, AppConfig& config) {
    for (auto& profile : config.profiles) {
        if (profile.id != record.profileID) continue;
        // The whole list is compared, so a later edit to an unrelated rule also gives conflict and
        // leaves the configuration untouched.
        if (profile.rules != record.after) return ConfigurationEditError::conflict;
        profile.rules = record.before;
        return std::nullopt;
    }
    return ConfigurationEditError::targetRemoved;
}

std::optional<BatchImportRecord> TemplateImport::recordAfterImport(const UUID& profileID, const std::vector<GestureRule>& before,
                                                                   const AppConfig& stored) {
    for (const auto& profile : stored.profiles) {
        // The after list is read from the stored profile, so undo compares with what was really
        // saved.
        if (profile.id == profileID) return BatchImportRecord{profileID, before, profile.rules};
    }
    return std::nullopt;
}

} // namespace morvane::app
