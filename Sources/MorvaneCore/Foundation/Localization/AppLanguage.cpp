/*
 * Converts the language choice to and from its stored text, and to a folder name and a display
 * name. The texts of toString serve both as stored values and as folder names, and fromString
 * searches them, so changing one affects all three uses. Only `system` has no folder of its own:
 * lprojName hands it to resolveSystemLprojName, which walks a list of preferred languages.
 */
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::app_language {

std::string_view toString(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::zhHans: return "zh-Hans";
    case AppLanguage::zhHant: return "zh-Hant";
    case AppLanguage::en: return "en";
    case AppLanguage::ja: return "ja";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "system";
}

std::optional<AppLanguage> fromString(std::string_view rawValue) {
    for (AppLanguage language : allCases) {
        if (toString(language) == rawValue) return language;
    }
    return std::nullopt;
}

std::string lprojName(AppLanguage language) {
    if (language == AppLanguage::system) return resolveSystemLprojName();
    return std::string(toString(language));
}

std::string displayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return L10n::tr("language.system_default");
    case AppLanguage::zhHans: return "简体中文 (Simplified Chinese)";
    case AppLanguage::zhHant: return "繁體中文 (Traditional Chinese)";
    case AppLanguage::en: return "English";
    case AppLanguage::ja: return "日本語 (Japanese)";
    }
    return {};
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF.
std::string lowercased(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::string> lprojForEntry(std::string_view entry) {
    const std::string lower = lowercased(entry);
    // Has to come before the plain "zh" test, which would also accept these: "zh-Hant-TW" gives
    // "zh-Hant", while "zh-CN" passes on to "zh-Hans".
    if (startsWith(lower, "zh-hant") || startsWith(lower, "zh-tw") || startsWith(lower, "zh-hk")) return "zh-Hant";
    if (startsWith(lower, "zh")) return "zh-Hans";
    if (startsWith(lower, "ja")) return "ja";
    if (startsWith(lower, "en")) return "en";
    return std::nullopt;
}

} // namespace

// Exactly one source is used. A list that is present but empty, or names no supported language, is
// not followed by the next source; it ends at the default. {"fr-FR", "ja-JP"} gives "ja", as the
// first entry is skipped.
std::string resolveSystemLprojName(const std::optional<std::vector<std::string>>& preferredLanguages) {
    std::vector<std::string> list;
    if (preferredLanguages) {
        list = *preferredLanguages;
    } else if (auto stored = platform::UserDefaults::global().stringArrayValue("AppleLanguages")) {
        list = std::move(*stored);
    } else {
        list = platform::SystemInfo::preferredLanguages();
    }
    for (const std::string& entry : list) {
        if (auto lproj = lprojForEntry(entry)) return *lproj;
    }
    return "zh-Hans";
}

} // namespace morvane::app_language
