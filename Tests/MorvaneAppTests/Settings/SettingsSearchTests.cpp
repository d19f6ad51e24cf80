/*
 * Checks the catalogue of searchable settings and the index that ranks them for a query. Catalogue
 * entries supply titles, aliases and a page; the index folds them into records, folds and splits
 * the query the same way, scores each record and returns matching entries with the best first.
 * Records stand in catalogue order, and the ranking test uses that to go from a hit back to its
 * record. Tests that compare English texts use the EnglishInterface fixture, while the folding and
 * scoring tests work on literal strings.
 */
#include "MorvaneApp/AppState/Settings/SettingsSearchIndex.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include "EnglishInterface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace morvane::app {
namespace {

using P = SettingsSearchPage;

// The anchor must exist in the catalogue, because the found position is dereferenced without a
// comparison to the end.
const SettingsSearchEntry& entryAt(std::string_view anchor) {
    const auto& all = SettingsSearchEntry::catalogue();
    return *std::find_if(all.begin(), all.end(), [&](const SettingsSearchEntry& e) { return e.anchorID == anchor; });
}

std::vector<std::string> anchors(const std::vector<SettingsSearchEntry>& entries) {
    std::vector<std::string> out;
    // An entry that stands for a whole page has no anchor, so it appears as "page:" and the page's
    // name. That keeps it distinguishable in a failure message.
    for (const auto& e : entries) out.push_back(e.anchorID.value_or(std::string("page:") + std::string(toString(e.page))));
    return out;
}

TEST(SettingsSearchCatalogue, HoldsEveryPageOnceAndEndsWithTheSideButtons) {
    const auto& all = SettingsSearchEntry::catalogue();
    // Less the two controls this desktop hides or leaves out (the taskbar switch, the permission reset).
    ASSERT_EQ(all.size(), 110u);
    EXPECT_EQ(all.front().page, P::home);
    EXPECT_FALSE(all.front().anchorID);
    EXPECT_EQ(all.back().anchorID, "general.sideButton5Gesture");
    // Counts only the entries without an anchor. Twelve keys with a count of one each then prove
    // that every page listed has a single entry of its own.
    std::map<P, int> pageEntries;
    std::set<std::string> anchorSet;
    int qualified = 0;
    for (const auto& e : all) {
        EXPECT_FALSE(e.buttonNumber);
        if (!e.anchorID) ++pageEntries[e.page];
        if (e.anchorID) {
            // The insertion reports false for an anchor seen before, so a duplicate fails with its
            // name printed.
            EXPECT_TRUE(anchorSet.insert(*e.anchorID).second) << *e.anchorID;
        }
        if (e.qualifier) {
            ++qualified;
            EXPECT_EQ(*e.qualifier, "general.sidebuttons.hold_gesture");
        }
        for (const auto& alias : e.aliases) EXPECT_FALSE(alias.empty()) << e.titleKey;
    }
    EXPECT_EQ(qualified, 4);
    EXPECT_EQ(pageEntries.size(), 12u);
    for (const auto& [page, count] : pageEntries) EXPECT_EQ(count, 1) << toString(page);
    // The replay-guide entry of the home page stands between the About and the AI groups.
    const auto replay = std::ranges::find(all, std::optional<std::string>("home.replay_guide"), &SettingsSearchEntry::anchorID);
    // Stops the test before the neighbours are read, since they can be reached only from a valid
    // position.
    ASSERT_NE(replay, all.end());
    EXPECT_EQ(std::prev(replay)->page, P::about);
    EXPECT_EQ(std::next(replay)->page, P::ai);

    // The action and the hold gesture of a button share title and page, so only the qualifier and
    // the extra aliases tell them apart for the user.
    const auto& action = entryAt("general.sideButton3Action");
    const auto& hold = entryAt("general.sideButton3Gesture");
    EXPECT_EQ(action.titleKey, hold.titleKey);
    EXPECT_EQ(action.page, hold.page);
    // An assertion and not an expectation, because the lines below index up to 11. The first nine
    // aliases equal those of the action, and the last three belong to holding.
    ASSERT_EQ(hold.aliases.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(hold.aliases.begin(), hold.aliases.begin() + 9), action.aliases);
    EXPECT_EQ(hold.aliases[9], "侧键划线");
    EXPECT_EQ(hold.aliases[11], "hold gesture");
    EXPECT_EQ(entryAt("general.sideButton3Action").aliases[1], "侧键 3"); // inner spaces stay
}

TEST(SettingsSearchCatalogue, TitlesLoseTheirTrimCharactersAndKeepTheirQualifier) {
    // The transparent comparator lets the lookup search with a string view without building a
    // string for each call.
    const std::map<std::string, std::string, std::less<>> texts{
        {"t.colon", "Current Profile:"},   {"t.dots", "Choose Application..."}, {"t.wide", "Service Address："},
        {"t.ellipsis", "More…"},           {"t.only", " :…. "},                 {"t.inner", "  Side  Button  "},
        {"q.hold", " Hold to Draw: "},
    };
    // Keys must be present in the map, as the result of the search is dereferenced at once.
    const auto lookup = [&](std::string_view key) { return texts.find(key)->second; };
    // Trimming works at the ends only. " :…. " consists of nothing but trimmed characters and
    // becomes empty, while the two spaces inside "Side  Button" remain.
    const std::pair<const char*, const char*> rows[] = {{"t.colon", "Current Profile"}, {"t.dots", "Choose Application"},
                                                        {"t.wide", "Service Address"},  {"t.ellipsis", "More"},
                                                        {"t.only", ""},                 {"t.inner", "Side  Button"}};
    for (const auto& [key, expected] : rows) {
        SettingsSearchEntry e;
        e.titleKey = key;
        EXPECT_EQ(e.displayTitle(lookup), expected) << key;
    }
    SettingsSearchEntry qualified;
    qualified.titleKey = "t.dots";
    qualified.qualifier = "q.hold";
    // The qualifier is appended as it stands. Its own leading space follows the separator's, hence
    // two spaces after the dot, and its trailing colon and space stay too.
    EXPECT_EQ(qualified.displayTitle(lookup), "Choose Application ·  Hold to Draw: ");
}

TEST_F(EnglishInterface, PathsNameTheSpaceAndTheSubTab) {
    const auto& all = SettingsSearchEntry::catalogue();
    EXPECT_EQ(all[0].pathText(), "Fenro");                                      // home page entry
    EXPECT_EQ(entryAt("home.sandbox.canvas").pathText(), "Home");               // a home setting
    EXPECT_EQ(entryAt("general.soundFeedback").pathText(), "Mouse & Scroll › Trigger & Feedback");
    // A page's own entry names only the space, whereas a setting on that page also names the
    // sub-tab. The page's title already says which sub-tab it is.
    const auto page = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.page == P::triggerFeedback && !e.anchorID; });
    EXPECT_EQ(page->pathText(), "Mouse & Scroll");
    EXPECT_EQ(entryAt("general.sideButton2Gesture").displayTitle(), "Middle Button (Wheel Click) · Hold to Draw");
}

