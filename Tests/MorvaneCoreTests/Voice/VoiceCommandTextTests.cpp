/*
 * Pins down the text stage that precedes command matching: wake word and courtesy words come off,
 * the text is split into clauses, and the last clause becomes the command, with a reason for
 * refusal where there is one. The first test runs the whole analysis; the others take its steps
 * singly, which makes it easier to see which step broke. English and Chinese differ throughout,
 * because Latin words have to match whole while Chinese text has no spaces to mark a word.
 */
#include "MorvaneCore/Voice/VoiceCommandText.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using R = VoiceCommandRejection;

// One utterance and its full expected analysis. An empty rejection means the command may go on;
// preceding lists the clauses before the last, in spoken order.
struct AnalysisCase {
    const char* text;
    std::optional<std::string> wakeWord;
    const char* command;
    std::optional<R> rejection;
    std::vector<std::string> preceding;
};

TEST(VoiceCommandTextTests, AnalysisIsolatesTheCommandAndRefusesNegationsAndQuestions) {
    // A question mark or quotes around the whole text are removed from the command but still make
    // it unclear. A negation in an earlier clause refuses the last one too, and a question
    // outranks it: "don't, close the window?" is unclear, not negated. 然后 splits without
    // punctuation. The wake word is cut at the start, so "hey fenro open safari" stays whole, and
    // 小峰 is accepted for 小风. The point in 1.5 ends no sentence.
    const std::vector<AnalysisCase> cases{
        {"", std::nullopt, "", std::nullopt, {}},
        {"   \n", std::nullopt, "", std::nullopt, {}},
        {"取消", std::nullopt, "取消", R::negated, {}},
        {"Stop", std::nullopt, "stop", R::negated, {}},
        {"don't close the window", std::nullopt, "don't close the window", R::negated, {}},
        {"最小化？", std::nullopt, "最小化", R::unclear, {}},
        {"minimize?", std::nullopt, "minimize", R::unclear, {}},
        {"「最小化」", std::nullopt, "最小化", R::unclear, {}},
        {"“minimize”", std::nullopt, "minimize", R::unclear, {}},
        {"如何最小化", std::nullopt, "如何最小化", R::unclear, {}},
        {"how to minimize", std::nullopt, "how to minimize", R::unclear, {}},
        {"帮我把窗口最小化", std::nullopt, "窗口最小化", std::nullopt, {}},
        {"请帮我把窗口最小化。", std::nullopt, "窗口最小化", std::nullopt, {}},
        {"Please could you minimize!", std::nullopt, "minimize", std::nullopt, {}},
        {"close the window, then minimize", std::nullopt, "minimize", std::nullopt, {"close the window"}},
        {"先关闭窗口然后最小化", std::nullopt, "最小化", std::nullopt, {"先关闭窗口"}},
        {"don't, close the window", std::nullopt, "close the window", R::negated, {"don't"}},
        {"don't, close the window?", std::nullopt, "close the window", R::unclear, {"don't"}},
        // One clause; the closing quote goes with the trailing punctuation.
        {"打开“设置，通用”", std::nullopt, "打开“设置，通用", std::nullopt, {}},
        {"fenro, open safari", std::string("Fenro"), "open safari", std::nullopt, {}},
        {"fenrobot open", std::string("Fenro"), "fenrobot open", std::nullopt, {}},
        {"hey fenro open safari", std::string("Fenro"), "hey fenro open safari", std::nullopt, {}},
        {"小风，最小化", std::string("小风"), "最小化", std::nullopt, {}},
        {"小峰最小化", std::string("小风"), "最小化", std::nullopt, {}},
        // An English full stop ends a sentence as the Chinese one does.
        {"Hello. Minimize.", std::nullopt, "minimize", std::nullopt, {"hello"}},
        {"你好。最小化。", std::nullopt, "最小化", std::nullopt, {"你好"}},
        {"volume 1.5 up", std::nullopt, "volume 1.5 up", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto analysis = VoiceCommandText::analyze(c.text, c.wakeWord);
        // The command is compared in lower case, as are the preceding clauses: "Hello" is expected
        // as "hello".
        EXPECT_EQ(analysis.command, c.command);
        EXPECT_EQ(analysis.rejection, c.rejection);
        EXPECT_EQ(analysis.precedingClauses, c.preceding);
    }
}

TEST(VoiceCommandTextTests, ClausesSplitOutsideQuotesOnlyAndAnApostropheAfterALetterOpensNone) {
    using V = std::vector<std::string>;
    EXPECT_EQ(VoiceCommandText::splitClauses("don't, close"), (V{"don't", "close"}));
    // Here the apostrophe follows no letter, so it opens a quotation and the comma inside it does
    // not split.
    EXPECT_EQ(VoiceCommandText::splitClauses("'a, b', c"), (V{"'a, b'", "c"}));
    EXPECT_EQ(VoiceCommandText::splitClauses("「一，二」；三"), (V{"「一，二」", "三"}));
    // The joining word belongs to neither clause.
    EXPECT_EQ(VoiceCommandText::splitClauses("close it but minimize"), (V{"close it", "minimize"}));
    // "but" inside "butter" is no joining word, and a final "then" with nothing after it stays
    // where it is.
    EXPECT_EQ(VoiceCommandText::splitClauses("butter then"), (V{"butter then"}));
    // Clauses left empty are dropped, so separators alone give an empty list.
    EXPECT_EQ(VoiceCommandText::splitClauses(" , ,\n"), V{});
}

TEST(VoiceCommandTextTests, CourtesyPrefixesComeOffRepeatedlyLongestFirst) {
    // Were 帮我 taken without its 把, the result would be 把窗口最小化, which is why the longest prefix
    // goes first.
    EXPECT_EQ(VoiceCommandText::stripCourtesyPrefixes("请帮我把窗口最小化"), "窗口最小化");
    EXPECT_EQ(VoiceCommandText::stripCourtesyPrefixes("麻烦 请 帮我打开微信"), "打开微信");
    // Two prefixes come off in turn, "can you" and "please", and the rest is returned in lower
    // case.
    EXPECT_EQ(VoiceCommandText::stripCourtesyPrefixes("Can you please open Mail"), "open mail");
    // A Latin prefix has to end at a word boundary, or "d" would be left here.
    EXPECT_EQ(VoiceCommandText::stripCourtesyPrefixes("pleased"), "pleased");
}

TEST(VoiceCommandTextTests, WakeWordIsAWholeLatinWordButFoundInsideCJKText) {
    using Range = VoiceCommandText::CharacterRange;
    // Start and end are character positions with the end excluded: "hey " takes 0 to 3, the five
    // letters 4 to 8, giving {4, 9}.
    EXPECT_EQ(VoiceCommandText::locateWakeWord("hey Fenro open", "fenro"), (Range{4, 9}));
    // The hit at 0 runs on into "bot" and is passed over; the search goes on to the whole word at
    // 9.
    EXPECT_EQ(VoiceCommandText::locateWakeWord("fenrobot fenro", "fenro"), (Range{9, 14}));
    EXPECT_EQ(VoiceCommandText::locateWakeWord("fenrobot", "fenro"), std::nullopt);
    // Positions count characters, not UTF-8 bytes: 嗨 takes one position, so the match begins at 1.
    EXPECT_EQ(VoiceCommandText::locateWakeWord("嗨小风最小化", "小风"), (Range{1, 3}));
    // The earliest start wins over the variant order.
    EXPECT_EQ(VoiceCommandText::locateWakeWord("小枫和小风", "小风"), (Range{0, 2}));
    EXPECT_EQ(VoiceCommandText::locateWakeWord("anything", "  "), std::nullopt);
    EXPECT_EQ(VoiceCommandText::locateWakeWord("肖风最小化", "小风"), std::nullopt);
    // The loose search accepts 肖风, which the strict one above refuses. It does so at the start of
    // the text; the same sound at the end is not taken for the wake word.
    EXPECT_EQ(VoiceCommandText::locateWakeWordLoosely("肖风最小化", "小风"), (Range{0, 2}));
    EXPECT_EQ(VoiceCommandText::locateWakeWordLoosely("最小化肖风", "小风"), std::nullopt);
    EXPECT_EQ(VoiceCommandText::wakeWordVariants(" 小风 ").size(), 7u);
    EXPECT_EQ(VoiceCommandText::wakeWordVariants(VoiceCommandText::chineseProductName()).size(), 6u);
    // A word without known variants yields itself alone, so callers can search the list without a
    // special case.
    EXPECT_EQ(VoiceCommandText::wakeWordVariants("Jarvis"), std::vector<std::string>{"Jarvis"});
    EXPECT_EQ(VoiceCommandText::greetingClauses().size(), 15u);
}

TEST(VoiceCommandTextTests, RejectionClassesFindNegationsAndAlternativesAsWholeWords) {
    // English markers count as whole words: "mirror" holds "or", "knot" and "notes" hold "not",
    // and none of them is refused. Chinese and Japanese markers are found inside running text, as
    // in 窗口不要最小化.
    const std::vector<std::pair<const char*, std::optional<R>>> cases{
        {"窗口不要最小化", R::negated},   {"close without saving", R::negated}, {"i can't see", R::negated},
        {"最小化しないで", R::negated},   {"safari or chrome", R::unclear},     {"either one", R::unclear},
        {"微信还是飞书", R::unclear},     {"mirror the screen", std::nullopt},  {"knot", std::nullopt},
        {"open notes", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VoiceCommandText::classifyRejection(text), expected);
    }
    EXPECT_TRUE(VoiceCommandText::isNegatedCommand("never mind"));
    // "no" is enough when it stands as a word of its own; in "nothing" it is merely the beginning
    // of another word.
    EXPECT_TRUE(VoiceCommandText::isNegatedCommand("no more"));
    EXPECT_FALSE(VoiceCommandText::isNegatedCommand("nothing"));
}

} // namespace
} // namespace morvane
