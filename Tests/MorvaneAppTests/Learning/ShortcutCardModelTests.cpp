/*
 * Tests the logic behind a card that turns a suggested shortcut into a stroke rule: which strokes
 * are offered, when a conflict blocks saving, and what a save changes. `candidate` supplies the
 * suggestion and `Store` stands in for the configuration, handing `save` its read,
 * compare-and-save and feedback callbacks. A save reads the configuration, builds a changed one
 * and offers it back, and the tests then look at the outcome, the stored profiles and the recorded
 * feedback. Refused saves must leave both the configuration and the feedback untouched.
 */
#include "MorvaneApp/AppState/Learning/ShortcutCardModel.hpp"
#include "../Settings/EnglishInterface.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using namespace ShortcutCardModel;

// The shortcut `candidate` carries; it includes Shift. Rules made by `strokeRule` send `cmdK`
// unless told otherwise, so they can clash with the candidate by stroke without also clashing by
// shortcut.
const ShortcutAction cmdT{{KeyModifier::command, KeyModifier::shift}, 17, "t"};
const ShortcutAction cmdK{{KeyModifier::command}, 40, "K"};

// The pattern is given twice, as the rule's own text and inside its gesture type, and the two must
// agree.
GestureRule strokeRule(std::string name, std::string pattern, ShortcutAction shortcut = cmdK) {
    return GestureRule::make(UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern), ActionModel::shortcut(shortcut),
                             true, true);
}

AppProfile profile(std::string bundle, std::vector<GestureRule> rules, bool enabled = true) {
    return AppProfile{UUID::random(), bundle == "*" ? "Global" : "Editor", bundle, std::move(rules), enabled};
}

// The alternatives are uneven on purpose: an arrow spelling of the recommended stroke, the same
// stroke in two letter cases, and more entries than the card has room for.
ShortcutGestureCandidate candidate(std::string bundle = "org.example.editor") {
    ShortcutGestureCandidate c;
    c.feedbackKey = "legacy|key";
    c.appBundleId = std::move(bundle);
    c.appName = "Editor";
    c.commandTitle = "Reopen Tab";
    c.menuPath = {"File", "Reopen Tab"};
    c.shortcut = cmdT;
    // Derived from the same shortcut as the field above. `feedbackKey` is deliberately a different
    // key, which is why one accepted save reports two.
    c.canonicalKey = CanonicalShortcutKey(cmdT);
    c.recommendedPattern = "UR";
    c.alternativePatterns = {"↑→", "DL", "dl", "LU", "RD", "UL", "CIRCLE"};
    return c;
}

// Replaces the profiles and keeps the other defaults, so a test knows the index of each profile it
// passes in.
AppConfig configWith(std::vector<AppProfile> profiles) {
    AppConfig config = AppConfig::defaultConfig();
    config.profiles = std::move(profiles);
    return config;
}

// An in-memory configuration that counts writes and can be told to refuse them.
struct Store {
    AppConfig stored;
    int writes = 0;
    std::optional<ConfigurationEditError> refusal;
    std::vector<std::string> feedback;
    // The callbacks capture `this`, so the store must stay in place and alive for as long as the
    // returned access is used.
    ConfigurationAccess access() {
        ConfigurationAccess a;
        a.read = [this] { return stored; };
        a.compareAndSave = [this](const AppConfig& expected, const AppConfig& candidate) -> std::optional<ConfigurationEditError> {
            // Comes before the comparison, so a test can force a chosen error even when the
            // expected configuration matches.
            if (refusal) return refusal;
            // The write goes through only if the configuration is still the one the caller read;
            // otherwise nothing is changed or counted.
            if (expected != stored) return ConfigurationEditError::conflict;
            stored = candidate;
            ++writes;
            return std::nullopt;
        };
        a.recordAccepted = [this](const std::string& key) { feedback.push_back(key); };
        return a;
    }
};

using ShortcutCardModelTest = EnglishInterface;

TEST_F(ShortcutCardModelTest, ChipsAreNormalisedDeduplicatedAndAtMostFive) {
    // "↑→" becomes UR and repeats the recommended stroke, and "dl" repeats DL. UR, DL, LU, RD and
    // UL then fill the five places, so CIRCLE is left out.
    EXPECT_EQ(chipPatterns(candidate()), (std::vector<std::string>{"UR", "DL", "LU", "RD", "UL"}));
    auto c = candidate();
    // An empty recommendation must not become an empty chip; the alternative moves up to first
    // place.
    c.recommendedPattern = "";
    c.alternativePatterns = {"D"};
    EXPECT_EQ(chipPatterns(c), std::vector<std::string>{"D"});
}

