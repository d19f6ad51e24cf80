// The suggestion pipeline over fixtures of observations: close scopes, the rule already sending a
// shortcut, feedback keys and suppression, the candidate pools, ranking and stroke assignment.
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionInternals.hpp"

#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane {
namespace {

namespace Engine = ShortcutSuggestionEngine;
using Engine::detail::PreparedEntry;
using Scope = CloseTargetScope;

// These codes show up in decimal inside the feedback keys below, so keyK with cmd reads as 40|1.
constexpr std::uint16_t keyW = 13, keyR = 15, keyK = 40, keyF = 3, keyB = 11, keyC = 8, keyJ = 38, keyE = 14;
// Masks are bit sets. Bit 8 has no constant here: one test uses it as control and another as
// Super, where the cmd bit in turn stands for Ctrl.
constexpr std::uint32_t cmd = 1, shift = 2, option = 4;
constexpr double day = 86400;
// The engine takes the time as an argument, so a fixed whole number keeps ages and cooldowns exact
// and lets doubles be compared for equality.
constexpr double now = 1'800'000'000;
const std::string chrome = "com.google.Chrome";
const std::string editor = "com.example.editor";

GestureRule rule(const std::string& pattern, ActionModel action) { return testing::strokeRule(pattern, std::move(action)); }
// The converted shortcut is dereferenced without a check, so pass only a key and mask that
// shortcutAction can turn into an action.
ActionModel chord(std::uint16_t key, std::uint32_t mask) { return ActionModel::shortcut(*CanonicalShortcutKey(key, mask).shortcutAction()); }

AppProfile profile(std::string bundle, std::vector<GestureRule> rules) { return testing::profileOf(std::move(bundle), std::move(rules)); }

AppConfig configWith(std::vector<AppProfile> profiles) {
    AppConfig config;
    config.profiles = std::move(profiles);
    // The default exclusions are emptied so that no test host is skipped by them. A test that
    // needs an exclusion sets its own.
    config.general.ignoredBundleIdentifiers.clear();
    return config;
}

ShortcutLearningAggregate aggregate(std::string app, std::string command, std::string title, std::uint16_t key, std::uint32_t mask,
                                    std::int64_t count, std::int64_t days, double lastSeen,
                                    ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved,
                                    std::vector<std::string> menuPath = {}) {
    ShortcutLearningAggregate out;
    // The same string serves as identifier and as name, so it is copied twice. Moving it here
    // would leave appName empty.
    out.appId = app;
    // With the canonical host left blank, the engine has to work out the host from appId, which
    // the helper-process test relies on.
    out.canonicalHostId = "";
    out.appName = app;
    out.commandId = std::move(command);
    out.menuPath = std::move(menuPath);
    out.title = std::move(title);
    out.keyCode = key;
    out.modifierMask = mask;
    out.source = source;
    out.observedCount = count;
    out.activeDays = days;
    out.lastSeenDay = lastSeen;
    return out;
}
// A manual record carries one press on one day, below what the standard policy asks of observed
// keys. Tests that see it proposed therefore show that those thresholds do not apply to it.
ShortcutLearningAggregate manual(std::string app, std::string command, std::string title, std::uint16_t key, std::uint32_t mask,
                                 double lastSeen, std::vector<std::string> menuPath = {}) {
    return aggregate(std::move(app), std::move(command), std::move(title), key, mask, 1, 1, lastSeen, ShortcutEvidenceSource::manualRecorded,
                     std::move(menuPath));
}

ShortcutMiningRecord click(std::string app, std::string identity, std::string title, std::uint16_t key, std::uint32_t mask,
                           std::int64_t count, ClickShortcutSource source, std::vector<std::string> menuPath = {},
                           std::optional<Scope> scope = std::nullopt) {
    ShortcutMiningRecord record;
    record.identityKey = std::move(identity);
    record.bundleId = app;
    record.appName = app;
    record.title = title;
    record.clickCount = count;
    // Each click record is dated one day back, which is why the expected click evidence below
    // carries now - day.
    record.lastClickedAt = now - day;
    record.canonicalBundleId = app;
    record.role = "AXMenuItem";
    // The title goes through the store's own normalizer, so the fixture cannot drift from the form
    // that real records have.
    record.normalizedTitle = ClickCoachStore::normalizeButtonTitle(title);
    record.keyCode = key;
    record.modifierMask = mask;
    record.shortcutSource = source;
    record.actionScope = scope;
    record.menuPath = std::move(menuPath);
    return record;
}

// Returns the first candidate whose ID starts with the prefix, or null. The pointer aims into the
// given list, so with a temporary list it may be tested within the same expression but not kept.
const ShortcutGestureCandidate* findCandidate(const std::vector<ShortcutGestureCandidate>& list, std::string_view prefix) {
    const auto it = std::ranges::find_if(list, [&](const auto& c) { return c.candidateID.starts_with(prefix); });
    return it == list.end() ? nullptr : &*it;
}

class ShortcutSuggestionEngineTest : public ::testing::Test {
protected:
    // Rationales and descriptions are compared as English text. The language belongs to a shared
    // manager, so it is set before each test and does not depend on what ran earlier.
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    const ShortcutSuggestionPolicy policy = ShortcutSuggestionPolicy::standard();
};

// ---- Candidate model --------------------------------------------------------------------------

TEST_F(ShortcutSuggestionEngineTest, EvidenceScoresCountsAndTextsFollowTheirCase) {
    using E = ShortcutCandidateEvidence;
    struct Row {
        E evidence;
        double score;
        std::int64_t count;
    };
    // Clicks score 20 plus 12 for each click in these rows: 20 + 4 * 12 = 68. A manual record's
    // 10000 puts it far above both other kinds, and it counts as one use.
    for (const auto& row : {Row{E::clickDiscovery(0, 0), 20, 0}, Row{E::clickDiscovery(4, 0), 68, 4},
                            Row{E::keyboardObserved(5, 2, 0), 40, 5}, Row{E::manualRecorded(now), 10000, 1}}) {
        EXPECT_EQ(row.evidence.sortScore(), row.score);
        EXPECT_EQ(row.evidence.aggregatedCount(), row.count);
    }
    // A title with a percent sign is an argument, never a template.
    EXPECT_EQ(E::clickDiscovery(3, 0).productDescription("Zoom 100%d %@"), "You clicked \"Zoom 100%d %@\" 3 times");
    // The full text names presses and days, the concise one leaves the days out. Both numbers
    // differ here so that swapping them would show.
    EXPECT_EQ(E::keyboardObserved(7, 3, 0).productDescription("x"), "Pressed 7 times across 3 days in the last 7 days");
    EXPECT_EQ(E::keyboardObserved(7, 3, 0).conciseMetaDescription(), "Pressed 7 times in 7d");
    // Exactly one reads in the singular.
    EXPECT_EQ(E::clickDiscovery(1, 0).productDescription("Save"), "You clicked \"Save\" 1 time");
    EXPECT_EQ(E::clickDiscovery(1, 0).conciseMetaDescription(), "Clicked 1 time");
    EXPECT_EQ(E::keyboardObserved(1, 1, 0).productDescription("x"), "Pressed 1 time on 1 day in the last 7 days");
    EXPECT_EQ(E::keyboardObserved(1, 1, 0).conciseMetaDescription(), "Pressed 1 time in 7d");
    EXPECT_EQ(E::manualRecorded(0).sourceBadge(), "Manual");
}

TEST_F(ShortcutSuggestionEngineTest, TheSuppressedSetComparesTheWholeChord) {
    // An entry is a key together with its exact mask, so key 6 with cmd and shift is held back
    // while the same key with another extra modifier remains available.
    const auto& suppressed = ShortcutSuggestionPolicy::defaultSuppressedShortcuts();
    EXPECT_EQ(suppressed.size(), 9u);
    EXPECT_TRUE(suppressed.contains({6, cmd | shift}));     // redo
    EXPECT_FALSE(suppressed.contains({6, cmd | option}));   // option-command-Z
    EXPECT_FALSE(suppressed.contains({6, cmd | 8}));        // command-Z with control
    // Equality has to cover isFromAI and the order of the lists, because other tests compare whole
    // build results with ==. A field left out of the comparison would let a real difference pass.
    ShortcutGestureCandidate a;
    auto b = a;
    b.isFromAI = true;
    EXPECT_NE(a, b);
    // Both results hold the same two candidates in the second list, in opposite order, and still
    // must differ.
    SuggestionBuildResult x{{}, {a, b}}, y{{}, {b, a}};
    EXPECT_NE(x, y);
}

// The desktop's own chords for switching windows (Alt+Tab) and input sources (Super+Space) are
// pressed all day and never worth a stroke; the same keys with Ctrl (next tab, completion) are
// an application's commands like any other.
TEST_F(ShortcutSuggestionEngineTest, TheDesktopsSwitchingChordsAreNeverProposedButTheSameKeysWithCtrlAre) {
    constexpr std::uint16_t tab = 48, space = 49;
    constexpr std::uint32_t super = 8;
    struct Row {
        const char* name;
        std::uint16_t key;
        std::uint32_t mask;
        bool proposed;
    };
    // The rows pair up by key: Tab is refused with option and proposed with the cmd bit, Space is
    // refused with Super and proposed with the cmd bit. Ctrl+C shows that the cmd bit alone does
    // not get a chord through.
    const Row rows[] = {
        {"Alt+Tab", tab, option, false}, {"Super+Space", space, super, false}, {"Ctrl+Tab", tab, cmd, true},
        {"Ctrl+Space", space, cmd, true}, {"Ctrl+C", keyC, cmd, false},
    };
    // The global profile has no rules, so no chord is already bound and a proposed row has to land
    // in the unbound pool.
    const auto config = configWith({profile("*", {})});
    for (const auto& row : rows) {
        // Forty presses on five days clear the thresholds easily, so a missing candidate can only
        // be due to suppression of its chord.
        const std::vector<ShortcutLearningAggregate> pressed{aggregate(editor, "cmd", row.name, row.key, row.mask, 40, 5, now)};
        const auto result = Engine::buildCandidatePools({}, pressed, {}, {}, config, policy, now);
        EXPECT_EQ(findCandidate(result.unbound, "kbd_cmd") != nullptr, row.proposed) << row.name;
    }
}

// ---- Close scopes and existing rules ------------------------------------------------------------

TEST_F(ShortcutSuggestionEngineTest, CloseScopeFollowsTitlesAndTheApplicationsShortcuts) {
    // An empty expected value means that the input is not treated as a close command at all.
    struct Row {
        std::uint16_t key;
        std::uint32_t mask;
        std::string bundle;
        std::optional<Scope> explicitScope;
        std::vector<std::string> menuPath;
        std::optional<std::string> title;
        std::optional<Scope> expected;
    };
    // The rows run from the strongest signal to the weakest: an explicit scope, a Close All title
    // or menu path, other close titles, and last the chord alone. In the eighth row the title
    // Close Window beats a path ending in Close Tab. The host is trimmed, so a padded asterisk
    // still means no particular application, and such hosts have no tabs.
    const std::vector<Row> rows{
        {keyK, cmd, editor, Scope::tabOrEditor, {}, std::nullopt, Scope::tabOrEditor},       // explicit wins, any key
        {keyK, cmd, editor, std::nullopt, {}, "Close All", Scope::allWindows},                // before any shortcut test
        {keyK, cmd, chrome, std::nullopt, {"File", "Close All"}, std::nullopt, Scope::allWindows},
        {keyW, cmd, editor, std::nullopt, {}, "Close", Scope::windowOrWorkspace},             // plain app, its ⌘W
        {keyK, cmd, editor, std::nullopt, {}, "Close", std::nullopt},                         // another key
        {keyW, cmd, editor, std::nullopt, {}, "Close Tab", std::nullopt},                     // no tabs there
        {keyK, cmd, chrome, std::nullopt, {"File", "Close Tab"}, std::nullopt, Scope::tabOrEditor},
        {keyW, cmd, chrome, std::nullopt, {"File", "Close Tab"}, "Close Window", Scope::windowOrWorkspace},
        {keyW, cmd, chrome, std::nullopt, {}, std::nullopt, Scope::tabOrEditor},              // the browser's ⌘W
        {keyW, cmd | shift, chrome, std::nullopt, {}, std::nullopt, Scope::windowOrWorkspace},
        {keyW, cmd, "  *  ", std::nullopt, {}, "Close", Scope::windowOrWorkspace},            // no application: plain
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Engine::inferredCloseScope({row.key, row.mask}, row.bundle, row.explicitScope, row.menuPath, row.title), row.expected)
            << row.bundle << " " << row.key << "/" << row.mask << " " << row.title.value_or("-");
    }
}

