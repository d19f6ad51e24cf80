/*
 * Pins the built-in gesture templates by asking `GestureTemplateCatalog::rules` for the set of an
 * application identifier. One test walks a table of identifiers and expected set sizes; the other
 * looks at chosen rules by position and at their actions. Because rules carry new identifiers on
 * each request, sets are compared through `sameContent`, which leaves identifiers out.
 */
#include "MorvaneCore/Configuration/GestureTemplateCatalog.hpp"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// Order is kept, so comparing the result with a list also checks the sequence of the rules.
std::vector<std::string> patterns(const std::vector<GestureRule>& rules) {
    std::vector<std::string> out;
    for (const GestureRule& rule : rules) out.push_back(rule.pattern);
    return out;
}

// Everything but the identifiers.
bool sameContent(const std::vector<GestureRule>& a, const std::vector<GestureRule>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Works on a copy given the other side's identifier, so full rule equality can be reused
        // and a field later added to that equality is covered too.
        GestureRule copy = b[i];
        copy.id = a[i].id;
        if (copy != a[i]) return false;
    }
    return true;
}

} // namespace

TEST(GestureTemplateCatalog, FamiliesAndCounts) {
    const std::vector<std::pair<std::string, std::size_t>> counts{
        {"*", 8}, {"", 8}, {"com.apple.Safari", 4}, {"com.google.Chrome", 6}, {"com.microsoft.edgemac", 6}, {"com.brave.Browser", 6},
        {"com.vivaldi.Vivaldi", 6}, {"org.mozilla.firefox", 9}, {"org.mozilla.firefoxdeveloperedition", 9}, {"company.thebrowser.Browser", 5},
        {"com.figma.Desktop", 5}, {"notion.id", 6}, {"md.obsidian", 6}, {"com.tencent.xinWeChat", 5}, {"com.kingsoft.wpsoffice.mac", 6},
        {"com.microsoft.VSCode", 6}, {"com.todesktop.230313mzl4w4u92", 6}, {"com.google.antigravity-ide", 7},
        {"com.google.antigravity", 5}, {"com.jingmo.QSpacePro", 2},
        {"com.google.chrome", 0}, {" com.apple.Safari", 0}, {"org.example", 0}};
    // The empty identifier gets the general set of 8, as "*" does. Matching is exact: the
    // lowercase "com.google.chrome" and the Safari identifier with a leading space both yield an
    // empty set, not the general one.
    for (const auto& [id, count] : counts) {
        const auto rules = GestureTemplateCatalog::rules(id);
        EXPECT_EQ(rules.size(), count) << "'" << id << "'";
        for (const GestureRule& rule : rules) {
            EXPECT_TRUE(rule.isEnabled);
            // A rule holds its stroke twice, as pattern text and inside the gesture type, and the
            // two must agree.
            EXPECT_EQ(rule.gestureType, GestureType::mouseStroke(rule.pattern));
            EXPECT_FALSE(rule.name.empty());
        }
    }
}

TEST(GestureTemplateCatalog, ContentsAndFreshIdentifiers) {
    const auto general = GestureTemplateCatalog::rules("*");
    const auto again = GestureTemplateCatalog::rules("");
    // Equality includes the identifier, so the two sets differ although their content is the same.
    EXPECT_NE(general, again);
    EXPECT_TRUE(sameContent(general, again));

    const auto firefox = GestureTemplateCatalog::rules("org.mozilla.firefox");
    // Positions matter here: inserting or reordering Firefox rules shifts indexes 7 and 8.
    EXPECT_EQ(firefox[7].action, ActionModel::shortcut({{}, 115, "Home"}));
    EXPECT_EQ(firefox[8].action, ActionModel::shortcut({{}, 119, "End"}));
    // Safari's page top and bottom are its own chords (on Linux, Control+Home and Control+End),
    // not the bare Home and End keys of the other browsers.
    for (const GestureRule& rule : GestureTemplateCatalog::rules("com.apple.Safari")) {
        const auto* shortcut = rule.action.as<ActionModel::Shortcut>();
        // The fatal form is needed because the next line dereferences the pointer.
        ASSERT_NE(shortcut, nullptr);
        if (shortcut->shortcut.keyCode == 115 || shortcut->shortcut.keyCode == 119) {
            EXPECT_EQ(shortcut->shortcut.modifiers, std::vector{KeyModifier::command}) << rule.name;
        }
    }
    EXPECT_EQ(patterns(GestureTemplateCatalog::rules("com.brave.Browser")), (std::vector<std::string>{"ULR", "DLR", "ULU", "DUR", "LRU", "RUL"}));

    const auto agent = GestureTemplateCatalog::rules("com.google.antigravity");
    // Two rules of one set may share a name, so a name alone does not identify a rule. These two
    // are told apart by pattern and action.
    EXPECT_EQ(agent[3].name, agent[4].name);
    EXPECT_EQ(agent[3].pattern, "RD");
    EXPECT_EQ(agent[4].action, ActionModel::window(WindowActionType::closeWindow));
}