TEST(SettingsSearchIndex, FoldsCaseAccentsWidthAndPunctuation) {
    // A run of punctuation and spaces shrinks to one space and vanishes at the ends: "Mouse &
    // Scroll" gives "mouse scroll", and a text made only of such characters gives an empty string.
    const std::pair<const char*, const char*> rows[] = {
        {"Mouse & Scroll", "mouse scroll"},
        {"Choose Application...", "choose application"},
        {"ＳＣＲＯＬＬ", "scroll"},
        {"Crème brûlée", "creme brulee"},
        {" - -  … ", ""},
        {"鼠标滚轮", "鼠标滚轮"},
        {"ﾏｳｽ", "マウス"}, // half-width kana become full width
        {"AI 助手", "ai 助手"},
    };
    for (const auto& [text, folded] : rows) {
        EXPECT_EQ(SettingsSearchIndex::fold(text), folded) << text;
    }
    EXPECT_FALSE(SettingsSearchIndex::containsNonASCII("dock"));
    EXPECT_FALSE(SettingsSearchIndex::containsNonASCII(""));
    EXPECT_TRUE(SettingsSearchIndex::containsNonASCII("dock图标"));
    EXPECT_TRUE(SettingsSearchIndex::containsNonASCII("café"));
}

TEST(SettingsSearchIndex, ScoresFollowTheRulesInOrder) {
    SettingsSearchIndex::Record record;
    // Titles, paths and aliases are written already folded, since score compares them directly and
    // only the query is folded here.
    record.titles = {"smooth mouse wheel scrolling"};
    record.path = {"mouse scroll", "buttons smooth scroll", "extra page"};
    record.aliases = {"平滑滚动", "choppy scrolling"};
    struct Row {
        const char* query;
        std::optional<std::int64_t> score;
    };
    // A full title gives 110, a full alias 100, part of a title 90, part of an alias 80. Separate
    // words give 70 when all are in the title. The mixed results match a mean of 70 for a title
    // word and 20 for a path word: "smooth buttons" is 90 / 2 = 45, and "buttons smooth scroll" is
    // 160 / 3, cut to 53. "roll" fails because it sits inside a word.
    const Row rows[] = {
        {"smooth mouse wheel scrolling", 110}, {"choppy scrolling", 100}, {"Smooth Mouse", 90}, {"平滑", 80},
        {"choppy", 80},                        {"wheel smooth", 70},      {"smooth buttons", 45}, {"Mouse & Scroll", 70},
        {"buttons", std::nullopt},             {"wheel volume", std::nullopt}, {"roll", std::nullopt},
        {"extra page", 20}, // every token only in page texts, and the text is one of them
        {"page extra", std::nullopt}, {"buttons smooth scroll", 53},
    };
    for (const auto& row : rows) {
        const std::string folded = SettingsSearchIndex::fold(row.query);
        EXPECT_EQ(SettingsSearchIndex::score(folded, SettingsSearchIndex::queryTokens(folded), record), row.score) << row.query;
    }
    // An ASCII needle must start a word; a non-ASCII one may stand anywhere.
    SettingsSearchIndex::Record mixed;
    mixed.titles = {"使用ai", "ai 助手"};
    EXPECT_EQ(SettingsSearchIndex::score("ai", {"ai"}, mixed), 90);
    // Without the second title, "ai" occurs only straight after a Chinese character, which is not
    // a word start.
    mixed.titles = {"使用ai"};
    EXPECT_EQ(SettingsSearchIndex::score("ai", {"ai"}, mixed), std::nullopt);
    EXPECT_EQ(SettingsSearchIndex::score("用a", {"用a"}, mixed), 90);
}

