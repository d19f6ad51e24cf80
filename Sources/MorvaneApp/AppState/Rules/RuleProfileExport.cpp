#include "MorvaneApp/AppState/Rules/RuleProfileExport.hpp"

#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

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
    auto data = FenroPackTransfer::encode(profile);
    if (!data) return std::unexpected(std::string(data.error().what()));
    return RuleProfileExportDocument{std::move(*data), suggestedFileName(profile)};
}

} // namespace morvane::app::RuleProfileExport
