/*
 * Checks which name a gesture rule shows and how the rule tells a typed name from an automatic
 * one. A custom name is shown nearly as stored, a built-in name is translated from any language it
 * was stored in, and a blank name is replaced by one made from the action, pattern and gesture
 * type. When a rule is made without a known origin, inferNameIsCustom compares the name with the
 * texts the program could have produced. Many expected texts are read through L10n::tr or the
 * language tables, so those checks do not depend on the interface language.
 */
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// The origin is passed as a definite true or false, so no inference runs and the tests control it
// directly.
GestureRule named(std::string name, bool custom, ActionModel action = ActionModel::shortcut({{KeyModifier::command}, 33, "["}),
                  std::string pattern = "L") {
    GestureType type = GestureType::mouseStroke(pattern);
    return GestureRule::make(UUID::random(), std::move(name), std::move(pattern), std::move(type), std::move(action), true, custom);
}

// A missing key gives an empty string, which lets the callers decide whether to skip a check or
// fail.
std::string tableText(const LocalizationData::Dictionary& table, std::string_view key) {
    const auto found = table.find(key);
    return found == table.end() ? std::string() : std::string(found->second);
}

} // namespace

TEST(GestureRuleNaming, ShownNames) {
    EXPECT_EQ(named("  Mine  ", true).localizedName(), "  Mine  ") << "custom names are shown as stored";
    const GestureRule blank = named("   ", true);
    EXPECT_EQ(blank.localizedName(), GestureRule::autoDisplayName(blank.action, blank.pattern, blank.gestureType));
    // A Japanese built-in text is recognised by its content and shown in the current language.
    EXPECT_EQ(named("戻る", false).localizedName(), L10n::tr("rule.back"));
    EXPECT_EQ(named("网页后退", true).localizedName(), "网页后退");
    // The override character reverses what follows it, so this name would appear to end in
    // "exe.pdf". The escape takes exactly four hex digits, so the f after it belongs to the text.
    EXPECT_EQ(named("invoice\u202Efdp.exe", true).localizedName(), "invoicefdp.exe") << "an override in a name is not shown";

    const std::string quickBack = tableText(LocalizationData::zhHansStrings(), "gesture_editor.v2.qa.back");
    // If the same text were also a built-in rule name, another key could claim it, so the check
    // applies only to a text that belongs to the quick action alone.
    if (!quickBack.empty() && !LocalizationData::isBuiltInDefaultRuleName(quickBack)) {
        EXPECT_EQ(named(quickBack, false).localizedName(), L10n::tr("gesture_editor.v2.qa.back"));
    }
}

TEST(GestureRuleNaming, AutomaticNames) {
    // The pattern is shown as its symbol inside the format. With an empty pattern, as in the next
    // check, only the action's own name is left.
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::shellScript("ls"), "circle", std::nullopt),
              L10n::tr("gestures.modal.default_name_format", "⭕"));
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::shellScript("ls"), "", std::nullopt), ActionModel::shellScript("ls").displayName());
    // The trackpad type decides the name, and the pattern "L" is passed over.
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::shellScript("ls"), "L", GestureType::trackpadTap(2)),
              GestureType::trackpadTap(2).displayName());
    // This chord is a known quick action and takes its name. Adding Option below makes it an
    // ordinary chord, written in a fixed order with Command shown as Ctrl.
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 17, "T"}), "L", std::nullopt),
              L10n::tr("gesture_editor.v2.qa.reopen_tab"));
    const ShortcutAction threeModifiers{{KeyModifier::command, KeyModifier::shift, KeyModifier::option}, 17, "T"};
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::shortcut(threeModifiers), "L", std::nullopt), "Ctrl+Alt+Shift+T");
    EXPECT_EQ(GestureRule::autoDisplayName(ActionModel::ai(AIActionType::customPrompt, "  explain  "), "L", std::nullopt), "explain");
}