TEST_F(ShortcutSuggestionEngineTest, ExistingRuleRespectsScopesSemanticsAndExclusions) {
    const auto closeTab = rule("D", ActionModel::semantic(SemanticActionType::closeTab));
    const auto closeWindow = rule("DR", ActionModel::window(WindowActionType::closeWindow));
    const auto closeAll = rule("DRU", ActionModel::window(WindowActionType::closeAll));
    // The window rule stands first on purpose: the lookup for a browser's ⌘W must pass over it and
    // find the close-tab rule, so the result cannot come from list position.
    auto config = configWith({profile("*", {closeWindow, closeTab, closeAll})});

    // No scope or title is given, so the tab scope has to be inferred from the browser and ⌘W.
    const auto match = Engine::existingRuleMatch({keyW, cmd}, chrome, config, std::nullopt, std::nullopt);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->rule.id, closeTab.id) << "the semantic close-tab rule resolves to ⌘W in a browser";
    EXPECT_TRUE(match->isGlobal);
    EXPECT_EQ(Engine::existingRule({keyW, cmd}, chrome, config, Scope::windowOrWorkspace, std::nullopt)->id, closeWindow.id)
        << "a close-tab rule is never the window's; the close-window fallback is";
    // The chord carries option and matches no plain shortcut rule. The title alone yields the
    // all-windows scope, which leads to the close-all rule.
    EXPECT_EQ(Engine::existingRule({keyW, cmd | option}, "*", config, std::nullopt, "Close All")->id, closeAll.id)
        << "for the global host only the close fallbacks find semantic or window rules";
    // Without a close scope or a rule that sends this chord, there is no fallback: the global
    // close rules do not answer for ⌘K.
    EXPECT_FALSE(Engine::existingRule({keyK, cmd}, "*", config, std::nullopt, std::nullopt));

    // A window-closing rule is not the rule of a tab's ⌘W.
    auto windowOnly = configWith({profile("*", {closeWindow})});
    EXPECT_FALSE(Engine::existingRule({keyW, cmd}, chrome, windowOnly, Scope::tabOrEditor, std::nullopt));

    const auto direct = rule("L", chord(keyK, cmd));
    // The rule now sits in the application's own profile, so the match must report isGlobal as
    // false. The global profile is still present, but none of its rules sends ⌘K.
    config.profiles.push_back(profile(editor, {direct}));
    const auto own = Engine::existingRuleMatch({keyK, cmd}, editor, config, std::nullopt, std::nullopt);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->rule.id, direct.id);
    EXPECT_FALSE(own->isGlobal);
    config.general.ignoredBundleIdentifiers = {editor};
    EXPECT_FALSE(Engine::existingRule({keyK, cmd}, editor, config, std::nullopt, std::nullopt)) << "excluded from mouse gestures";
}

