// What the AI is shown of the candidates, and how its stroke proposals are checked and applied.
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/AIShortcutProposals.hpp"

#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/LocalHttpServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

namespace Engine = ShortcutSuggestionEngine;

GestureRule rule(const std::string& pattern) { return testing::strokeRule(pattern, ActionModel::none()); }

AppProfile profile(std::string bundle, std::vector<GestureRule> rules) { return testing::profileOf(std::move(bundle), std::move(rules)); }

// A candidate with fixed evidence and the rationale "local", so a test can tell afterwards whether
// the local text or the AI's was kept. Both bundle fields get the same application.
ShortcutGestureCandidate candidate(std::string id, std::string app, std::string pattern, bool bound = false) {
    ShortcutGestureCandidate c;
    c.candidateID = std::move(id);
    c.appBundleId = app;
    c.canonicalHostBundleId = app;
    c.appName = "App " + app;
    c.commandTitle = "Command " + c.candidateID;
    // Key code 40 with modifier mask 1 is the chord that the summary test below reads back as
    // Ctrl+K.
    c.canonicalKey = {40, 1};
    c.shortcut = *c.canonicalKey.shortcutAction();
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(6, 2, 0);
    c.recommendedPattern = std::move(pattern);
    c.rationale = "local";
    // The match names the candidate's own recommended pattern, so a bound candidate is one whose
    // stroke already runs something.
    if (bound) c.existingGesture = ClickActionMatch{c.recommendedPattern, "Rule", true};
    return c;
}

class AIShortcutProposalsTest : public ::testing::Test {
protected:
    // The language is shared by the whole process and decides the prompt's last line and the
    // summaries, so it is set before each test.
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
};

TEST_F(AIShortcutProposalsTest, ThePreviewSkipsBoundCandidatesAndOffersFreeGlobalStrokes) {
    std::vector<ShortcutGestureCandidate> list;
    // c0, c1 and c2 are bound. With a limit of 8 the preview therefore starts at c3 and ends at
    // c10.
    for (int i = 0; i < 20; ++i) list.push_back(candidate("c" + std::to_string(i), "com.example.app", "LU", i < 3));
    AppConfig config;
    // The global rules occupy L, R and, written in lower case, U. The application's own rule on D
    // does not count, so D is the first free stroke and LU the next.
    config.profiles = {profile("*", {rule("L"), rule("R"), rule("u")}), profile("com.example.app", {rule("D")})};
    const auto preview = Engine::makeAIPayloadPreview(list, config, 8);
    ASSERT_EQ(preview.items.size(), 8u);
    EXPECT_EQ(preview.items.front().candidateID, "c3");
    EXPECT_EQ(preview.items.back().candidateID, "c10");
    EXPECT_EQ(preview.items.front().source, "Shortcut");
    EXPECT_EQ(preview.items.front().observedCount, 6);
    ASSERT_EQ(preview.freePatterns.size(), 14u);
    EXPECT_EQ(std::vector(preview.freePatterns.begin(), preview.freePatterns.begin() + 4), (std::vector<std::string>{"D", "LU", "LD", "RU"}))
        << "only the global profile's rules count";
    // A limit of 0 is raised to 1, so the preview still holds an item.
    EXPECT_EQ(Engine::makeAIPayloadPreview(list, config, 0).items.size(), 1u);

    // Only a profile for "*" takes strokes out of the pool. With an application profile alone, L
    // is free again although that profile has a rule on it.
    config.profiles = {profile("com.example.app", {rule("L")})};
    EXPECT_EQ(Engine::makeAIPayloadPreview(list, config, 8).freePatterns.front(), "L") << "no global profile: the first 14 of the pool";

    // The summary a person reads before anything is sent writes the chord as the desktop does.
    AIShortcutPayloadPreview two{{preview.items[0], preview.items[1]}, {}};
    // One line for each item, with a line break between items and none after the last. The count
    // of 6 is the observed count that candidate() put into the evidence.
    EXPECT_EQ(two.humanReadableSummary(), "\u2022 [App com.example.app] Command c3 (Ctrl+K) \u00B7 Shortcut \u00D76\n"
                                          "\u2022 [App com.example.app] Command c4 (Ctrl+K) \u00B7 Shortcut \u00D76");
    EXPECT_EQ(AIShortcutPayloadPreview{}.humanReadableSummary(), "");
}