// A name made from a chord reads as the desktop writes it; one stored with the chord's symbols
// (before names took the desktop's text) is still automatic, and shown the same way.
TEST(GestureRuleNaming, ChordNamesReadAsTheDesktopWritesThem) {
    const ShortcutAction open{{KeyModifier::command}, 31, "o"};
    const ActionModel action = ActionModel::shortcut(open);
    EXPECT_EQ(GestureRule::autoDisplayName(action, "", std::nullopt), "Ctrl+O");
    for (const char* stored : {"Ctrl+O", "⌘O", "ctrl+o"}) {
        // Read from a file without its name's origin, the origin is inferred.
        const GestureRule read = GestureRule::make(UUID::random(), stored, "UD", GestureType::mouseStroke("UD"), action, true, std::nullopt);
        EXPECT_FALSE(read.nameIsCustom) << stored;
        EXPECT_EQ(read.localizedName(), "Ctrl+O") << stored;
    }
}

TEST(GestureRuleNaming, LookupTablesGiveATextToTheKeyThatSortsFirst) {
    const std::string closeAll = tableText(LocalizationData::enStrings(), "close_scope.all_windows.title");
    // Two keys that share one English text; a table that lost either fails here.
    ASSERT_FALSE(closeAll.empty()) << "the English table lost close_scope.all_windows.title";
    // The premise of the test: both keys must share one text for the tie to exist. The map from
    // text to key can hold one of them, and "close_scope" sorts before "rule", so the result does
    // not depend on the order the table is read in.
    ASSERT_EQ(closeAll, tableText(LocalizationData::enStrings(), "rule.close_all_windows"));
    EXPECT_EQ(GestureRule::legacyRuleTextKeys().at(closeAll), "close_scope.all_windows.title");
    for (const auto& [text, key] : GestureRule::quickActionTextKeys()) EXPECT_TRUE(key.starts_with("gesture_editor.v2.qa.")) << text;
}

TEST(GestureRuleNaming, InferredOrigins) {
    const GestureType circle = GestureType::mouseStroke("CIRCLE");
    const ActionModel script = ActionModel::shellScript("ls");
    // The name is built from the Chinese table whatever language is active, since a stored name
    // may come from a time when another one was set.
    const std::string chineseFormat = tableText(LocalizationData::zhHansStrings(), "gestures.modal.default_name_format");
    if (!chineseFormat.empty()) {
        const std::array<LocalizedArgument, 1> argument{LocalizedArgument(std::string("⭕"))};
        EXPECT_FALSE(GestureRule::inferNameIsCustom(SafeLocalizedFormat::format(chineseFormat, argument), "CIRCLE", circle, script));
    }
    const std::string windowPrefix = tableText(LocalizationData::enStrings(), "action.prefix.window");
    const std::string leftHalf = tableText(LocalizationData::enStrings(), "action.window.left_half");
    if (!windowPrefix.empty() && !leftHalf.empty()) {
        const std::array<LocalizedArgument, 1> argument{LocalizedArgument(leftHalf)};
        EXPECT_FALSE(GestureRule::inferNameIsCustom(SafeLocalizedFormat::format(windowPrefix, argument), "UL",
                                                    GestureType::mouseStroke("UL"), ActionModel::window(WindowActionType::leftHalf)));
    }
    const ShortcutAction save{{KeyModifier::command}, 1, "s"};
    std::string lowered = save.displayString();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of non-ASCII text can be.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(GestureRule::inferNameIsCustom(lowered, "UD", GestureType::mouseStroke("UD"), ActionModel::shortcut(save)));
    EXPECT_FALSE(GestureRule::inferNameIsCustom(" \n ", "UD", GestureType::mouseStroke("UD"), ActionModel::shortcut(save)));
    // The text means going back while the action saves. A built-in name counts as automatic by its
    // text alone, even if the action does not fit it.
    EXPECT_FALSE(GestureRule::inferNameIsCustom("后退", "L", GestureType::mouseStroke("L"), ActionModel::shortcut(save)));
    EXPECT_TRUE(GestureRule::inferNameIsCustom("Save my novel", "UD", GestureType::mouseStroke("UD"), ActionModel::shortcut(save)));
}
