#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The text tables compiled into the program from Resources/Localization at build time.
//
// Every text lives once in one block of characters and the tables hold places in it, not
// pointers: a table of pointers is rewritten by the loader at every start (four tables of two
// thousand pairs are a quarter of a megabyte of private memory), a table of places is read from the
// program file only where it is used.
namespace morvane::LocalizationTables {

// The characters of every key and text (each in one piece, UTF-8).
extern const char textBlock[];

struct TextPlace {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    std::string_view view() const { return {textBlock + at, size}; }
};

struct TextPair {
    TextPlace keyPlace;
    TextPlace textPlace;
    std::string_view key() const { return keyPlace.view(); }
    std::string_view text() const { return textPlace.view(); }
};

struct RuleNamePair {
    TextPlace namePlace;
    TextPlace keyPlace;
    std::string_view name() const { return namePlace.view(); }
    std::string_view key() const { return keyPlace.view(); }
};

std::span<const TextPair> zhHansPairs();
std::span<const TextPair> zhHantPairs();
std::span<const TextPair> enPairs();
std::span<const TextPair> jaPairs();
std::span<const RuleNamePair> defaultRuleNamePairs();
// The text of every default rule name's key in each of the four languages (each text once).
std::span<const TextPlace> defaultRuleNameTexts();

// The text of `key` in one table, read straight from it: for the odd text of a language the
// program does not show, without building that language's dictionary.
inline std::optional<std::string_view> textIn(std::span<const TextPair> pairs, std::string_view key) {
    for (const TextPair& pair : pairs) {
        if (pair.key() == key) return pair.text();
    }
    return std::nullopt;
}

} // namespace morvane::LocalizationTables
