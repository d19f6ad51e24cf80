// A settings change that lost every race against another process's commits: once that process
// stops, the change is written by itself (a little later, on top of what the other one stored),
// without the person clicking anything; meanwhile the failure says why.
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "StoreSessionFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

using Change = SettingsEditSession::Change;

TEST_F(StoreSessionTest, AChangeLostToAnotherWritersCommitsIsWrittenOnceThatWriterStops) {
    state.reset();
    auto options = stateOptions(false);
    options.configuration = environment();
    // Another writer commits before each of the first four attempts (one more than the write's
    // own retries), then stops.
    int interlopers = 4;
    int attempts = 0;
    const auto later = options.configuration.compareAndSaveLater;
    options.configuration.compareAndSaveLater = [&, later](const AppConfig& expected, const AppConfig& updated, auto completion) {
        ++attempts;
        if (interlopers-- > 0) writeElsewhere([](AppConfig& config) { config.general.windowSnapGap += 1; });
        later(expected, updated, std::move(completion));
    };
    makeState(std::move(options));
    auto switcher = state->settingsSession("switcher");
    const bool wanted = !manager->config().windowSwitcher.showThumbnails;
    auto field = SettingFields::forKey<bool>("windowSwitcherThumbnails");
    ASSERT_TRUE(field);
    std::vector<bool> answers;
    switcher->submit({{"windowSwitcherThumbnails", *Change::make<bool>(nullptr, *field, wanted, "windowSwitcherThumbnails", std::nullopt)}},
                     false, [&](bool saved) { answers.push_back(saved); });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    // The first write gave up, saying why.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(switcher->failures().at("windowSwitcherThumbnails"), L10n::tr("settings.save.conflict"));
    // Then it went through by itself, keeping what the other writer stored.
    const auto settled = [&] { return switcher->drafts().empty() && switcher->failures().empty(); };
    for (int step = 0; step < 40 && !settled(); ++step) {
        loop().runFor(0.25);
        ASSERT_TRUE(waitFor([&] { return !switcher->inFlight(); }));
    }
    ASSERT_TRUE(settled()) << attempts << " attempts";
    EXPECT_GT(attempts, 3);
    EXPECT_EQ(storedInFile().windowSwitcher.showThumbnails, wanted);
    EXPECT_EQ(storedInFile().general.windowSnapGap, manager->config().general.windowSnapGap);
}

} // namespace
} // namespace morvane::app::testing
