#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace morvane::LocalizationData {

struct StringHash : std::hash<std::string_view> {
    using is_transparent = void;
};
// Key → text; views into the compiled tables, which live for the whole process.
using Dictionary = std::unordered_map<std::string_view, std::string_view, StringHash, std::equal_to<>>;

// The compiled tables, each turned into a dictionary once, on first use.
const Dictionary& zhHansStrings();
const Dictionary& zhHantStrings();
const Dictionary& enStrings();
const Dictionary& jaStrings();
// Built-in default rule name (in any language, current or earlier) → the key of its current text.
const Dictionary& builtInDefaultRuleNames();

// The four tables a fallback chain reads; tests supply their own.
struct Tables {
    const Dictionary& zhHans;
    const Dictionary& zhHant;
    const Dictionary& en;
    const Dictionary& ja;

    static Tables compiled();
};

// "zh-Hant": zh-Hant, then zh-Hans; "en": en; "ja": ja, then en; anything else: zh-Hans. A key in
// none of them yields the key itself.
std::string fallback(std::string_view key, std::string_view lproj, const Tables& tables);
// The same over the compiled tables, of which only those that chain reads are built.
std::string fallback(std::string_view key, std::string_view lproj);

// Whether a rule name (trimmed) is blank, a built-in default name, or the text of a default name's
// key in any of the four tables.
bool isBuiltInDefaultRuleName(std::string_view name);
// A built-in default name in the current interface language; any other name unchanged.
std::string localizedRuleName(std::string_view name, std::string_view pattern);

} // namespace morvane::LocalizationData
