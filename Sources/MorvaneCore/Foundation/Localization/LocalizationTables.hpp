#pragma once

#include <span>
#include <string_view>

// The text tables compiled into the program from Resources/Localization at build time.
namespace morvane::LocalizationTables {

struct TextPair {
    std::string_view key;
    std::string_view text;
};

struct RuleNamePair {
    std::string_view name;
    std::string_view key;
};

std::span<const TextPair> zhHansPairs();
std::span<const TextPair> zhHantPairs();
std::span<const TextPair> enPairs();
std::span<const TextPair> jaPairs();
std::span<const RuleNamePair> defaultRuleNamePairs();

} // namespace morvane::LocalizationTables
