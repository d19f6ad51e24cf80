// A settings change that lost every race against another process's commits: once that process
// stops, the change is written by itself (a little later, on top of what the other one stored),
// without the person clicking anything; meanwhile the failure says why.
#include "MorvaneApp/AppState/Settings/WindowSnapPageState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "StoreSessionFixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <vector>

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

// Another writer that keeps winning for longer than a few quick retries (as a second program
// syncing for ten seconds), while the person clicks the same switch four more times: no click is
// lost (the last one is what ends up stored), every refusal says why, and once the other writer
// stops the change goes through within a second or two, without a click.
TEST_F(StoreSessionTest, AChangeOutlastedByAnotherWriterAndClickedAgainGoesThroughOnceItStops) {
    using SteadyClock = std::chrono::steady_clock;
    state.reset();
    auto options = stateOptions(false);
    options.configuration = environment();
    const auto writerStops = SteadyClock::now() + std::chrono::seconds(9);
    std::optional<SteadyClock::time_point> lastInterloper;
    int attempts = 0;
    const auto later = options.configuration.compareAndSaveLater;
    options.configuration.compareAndSaveLater = [&, later](const AppConfig& expected, const AppConfig& updated, auto completion) {
        ++attempts;
        if (SteadyClock::now() < writerStops) {
            writeElsewhere([](AppConfig& config) { config.general.windowSnapGap += 1; });
            lastInterloper = SteadyClock::now();
        }
        later(expected, updated, std::move(completion));
    };
    makeState(std::move(options));
    auto switcher = state->settingsSession("switcher");
    auto field = SettingFields::forKey<bool>("windowSwitcherThumbnails");
    ASSERT_TRUE(field);
    const bool initial = manager->config().windowSwitcher.showThumbnails;
    std::vector<bool> answers;
    const auto click = [&](bool value) {
        switcher->submit({{"windowSwitcherThumbnails", *Change::make<bool>(nullptr, *field, value, "windowSwitcherThumbnails", std::nullopt)}},
                         false, [&](bool saved) { answers.push_back(saved); });
        ASSERT_TRUE(waitFor([&] { return !switcher->inFlight(); }));
        for (const auto& [key, text] : switcher->failures()) EXPECT_FALSE(text.empty()) << key << " was refused without a reason";
    };
    click(!initial);
    ASSERT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(switcher->failures().at("windowSwitcherThumbnails"), L10n::tr("settings.save.conflict"));
    // Four more clicks on the switch, a little apart; the last one leaves it on the opposite of
    // where it started.
    bool value = !initial;
    for (int more = 0; more < 4; ++more) {
        loop().runFor(0.3);
        value = !value;
        click(value);
    }
    const bool wanted = value;
    ASSERT_NE(wanted, initial);
    const auto settled = [&] { return switcher->drafts().empty() && switcher->failures().empty(); };
    while (!settled() && SteadyClock::now() < writerStops + std::chrono::seconds(6)) {
        loop().runFor(0.05);
        for (const auto& [key, text] : switcher->failures()) EXPECT_FALSE(text.empty()) << key << " was refused without a reason";
    }
    ASSERT_TRUE(settled()) << attempts << " attempts; still pending a few seconds after the other writer stopped";
    ASSERT_TRUE(lastInterloper);
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - *lastInterloper).count(), 2.5);
    EXPECT_EQ(storedInFile().windowSwitcher.showThumbnails, wanted);
    EXPECT_EQ(storedInFile().general.windowSnapGap, manager->config().general.windowSnapGap);
}