TEST(SettingsSearchIndex, ChineseQueriesAreSegmentedIntoDictionaryWords) {
    // Both pieces have two characters or more, so the dictionary split is accepted.
    EXPECT_EQ(SettingsSearchIndex::queryTokens("滚动方向"), (std::vector<std::string>{"滚动", "方向"}));
    EXPECT_EQ(SettingsSearchIndex::queryTokens("スクロール方向"), (std::vector<std::string>{"スクロール", "方向"}));
    EXPECT_EQ(SettingsSearchIndex::queryTokens("smooth scroll"), (std::vector<std::string>{"smooth", "scroll"}));
    // A segmentation that leaves a one-character word keeps the space-split pieces.
    EXPECT_EQ(SettingsSearchIndex::queryTokens("鼠标滚轮"), (std::vector<std::string>{"鼠标滚轮"}));
    EXPECT_EQ(SettingsSearchIndex::simplified("滾動方向"), "滚动方向");
}

TEST_F(EnglishInterface, SearchFindsSettingsInEveryLanguage) {
    const SettingsSearchIndex index;
    // The record count equals the catalogue size checked above, so no entry is dropped while
    // indexing.
    ASSERT_EQ(index.records.size(), 110u);
    struct Row {
        const char* query;
        const char* first;
    };
    const Row rows[] = {
        {"natural scrolling", "general.invertMouseScrollDirection"}, // English alias
        {"滚动方向", "general.invertMouseScrollDirection"},          // Simplified alias
        {"鼠標滾輪反向", "general.invertMouseScrollDirection"},      // Traditional, found after conversion
        {"hold right click", "general.holdRightClickForImmediateMenu"},
        {"figma", "general.ignored_apps.web_canvas_bypass"},
        {"Hold to Draw", "general.sideButton2Gesture"}, // the qualifier is part of the title
        {"sandbox", "home.sandbox.canvas"},
        // The program in the background: the way to its card and to Quit.
        {"quit", "general.quit"},
        {"退出", "general.quit"},
        {"結束 Fenro", "general.quit"},
        {"control centre", "general.showControlCentre"},
        {"card", "general.showControlCentre"},
        {"small window", "general.showControlCentre"},
        // The manual is reached from About.
        {"manual", "about.guide.manual"},
        {"User Manual", "about.guide.manual"},
        {"使用手册", "about.guide.manual"},
    };
    for (const auto& row : rows) {
        const auto hits = anchors(index.search(row.query, true));
        // Guards the call to front, which needs at least one hit.
        ASSERT_FALSE(hits.empty()) << row.query;
        EXPECT_EQ(hits.front(), row.first) << row.query;
    }
    // Width, case and accents make no difference.
    EXPECT_EQ(index.search("ＳＭＯＯＴＨ", true), index.search("Smooth", true));
    EXPECT_EQ(index.search("SMOOTH", true), index.search("smooth", true));
    // Two empty results would also compare equal, so this gives the comparisons above their
    // meaning.
    EXPECT_FALSE(index.search("smooth", true).empty());
    // A Japanese title is found too (the tables' Japanese texts are indexed whatever the language).
    const auto& invert = entryAt("general.invertMouseScrollDirection");
    const std::string japanese = LocalizationData::fallback(invert.titleKey, "ja");
    EXPECT_EQ(anchors(index.search(japanese, true)).front(), "general.invertMouseScrollDirection") << japanese;
}

