/*
 * Turns imported text into a checked configuration that can be stored, and a configuration into
 * text that can be shared. On import, decode limits size and nesting, then reads either a whole
 * replacement or a list of legacy rules, and candidate combines that with the current
 * configuration. Both routes go through validated, which returns a normalized copy or the path of
 * the first value it refuses. On export, encode first removes the secrets with portable; candidate
 * later puts this machine's own back. The functions at the end describe actions as text, so that
 * they can be shown by owner and content.
 */
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/AddressText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/Clock.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace morvane {

namespace {

using Json = nlohmann::json;
namespace Text = UnicodeText;

// Deeper documents are refused before they are read: the reader and the value tree recurse.
constexpr std::size_t maximumJSONDepth = 256;

// dump throws when a string is not valid UTF-8; the exception becomes an invalidValue error, so
// callers have only the returned result to check.
std::expected<std::string, ConfigurationCodingError> prettyText(const Json& json) {
    try {
        // Objects keep their keys sorted, so the text comes out with sorted keys.
        return json.dump(2);
    } catch (const Json::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

// Accepts "#" and exactly six hex digits in either case: "#1a2B3c" passes, "#FFF" fails on its
// length. The length is tested first, so front() is not called on an empty text.
bool isHexColor(std::string_view text) {
    if (text.size() != 7 || text.front() != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Both limits are part of the range; NaN and the infinities fail.
bool finiteWithin(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// A bundle identifier an action may name: not empty, not the global "*", no white space or control characters.
bool isPlainIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier != "*" && !Text::containsWhitespaceOrControl(identifier);
}

// An excluded application's identifier, trimmed: neither empty nor "*", no line break or control character.
bool isExclusionIdentifier(std::string_view trimmed) {
    return !trimmed.empty() && trimmed != "*" && !Text::containsNewlineOrControl(trimmed);
}

// The byte is taken as unsigned char because std::tolower is undefined for the negative values a
// plain char can hold.
std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Puts an address together again without its user and password, which are not written even if the
// parts hold them. The "//" and the port appear only when there is a host.
std::string joinedURL(const URLComponents& parts) {
    std::string text = parts.scheme + ":";
    if (parts.host) {
        text += "//" + *parts.host;
        if (parts.port) text += ":" + *parts.port;
    }
    text += parts.path;
    if (parts.query) text += "?" + *parts.query;
    if (parts.fragment) text += "#" + *parts.fragment;
    return text;
}

// Reads a JSON object as a versioned bundle if it has either of the bundle's two keys, otherwise
// as a bare configuration. Both forms end in validated, so a caller gets normalized values or an
// error.
std::expected<AppConfig, ConfigTransferError> readReplacement(const Json& object) {
    const bool isBundle = !object.empty() && (object.contains("schemaVersion") || object.contains("config"));
    if (isBundle) {
        const auto version = object.find("schemaVersion");
        // The version is compared before the bundle is decoded, so a file of another schema is
        // reported with its number and not just as a bad format. A missing or non-integer version
        // is left to the bundle decoder.
        if (version != object.end() && version->is_number_integer()) {
            const auto schemaVersion = version->get<std::int64_t>();
            if (schemaVersion != FenroConfigBundle::currentSchemaVersion) {
                return std::unexpected(ConfigTransferError::unsupportedSchema(schemaVersion));
            }
        }
        auto bundle = FenroConfigBundle::decode(object);
        if (!bundle) return std::unexpected(ConfigTransferError::invalidFormat());
        return ConfigurationTransfer::validated(bundle->config);
    }
    auto config = AppConfig::decode(object);
    if (!config) return std::unexpected(ConfigTransferError::invalidFormat());
    return ConfigurationTransfer::validated(*config);
}

std::string profileLabel(const AppProfile& profile) {
    return profile.bundleIdentifier == AppProfile::globalBundleIdentifier ? L10n::tr("profile.default_global") : profile.appName;
}

// Buttons is deduced, so the same walk serves a const configuration that is only read and a
// mutable one whose actions are replaced. The number passed is the one used in error paths and
// labels.
template <typename Buttons, typename Visit>
void forEachSideButton(Buttons& buttons, Visit&& visit) {
    visit(2, buttons.button2Action);
    visit(3, buttons.button3Action);
    visit(4, buttons.button4Action);
    visit(5, buttons.button5Action);
}

} // namespace

// Scans the raw bytes once, counting open brackets of both kinds together. Depth 256 passes and
// the 257th open bracket ends the scan with true.
bool ConfigurationTransfer::isTooDeeplyNested(std::string_view data) {
    // Brackets inside strings do not count; escapes are skipped. Cheap, and run before parsing.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (inString) {
            // The byte after a backslash is jumped over, so an escaped quote does not end the
            // string and the brackets after it stay uncounted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // A closing bracket at depth 0 is ignored, which keeps the unsigned counter from
            // wrapping round; whether brackets match is left to the parser.
            if (++depth > maximumJSONDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Prepares a configuration for leaving this machine. It works on a copy taken by value, so the
// caller's own keeps its key and credentials.
AppConfig ConfigurationTransfer::portable(AppConfig config) {
    config.ai.apiKey.clear();
    config.ai.credentialReference.reset();
    // A key written into the service's address (its user information or its query) is a secret
    // like the key field's.
    config.ai.endpoint = AddressText::withoutCredentials(config.ai.endpoint);
    // An address that cannot be split into parts is exported as empty, since its credentials could
    // not be told from the rest.
    config.ai.proxyURL = proxyURLWithoutCredentials(config.ai.proxyURL).value_or("");
    config.ai.hasAcknowledgedDataTransfer = false;
    return config;
}

// Gives the proxy address in a form that can be exported and compared, or nothing if the text is
// blank or cannot be split. A text without a scheme gets http in front first, so that a bare host
// and port can be split like a full address. candidate uses the same form to tell whether two
// settings mean the same proxy.
std::optional<std::string> ConfigurationTransfer::proxyURLWithoutCredentials(std::string_view text) {
    std::string address = Text::trimmed(text);
    if (address.empty()) return std::nullopt;
    if (address.find("://") == std::string::npos) address = "http://" + address;
    auto parts = URLComponents::split(address);
    if (!parts) return std::nullopt;
    parts->user.reset();
    parts->password.reset();
    // A key in the proxy's query is as secret as one in the service's.
    return AddressText::withoutCredentials(joinedURL(*parts));
}

// Both forms start from the portable copy, so neither contains the key. The versioned one also
// records the schema version that readReplacement compares and the wall-clock time of the export.
std::expected<std::string, ConfigurationCodingError> ConfigurationTransfer::encode(const AppConfig& config, bool versioned) {
    AppConfig copy = portable(config);
    if (!versioned) {
        auto json = copy.encode();
        if (!json) return std::unexpected(json.error());
        return prettyText(*json);
    }
    const FenroConfigBundle bundle{FenroConfigBundle::currentSchemaVersion, platform::clock().wall(), std::move(copy)};
    auto json = bundle.encode();
    if (!json) return std::unexpected(json.error());
    return prettyText(*json);
}

// Tells the kinds of import apart by content, not by file name. The size is checked first, then
// the nesting, and only then is the text parsed, because parsing is the step that costs memory and
// stack.
std::expected<ConfigurationTransfer::Input, ConfigTransferError> ConfigurationTransfer::decode(std::string_view data) {
    if (data.size() > maxPayloadBytes) return std::unexpected(ConfigTransferError::payloadTooLarge());
    if (isTooDeeplyNested(data)) return std::unexpected(ConfigTransferError::invalidFormat());
    // The reader refuses text that is not UTF-8, so such bytes go on to the property-list reader.
    const Json json = Json::parse(data, nullptr, false);
    // With exceptions turned off, a failed parse gives a discarded value. Valid JSON that is not
    // an object, such as an array, takes the legacy route too.
    if (json.is_discarded() || !json.is_object()) {
        auto rules = legacyRules(data);
        if (!rules) return std::unexpected(rules.error());
        return Input::legacy(std::move(*rules));
    }
    auto config = readReplacement(json);
    if (!config) return std::unexpected(config.error());
    return Input::replacement(std::move(*config));
}

// Builds the configuration an import would store, without storing it. Legacy rules are merged into
// current; a replacement is checked, cleared of AI actions that are not available, brought up to
// the current default catalog and given this machine's secrets.
std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> ConfigurationTransfer::candidate(const Input& input,
                                                                                                    const AppConfig& current) {
    if (const auto* legacy = input.as<Input::Legacy>()) return mergeLegacyRules(legacy->rules, current);
    auto checked = validated(input.as<Input::Replacement>()->config);
    if (!checked) return std::unexpected(checked.error());
    AppConfig config = std::move(*checked);

    // An AI action of an unavailable kind does not make the import fail: its rule is removed, or
    // its side button is left without an action.
    const auto unavailableAI = [](const ActionModel& action) {
        const auto* ai = std::get_if<ActionModel::AI>(&action.value);
        return ai && !isAvailable(ai->kind);
    };
    for (auto& profile : config.profiles) {
        std::erase_if(profile.rules, [&](const GestureRule& rule) { return unavailableAI(rule.action); });
    }
    for (auto* button : {&config.sideButtons.button2Action, &config.sideButtons.button3Action, &config.sideButtons.button4Action,
                         &config.sideButtons.button5Action}) {
        if (*button && unavailableAI(**button)) button->reset();
    }

    // The steps add up and run in rising order, so each works on what the earlier ones left. A
    // file of version 7 skips the first two and runs the other three; version 5 or lower runs all
    // five. The number is read here because the field is overwritten further down.
    const std::int64_t version = config.defaultCatalogVersion;
    if (version <= 5) {
        for (auto& profile : config.profiles) {
            if (profile.bundleIdentifier != "com.apple.finder") continue;
            // Both tests must hold before a rule goes: its stroke normalizes to "D" and it is
            // recognized as the old default. Another rule on the same stroke stays.
            std::erase_if(profile.rules, [](const GestureRule& rule) {
                const auto* stroke = rule.gestureType.as<GestureType::MouseStroke>();
                return stroke && GesturePattern::normalized(stroke->pattern) == "D" && AppConfig::isLegacyFinderQuickLookDefault(rule);
            });
        }
    }
    if (version <= 6) AppConfig::migrateLegacyWindowSwitchShortcut(config.profiles);
    if (version <= 7) AppConfig::migrateAntigravityIDEProfileIfNeeded(config.profiles);
    if (version <= 8) AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(config.profiles, config.general.suppressedDefaultPatterns);
    if (version <= 9) AppConfig::migrateDefaultWindowSwitchDownAndMinimizeUpLeft(config.profiles, config.general.suppressedDefaultPatterns);

    // Secrets never come from a file: this machine's stay.
    AIConfig& ai = config.ai;
    ai.apiKey = current.ai.apiKey;
    ai.credentialReference = current.ai.credentialReference;
    // This machine's own address, exported without its credentials, keeps them on the way back.
    if (ai.endpoint == AddressText::withoutCredentials(current.ai.endpoint)) ai.endpoint = current.ai.endpoint;
    // Both addresses are compared without credentials, because an export has lost them.
    const auto imported = proxyURLWithoutCredentials(ai.proxyURL);
    const auto kept = proxyURLWithoutCredentials(current.ai.proxyURL);
    // There are four cases. If neither address is usable, this machine's text stays as it is; if
    // only the imported one is missing, the proxy is cleared. If both name the same proxy, this
    // machine's text stays with its credentials. Otherwise the imported address is taken without
    // any credentials it carried.
    if (!imported && !kept) ai.proxyURL = current.ai.proxyURL;
    else if (!imported) ai.proxyURL.clear();
    else if (kept && *imported == *kept) ai.proxyURL = current.ai.proxyURL;
    else ai.proxyURL = *imported;
    // The acknowledgement is not taken from the file or from the current configuration, so it has
    // to be given again after an import.
    ai.hasAcknowledgedDataTransfer = false;
    ai.legacyDefaultsMigrated = true;
    // Once the steps have run, the configuration counts as current. With the old number, an export
    // of it would go through the same steps again on its next import.
    config.defaultCatalogVersion = AppConfig::currentDefaultCatalogVersion;
    return Candidate{std::move(config), std::nullopt};
}

// Adds rules to the global profile of a copy of current and reports how many. It fails as a whole:
// one rule that does not pass the checks, or an id already in use there, and nothing is merged.
std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> ConfigurationTransfer::mergeLegacyRules(
    const std::vector<GestureRule>& rules, const AppConfig& current) {
    AppConfig merged = current;
    const auto global = std::find_if(merged.profiles.begin(), merged.profiles.end(),
                                     [](const AppProfile& profile) { return profile.bundleIdentifier == AppProfile::globalBundleIdentifier; });
    if (global == merged.profiles.end()) return std::unexpected(ConfigTransferError::noGlobalProfile());

    // insert reports false for a pattern that is already there, so one set covers both the
    // existing rules and repeats in the list. If it starts with U and the list brings D, D and U,
    // only the first D is kept. The first of several equal patterns wins.
    auto taken = GestureRuleResolver::occupiedPatterns(global->rules);
    std::vector<GestureRule> kept;
    for (const auto& rule : rules) {
        if (taken.insert(GesturePattern::normalized(rule.pattern)).second) kept.push_back(rule);
    }

    // The rules pass the checks on their own, in a configuration that holds only them.
    AppConfig scratch;
    scratch.defaultCatalogVersion = AppConfig::currentDefaultCatalogVersion;
    AppProfile profile;
    profile.id = UUID::random();
    profile.appName = "Import";
    // validated refuses a configuration without a global profile, so the one that holds the rules
    // has to carry that identifier.
    profile.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    profile.rules = std::move(kept);
    profile.isEnabled = true;
    scratch.profiles.push_back(std::move(profile));
    auto checked = validated(scratch);
    if (!checked) return std::unexpected(checked.error());

    // These are the normalized rules from the check, not the ones passed in. validated has
    // compared their ids with each other; the ids of the existing rules are compared here.
    auto& incoming = checked->profiles.front().rules;
    std::unordered_set<UUID> existing;
    for (const auto& rule : global->rules) existing.insert(rule.id);
    for (const auto& rule : incoming) {
        if (existing.contains(rule.id)) return std::unexpected(ConfigTransferError::invalidConfiguration("profiles.rules.id"));
    }
    const std::size_t added = incoming.size();
    // Appending leaves the existing rules in their order and places. global still points into
    // merged, whose profile list has not changed since the search.
    global->rules.insert(global->rules.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    return Candidate{std::move(merged), added};
}

// Admits only http and https, in any letter case, and asks for a host that is not empty. Trimming
// serves the test alone: validatedAction keeps the text as it was written.
bool ConfigurationTransfer::isAllowedOpenURLString(std::string_view text) {
    const std::string address = Text::trimmed(text);
    if (address.empty()) return false;
    const auto parts = URLComponents::split(address);
    if (!parts) return false;
    const std::string scheme = lowercasedASCII(parts->scheme);
    return (scheme == "http" || scheme == "https") && parts->host && !parts->host->empty();
}

// Checks one action by its kind and returns it, normalized where needed. A refusal carries the
// caller's path, so the same checks serve rules and side buttons.
std::expected<ActionModel, ConfigTransferError> ConfigurationTransfer::validatedAction(const ActionModel& action,
                                                                                        const std::string& path) {
    const auto fail = [&] { return std::unexpected(ConfigTransferError::invalidConfiguration(path)); };
    return std::visit(
        [&](const auto& value) -> std::expected<ActionModel, ConfigTransferError> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ActionModel::Shortcut>) {
                // The key's display text is worked out again from the key code and the modifiers
                // are put in a fixed order, so the text in the file has no influence on what is
                // shown. A key code without a display text is refused.
                const auto display = ShortcutParser::displayString(value.shortcut.keyCode);
                if (!display) return fail();
                ShortcutAction shortcut = value.shortcut;
                shortcut.modifiers = canonicalModifierOrder(shortcut.modifiers);
                shortcut.keyDisplay = *display;
                return ActionModel::shortcut(std::move(shortcut));
            } else if constexpr (std::is_same_v<T, ActionModel::AI>) {
                // Only the custom kind needs a prompt; for the other kinds a missing or blank one
                // is no fault.
                if (value.kind == AIActionType::customPrompt && (!value.customPrompt || Text::isBlank(*value.customPrompt))) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::ShellScript>) {
                if (Text::isBlank(value.command)) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::AppleScript>) {
                if (Text::isBlank(value.script)) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::OpenURL>) {
                if (!isAllowedOpenURLString(value.urlString)) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::LaunchApp>) {
                if (!isPlainIdentifier(value.bundleIdentifier)) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::TypeText>) {
                // The test is for empty, not blank, because typing only spaces or a line break is
                // a valid action.
                if (value.text.empty()) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::UIElementPress>) {
                if (!isPlainIdentifier(value.element.bundleIdentifier) || Text::isBlank(value.element.title)) return fail();
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::MenuBarItem>) {
                const auto& command = value.command;
                // A menu command may name "*", which isPlainIdentifier refuses, so that value is
                // let through before the call.
                if (command.bundleIdentifier != "*" && !isPlainIdentifier(command.bundleIdentifier)) return fail();
                // One title with visible text is enough. none_of is true for an empty list, so an
                // empty path is refused as well.
                if (std::none_of(command.menuPath.begin(), command.menuPath.end(), [](const std::string& t) { return !Text::isBlank(t); })) {
                    return fail();
                }
                return action;
            } else if constexpr (std::is_same_v<T, ActionModel::None>) {
                // Having no action is not a valid choice for a rule. A side button expresses it
                // with an empty optional, which is not passed to this function.
                return fail();
            } else {
                return action;
            }
        },
        action.value);
}

// Returns a normalized copy of source, or the path of the first value that fails, such as
// "profiles[0].rules[2].action". Values out of range are refused, not clamped. Identifiers,
// shortcuts and patterns are rewritten before they are compared, so that two spellings of one
// value count as duplicates.
std::expected<AppConfig, ConfigTransferError> ConfigurationTransfer::validated(const AppConfig& source) {
    const auto fail = [](std::string path) { return std::unexpected(ConfigTransferError::invalidConfiguration(std::move(path))); };
    AppConfig config = source;
    GeneralSettings& general = config.general;
    // A version above the current one is refused, as the steps in candidate only lead upwards.
    if (config.defaultCatalogVersion < 0 || config.defaultCatalogVersion > AppConfig::currentDefaultCatalogVersion) {
        return fail("defaultCatalogVersion");
    }
    if (!finiteWithin(general.minStrokeDistance, 15, 60)) return fail("general.minStrokeDistance");
    if (!finiteWithin(general.trailWidth, 2, 10)) return fail("general.trailWidth");
    if (!finiteWithin(general.smoothScrollSpeed, 0.5, 2.5)) return fail("general.smoothScrollSpeed");
    if (!finiteWithin(general.externalMousePointerSpeed, 0.25, 3)) return fail("general.externalMousePointerSpeed");
    if (!finiteWithin(general.cornerScroll.cornerZoneSize, 16, 64)) return fail("general.cornerScroll.cornerZoneSize");
    if (general.shortcutDiscoveryThreshold <= 0) return fail("general.shortcutDiscoveryThreshold");
    if (!isHexColor(general.trailColorHex)) return fail("general.trailColorHex");
    if (!finiteWithin(config.ai.temperature, 0, 2)) return fail("ai.temperature");
    // An empty endpoint is allowed; any other must yield a request address with the rest of the AI
    // settings.
    if (!config.ai.endpoint.empty() && !AIService::requestURL(config.ai)) return fail("ai.endpoint");

    // Entries are trimmed in place before the policies are read, since each policy is matched
    // against this list.
    for (auto& entry : general.ignoredBundleIdentifiers) {
        entry = Text::trimmed(entry);
        if (!isExclusionIdentifier(entry)) return fail("general.ignoredBundleIdentifiers");
    }
    decltype(general.ignoredAppPolicies) policies;
    for (const auto& [key, policy] : general.ignoredAppPolicies) {
        const std::string trimmedKey = Text::trimmed(key);
        if (!isExclusionIdentifier(trimmedKey)) return fail("general.ignoredAppPolicies");
        // A policy is stored under the spelling of the list, not its own: with "com.Example.App"
        // in the list, a policy for "com.example.app" moves to the first form. A policy with no
        // entry in the list is dropped without an error.
        const auto listed = std::find_if(general.ignoredBundleIdentifiers.begin(), general.ignoredBundleIdentifiers.end(),
                                         [&](const std::string& entry) { return ExclusionText::equalsIgnoringCase(entry, trimmedKey); });
        // A policy that turns everything off is what an excluded application gets anyway.
        if (listed == general.ignoredBundleIdentifiers.end() || policy.disabledFeatures.all()) {
            continue;
        }
        policies[*listed] = policy;
    }
    general.ignoredAppPolicies = std::move(policies);

    // Profile ids and bundle identifiers must be unique across the configuration, the identifiers
    // regardless of letter case. A second global profile therefore fails as a duplicate.
    std::unordered_set<UUID> profileIds;
    std::set<std::string> profileIdentifiers;
    bool hasGlobal = false;
    for (std::size_t i = 0; i < config.profiles.size(); ++i) {
        AppProfile& profile = config.profiles[i];
        const std::string at = "profiles[" + std::to_string(i) + "]";
        profile.bundleIdentifier = Text::trimmed(profile.bundleIdentifier);
        const bool global = profile.bundleIdentifier == AppProfile::globalBundleIdentifier;
        if (!global && (profile.bundleIdentifier.empty() || Text::containsWhitespaceOrControl(profile.bundleIdentifier))) {
            return fail(at + ".bundleIdentifier");
        }
        if (!profileIds.insert(profile.id).second) return fail(at + ".id");
        if (!profileIdentifiers.insert(ExclusionText::lowercased(profile.bundleIdentifier)).second) return fail(at + ".bundleIdentifier");
        hasGlobal = hasGlobal || global;

        // Rule ids and triggers are collected afresh for each profile, so two profiles may use the
        // same gesture, but one profile may not use it twice.
        std::unordered_set<UUID> ruleIds;
        std::vector<GestureType> triggers;
        for (std::size_t j = 0; j < profile.rules.size(); ++j) {
            GestureRule& rule = profile.rules[j];
            const std::string path = at + ".rules[" + std::to_string(j) + "]";
            if (!ruleIds.insert(rule.id).second) return fail(path + ".id");
            if (auto* swipe = std::get_if<GestureType::TrackpadSwipe>(&rule.gestureType.value)) {
                if (swipe->fingers < 2 || swipe->fingers > 5) return fail(path + ".gestureType");
            } else if (auto* tap = std::get_if<GestureType::TrackpadTap>(&rule.gestureType.value)) {
                if (tap->fingers < 2 || tap->fingers > 5) return fail(path + ".gestureType");
            } else if (auto* shortcut = std::get_if<GestureType::Shortcut>(&rule.gestureType.value)) {
                const auto parsed = ShortcutParser::parse(shortcut->shortcutString);
                if (!parsed) return fail(path + ".gestureType");
                // The shortcut is replaced by the parser's own spelling, so that the search for
                // duplicates below sees two ways of writing it as equal.
                shortcut->shortcutString = parsed->shortcut.displayString();
            } else if (auto* stroke = std::get_if<GestureType::MouseStroke>(&rule.gestureType.value)) {
                // A stroke's pattern is stored twice, in the rule and in its gesture type. Both
                // must agree once normalized, and both are then set to the normalized form.
                rule.pattern = GesturePattern::normalized(rule.pattern);
                if (!GesturePattern::isValid(rule.pattern) || rule.pattern != GesturePattern::normalized(stroke->pattern)) {
                    return fail(path + ".pattern");
                }
                stroke->pattern = rule.pattern;
            }
            // This comes after the rewriting above, as raw spellings would hide duplicates.
            // Whether a rule is enabled plays no part.
            if (std::find(triggers.begin(), triggers.end(), rule.gestureType) != triggers.end()) return fail(path + ".gestureType");
            triggers.push_back(rule.gestureType);
            auto action = validatedAction(rule.action, path + ".action");
            if (!action) return std::unexpected(action.error());
            rule.action = std::move(*action);
        }
    }
    // An empty list of profiles also ends here.
    if (!hasGlobal) return std::unexpected(ConfigTransferError::noGlobalProfile());

    std::optional<ConfigTransferError> refused;
    // The visitor cannot stop the walk, so once one button is refused the remaining calls return
    // at once and the first error is the one reported. Buttons without an action are passed over.
    forEachSideButton(config.sideButtons, [&](int number, std::optional<ActionModel>& action) {
        if (refused || !action) return;
        auto checked = validatedAction(*action, "sideButtons.button" + std::to_string(number) + "Action");
        if (!checked) refused = checked.error();
        else action = std::move(*checked);
    });
    if (refused) return std::unexpected(*refused);
    return config;
}

// Lists the full text of each shell command and AppleScript, under its profile and rule or its
// button. Rules come first in profile order, then the buttons; disabled rules are included.
std::vector<std::string> ConfigurationTransfer::scriptActionDetails(const AppConfig& config) {
    std::vector<std::string> details;
    const auto add = [&details](const ActionModel& action, const std::string& owner) {
        if (const auto* shell = std::get_if<ActionModel::ShellScript>(&action.value)) details.push_back("[Shell] " + owner + ":\n" + shell->command);
        if (const auto* script = std::get_if<ActionModel::AppleScript>(&action.value)) {
            details.push_back("[AppleScript] " + owner + ":\n" + script->script);
        }
    };
    for (const auto& profile : config.profiles) {
        for (const auto& rule : profile.rules) add(rule.action, profileLabel(profile) + " · " + rule.localizedName());
    }
    forEachSideButton(config.sideButtons, [&](int number, const std::optional<ActionModel>& action) {
        if (action) add(*action, "Button " + std::to_string(number));
    });
    return details;
}

// Describes one action that deserves a look before it is accepted, or returns nothing for the
// remaining kinds, such as a shortcut or a web address. It covers the script kinds of
// scriptActionDetails with the same text, and several more.
std::optional<std::string> ConfigurationTransfer::riskyActionDetail(const ActionModel& action, std::string_view owner) {
    const std::string who(owner);
    return std::visit(
        [&](const auto& value) -> std::optional<std::string> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ActionModel::ShellScript>) {
                return "[Shell] " + who + ":\n" + value.command;
            } else if constexpr (std::is_same_v<T, ActionModel::AppleScript>) {
                return "[AppleScript] " + who + ":\n" + value.script;
            } else if constexpr (std::is_same_v<T, ActionModel::TypeText>) {
                return "[" + L10n::tr("exchange.risk.type_text") + "] " + who + ":\n" + value.text;
            } else if constexpr (std::is_same_v<T, ActionModel::MenuBarItem>) {
                std::string path;
                // The separator is added only once path has text, so File and Export give "File >
                // Export".
                for (const auto& title : value.command.menuPath) path += (path.empty() ? "" : " > ") + title;
                return "[" + L10n::tr("exchange.risk.menu_command") + "] " + who + ":\n" + value.command.bundleIdentifier + ": " + path;
            } else if constexpr (std::is_same_v<T, ActionModel::UIElementPress>) {
                return "[" + L10n::tr("exchange.risk.element_press") + "] " + who + ":\n" + value.element.bundleIdentifier + ": " +
                       value.element.title;
            } else if constexpr (std::is_same_v<T, ActionModel::LaunchApp>) {
                return "[" + L10n::tr("exchange.risk.launch_app") + "] " + who + ":\n" + value.bundleIdentifier;
            } else if constexpr (std::is_same_v<T, ActionModel::AI>) {
                // Without a prompt of its own, the action is described by the name of its kind.
                return "[" + L10n::tr("exchange.risk.ai_prompt") + "] " + who + ":\n" +
                       value.customPrompt.value_or(std::string(toString(value.kind)));
            } else {
                return std::nullopt;
            }
        },
        action.value);
}

// Applies riskyActionDetail to the whole configuration, in the same order and with the same owner
// labels as scriptActionDetails.
std::vector<std::string> ConfigurationTransfer::riskyActionDetails(const AppConfig& config) {
    std::vector<std::string> details;
    for (const auto& profile : config.profiles) {
        for (const auto& rule : profile.rules) {
            if (auto line = riskyActionDetail(rule.action, profileLabel(profile) + " · " + rule.localizedName())) details.push_back(*line);
        }
    }
    forEachSideButton(config.sideButtons, [&](int number, const std::optional<ActionModel>& action) {
        if (!action) return;
        if (auto line = riskyActionDetail(*action, "Button " + std::to_string(number))) details.push_back(*line);
    });
    return details;
}

} // namespace morvane
