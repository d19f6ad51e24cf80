#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace morvane::app_language {

std::string_view toString(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::zhHans: return "zh-Hans";
    case AppLanguage::zhHant: return "zh-Hant";
    case AppLanguage::en: return "en";
    case AppLanguage::ja: return "ja";
    }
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

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::string> lprojForEntry(std::string_view entry) {
    const std::string lower = lowercased(entry);
    if (startsWith(lower, "zh-hant") || startsWith(lower, "zh-tw") || startsWith(lower, "zh-hk")) return "zh-Hant";
    if (startsWith(lower, "zh")) return "zh-Hans";
    if (startsWith(lower, "ja")) return "ja";
    if (startsWith(lower, "en")) return "en";
    return std::nullopt;
}

std::optional<std::string_view> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

} // namespace

std::string resolveSystemLprojName(const std::optional<std::vector<std::string>>& preferredLanguages) {
    const std::vector<std::string> list = preferredLanguages ? *preferredLanguages : systemPreferredLanguages();
    for (const std::string& entry : list) {
        if (auto lproj = lprojForEntry(entry)) return *lproj;
    }
    return "zh-Hans";
}

std::vector<std::string> preferredLanguagesFromLocale(std::optional<std::string_view> language,
                                                      std::optional<std::string_view> lcAll,
                                                      std::optional<std::string_view> lcMessages,
                                                      std::optional<std::string_view> lang) {
    std::vector<std::string> out;
    if (language) {
        std::string_view rest = *language;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (auto tag = platform::SystemInfo::languageTag(rest.substr(0, colon))) out.push_back(*tag);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Like the C library, the first of these that is set and not empty is the locale of messages.
    for (const auto& locale : {lcAll, lcMessages, lang}) {
        if (locale && !locale->empty()) {
            if (auto tag = platform::SystemInfo::languageTag(*locale)) out.push_back(*tag);
            break;
        }
    }
    return out;
}

std::vector<std::string> systemPreferredLanguages() {
    return preferredLanguagesFromLocale(environmentValue("LANGUAGE"), environmentValue("LC_ALL"),
                                        environmentValue("LC_MESSAGES"), environmentValue("LANG"));
}

} // namespace morvane::app_language