// While a change that lost its races waits for its retry, the page still shows the person's
// choice, not the value stored before it: a switch that flipped back would take the next click
// as asking for the same value again, and that click would look ignored.
TEST_F(StoreSessionTest, AChangeWaitingForItsRetryStillShowsAsThePersonsChoice) {
    state.reset();
    auto options = stateOptions(false);
    options.configuration = environment();
    // Another writer commits before each attempt of the first write (the write and its two
    // retries), then stops.
    int interlopers = 3;
    const auto later = options.configuration.compareAndSaveLater;
    options.configuration.compareAndSaveLater = [&, later](const AppConfig& expected, const AppConfig& updated, auto completion) {
        if (interlopers-- > 0) writeElsewhere([](AppConfig& config) { config.general.windowSnapGap += 1; });
        later(expected, updated, std::move(completion));
    };
    makeState(std::move(options));
    auto window = state->settingsSession("window");
    auto field = SettingFields::forKey<bool>("enableAnywhereWindowDrag");
    ASSERT_TRUE(field);
    const bool wanted = !manager->config().general.enableAnywhereWindowDrag;
    std::vector<bool> answers;
    window->submit({{"enableAnywhereWindowDrag", *Change::make<bool>(nullptr, *field, wanted, "enableAnywhereWindowDrag", std::nullopt)}},
                   false, [&](bool saved) { answers.push_back(saved); });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    ASSERT_EQ(answers, std::vector<bool>{false});
    ASSERT_EQ(window->failures().at("enableAnywhereWindowDrag"), L10n::tr("settings.save.conflict"));
    EXPECT_TRUE(window->hasPendingWrite("enableAnywhereWindowDrag"));
    EXPECT_EQ(WindowSnapPageState::displayed(manager->config().general, window.get(), nullptr).enableAnywhereWindowDrag, wanted);
    // The retry, a quarter of a second later, goes through.
    const auto settled = [&] { return window->drafts().empty() && window->failures().empty(); };
    for (int step = 0; step < 20 && !settled(); ++step) {
        loop().runFor(0.25);
        ASSERT_TRUE(waitFor([&] { return !window->inFlight(); }));
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(storedInFile().general.enableAnywhereWindowDrag, wanted);
}

// While another program holds the store's write lock (far longer than one write waits for it),
// or the disk is full, a click is refused with its cause, the page keeps showing the person's
// choice, and once the lock goes (or there is room) the change is stored by itself.
TEST_F(StoreSessionTest, AChangeRefusedByAHeldLockOrAFullDiskSaysWhyAndIsStoredOnceThatPasses) {
    struct Row {
        const char* name;
        bool realLock;
        const char* text;
    };
    const Row rows[] = {
        {"another program holds the write lock", true, "config.save.held_elsewhere_waiting"},
        {"the disk is full", false, "config.save.disk_full_waiting"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = state->settingsSession("window");
        auto field = SettingFields::forKey<bool>("enableAnywhereWindowDrag");
        ASSERT_TRUE(field);
        const bool wanted = !manager->config().general.enableAnywhereWindowDrag;
        sqlite3* holder = nullptr;
        if (row.realLock) {
            ASSERT_EQ(sqlite3_open((directory / "settings.sqlite3").c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            failCode = SQLITE_FULL;
            failWrites = true;
        }
        std::vector<bool> answers;
        window->submit({{"enableAnywhereWindowDrag", *Change::make<bool>(nullptr, *field, wanted, "enableAnywhereWindowDrag", std::nullopt)}},
                       false, [&](bool saved) { answers.push_back(saved); });
        ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
        EXPECT_EQ(answers, std::vector<bool>{false});
        ASSERT_TRUE(window->failures().contains("enableAnywhereWindowDrag"));
        EXPECT_EQ(window->failures().at("enableAnywhereWindowDrag"), L10n::tr(row.text));
        // Still the person's choice while it waits, through a retry that is refused again.
        for (int step = 0; step < 12; ++step) {
            loop().runFor(0.25);
            ASSERT_TRUE(waitFor([&] { return !window->inFlight(); }));
            EXPECT_TRUE(window->hasPendingWrite("enableAnywhereWindowDrag"));
            EXPECT_EQ(WindowSnapPageState::displayed(manager->config().general, window.get(), nullptr).enableAnywhereWindowDrag, wanted);
        }
        if (holder) {
            sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        failWrites = false;
        failCode = 0;
        const auto settled = [&] { return window->drafts().empty() && window->failures().empty(); };
        for (int step = 0; step < 40 && !settled(); ++step) {
            loop().runFor(0.25);
            ASSERT_TRUE(waitFor([&] { return !window->inFlight(); }));
        }
        ASSERT_TRUE(settled()) << "still pending after the cause went";
        EXPECT_EQ(storedInFile().general.enableAnywhereWindowDrag, wanted);
    }
}

} // namespace
} // namespace morvane::app::testing
