/*
 * Checks a chosen application's identifier and name, and finds the name to show for an application
 * or profile. Validation trims both texts and refuses identifiers that cannot stand for one
 * application. The name lookups differ in what they prefer: the presented form asks the
 * presentation service first, the shown form trusts a usable kept name first. Overloads without a
 * service use the shared one.
 */
#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace morvane::app {

namespace {

// White space, line breaks or control characters anywhere (ICU properties, not bytes).
bool holdsSpaceOrControl(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        // Moves offset past one whole code point and sets c below zero for a malformed sequence,
        // so the loop advances even on bad input.
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0) return true; // not UTF-8
        // Format characters are refused too, which catches invisible ones such as a zero width
        // space.
        if (u_isUWhiteSpace(c) || u_iscntrl(c) || u_charType(c) == U_FORMAT_CHAR) return true;
    }
    return false;
}

} // namespace

std::optional<ApplicationSelection> ApplicationSelection::validated(std::optional<std::string_view> bundleIdentifier,
                                                                    std::optional<std::string_view> displayName) {
    if (!bundleIdentifier) return std::nullopt;
    // Trimming comes first, so outer space is forgiven and inner space is not: " org.app " becomes
    // "org.app", while "org app" is refused.
    auto identifier = UnicodeText::trimmed(*bundleIdentifier);
    if (identifier.empty() || identifier == "*" || holdsSpaceOrControl(identifier)) return std::nullopt;
    auto name = displayName ? UnicodeText::trimmed(*displayName) : std::string();
    if (name.empty()) name = identifier;
    return ApplicationSelection{std::move(identifier), std::move(name)};
}

std::string presentedApplicationName(std::string_view applicationId, std::string kept, platform::ApplicationPresentation& presentation) {
    // Neither an empty identifier nor "*" names an application, so the service is not asked.
    if (applicationId.empty() || applicationId == "*") return kept;
    // Without a desktop entry the service can only echo the identifier back: the kept name is better.
    const std::string presented = presentation.displayName({std::string(applicationId), 0, ""});
    return presented.empty() || presented == applicationId ? kept : presented;
}

std::string presentedApplicationName(std::string_view applicationId, std::string kept) {
    return presentedApplicationName(applicationId, std::move(kept), platform::ApplicationPresentation::shared());
}

std::string shownApplicationName(std::string_view applicationId, std::string kept, platform::ApplicationPresentation& presentation) {
    // A kept name counts only if it says more than the identifier. Otherwise the identifier itself
    // becomes the fallback, so a blank kept name is not handed back for a known application.
    if (!UnicodeText::trimmed(kept).empty() && kept != applicationId) return kept;
    return presentedApplicationName(applicationId, std::string(applicationId), presentation);
}

std::string shownApplicationName(std::string_view applicationId, std::string kept) {
    return shownApplicationName(applicationId, std::move(kept), platform::ApplicationPresentation::shared());
}

std::string presentedProfileName(const AppProfile& profile, platform::ApplicationPresentation& presentation) {
    // The global profile belongs to no application and goes by its own name.
    if (profile.isGlobal()) return profile.displayName();
    return presentedApplicationName(profile.bundleIdentifier, profile.displayName(), presentation);
}

std::string presentedProfileName(const AppProfile& profile) { return presentedProfileName(profile, platform::ApplicationPresentation::shared()); }

} // namespace morvane::app