// ---- Feedback keys -------------------------------------------------------------------------------

TEST_F(ShortcutSuggestionEngineTest, CanonicalFeedbackKeysFoldTheHostAndEndWithTheScope) {
    // The parts are version, host, key code, mask and scope. A blank host becomes the asterisk,
    // and the last bar stays when there is no scope, so the number of parts is constant.
    EXPECT_EQ(Engine::canonicalFeedbackKey("   ", {keyK, cmd}, std::nullopt), "v2|*|40|1|");
    EXPECT_EQ(Engine::canonicalFeedbackKey("*", {keyK, cmd}, std::nullopt), "v2|*|40|1|");
    // Trimming, lower case and removal of the helper suffix all apply, so a dismissal made under a
    // helper process also holds for its host.
    EXPECT_EQ(Engine::canonicalFeedbackKey(" Com.Google.Chrome.helper ", {keyW, cmd}, Scope::tabOrEditor), "v2|com.google.chrome|13|1|tabOrEditor");
}

TEST_F(ShortcutSuggestionEngineTest, OnlyCoolingDismissalsHoldCandidatesBack) {
    using Status = SuggestionFeedbackStatus;
    const auto shortcut = *CanonicalShortcutKey(keyK, cmd).shortcutAction();
    // The key is both the map key and a field of the record. By default the record was updated a
    // day ago, and until marks the end of its cooldown.
    const auto record = [](std::string key, Status status, double until, double updated = now - day) {
        return std::pair{key, ShortcutSuggestionFeedbackRecord{key, status, updated, until}};
    };
    // Asks about ⌘K in the editor under the given scope. The matchers for older keys are built
    // from the same feedback and the same time as the direct lookup, so both paths see one state.
    const auto held = [&](const Engine::FeedbackMap& feedback, std::optional<Scope> scope, std::optional<double> evidence = std::nullopt) {
        const auto canonical = Engine::canonicalFeedbackKey(editor, {keyK, cmd}, scope);
        return Engine::detail::isSuppressedByFeedback({canonical}, editor, {keyK, cmd}, shortcut, scope, evidence, feedback, now,
                                                      Engine::detail::legacyMatchers(feedback, now));
    };
    const auto canonical = Engine::canonicalFeedbackKey(editor, {keyK, cmd}, std::nullopt);
    EXPECT_TRUE(held({record(canonical, Status::dismissed, now + day)}, std::nullopt));
    EXPECT_FALSE(held({record(canonical, Status::accepted, now + day)}, std::nullopt));
    // The cooldown ended one second before now, so the dismissal has no more effect even though
    // its record is still in the map.
    EXPECT_FALSE(held({record(canonical, Status::dismissed, now - 1)}, std::nullopt)) << "cooldown over";
    // The manual evidence dates from now and the dismissal from a day earlier. The newer act of
    // the user wins, although the cooldown has a day left.
    EXPECT_FALSE(held({record(canonical, Status::dismissed, now + day)}, std::nullopt, now)) << "recorded by hand after the dismissal";

    // An older key with a mixed-case host, the chord as mask or as modifier names.
    EXPECT_TRUE(held({record("manual|Com.Example.Editor|40|1", Status::dismissed, now + day)}, std::nullopt));
    // An older key without a scope stands for the unscoped command, so it does not hold back the
    // tab-closing one on the same chord.
    EXPECT_FALSE(held({record("manual|Com.Example.Editor|40|1", Status::dismissed, now + day)}, Scope::tabOrEditor));
    // Here the mask is spelled as a modifier name and cmd reads as 1. The cooledDown status holds
    // a candidate back just as dismissed does.
    EXPECT_TRUE(held({record("kbd|com.example.editor|40|cmd", Status::cooledDown, now + day)}, std::nullopt));
    EXPECT_TRUE(held({record("click|com.example.editor|40|1|tabOrEditor", Status::dismissed, now + day)}, Scope::tabOrEditor));
    // Each key is broken in one way: a part too few, a part too many, an unknown prefix, a key
    // that is not a number, and one out of range. 65576 is 65536 + 40, so cutting it to 16 bits
    // would turn it into keyK and wrongly match.
    for (const auto* ignored : {"manual|com.example.editor|40", "manual|com.example.editor|40|1|x|y", "other|com.example.editor|40|1",
                                "manual|com.example.editor|K|1", "manual|com.example.editor|65576|1"}) {
        EXPECT_FALSE(held({record(ignored, Status::dismissed, now + day)}, std::nullopt)) << ignored;
    }
}

