#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <expected>
#include <string>

namespace morvane::app {

// What "share the current profile" writes: the profile's rules as a rule pack, which the pack
// import reads with its merge preview.
struct RuleProfileExportDocument {
    std::string data;
    // The file name the save dialog proposes.
    std::string suggestedFileName;
    bool operator==(const RuleProfileExportDocument&) const = default;
};

namespace RuleProfileExport {

inline constexpr std::string_view fileExtension = ".fenropack";
// The author an exported pack names.
inline constexpr std::string_view authorName = "Fenro User";

// "Fenro_Global_Gestures" for the global profile, else the application's name with spaces as
// underscores; then the extension.
std::string suggestedFileName(const AppProfile& profile);
// The document for the profile, or the encoder's failure text.
std::expected<RuleProfileExportDocument, std::string> encode(const AppProfile& profile, const AppConfig& config);

} // namespace RuleProfileExport

} // namespace morvane::app
