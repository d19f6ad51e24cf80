/*
 * Finds the profile that applies to a running application and converts profiles to and from JSON.
 * The search first compares identifiers directly and only then by their canonical form, so a
 * direct match wins over an alias wherever the two stand in the list. The global profile is never
 * a result; having no match is reported as an empty optional. Reading demands each key that
 * writing puts out, so the two have to change together.
 */
#include "MorvaneCore/Configuration/AppProfile.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Configuration/NestedDecoding.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/ApplicationIdentifier.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

// Translates only for display; appName keeps its stored text. The comparison is exact, so a
// profile the user gave one of these names is shown translated as well, while other names appear
// as typed.
std::string AppProfile::displayName() const {
    if (isGlobal()) return L10n::tr("profile.default_global");
    // The factory's names in its stored language, those of earlier versions included.
    if (appName == factoryFileManagerName) return L10n::tr("profile.factory.file_manager");
    if (appName == "Safari 浏览器") return L10n::tr("profile.factory.browser_fmt", std::string("Safari"));
    if (appName == "Arc 浏览器") return L10n::tr("profile.factory.browser_fmt", std::string("Arc"));
    return appName;
}

std::optional<std::size_t> AppProfile::indexMatching(std::optional<std::string_view> bundleId,
                                                     const std::vector<AppProfile>& profiles, bool requiringEnabled) {
    if (!bundleId) return std::nullopt;
    const std::string t = PatternText::trimmingWhitespaceAndNewlines(*bundleId);
    // Blank text and "*" name no single application, so they match nothing instead of leading to
    // the global profile.
    if (t.empty() || t == globalBundleIdentifier) return std::nullopt;
    const auto isApplicationProfile = [](const AppProfile& profile) {
        return !profile.bundleIdentifier.empty() && !profile.isGlobal();
    };

    // Built once, since the loop asks it about each application profile.
    const platform::KnownApplication running(t);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const AppProfile& profile = profiles[i];
        if (!isApplicationProfile(profile) || !running.isNamedBy(profile.bundleIdentifier)) continue;
        // A disabled direct match ends the whole search. Going on could apply a later duplicate or
        // an alias profile to an application whose own profile the user has switched off.
        if (requiringEnabled && !profile.isEnabled) return std::nullopt;
        return i;
    }

    // Second pass, reached only without a direct match. Both sides are reduced to their canonical
    // identifier, so two different identifiers meet when they share one.
    const std::string alias = ProcessRelationship::canonicalBundleId(t);
    if (alias.empty() || alias == globalBundleIdentifier) return std::nullopt;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const AppProfile& profile = profiles[i];
        // Unlike in the first pass, a disabled profile is passed over here: with a disabled alias
        // at index 2 and an enabled one at index 5, the result is 5.
        if (requiringEnabled && !profile.isEnabled) continue;
        if (!isApplicationProfile(profile)) continue;
        const std::string own = ProcessRelationship::canonicalBundleId(profile.bundleIdentifier);
        // An empty canonical identifier is no match, even if the comparison were to accept it.
        if (!own.empty() && platform::sameApplicationIdentifier(own, alias)) return i;
    }
    return std::nullopt;
}

// Gives a copy, so changes to it do not reach the list; use indexMatching to edit the stored
// profile.
std::optional<AppProfile> AppProfile::matching(std::optional<std::string_view> bundleId, const std::vector<AppProfile>& profiles,
                                               bool requiringEnabled) {
    const auto index = indexMatching(bundleId, profiles, requiringEnabled);
    if (!index) return std::nullopt;
    return profiles[*index];
}

AppProfile AppProfile::decode(const nlohmann::json& json) {
    requireObject(json);
    AppProfile profile;
    readRequired(json, "id", [&](const Json& j) { profile.id = decodeUUID(j); });
    readRequired(json, "appName", [&](const Json& j) { profile.appName = decodeString(j); });
    readRequired(json, "bundleIdentifier", [&](const Json& j) { profile.bundleIdentifier = decodeString(j); });
    readRequired(json, "rules", [&](const Json& list) {
        // Checked before size() and the indexing, because a JSON object also has a size but cannot
        // be indexed by number.
        if (!list.is_array()) typeMismatch("an array", list);
        profile.rules.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The position serves as the element's key, so the third rule is read under "2". Rules
            // keep their stored order.
            readValue(std::to_string(i), list[i], [&](const Json& rule) { profile.rules.push_back(GestureRule::decode(rule)); });
        }
    });
    readRequired(json, "isEnabled", [&](const Json& j) { profile.isEnabled = decodeBool(j); });
    return profile;
}

// Writes all five keys even at default values, as decode requires each of them.
nlohmann::json AppProfile::encode() const {
    Json list = Json::array();
    for (const GestureRule& rule : rules) list.push_back(rule.encode());
    Json j = Json::object();
    j["id"] = id.uuidString();
    j["appName"] = appName;
    j["bundleIdentifier"] = bundleIdentifier;
    j["rules"] = std::move(list);
    j["isEnabled"] = isEnabled;
    return j;
}

void to_json(nlohmann::json& json, const AppProfile& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, AppProfile& value) { value = AppProfile::decode(json); }

} // namespace morvane

// Equal profiles must give equal hashes, so a field that the equality ignores must not be added
// here.
std::size_t std::hash<morvane::AppProfile>::operator()(const morvane::AppProfile& p) const noexcept {
    morvane::HashCombine h;
    h.add(p.id).add(p.appName).add(p.bundleIdentifier).add(p.rules).add(p.isEnabled);
    return h.value;
}