TEST_F(EnglishInterface, SearchRanksExactTitlesFirstAndKeepsCatalogueOrderOnTies) {
    const SettingsSearchIndex index;
    // A page name lists every entry of the pages that carry it.
    const auto hits = index.search("window switcher", true);
    std::size_t onPage = 0;
    // The comparison adds one for a hit on the page and zero otherwise.
    for (const auto& e : hits) onPage += e.page == P::windowSwitcher;
    EXPECT_EQ(onPage, 11u);
    EXPECT_EQ(hits.front().page, P::windowSwitcher);
    EXPECT_FALSE(hits.front().anchorID); // the page's own title equals the query
    // Equal scores keep catalogue order.
    const auto all = index.search("mouse scroll", true);
    std::vector<std::size_t> positions;
    const auto& catalogue = SettingsSearchEntry::catalogue();
    // Turns each hit into its catalogue position, which is also the index of its record.
    for (const auto& e : all) positions.push_back(static_cast<std::size_t>(std::find(catalogue.begin(), catalogue.end(), e) - catalogue.begin()));
    std::vector<std::int64_t> scores;
    for (std::size_t p : positions) {
        const auto& r = index.records[p];
        const std::string q = SettingsSearchIndex::fold("mouse scroll");
        // Every hit must have a score, so the optional is dereferenced directly. The query is
        // folded and split as in the scoring test.
        scores.push_back(*SettingsSearchIndex::score(q, SettingsSearchIndex::queryTokens(q), r));
    }
    for (std::size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(scores[i - 1], scores[i]);
        // Scores may only fall or stay level; on a level pair the catalogue position has to rise
        // strictly, which also rules out a repeated entry.
        if (scores[i - 1] == scores[i]) {
            EXPECT_LT(positions[i - 1], positions[i]);
        }
    }
    // The AI page takes part only when asked.
    EXPECT_FALSE(index.search("api key", true).empty());
    for (const auto& e : index.search("api key", false)) EXPECT_NE(e.page, P::ai);
    // No entry outside the AI page may match this word, since the result has to be empty once that
    // page is left out.
    EXPECT_TRUE(index.search("proxy", false).empty());
}

TEST_F(EnglishInterface, SearchRefusesOverlongAndEmptyQueries) {
    const SettingsSearchIndex index;
    std::string searched = "smooth";
    // Pads to exactly 1024 bytes, the longest query still searched. One more space is refused
    // although it adds nothing to look for, so the length is measured before the spaces are folded
    // away.
    searched.resize(1024, ' ');
    EXPECT_FALSE(index.search(searched, true).empty());
    EXPECT_TRUE(index.search(searched + " ", true).empty());
    EXPECT_TRUE(index.search(std::string(1025, 'a'), true).empty());
    std::string chinese;
    // The limit counts bytes: 342 characters of three bytes in UTF-8 make 1026, above 1024 even
    // though the character count is far below it.
    for (int i = 0; i < 342; ++i) chinese += "滚";
    EXPECT_TRUE(index.search(chinese, true).empty());
    // Each of these folds to an empty string, which must give no hits rather than all entries.
    for (const char* blank : {"…", "&&", "   ", ""}) EXPECT_TRUE(index.search(blank, true).empty()) << blank;
}

} // namespace
} // namespace morvane::app