// Refuses an empty identifier, the global "*", one with a space in it and the application's own
// identifier.
TEST_F(ShortcutCardModelTest, OnlyAUsableForeignApplicationCanTakeTheRule) {
    const struct {
        std::string bundle;
        bool expected;
    } cases[] = {{"org.example.editor", true}, {"", false}, {"*", false}, {"bad id", false},
                 {std::string(ApplicationIdentity::bundleIdentifier), false}};
    for (const auto& c : cases) EXPECT_EQ(canSaveToApp(c.bundle), c.expected) << c.bundle;
}

TEST_F(ShortcutCardModelTest, ConflictBoxFollowsErrorThenTargetThenShadow) {
    SmartStrokeAllocator::PatternConflictInspection none;
    // The first member is the rule using the stroke in the target itself, the second the global
    // rule that would be shadowed.
    SmartStrokeAllocator::PatternConflictInspection target{strokeRule("Find", "UR"), std::nullopt};
    SmartStrokeAllocator::PatternConflictInspection shadow{std::nullopt, strokeRule("Back", "UR")};
    EXPECT_EQ(conflictBox(none, std::nullopt, "UR").tone, ConflictTone::none);
    // `target` holds a conflict as well, yet the error text takes the box and both controls
    // disappear.
    const auto error = conflictBox(target, std::string("boom"), "UR");
    EXPECT_EQ(error, (ConflictBox{ConflictTone::error, "boom", false, false}));
    const auto taken = conflictBox(target, std::nullopt, "UR");
    EXPECT_EQ(taken.tone, ConflictTone::target);
    EXPECT_TRUE(taken.showsOverwriteCheck && taken.showsFreeStrokeButton);
    // The message spells the stroke in arrows, so UR reads as "↑ →".
    EXPECT_EQ(taken.message, "Stroke ↑ → is already used by \"Find\" here.");
    const auto shadowed = conflictBox(shadow, std::nullopt, "UR");
    EXPECT_EQ(shadowed.tone, ConflictTone::globalShadow);
    // Overwriting is offered for a rule in the target, not for a global one; picking a free stroke
    // is offered for both.
    EXPECT_FALSE(shadowed.showsOverwriteCheck);
    EXPECT_TRUE(shadowed.showsFreeStrokeButton);

    // A stroke taken in the target blocks saving until the last flag allows the overwrite, while a
    // shadowed global rule does not block it. A blank name, the stroke "UU" or a true first flag
    // blocks saving even without a conflict.
    EXPECT_FALSE(saveEnabled(false, "UR", "Name", target, false));
    EXPECT_TRUE(saveEnabled(false, "UR", "Name", target, true));
    EXPECT_TRUE(saveEnabled(false, "UR", "Name", shadow, false));
    EXPECT_FALSE(saveEnabled(false, "UR", "   ", none, false));
    EXPECT_FALSE(saveEnabled(false, "UU", "Name", none, false));
    EXPECT_FALSE(saveEnabled(true, "UR", "Name", none, false));
}

TEST_F(ShortcutCardModelTest, SavingIntoAnApplicationWithoutProfileCreatesItAndTheResolverFindsTheRule) {
    Store store{configWith({profile("*", {})})};
    // The request holds the name, the stroke, whether the rule goes to the application (false
    // means global) and whether a taken stroke may be replaced. The name and stroke come as typed,
    // so `save` has to normalise them.
    const auto outcome = save(candidate(), {"Reopen Tab", "UR", true, false}, store.access());
    ASSERT_TRUE(outcome);
    // The outcome has three forms: nothing at all, a receipt, or an error. Hence the check on the
    // optional before the one on the variant.
    const auto* receipt = std::get_if<SavedShortcutGestureReceipt>(&*outcome);
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(receipt->createdProfile);
    EXPECT_EQ(store.writes, 1);
    // Asks the resolver instead of reading the new profile, so the rule must be active for that
    // application and not merely stored.
    const auto rules = GestureRuleResolver::activeRules(std::string_view("org.example.editor"), store.stored.profiles);
    ASSERT_TRUE(std::any_of(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == receipt->savedRule.id; }));
    EXPECT_EQ(receipt->savedRule.action, ActionModel::shortcut(cmdT));
    // The candidate's own key, then the canonical one.
    ASSERT_EQ(store.feedback.size(), 2u);
    EXPECT_EQ(store.feedback.front(), "legacy|key");
}

TEST_F(ShortcutCardModelTest, SavingIntoADisabledProfileEnablesItWithoutCountingAsCreated) {
    Store store{configWith({profile("*", {}), profile("org.example.editor", {}, false)})};
    const auto outcome = save(candidate(), {"Reopen", "UR", true, false}, store.access());
    const auto& receipt = std::get<SavedShortcutGestureReceipt>(*outcome);
    EXPECT_FALSE(receipt.createdProfile);
    // Index 1 is the profile that was there before; it is switched on in place, and the receipt
    // names its id.
    EXPECT_TRUE(store.stored.profiles[1].isEnabled);
    EXPECT_EQ(receipt.profileID, store.stored.profiles[1].id);
}