// ---- Candidate pools ----------------------------------------------------------------------------

TEST_F(ShortcutSuggestionEngineTest, PoolsQualifyByThresholdsAndManualRecordsBypassSuppression) {
    const auto config = configWith({profile("*", {})});
    // Empty input must give an empty result, not a failure or a placeholder candidate.
    EXPECT_EQ(Engine::buildCandidatePools({}, {}, {}, {}, config, policy, now), SuggestionBuildResult{});

    // Format passes with 5 presses on 2 days, whereas Toggle Sidebar fails with 20 presses on a
    // single day, so both thresholds must be met. Titles of 64 characters pass, 65 do not, and a
    // line break rules a title out at any length.
    const std::vector<ShortcutLearningAggregate> keyboard{
        aggregate(editor, "format", "Format Document", keyF, cmd | shift, 5, 2, now - day),
        aggregate(editor, "sidebar", "Toggle Sidebar", keyB, cmd, 20, 1, now),        // one day only
        aggregate(editor, "copy", "Copy", keyC, cmd, 50, 5, now),                       // suppressed
        aggregate(editor, "long", std::string(65, 'a'), keyJ, cmd, 9, 3, now),          // title too long
        aggregate(editor, "ok64", std::string(64, 'b'), keyE, cmd, 9, 3, now),
        aggregate(editor, "lines", "Two\nLines", keyR, cmd | option, 9, 3, now),
    };
    // This uses the same ⌘C that holds back the Copy row above. Recording it by hand is a clear
    // wish, so the suppressed set does not apply.
    const std::vector<ShortcutLearningAggregate> manuals{manual(editor, "mcopy", "Copy Path", keyC, cmd, now - 2 * day)};
    const auto result = Engine::buildCandidatePools({}, keyboard, manuals, {}, config, policy, now);
    std::vector<std::string> ids;
    for (const auto& c : result.unbound) ids.push_back(c.candidateID);
    // This test is about which candidates qualify, so the IDs are sorted and their rank does not
    // matter.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"kbd_format", "kbd_ok64", "man_mcopy"}));
    EXPECT_TRUE(result.bound.empty());
    const auto* recorded = findCandidate(result.unbound, "man_");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->commandTitle, "Copy Path");
    EXPECT_EQ(recorded->feedbackKey, "v2|com.example.editor|8|1|");

    // Three clicks back the one-day shortcut up; a policy of 0 presses behaves as 1.
    auto lenient = policy;
    lenient.minKeyboardCount = 0;
    lenient.minKeyboardActiveDays = 0;
    // The chord and host match the sidebar row that failed above, so the clicks fall into the same
    // bucket and carry it over the line.
    const auto clicks = std::vector{click(editor, "0123456789abcdef", "Toggle Sidebar", keyB, cmd, 3, ClickShortcutSource::axMenu,
                                          {"View", "Toggle Sidebar"})};
    const auto backed = Engine::buildCandidatePools(clicks, keyboard, {}, {}, config, policy, now);
    const auto* sidebar = findCandidate(backed.unbound, "clk_");
    ASSERT_TRUE(sidebar);
    // The ID is the clk_ prefix and the first 12 of the identity's 16 characters. Code that looks
    // up a click by candidate ID has just that part to go on.
    EXPECT_EQ(sidebar->candidateID, "clk_0123456789ab");
    // The evidence counts the 3 clicks and leaves out the 20 presses: kinds of evidence are not
    // added together.
    EXPECT_EQ(sidebar->evidence, ShortcutCandidateEvidence::clickDiscovery(3, now - day));
    EXPECT_EQ(sidebar->menuPath, (std::vector<std::string>{"View", "Toggle Sidebar"}));
    // With both limits at 0 the 20 presses on one day are enough, so the sidebar qualifies without
    // any clicks.
    EXPECT_TRUE(findCandidate(Engine::buildCandidatePools({}, keyboard, {}, {}, config, lenient, now).unbound, "kbd_sidebar"));
}