TEST_F(AIShortcutProposalsTest, ThePromptIsFixedAndTheUserMessageCompactSortedJSON) {
    AIShortcutPayloadPreview preview;
    // The first item fills each optional field and the second leaves them empty, so one comparison
    // shows both how they are written and that they disappear.
    preview.items.push_back({"kbd_1", "Editor", "Close \"Tab\"", "\u2318W", 4, "Shortcut", false, {"File", "Close Tab"}, CloseTargetScope::tabOrEditor});
    preview.items.push_back({"man_2", "Editor", "Go", "\u2318G", 1, "Manual", true, {}, std::nullopt});
    preview.freePatterns = {"L", "RU"};
    const auto prompt = Engine::buildEvidenceBoundPrompt(preview);
    EXPECT_TRUE(prompt.system.starts_with("You assign short, memorable mouse gesture strokes"));
    // The closing line follows the interface language, which SetUp fixed to English.
    EXPECT_TRUE(prompt.system.ends_with("\nRespond with rationale strings in English."));
    // The text is compared whole, so the order of the keys is part of the expectation:
    // alphabetical, without spaces. The second item has neither actionScope nor menuPath, because
    // an absent scope and an empty path are left out and not written as null or []. Quotes in a
    // title are escaped, while the command glyph stays as it is.
    EXPECT_EQ(prompt.user,
              R"({"candidates":[{"actionScope":"tabOrEditor","appName":"Editor","candidateID":"kbd_1","commandTitle":"Close \"Tab\"",)"
              R"("isAmbiguous":false,"menuPath":["File","Close Tab"],"observedCount":4,"shortcut":"⌘W","source":"Shortcut"},)"
              R"({"appName":"Editor","candidateID":"man_2","commandTitle":"Go","isAmbiguous":true,"observedCount":1,"shortcut":"⌘G",)"
              R"("source":"Manual"}],"freePatterns":["L","RU"]})");

    // Text that is not UTF-8 cannot be JSON: the plain summary goes instead.
    preview.items[1].commandTitle = "bad \xff";
    // The byte 0xff occurs in no UTF-8 text, so a single bad title sends the entire message down
    // the fallback, not just its own item.
    EXPECT_EQ(Engine::buildEvidenceBoundPrompt(preview).user, preview.humanReadableSummary());
}

TEST_F(AIShortcutProposalsTest, AnswersDecodeFromArraysWrappersAndSurroundingProse) {
    const auto one = std::vector<AIShortcutProposal>{{"a", "LU", "why"}};
    // The array is found inside a code fence with prose before and after it, as chat models often
    // answer.
    EXPECT_EQ(Engine::decodeProposals("Sure!\n```json\n[{\"candidateID\":\"a\",\"pattern\":\"LU\",\"rationale\":\"why\"}]\n```\nDone."), one);
    EXPECT_EQ(Engine::decodeProposals(R"({"items":[{"candidateID":"a","pattern":"LU","rationale":"why"}]})"), one);
    // Both wrappers are present with different contents, so the result shows which one is read.
    // They are not joined.
    EXPECT_EQ(Engine::decodeProposals(R"({"items":[{"candidateID":"b","pattern":"R","rationale":""}],)"
                                      R"("suggestions":[{"candidateID":"a","pattern":"LU","rationale":"why"}]})"),
              one)
        << "suggestions win over items";
    // Inputs without a usable proposal: blank text, prose, an entry that lacks its rationale, an
    // object without a known wrapper, and an array of numbers. Either no value or an empty list is
    // accepted for them.
    for (const char* nothing : {"", "   ", "no json here", R"([{"candidateID":"a","pattern":"LU"}])", R"({"other":1})", "[1, 2]"}) {
        const auto decoded = Engine::decodeProposals(nothing);
        EXPECT_TRUE(!decoded || decoded->empty()) << nothing;
    }
}

