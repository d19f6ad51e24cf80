// The behaviour brief over journal events: the window, the counted lists, the prompt block, the
// home page's insight and the consent checks before an AI sees it.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane {
namespace {

using testing::TimeZoneScope;
using Kind = BehaviorEventKind;
using Items = std::vector<BehaviorBrief::CountedItem>;

// In seconds, the unit of the event times.
constexpr double day = 86400;
// A fixed present handed to the compiler, so the window does not move with the day the tests run.
const double now = 1'800'000'000;

// An event lies one hour before now unless told otherwise, well inside the window. The action and
// the duration are constant because the brief's counts do not turn on them.
BehaviorEvent event(Kind kind, std::string pattern, std::string bundle = "com.example.app", double at = now - 3600, bool assisted = false) {
    return BehaviorEvent::make(at, kind, pattern, "shortcut", "name", bundle, assisted, 0.4);
}

std::vector<BehaviorEvent> repeat(int times, const BehaviorEvent& e) { return std::vector<BehaviorEvent>(static_cast<std::size_t>(times), e); }

std::vector<BehaviorEvent> concat(std::initializer_list<std::vector<BehaviorEvent>> parts) {
    std::vector<BehaviorEvent> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Passed as the occupied set, this leaves no short stroke free, which is how the tests reach the
// wording for that case.
std::set<std::string> allShortStrokes() {
    const auto& strokes = BehaviorBriefCompiler::shortCandidateStrokes();
    return {strokes.begin(), strokes.end()};
}

class BehaviorBriefTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    TimeZoneScope zone{"Europe/Berlin"};
};

TEST_F(BehaviorBriefTest, CompilesTheWindowIntoCountedLists) {
    // Eleven hits are inside the window: five RD, five L and one assisted L without a bundle. The
    // U hit is 31 days old and falls outside the 30, so it appears in no count and no list.
    const auto events = concat({repeat(5, event(Kind::gestureHit, "RD")), repeat(5, event(Kind::gestureHit, "L", "com.example.other")),
                                {event(Kind::gestureHit, "L", "", now - 60, true), event(Kind::gestureMiss, "LRUD"),
                                 event(Kind::clickTaught, "", "com.example.app"), event(Kind::gestureHit, "U", "com.example.app", now - 31 * day)}});
    const auto brief = BehaviorBriefCompiler::compile(events, {"ru", "L"}, now, 30);
    EXPECT_EQ(brief.hitCount, 11);
    EXPECT_EQ(brief.missCount, 1);
    EXPECT_EQ(brief.teachCount, 1);
    EXPECT_EQ(brief.topPatterns, (Items{{"L", 6}, {"RD", 5}}));
    // Applications are counted over all kinds of event: five RD hits, one miss and one taught
    // click make 7.
    EXPECT_EQ(brief.topApps, (Items{{"com.example.app", 7}, {"com.example.other", 5}})) << "an empty bundle counts only in the totals";
    EXPECT_EQ(brief.missedPatterns, (Items{{"LRUD", 1}}));
    // Only the assisted hit counts here, so L has 1 although it was hit six times.
    EXPECT_EQ(brief.coachHeavyPatterns, (Items{{"L", 1}}));
    EXPECT_EQ(brief.unusedShortStrokes.size(), 24u);
    // L is occupied, so the list begins with the next stroke of the pool.
    EXPECT_EQ(brief.unusedShortStrokes[0], "R");
    EXPECT_EQ(std::ranges::count(brief.unusedShortStrokes, "RU"), 0) << "occupied patterns compare upper-cased";

    // Equal counts sort by key; one more RD puts it first.
    auto more = events;
    // One added RD would make it 6 against 6, and L would stay in front by its key. The second
    // makes it 7.
    more.push_back(event(Kind::gestureHit, "RD"));
    more.push_back(event(Kind::gestureHit, "RD"));
    EXPECT_EQ(BehaviorBriefCompiler::compile(more, {}, now, 30).topPatterns.front(), (BehaviorBrief::CountedItem{"RD", 7}));

    // The only event is too old, so the brief is empty, and an empty brief gives neither a prompt
    // nor an insight.
    const auto old = BehaviorBriefCompiler::compile({event(Kind::gestureHit, "U", "x", now - 31 * day)}, {}, now, 30);
    EXPECT_TRUE(old.isEmpty());
    EXPECT_EQ(old.promptBlock(), "");
    EXPECT_FALSE(BehaviorBriefCompiler::primaryInsight(old));
}

TEST_F(BehaviorBriefTest, ThePromptBlockShowsTheFirstItemsOfEachList) {
    std::vector<BehaviorEvent> events;
    const std::vector<std::string> nine{"L", "R", "U", "D", "LU", "LD", "RU", "RD", "UL"};
    // Nine strokes with one hit each tie, so they sort by key and the first six are printed: D, L,
    // LD, LU, R and RD. RU, U and UL are cut off.
    for (const auto& p : nine) events.push_back(event(Kind::gestureHit, p));
    events.push_back(event(Kind::gestureMiss, "LRL"));
    // These 14 strokes are taken out of the pool, so the free ones start at UD, and the block
    // prints eight of them. The miss does not occupy LRL, which is why it is listed both as missed
    // and as free.
    const auto brief = BehaviorBriefCompiler::compile(events, {"L", "R", "U", "D", "LU", "LD", "RU", "RD", "UL", "UR", "DL", "DR", "LR", "RL"},
                                                      now, 30);
    // In the interface language, as the prompt it ends.
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    // The brief was compiled under English, yet the block comes out in Chinese: the language is
    // read when the text is built, not when the events are counted.
    const auto block = brief.promptBlock();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    // The shared language is put back before this comparison, so the same brief is now written in
    // English. The application has 10 events because the miss counts as well as the nine hits.
    EXPECT_EQ(brief.promptBlock(), "[The user's stroke habits over the last 30 days (anonymised: no pointer positions, window titles, selected text or "
                                   "script contents)]\n"
                                   "9 hits, 1 unrecognised, 0 click-to-teach.\n"
                                   "Frequent strokes: D×1, L×1, LD×1, LU×1, R×1, RD×1\n"
                                   "Often drawn without a hit: LRL×1\n"
                                   "Frequent applications: com.example.app×10\n"
                                   "Short strokes still free: UD, DU, LRL, RLR, UDU, DUD, LDR, RDL\n"
                                   "Based on this, recommend shorter strokes that do not conflict and fit this user's habits; do not invent "
                                   "window contents of applications that did not appear.");
    EXPECT_EQ(block, "【用户近 30 天笔画习惯摘要（已脱敏：无鼠标坐标、窗口标题、选中文本或脚本内容）】\n"
                     "命中 9 次，未识别 1 次，点击教学 0 次。\n"
                     "常用笔画: D×1, L×1, LD×1, LU×1, R×1, RD×1\n"
                     "常画但未命中: LRL×1\n"
                     "常用应用 Bundle: com.example.app×10\n"
                     "仍空闲的短笔画: UD, DU, LRL, RLR, UDU, DUD, LDR, RDL\n"
                     "请据此推荐更短、不冲突、符合该用户习惯的笔画；不要编造未出现过的应用窗口内容。");
    // With each short stroke occupied the line about free ones is dropped. The search uses the
    // start of its translated text, so it follows the wording of the string table.
    EXPECT_EQ(BehaviorBriefCompiler::compile({event(Kind::gestureHit, "L")}, allShortStrokes(), now, 30).promptBlock().find(
                  L10n::tr("behavior.prompt.free_strokes", std::string()).substr(0, 10)),
              std::string::npos);
}

// One hit is counted in the singular; the other counts read as they stand.
TEST_F(BehaviorBriefTest, ThePromptCountsOneHitInTheSingular) {
    const auto block = BehaviorBriefCompiler::compile({event(Kind::gestureHit, "L"), event(Kind::gestureMiss, "LRL")}, allShortStrokes(), now, 30)
                           .promptBlock();
    // The line break in front of the number makes sure that the whole count is 1 and not the last
    // digit of a longer one.
    EXPECT_NE(block.find("\n1 hit, 1 unrecognised, 0 click-to-teach.\n"), std::string::npos) << block;
}

TEST_F(BehaviorBriefTest, TheInsightPrefersMissesThenTeachingsThenFreeStrokes) {
    // Compiles and asks for the insight in one step, with nothing occupied unless a case says so.
    const auto insight = [](const std::vector<BehaviorEvent>& events, const std::set<std::string>& occupied = {}) {
        return BehaviorBriefCompiler::primaryInsight(BehaviorBriefCompiler::compile(events, occupied, now, 30));
    };
    const auto teach = repeat(5, event(Kind::clickTaught, ""));
    // Three misses of one stroke are enough to be mentioned, and they win over the five taught
    // clicks in the same window. L is named as the first free stroke.
    auto miss = insight(concat({repeat(3, event(Kind::gestureMiss, "LRUD")), teach}));
    ASSERT_TRUE(miss);
    EXPECT_EQ(miss->message, "You drew 3 unmatched LRUD strokes. Free stroke L is a good bind.");
    EXPECT_EQ(miss->query, "I often draw LRUD without a hit. Recommend an efficient binding using free stroke L.");
    // No free stroke is left to offer, so the missed stroke itself is named.
    miss = insight(repeat(4, event(Kind::gestureMiss, "LRUD")), allShortStrokes());
    EXPECT_EQ(miss->message, "You drew 4 unmatched LRUD strokes. Free stroke LRUD is a good bind.");

    // Two misses are too few, so the three taught clicks take their turn. With no stroke free, the
    // message falls back to RD.
    const auto taught = insight(concat({repeat(2, event(Kind::gestureMiss, "LRUD")), repeat(3, event(Kind::clickTaught, ""))}), allShortStrokes());
    ASSERT_TRUE(taught);
    EXPECT_EQ(taught->message, "You used click-to-teach 3 times. Short stroke RD can absorb a frequent action.");
    EXPECT_EQ(taught->query, "Using my recent click-taught actions, recommend shorter conflict-free strokes.");

    // Hits alone lead to a suggestion only from the eighth on: seven give nothing.
    EXPECT_FALSE(insight(repeat(7, event(Kind::gestureHit, "L"))));
    // L is occupied, so R is the first free stroke and becomes the suggestion.
    const auto unused = insight(repeat(8, event(Kind::gestureHit, "L")), {"L"});
    ASSERT_TRUE(unused);
    EXPECT_EQ(unused->message, "Short stroke R is still free and fits a high-frequency shortcut.");
}

TEST_F(BehaviorBriefTest, AIsSeeTheBriefOnlyWithEverySettingAndTheGatesLease) {
    testing::TemporaryDirectory folder;
    BehaviorJournal journal(folder.path() / "settings.sqlite3");
    // Noon in the zone that the fixture holds, so the moment is the same on each machine.
    const double at = testing::localTime(2027, 3, 10, 12);
    journal.record(BehaviorEvent::make(at - 60, Kind::gestureHit, "RD", "shortcut", "Copy", "com.example.app", false, 0.3));
    journal.drain();

    AppConfig config;
    // The configuration with all switches on. Each refusal below starts from a copy of it and
    // changes as little as it can, so the refusal has one cause.
    config.general.enableBehaviorJournal = true;
    config.ai.includeBehaviorInAI = true;
    config.ai.hasAcknowledgedDataTransfer = true;
    config.ai.isEnabled = true;
    config.ai.enableAIAssistants = true;
    // This gate runs the work handed to it at once, on the same thread, so no loop has to be
    // driven.
    const auto gate = [](const AppConfig& c) { return std::make_shared<RuntimePrivacy>(c, [](std::function<void()> f) { f(); }); };
    auto privacy = gate(config);
    const auto brief = BehaviorLearning::briefForAI(config, {}, journal, *privacy, at);
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->topPatterns, (Items{{"RD", 1}}));
    // Both AI features are off while the connection itself stays enabled, so what is missing is a
    // feature to hold the lease.
    auto noAssistants = config;
    noAssistants.ai.enableAIAssistants = false;
    noAssistants.ai.enableCircleSearch = false;
    EXPECT_FALSE(BehaviorLearning::briefForAI(noAssistants, {}, journal, *gate(noAssistants), at)) << "no AI lease";

    // The plus sign turns each lambda into a plain function pointer. The three then have one type,
    // which the braced list needs.
    for (const auto change : {+[](AppConfig& c) { c.ai.includeBehaviorInAI = false; }, +[](AppConfig& c) { c.general.enableBehaviorJournal = false; },
                              +[](AppConfig& c) { c.ai.hasAcknowledgedDataTransfer = false; }}) {
        // The gate is built from the changed copy too, so the configuration and the gate agree in
        // these cases.
        auto off = config;
        change(off);
        EXPECT_FALSE(BehaviorLearning::briefForAI(off, {}, journal, *gate(off), at));
    }
    // Switched off in the gate (denied at once), though the configuration still says on.
    privacy->begin(RuntimePrivacy::Field::journal, false);
    EXPECT_FALSE(BehaviorLearning::briefForAI(config, {}, journal, *privacy, at));
    // Nothing in the last 30 days.
    EXPECT_FALSE(BehaviorLearning::briefForAI(config, {}, journal, *gate(config), at + 40 * day));
}

} // namespace
} // namespace morvane