TEST_F(ShortcutCardModelTest, TakenStrokeIsRefusedUnlessReplacingIsAllowedThenTheFirstUserIsReplaced) {
    const auto first = strokeRule("Find", "UR");
    const auto other = strokeRule("Other", "D");
    Store store{configWith({profile("*", {}), profile("org.example.editor", {first, other})})};
    const auto refused = save(candidate(), {"Reopen", "UR", true, false}, store.access());
    EXPECT_EQ(std::get<ConfigurationEditError>(*refused), ConfigurationEditError::duplicatePattern("UR"));
    EXPECT_EQ(store.writes, 0);
    EXPECT_TRUE(store.feedback.empty());

    // Same stroke in arrow spelling: it has to be recognised as the taken UR and is stored as
    // "UR".
    const auto replaced = save(candidate(), {"Reopen", "↑→", true, true}, store.access());
    const auto& receipt = std::get<SavedShortcutGestureReceipt>(*replaced);
    EXPECT_EQ(receipt.replacedRule, first);
    const auto& rules = store.stored.profiles[1].rules;
    ASSERT_EQ(rules.size(), 2u);
    // The replaced rule is removed and the new one appended, so {Find, Other} becomes {Other,
    // Reopen} and `other` moves to index 0.
    EXPECT_EQ(rules[0], other);
    EXPECT_EQ(rules[1].id, receipt.savedRule.id);
    EXPECT_EQ(rules[1].pattern, "UR");
}

TEST_F(ShortcutCardModelTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        AppConfig config;
        ShortcutGestureCandidate candidate;
        SaveRequest request;
        // When set, `Store` returns this error from its write; when empty, `save` has to find the
        // reason itself.
        std::optional<ConfigurationEditError> storeRefusal;
        ConfigurationEditError expected;
    };
    // Sends the candidate's shortcut by a different stroke, L against UR, so the refusal comes
    // from the shortcut and not from the stroke. The expected message names where the rule lives
    // and shows L as "←".
    const auto bound = strokeRule("Reopen", "L", cmdT);
    const std::vector<Case> cases = {
        {"global without a global profile", configWith({profile("org.other", {})}), candidate(), {"N", "UR", false, false}, std::nullopt,
         ConfigurationEditError::targetRemoved},
        {"our own application", configWith({profile("*", {})}), candidate(std::string(ApplicationIdentity::bundleIdentifier)),
         {"N", "UR", true, false}, std::nullopt, ConfigurationEditError::invalidApplication},
        {"a stored configuration that changed", configWith({profile("*", {})}), candidate(), {"N", "UR", true, false},
         ConfigurationEditError::conflict, ConfigurationEditError::conflict},
        {"a failed write", configWith({profile("*", {})}), candidate(), {"N", "UR", true, false}, ConfigurationEditError::persistenceFailed,
         ConfigurationEditError::persistenceFailed},
        {"a shortcut some rule already sends", configWith({profile("*", {bound})}), candidate(), {"N", "UR", false, false}, std::nullopt,
         ConfigurationEditError::prerequisiteFailed("Gesture set · Global · Reopen (←)")},
    };
    for (const auto& c : cases) {
        Store store{c.config};
        store.refusal = c.storeRefusal;
        // A full copy, so a change anywhere in the configuration would show, not just one in the
        // profiles.
        const auto before = store.stored;
        const auto outcome = save(c.candidate, c.request, store.access());
        ASSERT_TRUE(outcome) << c.name;
        const auto* error = std::get_if<ConfigurationEditError>(&*outcome);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
        EXPECT_EQ(store.stored, before) << c.name;
        EXPECT_TRUE(store.feedback.empty()) << c.name;
    }
    Store store{configWith({profile("*", {})})};
    // A blank name or an unusable stroke gives no outcome rather than an error, unlike the cases
    // above.
    EXPECT_FALSE(save(candidate(), {"  ", "UR", true, false}, store.access()));
    EXPECT_FALSE(save(candidate(), {"N", "UU", true, false}, store.access()));
}

TEST_F(ShortcutCardModelTest, PreviewFallsBackToTheCommandTitleAndSourceLineSkipsEmptyItems) {
    // The typed name is trimmed first; if nothing remains, the command title stands in for it.
    EXPECT_EQ(previewRule(candidate(), "  ", "UR").name, "Reopen Tab");
    EXPECT_EQ(previewRule(candidate(), " Mine ", "UR").name, "Mine");
    auto c = candidate();
    // A blank rationale, and a menu path that holds nothing but the title itself: the line must
    // neither leave a gap between two separators nor repeat the title.
    c.rationale = "  ";
    c.menuPath = {"Reopen Tab"};
    const auto line = sourceLine(c, "Reopen Tab");
    EXPECT_EQ(line.find(" ·  · "), std::string::npos);
    EXPECT_EQ(line.find("Reopen Tab"), std::string::npos) << line;
}

} // namespace
} // namespace morvane::app
