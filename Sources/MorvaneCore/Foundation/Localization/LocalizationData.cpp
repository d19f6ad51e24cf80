#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <unordered_set>

namespace morvane::LocalizationData {

// The dictionaries are built once, on first use, and never destroyed, so texts stay available while
// other statics are torn down at exit.
namespace {

template <typename Pair, typename KeyOf, typename ValueOf>
Dictionary makeDictionary(std::span<const Pair> pairs, std::string_view table, KeyOf keyOf, ValueOf valueOf) {
    Dictionary dictionary(pairs.size());
    for (const Pair& pair : pairs) {
        if (!dictionary.emplace(keyOf(pair), valueOf(pair)).second) {
            // The build refuses repeated keys; reaching this means the compiled data is corrupt.
            FenroLog::fault("L10n", fmt::format("Repeated key '{}' in the {} table", keyOf(pair), table));
            std::abort();
        }
    }
    return dictionary;
}

Dictionary makeTextDictionary(std::span<const LocalizationTables::TextPair> pairs, std::string_view table) {
    return makeDictionary(
        pairs, table, [](const auto& p) { return p.key(); }, [](const auto& p) { return p.text(); });
}

std::string trimmed(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    unicode.trim().toUTF8String(out);
    return out;
}

std::optional<std::string_view> lookup(const Dictionary& dictionary, std::string_view key) {
    if (auto it = dictionary.find(key); it != dictionary.end()) return it->second;
    return std::nullopt;
}

} // namespace

const Dictionary& zhHansStrings() {
    static const Dictionary& dictionary = *new Dictionary(makeTextDictionary(LocalizationTables::zhHansPairs(), "zh-Hans"));
    return dictionary;
}

const Dictionary& zhHantStrings() {
    static const Dictionary& dictionary = *new Dictionary(makeTextDictionary(LocalizationTables::zhHantPairs(), "zh-Hant"));
    return dictionary;
}

const Dictionary& enStrings() {
    static const Dictionary& dictionary = *new Dictionary(makeTextDictionary(LocalizationTables::enPairs(), "en"));
    return dictionary;
}

const Dictionary& jaStrings() {
    static const Dictionary& dictionary = *new Dictionary(makeTextDictionary(LocalizationTables::jaPairs(), "ja"));
    return dictionary;
}

const Dictionary& builtInDefaultRuleNames() {
    static const Dictionary& dictionary = *new Dictionary(makeDictionary(
        LocalizationTables::defaultRuleNamePairs(), "default rule-name", [](const auto& p) { return p.name(); },
        [](const auto& p) { return p.key(); }));
    return dictionary;
}

Tables Tables::compiled() { return {zhHansStrings(), zhHantStrings(), enStrings(), jaStrings()}; }

namespace {

// The chain of `lproj` over the tables that `table` gives for "zh-Hans", "zh-Hant", "en" and "ja",
// asked for only as the chain reaches them.
template <typename TableOf>
std::string fallbackThrough(std::string_view key, std::string_view lproj, TableOf table) {
    std::optional<std::string_view> text;
    if (lproj == "zh-Hant") {
        text = lookup(table("zh-Hant"), key);
        if (!text) text = lookup(table("zh-Hans"), key);
    } else if (lproj == "en") {
        text = lookup(table("en"), key);
    } else if (lproj == "ja") {
        text = lookup(table("ja"), key);
        if (!text) text = lookup(table("en"), key);
    } else {
        text = lookup(table("zh-Hans"), key);
    }
    return std::string(text.value_or(key));
}

} // namespace

std::string fallback(std::string_view key, std::string_view lproj, const Tables& tables) {
    return fallbackThrough(key, lproj, [&tables](std::string_view name) -> const Dictionary& {
        if (name == "zh-Hant") return tables.zhHant;
        if (name == "en") return tables.en;
        if (name == "ja") return tables.ja;
        return tables.zhHans;
    });
}

std::string fallback(std::string_view key, std::string_view lproj) {
    // A start in one language builds that language's dictionary only.
    return fallbackThrough(key, lproj, [](std::string_view name) -> const Dictionary& {
        if (name == "zh-Hant") return zhHantStrings();
        if (name == "en") return enStrings();
        if (name == "ja") return jaStrings();
        return zhHansStrings();
    });
}

bool isBuiltInDefaultRuleName(std::string_view name) {
    // Every current text of a default name's key, in the four languages (the build lists them);
    // built once. The start asks this, and needs no dictionary of the languages it does not show.
    static const std::unordered_set<std::string_view, StringHash, std::equal_to<>> defaultTexts = [] {
        std::unordered_set<std::string_view, StringHash, std::equal_to<>> texts;
        for (const auto& text : LocalizationTables::defaultRuleNameTexts()) texts.insert(text.view());
        return texts;
    }();
    const std::string trimmedName = trimmed(name);
    return trimmedName.empty() || builtInDefaultRuleNames().contains(trimmedName) || defaultTexts.contains(trimmedName);
}

std::string localizedRuleName(std::string_view name, std::string_view /*pattern*/) {
    const Dictionary& names = builtInDefaultRuleNames();
    if (auto it = names.find(name); it != names.end()) return L10n::tr(it->second);
    return std::string(name);
}

} // namespace morvane::LocalizationData