TEST_F(ShortcutSuggestionEngineTest, HelperProcessesMergeIntoTheirHostAndTitlesPreferTheFullerOne) {
    const auto config = configWith({profile("*", {})});
    const std::string helper = chrome + ".helper";
    // The keyboard use is filed under the helper's identifier and the clicks under the browser's,
    // with the same chord. They can meet in one bucket only if the helper folds into its host.
    auto fromHelper = aggregate(helper, "dup", "Duplicate", keyK, cmd | shift, 9, 3, now);
    const std::vector<ShortcutMiningRecord> clicks{
        click(chrome, "aaaaaaaaaaaaaaaa", "Duplicate", keyK, cmd | shift, 2, ClickShortcutSource::tooltip),
        click(chrome, "bbbbbbbbbbbbbbbb", "Duplicate Tab", keyK, cmd | shift, 1, ClickShortcutSource::axMenu),
    };
    // Both input orders must give the same candidate, so that the chosen title does not hang on
    // which click record is read first.
    for (const bool reversed : {false, true}) {
        auto ordered = clicks;
        if (reversed) std::ranges::reverse(ordered);
        const auto result = Engine::buildCandidatePools(ordered, {fromHelper}, {}, {}, config, policy, now);
        ASSERT_EQ(result.unbound.size(), 1u) << "one bucket per host, chord and scope";
        const auto& c = result.unbound.front();
        EXPECT_EQ(c.appBundleId, chrome);
        EXPECT_EQ(c.canonicalHostBundleId, chrome);
        EXPECT_EQ(c.commandTitle, "Duplicate Tab");
        // The clicks add up, 2 + 1 = 3, while the 9 presses from the helper stay out of the count.
        EXPECT_EQ(c.evidence, ShortcutCandidateEvidence::clickDiscovery(3, now - day));
    }
    // Keyboard aggregates alone never move the bucket off the helper's identifier.
    const auto alone = Engine::buildCandidatePools({}, {fromHelper}, {}, {}, config, policy, now);
    ASSERT_EQ(alone.unbound.size(), 1u);
    // The clicks supplied the browser's identifier above. Without them the candidate keeps the
    // identifier that the presses were recorded under.
    EXPECT_EQ(alone.unbound.front().appBundleId, helper);
}

