/*
 * Holds the four compiled text tables against the key catalogue and against each other: the same
 * keys, in catalogue order, using their arguments alike. The catalogue is read from the source
 * tree at run time, so the tests need FENRO_SOURCE_DIR set or a working directory at the tree's
 * root. English may lack a fixed set of keys, and Simplified Chinese serves as the reference for
 * arguments. The last test ties the default rule names to keys and texts of the same tables.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include "MorvaneCore/Foundation/Localization/FormatConversion.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace morvane {
namespace {

using LocalizationTables::TextPair;

// The English table must lack exactly these keys. Their number is subtracted from the catalogue's
// size, so each must be in the catalogue, and a key that gains an English text must leave this
// set.
const std::set<std::string> noEnglish{"home.header.btn_guide",   "home.header.subtitle",   "home.health.btn_pause",
                                      "home.health.ready.badge", "home.health.ready.desc", "home.health.ready.title"};

// A file that cannot be opened gives an empty list and no error; the size check in the first test
// is what reports it.
std::vector<std::string> catalogue() {
    const char* root = std::getenv("FENRO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/Resources/Localization/catalogue.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) keys.push_back(line);
    }
    return keys;
}

// The name labels failures and also selects the English exceptions. It is wrapped in std::string
// for that, since comparing two char pointers would compare addresses. The span only views the
// compiled pairs.
struct NamedTable {
    const char* name;
    std::span<const TextPair> pairs;
};

std::vector<NamedTable> tables() {
    return {{"zh-Hans", LocalizationTables::zhHansPairs()},
            {"zh-Hant", LocalizationTables::zhHantPairs()},
            {"en", LocalizationTables::enPairs()},
            {"ja", LocalizationTables::jaPairs()}};
}

// How a text uses its arguments: argument index and conversion character, sorted.
std::multiset<std::pair<std::size_t, char>> shape(std::string_view text) {
    // Sorting lets a translation reorder its placeholders, while a multiset still counts repeats.
    // For example "%1$@ %2$d" and "%2$d %1$@" both give (1, '@') and (2, 'd').
    std::multiset<std::pair<std::size_t, char>> out;
    for (const FormatConversion& c : formatConversions(text)) {
        // The three signed integer conversions i, D and d take the same kind of value, so they
        // compare as equal.
        char conversion = c.conversion == 'i' || c.conversion == 'D' ? 'd' : c.conversion;
        out.emplace(c.valueIndex, conversion);
        // A width or precision read from an argument uses up a value too, so it is recorded under
        // its own index.
        if (c.widthIndex) out.emplace(*c.widthIndex, '*');
        if (c.precisionIndex) out.emplace(*c.precisionIndex, '*');
    }
    return out;
}

TEST(LocalizationTablesTests, EveryTextIsNonEmptyAndKeyedFromTheCatalogueInItsOrder) {
    const auto keys = catalogue();
    // The catalogue is read whole (a cut-off file would fail the key look-ups below as well).
    ASSERT_GT(keys.size(), 2000u);
    std::map<std::string, std::size_t> order;
    for (std::size_t i = 0; i < keys.size(); ++i) order.emplace(keys[i], i);
    for (const auto& table : tables()) {
        std::size_t previous = 0;
        for (const TextPair& pair : table.pairs) {
            auto it = order.find(std::string(pair.key()));
            // Fatal, because the iterator is dereferenced just below.
            ASSERT_NE(it, order.end()) << table.name << ": " << pair.key();
            EXPECT_FALSE(pair.text().empty()) << table.name << ": " << pair.key();
            // Positions may not go down. Gaps pass here; missing keys are caught by
            // EachTableHoldsTheWholeCatalogue.
            EXPECT_GE(it->second + 1, previous + 1) << table.name << ": out of order at " << pair.key();
            previous = it->second;
            if (std::string(table.name) == "en") {
                EXPECT_FALSE(noEnglish.contains(std::string(pair.key()))) << pair.key();
            }
        }
    }
}

TEST(LocalizationTablesTests, EveryKeyUsesTheSameConversionsInEveryLanguage) {
    // Simplified Chinese is the reference because it must hold the whole catalogue, while English
    // lacks a few keys.
    const auto& reference = LocalizationData::zhHansStrings();
    for (const auto& table : tables()) {
        for (const TextPair& pair : table.pairs) {
            auto it = reference.find(pair.key());
            ASSERT_NE(it, reference.end()) << table.name << " has a key zh-Hans lacks: " << pair.key();
            EXPECT_EQ(shape(pair.text()), shape(it->second)) << table.name << ": " << pair.key();
        }
    }
}

TEST(LocalizationTablesTests, EachTableHoldsTheWholeCatalogue) {
    const auto keys = catalogue();
    for (const auto& table : tables()) {
        // The size reveals a repeated pair, which the set built below would hide; the set in turn
        // shows which key is missing or unexpected.
        const std::size_t expected = std::string(table.name) == "en" ? keys.size() - noEnglish.size() : keys.size();
        EXPECT_EQ(table.pairs.size(), expected) << table.name << " has " << table.pairs.size() << " of " << expected << " texts";
    }
    for (const auto& table : tables()) {
        std::set<std::string> present;
        for (const TextPair& pair : table.pairs) present.emplace(pair.key());
        for (const std::string& key : keys) {
            const bool wanted = !(std::string(table.name) == "en" && noEnglish.contains(key));
            EXPECT_EQ(present.contains(key), wanted) << table.name << ": " << key;
        }
    }
}

TEST(LocalizationTablesTests, DefaultRuleNamesMapToKeysOfEveryTable) {
    const auto pairs = LocalizationTables::defaultRuleNamePairs();
    // Many names share a key: 361 names lead to 102 distinct keys. These counts are fixed, so
    // adding or removing a default name means updating them.
    EXPECT_EQ(pairs.size(), 361u);
    EXPECT_EQ(LocalizationData::builtInDefaultRuleNames().size(), 361u);
    std::set<std::string_view> keys;
    for (const auto& pair : pairs) keys.insert(pair.key());
    EXPECT_EQ(keys.size(), 102u);
    const LocalizationData::Tables compiled = LocalizationData::Tables::compiled();
    for (std::string_view key : keys) {
        const std::pair<const char*, const LocalizationData::Dictionary*> named[] = {
            {"zh-Hans", &compiled.zhHans}, {"zh-Hant", &compiled.zhHant}, {"en", &compiled.en}, {"ja", &compiled.ja}};
        for (const auto& [name, table] : named) EXPECT_TRUE(table->contains(key)) << name << " lacks " << key;
    }
    // The listed texts of the default names are exactly those keys' texts in the four tables.
    std::set<std::string_view> expected;
    // 102 keys in four tables give at most 408 texts; where languages share a wording, the set
    // keeps it once.
    for (const auto table : {LocalizationTables::zhHansPairs(), LocalizationTables::zhHantPairs(), LocalizationTables::enPairs(),
                             LocalizationTables::jaPairs()}) {
        for (const auto& pair : table) {
            if (keys.contains(pair.key())) expected.insert(pair.text());
        }
    }
    std::set<std::string_view> listed;
    for (const auto& text : LocalizationTables::defaultRuleNameTexts()) {
        EXPECT_TRUE(listed.insert(text.view()).second) << "listed twice: " << text.view();
    }
    // Equality works both ways: a default text missing from the list fails, and so does a listed
    // text that belongs to none of the keys.
    EXPECT_EQ(listed, expected);
}

} // namespace
} // namespace morvane
