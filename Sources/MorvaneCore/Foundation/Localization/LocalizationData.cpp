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
        pairs, table, [](const auto& p) { return p.key; }, [](const auto& p) { return p.text; });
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
        LocalizationTables::defaultRuleNamePairs(), "default rule-name", [](const auto& p) { return p.name; },
        [](const auto& p) { return p.key; }));
    return dictionary;
}

Tables Tables::compiled() { return {zhHansStrings(), zhHantStrings(), enStrings(), jaStrings()}; }

std::string fallback(std::string_view key, std::string_view lproj, const Tables& tables) {
    std::optional<std::string_view> text;
    if (lproj == "zh-Hant") {
        text = lookup(tables.zhHant, key);
        if (!text) text = lookup(tables.zhHans, key);
    } else if (lproj == "en") {
        text = lookup(tables.en, key);
    } else if (lproj == "ja") {
        text = lookup(tables.ja, key);
        if (!text) text = lookup(tables.en, key);
    } else {
        text = lookup(tables.zhHans, key);
    }
    return std::string(text.value_or(key));
}

bool isBuiltInDefaultRuleName(std::string_view name) {
    // Every current text of a default name's key, in the four languages; built once.
    static const std::unordered_set<std::string_view, StringHash, std::equal_to<>> defaultTexts = [] {
        std::unordered_set<std::string_view, StringHash, std::equal_to<>> texts;
        const Tables tables = Tables::compiled();
        for (const auto& [defaultName, key] : builtInDefaultRuleNames()) {
            for (const Dictionary* table : {&tables.zhHans, &tables.zhHant, &tables.en, &tables.ja}) {
                if (auto text = lookup(*table, key)) texts.insert(*text);
            }
        }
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