TEST_F(ShortcutSuggestionEngineTest, CloseScopesSplitBucketsAndManualPathsDropTheManualWord) {
    const auto config = configWith({profile("*", {})});
    // Both records use ⌘W in one browser and differ only in title and path, so the scope inferred
    // from those has to keep them apart.
    const std::vector<ShortcutLearningAggregate> manuals{
        manual(chrome, "tab", "Close Tab", keyW, cmd, now, {" Manual ", "Close Tab"}),
        manual(chrome, "win", "Close Window", keyW, cmd, now, {"File", "Close Window"}),
    };
    // One click is enough here because it joins the tab bucket, which the manual record already
    // qualifies.
    const std::vector<ShortcutMiningRecord> clicks{
        click(chrome, "cccccccccccccccc", "Close Tab", keyW, cmd, 1, ClickShortcutSource::menuCatalog, {"File", "Close Tab"}),
    };
    const auto result = Engine::buildCandidatePools(clicks, {}, manuals, {}, config, policy, now);
    ASSERT_EQ(result.unbound.size(), 2u);
    // The manual record gives the merged bucket its ID, although the click brought the menu path.
    const auto* tab = findCandidate(result.unbound, "man_tab");
    const auto* window = findCandidate(result.unbound, "man_win");
    ASSERT_TRUE(tab && window);
    EXPECT_EQ(tab->actionScope, Scope::tabOrEditor);
    EXPECT_EQ(window->actionScope, Scope::windowOrWorkspace);
    // The word Manual is dropped from the path despite its blanks and capital letter. That leaves
    // just Close Tab, which says nothing about where the command sits.
    EXPECT_EQ(tab->menuPath, (std::vector<std::string>{"File", "Close Tab"})) << "one component left: the click's path instead";
    EXPECT_EQ(tab->feedbackKey, "v2|com.google.chrome|13|1|tabOrEditor");
}

TEST_F(ShortcutSuggestionEngineTest, DismissedCandidatesStayHiddenUntilRecordedByHandAgain) {
    const auto config = configWith({profile("*", {})});
    const std::vector<ShortcutLearningAggregate> keyboard{aggregate(editor, "fmt", "Format", keyF, cmd | shift, 9, 3, now)};
    const auto key = Engine::canonicalFeedbackKey(editor, {keyF, cmd | shift}, std::nullopt);
    // Dismissed two days ago with five days of cooldown left. The map key equals the one the
    // engine builds for this host, chord and scope, otherwise the record would not be found.
    const Engine::FeedbackMap feedback{{key, {key, SuggestionFeedbackStatus::dismissed, now - 2 * day, now + 5 * day}}};
    EXPECT_TRUE(Engine::buildCandidatePools({}, keyboard, {}, feedback, config, policy, now).unbound.empty());
    // The manual record is a day old and so newer than the dismissal, which lifts it. The nine
    // observed presses are newer still, yet could not do that on their own above.
    const auto again = Engine::buildCandidatePools({}, keyboard, {manual(editor, "m", "Format", keyF, cmd | shift, now - day)}, feedback,
                                                   config, policy, now);
    ASSERT_EQ(again.unbound.size(), 1u);
    EXPECT_EQ(again.unbound.front().candidateID, "man_m");
}