TEST_F(AIShortcutProposalsTest, PlainTextIsCleanedAndCut) {
    // Backticks, the tab and the line break are removed without leaving a space, so the three
    // letters close up.
    EXPECT_EQ(Engine::sanitizePlainText(" `a`\tb\nc ", 100), "abc");
    EXPECT_EQ(Engine::sanitizePlainText("```\x01\x02", 100), "");
    const auto cut = Engine::sanitizePlainText(std::string(150, 'x'), 100);
    // The ellipsis counts towards the limit: 99 letters and the ellipsis make 100 characters.
    EXPECT_EQ(cut, std::string(99, 'x') + "\u2026");
    // Four characters of three bytes each are cut to two and the ellipsis, which is three
    // characters. A cut by bytes would have kept less or split one.
    EXPECT_EQ(Engine::sanitizePlainText("\u4E2D\u6587\u6587\u5B57", 3), "\u4E2D\u6587\u2026") << "characters, not bytes";
    // At least one character is kept before the ellipsis, so a limit of 1 gives two characters.
    EXPECT_EQ(Engine::sanitizePlainText("abc", 1), "a\u2026");
}

TEST_F(AIShortcutProposalsTest, ProposalsAreValidatedLocallyAndOnlyForUnboundCandidates) {
    AppConfig config;
    // RD is taken by a global rule and UR by a rule of the application itself. The two are treated
    // differently below: UR is refused, while RD is allowed and reported as a conflict.
    config.profiles = {profile("*", {rule("RD")}), profile("com.example.app", {rule("UR")})};
    const std::vector<ShortcutGestureCandidate> list{
        candidate("a", "com.example.app", "L"),       candidate("b", "com.example.app", "R"),
        candidate("c", "com.example.app", "U"),       candidate("d", "com.example.app", "D"),
        candidate("e", "com.example.app", "LD"),      candidate("f", "com.example.app", "RU"),
        candidate("bound", "com.example.app", "DL", true), candidate("g", "com.example.other", "L"),
    };
    const std::string answer = R"([
        {"candidateID":"a","pattern":"←↑","rationale":"arrows are letters"},
        {"candidateID":"a","pattern":"R","rationale":"a repeated identifier: the first wins"},
        {"candidateID":"b","pattern":"LU","rationale":"taken by a before"},
        {"candidateID":"c","pattern":"LL","rationale":"```\u0001"},
        {"candidateID":"d","pattern":"LURDL","rationale":"too long"},
        {"candidateID":"e","pattern":"UR","rationale":"blocked in the application"},
        {"candidateID":"f","pattern":"rd","rationale":"shadows a global rule"},
        {"candidateID":"bound","pattern":"UDU","rationale":"bound: ignored"},
        {"candidateID":"nobody","pattern":"UDU","rationale":"unknown"},
        {"candidateID":"g","pattern":"LU","rationale":"another application"}
    ])";
    // The result has the same length and order as the input list, which the comparison by index
    // below relies on.
    const auto out = Engine::applyAIProposals(answer, list, config);
    ASSERT_EQ(out.size(), list.size());
    struct Expect {
        const char* pattern;
        const char* rationale;
        bool fromAI;
    };
    // A refused stroke costs only the stroke: b, d and e keep their local pattern but take the
    // AI's rationale and flag. For c the cleaned rationale is empty, so the local one stays too,
    // yet it still counts as answered by the AI. LU is given to both a and g, since strokes have
    // to differ only within one application.
    const std::vector<Expect> expected{
        {"LU", "arrows are letters", true},  {"R", "taken by a before", true}, {"U", "local", true},
        {"D", "too long", true},             {"LD", "blocked in the application", true},
        {"RD", "shadows a global rule", true}, {"DL", "local", false},         {"LU", "another application", true},
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].recommendedPattern, expected[i].pattern) << out[i].candidateID;
        EXPECT_EQ(out[i].rationale, expected[i].rationale) << out[i].candidateID;
        EXPECT_EQ(out[i].isFromAI, expected[i].fromAI) << out[i].candidateID;
    }
    // f was offered "rd", which is upper-cased to RD and accepted. The global rule it covers is
    // attached so that it can be shown.
    ASSERT_TRUE(out[5].globalConflictRule);
    EXPECT_EQ(out[5].globalConflictRule->pattern, "RD");
    EXPECT_EQ(out[6], list[6]) << "bound candidates never change";

    // The comparison is of whole candidates: an unreadable answer, or one that names only a bound
    // candidate, leaves each field as it was.
    EXPECT_EQ(Engine::applyAIProposals("not json", list, config), list);
    EXPECT_EQ(Engine::applyAIProposals(R"([{"candidateID":"bound","pattern":"UDU","rationale":"x"}])", list, config), list);
}

