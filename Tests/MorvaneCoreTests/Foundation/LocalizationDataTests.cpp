/*
 * Checks how default rule names are recognised and shown in the chosen language, and how a percent
 * sign in a stored text reaches the reader. The tests go through the shared manager, so the
 * fixture installs a temporary defaults store before any language change and puts the earlier
 * language back afterwards. Tests whose result depends on the language set it themselves first.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace morvane {
namespace {

// These read the compiled tables and the shared manager, as the rule model does.
class LocalizationDataTests : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The shared manager persists through the live environment: keep it out of the user's files.
        platform::UserDefaults::installStandard(std::make_shared<platform::UserDefaults>("fenro", directory_.path()));
        // The texts these tests read: a table that lost one fails here instead of passing quietly.
        ASSERT_TRUE(LocalizationData::enStrings().contains("rule.back")) << "the English table lost rule.back";
        ASSERT_TRUE(LocalizationData::enStrings().contains("report.period.30d")) << "the English table lost report.period.30d";
        previous_ = LocalizationManager::shared().currentLanguage();
    }
    void TearDown() override {
        // This still persists and may post an announcement, so it comes before the temporary
        // defaults are removed, and the loop is drained so that nothing posted here runs in a
        // later test.
        LocalizationManager::shared().setLanguage(previous_);
        loop().runUntilIdle();
        platform::UserDefaults::installStandard(nullptr);
        VirtualTimeTest::TearDown();
    }

private:
    testing::TemporaryDirectory directory_;
    // A failed assertion in SetUp leaves this value in place, and TearDown still runs and restores
    // it.
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(LocalizationDataTests, TellsDefaultRuleNamesFromCustomOnes) {
    const auto& en = LocalizationData::enStrings();
    // Blank names count as default, and outer white space is ignored. The rest must match a whole
    // name of some language exactly, so "back" and "Back to work" are custom.
    const struct {
        std::string name;
        bool isDefault;
    } cases[] = {
        {"", true},
        {" \t\n ", true},
        {"  Back \n", true},
        {"后退", true},
        {"戻る", true},
        {std::string(en.at("rule.window_maximize")), true},
        {std::string(LocalizationData::jaStrings().at("rule.quit_app")), true},
        {"Back to work", false},
        {"back", false},
        {"My rule", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizationData::isBuiltInDefaultRuleName(c.name), c.isDefault) << '"' << c.name << '"';
    }
}

TEST_F(LocalizationDataTests, ShowsDefaultRuleNamesInTheCurrentLanguage) {
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    EXPECT_EQ(LocalizationData::localizedRuleName("Back", "L"), LocalizationData::jaStrings().at("rule.back"));
    EXPECT_EQ(LocalizationData::localizedRuleName("后退", ""), LocalizationData::jaStrings().at("rule.back"));
    // Recognition trims the name but this lookup does not: one leading space is enough for the
    // name to come back unchanged.
    EXPECT_EQ(LocalizationData::localizedRuleName(" Back", "L"), " Back");
    EXPECT_EQ(LocalizationData::localizedRuleName("Mine", "L"), "Mine");
}

TEST_F(LocalizationDataTests, APercentSignShowsOnceWithAndWithoutArguments) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const std::string stored(LocalizationData::enStrings().at("report.period.30d"));
    // Without a percent sign before a space in the stored text, the two checks below would prove
    // nothing.
    ASSERT_NE(stored.find("% "), std::string::npos);
    EXPECT_EQ(L10n::tr("report.period.30d"), "Last 30 Days Real Activity (100% Local)");
    // The surplus argument must be ignored, not taken up by the percent sign.
    EXPECT_EQ(L10n::tr("report.period.30d", "unused"), "Last 30 Days Real Activity (100% Local)");
    EXPECT_EQ(L10n::tr("teaching.trigger.hold_with_side_format", "Right Mouse", "Back"), "Hold Right Mouse (or Back)");
    EXPECT_EQ(L10n::tr("no.such.key"), "no.such.key");
}

} // namespace
} // namespace morvane