TEST_F(ShortcutSuggestionEngineTest, BoundShortcutsCarryTheirRuleOncePerRuleAndPattern) {
    // A global rule that already sends the chord. A candidate on that chord needs no new stroke,
    // so it goes to the bound pool.
    const auto sender = rule("RD", chord(keyK, cmd | shift));
    const auto config = configWith({profile("*", {sender})});
    // Two applications use the chord, and one global rule serves both. Listing each would show the
    // same stroke twice, so they fold into the one with 30 presses.
    const std::vector<ShortcutLearningAggregate> keyboard{
        aggregate(editor, "a", "Commit", keyK, cmd | shift, 9, 3, now),
        aggregate("com.example.other", "b", "Commit All", keyK, cmd | shift, 30, 5, now),
    };
    const auto result = Engine::buildCandidatePools({}, keyboard, {}, {}, config, policy, now);
    EXPECT_TRUE(result.unbound.empty());
    ASSERT_EQ(result.bound.size(), 1u) << "the same global rule and pattern: the higher score stays";
    const auto& bound = result.bound.front();
    EXPECT_EQ(bound.candidateID, "kbd_b");
    ASSERT_TRUE(bound.existingGesture);
    EXPECT_EQ(*bound.existingGesture, (ClickActionMatch{"RD", sender.localizedName(), true}));
    // A bound candidate shows the stroke it already has. No new pattern is taken from the
    // allocator for it.
    EXPECT_EQ(bound.recommendedPattern, "RD");
}

// ---- Ranking and stroke assignment --------------------------------------------------------------

PreparedEntry entry(std::string id, std::string host, std::string title, ShortcutCandidateEvidence evidence, double lastSeen,
                    std::uint32_t mask = cmd, std::optional<Scope> scope = std::nullopt) {
    PreparedEntry e;
    e.candidateID = std::move(id);
    e.appBundleId = host;
    e.canonicalHostBundleId = host;
    e.appName = host;
    e.commandTitle = std::move(title);
    // Entries share one key and differ in mask. The shortcut is derived from this value on the
    // next line, so set the key first to keep the two in step.
    e.canonicalKey = {keyK, mask};
    e.shortcut = *e.canonicalKey.shortcutAction();
    e.evidence = std::move(evidence);
    e.lastSeen = lastSeen;
    e.actionScope = scope;
    return e;
}

TEST_F(ShortcutSuggestionEngineTest, ScoresRewardRecencyAndModifiers) {
    // The evidence is the same in each difference below and cancels out, so these checks measure
    // recency, modifiers and ambiguity without fixing the value of the evidence itself.
    const auto base = ShortcutCandidateEvidence::keyboardObserved(1, 1, 0);
    // Ten days is past the point where recency counts. The later lines use 30 days and still
    // differ from this score by just their own bonus.
    const double old = Engine::detail::candidateScore(entry("a", editor, "x", base, now - 10 * day), now);
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(entry("a", editor, "x", base, now), now) - old, 20);
    // The figures fit a loss of 2 points a day from 20: after 3.5 days 20 - 7 = 13 remain, and
    // after 10 days none.
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(entry("a", editor, "x", base, now - 3.5 * day), now) - old, 13);
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(entry("a", editor, "x", base, now - 30 * day, cmd | shift), now) - old, 12);
    // The first extra modifier adds 12 and the second 6 more, which gives 18.
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(entry("a", editor, "x", base, now - 30 * day, cmd | shift | option), now) - old, 18);
    auto ambiguous = entry("a", editor, "x", base, now - 30 * day);
    ambiguous.isAmbiguous = true;
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(ambiguous, now) - old, -6);
    // This is a whole score, not a difference. The age of 30 days adds nothing, and the result is
    // far below the 10000 of sortScore, so the two scales must not be mixed.
    EXPECT_DOUBLE_EQ(Engine::detail::candidateScore(entry("m", editor, "x", ShortcutCandidateEvidence::manualRecorded(0), now - 30 * day), now),
                     140);
}