TEST_F(AIShortcutProposalsTest, TheRequestGoesThroughTheAIClientAndItsAnswerIsApplied) {
    // The main loop is shared by the process, so it is reset at both ends to keep this test's work
    // apart from that of others.
    platform::MainLoop::shared().reset();
    std::string body;
    const std::string answer = R"([{"candidateID":"a","pattern":"DR","rationale":"down to the right"}])";
    // The handler writes to body and reads answer by reference. Both are declared before the
    // server and so outlive it.
    testing::LocalHttpServer server([&](const testing::LocalHttpServer::Request& request, testing::LocalHttpServer::Connection& connection) {
        body = request.body;
        // One streamed chunk carries the whole answer as the content of a single delta, with its
        // finish reason in the same chunk.
        const auto chunk = nlohmann::json{{"choices", {{{"delta", {{"content", answer}}}, {"finish_reason", "stop"}}}}}.dump();
        // The blank line after the data line ends the event; without it a reader of the stream
        // would still be waiting for more of it.
        connection.write(testing::LocalHttpServer::eventStreamHead() + "data: " + chunk + "\r\n\r\n");
    });
    AppConfig config;
    config.profiles = {profile("*", {})};
    // The connection is filled in completely here. The second request below uses a default
    // AppConfig and so has none.
    config.ai.isEnabled = true;
    config.ai.endpoint = server.url("/v1/");
    config.ai.modelName = "local-model";
    config.ai.apiKey = "sk-local";
    config.ai.hasAcknowledgedDataTransfer = true;
    const std::vector<ShortcutGestureCandidate> list{candidate("a", "com.example.app", "L")};
    const auto preview = Engine::makeAIPayloadPreview(list, config, 8);
    AIService service(AIService::Options{});
    std::optional<std::vector<ShortcutGestureCandidate>> result;
    Engine::requestAIProposals(service, preview, list, config, std::nullopt, [&](std::vector<ShortcutGestureCandidate> out) { result = out; });
    // The answer arrives while the loop runs, so the test drives it until the callback has set
    // result, for ten seconds at most.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 10));
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front().recommendedPattern, "DR");
    EXPECT_TRUE(result->front().isFromAI);
    EXPECT_NE(body.find("You assign short, memorable mouse gesture strokes"), std::string::npos);
    EXPECT_NE(body.find("freePatterns"), std::string::npos) << "the evidence-bound payload is the user message";

    // No answer (no connection configured): the candidates come back as they were.
    result.reset();
    // The result was emptied first. Otherwise the wait below would end at once on the first answer
    // and prove nothing about this request.
    Engine::requestAIProposals(service, preview, list, AppConfig{}, std::nullopt, [&](std::vector<ShortcutGestureCandidate> out) { result = out; });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 10));
    EXPECT_EQ(*result, list);
    platform::MainLoop::shared().reset();
}

} // namespace
} // namespace morvane
