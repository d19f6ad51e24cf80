#include "MorvaneApp/AppState/Rules/RuleProfileExport.hpp"

#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>

namespace morvane::app::RuleProfileExport {

std::string suggestedFileName(const AppProfile& profile) {
    std::string base = profile.isGlobal() ? std::string("Fenro_Global_Gestures") : profile.appName;
    std::replace(base.begin(), base.end(), ' ', '_');
    // A name that would leave the folder it is saved in is never proposed.
    std::replace(base.begin(), base.end(), '/', '_');
    if (base.empty() || base == "." || base == "..") base = "Fenro_Gestures";
    return base + std::string(fileExtension);
}

std::expected<RuleProfileExportDocument, std::string> encode(const AppProfile& profile, const AppConfig&) {
    // The pack carries who made it and what it holds, so the person who opens it reads
    // "… gesture pack (N rules)" in the import question.
    const auto name = profile.displayName();
    auto data = FenroPackTransfer::encode(profile, name,
                                          L10n::tr(L10n::countKey("gestures.fenropack.export_desc_fmt", static_cast<std::int64_t>(profile.rules.size())), name, static_cast<std::int64_t>(profile.rules.size())),
                                          std::string(authorName));
    if (!data) return std::unexpected(std::string(data.error().what()));
    return RuleProfileExportDocument{std::move(*data), suggestedFileName(profile)};
}

} // namespace morvane::app::RuleProfileExport