TEST_F(ShortcutSuggestionEngineTest, EverydayCommandsOfOneApplicationFoldIntoOne) {
    using Engine::detail::commandConceptKey;
    EXPECT_EQ(commandConceptKey("Reload This Page", std::nullopt), "concept:reload");
    EXPECT_EQ(commandConceptKey("Force Reload", std::nullopt), "concept:reload");
    EXPECT_EQ(commandConceptKey("Log Out", std::nullopt), "concept:quit");
    EXPECT_EQ(commandConceptKey("Quit Editor", std::nullopt), "concept:quit");
    // With a close scope the command is already told apart by that scope, so it gets no concept
    // and is not folded with quitting.
    EXPECT_FALSE(commandConceptKey("Quit Editor", Scope::windowOrWorkspace));

    const auto kb = [](std::int64_t n) { return ShortcutCandidateEvidence::keyboardObserved(n, 2, 0); };
    Engine::detail::PreparedPools pools;
    // Entry 2 beats entry 1 by 9 presses to 5. Entries 3 and 4 tie at 5, and Log Out sorts before
    // Quit. Entry 5 is the same concept in another application and stays.
    pools.unbound = {entry("1", editor, "Reload This Page", kb(5), now), entry("2", editor, "Force Reload", kb(9), now),
                     entry("3", editor, "Log Out", kb(5), now), entry("4", editor, "Quit", kb(5), now),
                     entry("5", "com.example.other", "Quit", kb(5), now)};
    const auto result = Engine::detail::rankAndAssign(pools, configWith({profile("*", {})}), now);
    std::vector<std::string> ids;
    for (const auto& c : result.unbound) ids.push_back(c.candidateID);
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "5"})) << "higher score wins; on a tie the title sorting first";
}

TEST_F(ShortcutSuggestionEngineTest, StrokesGoToTheBestEntriesFirstAndRunOutPerApplication) {
    std::vector<GestureRule> taken;
    // Each pattern of the pool is taken by a rule that does nothing, which shows that a stroke is
    // occupied by its rule and not by what the rule sends.
    for (const auto& pattern : SmartStrokeAllocator::candidatePool()) taken.push_back(rule(pattern, ActionModel::none()));
    taken.pop_back();
    taken.pop_back(); // two patterns stay free in the editor
    const auto config = configWith({profile("*", {}), profile(editor, taken)});
    Engine::detail::PreparedPools pools;
    // Presses grow with the index, 10, 20, 30 and 40, so the best entry comes last in the input
    // and must be moved to the front. The four share one chord, and ranking does not merge them
    // for it.
    for (int i = 0; i < 4; ++i)
        pools.unbound.push_back(entry("e" + std::to_string(i), editor, "Cmd " + std::to_string(i), ShortcutCandidateEvidence::keyboardObserved(10 * (i + 1), 2, 0), now));
    const auto result = Engine::detail::rankAndAssign(pools, config, now);
    // Four entries compete for two free patterns. The two lowest, e0 and e1, get none and are left
    // out instead of being listed without a stroke.
    ASSERT_EQ(result.unbound.size(), 2u);
    EXPECT_EQ(result.unbound[0].candidateID, "e3");
    EXPECT_EQ(result.unbound[1].candidateID, "e2");
    EXPECT_NE(result.unbound[0].recommendedPattern, result.unbound[1].recommendedPattern);
    EXPECT_FALSE(result.unbound[0].isFromAI);
    // The rationale is the evidence's own description, so it changes with the texts checked in the
    // evidence test.
    EXPECT_EQ(result.unbound[0].rationale, "Pressed 40 times across 2 days in the last 7 days");
}

TEST_F(ShortcutSuggestionEngineTest, DiversityCapsEachHostInTheFirstPlaces) {
    const auto list = [](std::initializer_list<std::pair<const char*, const char*>> items) {
        std::vector<ShortcutGestureCandidate> out;
        for (const auto& [id, host] : items) {
            ShortcutGestureCandidate c;
            c.candidateID = id;
            c.canonicalHostBundleId = host;
            out.push_back(c);
        }
        return out;
    };
    // Each ID is followed by a blank, the last one too, hence the blank at the end of the expected
    // strings.
    const auto ids = [](const std::vector<ShortcutGestureCandidate>& cs) {
        std::string s;
        for (const auto& c : cs) s += c.candidateID + " ";
        return s;
    };
    // With three hosts each gets two of the first six places: A1 and A2 go in, A3 is passed over,
    // B and C follow. No other host is left to fill the rest, so A3, A4 and A5 come after in their
    // old order.
    EXPECT_EQ(ids(Engine::detail::diversifiedByHost(
                  list({{"A1", "a"}, {"A2", "a"}, {"A3", "a"}, {"B", "b"}, {"C", "c"}, {"A4", "a"}, {"A5", "a"}}), 6)),
              "A1 A2 B C A3 A4 A5 ");
    EXPECT_EQ(ids(Engine::detail::diversifiedByHost(list({{"A1", "a"}, {"A2", "a"}, {"A3", "a"}, {"A4", "a"}, {"B", "B"}}), 6)),
              "A1 A2 A3 B A4 ") << "two hosts: three each";
    // A single host has nobody to make room for, so the order stands. The number 2 limits the
    // places being balanced, not the length: all three candidates come back.
    EXPECT_EQ(ids(Engine::detail::diversifiedByHost(list({{"A1", "a"}, {"A2", "a"}, {"A3", "a"}}), 2)), "A1 A2 A3 ");
}

} // namespace
} // namespace morvane
