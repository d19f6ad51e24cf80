#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The interface-language choice. The raw value is the stored form.
enum class AppLanguage { system, zhHans, zhHant, en, ja };

namespace app_language {

inline constexpr std::array<AppLanguage, 5> allCases{AppLanguage::system, AppLanguage::zhHans, AppLanguage::zhHant,
                                                     AppLanguage::en, AppLanguage::ja};

// "system", "zh-Hans", "zh-Hant", "en", "ja".
std::string_view toString(AppLanguage language);
// Exact, case-sensitive match of one of the five raw values.
std::optional<AppLanguage> fromString(std::string_view rawValue);

// The language folder name; for `system` the one resolved from the system's languages.
std::string lprojName(AppLanguage language);
// Fixed names for the four languages; `system` shows the current text of "language.system_default".
std::string displayName(AppLanguage language);

// The first entry that names one of the four languages decides; none gives "zh-Hans". Without a list
// the "AppleLanguages" array of the global user defaults is used, else the languages of the user's
// locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
std::string resolveSystemLprojName(const std::optional<std::vector<std::string>>& preferredLanguages = std::nullopt);

} // namespace app_language
} // namespace morvane

template <>
struct std::hash<morvane::AppLanguage> {
    std::size_t operator()(morvane::AppLanguage language) const noexcept {
        return std::hash<int>{}(static_cast<int>(language));
    }
};
