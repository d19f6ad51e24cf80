// The walkthrough's language pop-up and switches over the real configuration store, with the
// program's own walkthrough environment: a choice made while the store cannot be written is said
// on the spot and is stored by itself once the store can be written again; it is never dropped.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingDeviceTestView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace morvane::app::testing {
namespace {

// Each test drives a real walkthrough window over a real configuration manager and compares what
// the person sees with what reached the file. SetUp builds the state first, then the environment
// that reads it, then the window. A refusal comes either from a second SQLite connection holding
// the write lock or from the fixture's failWrites and failCode. It is then lifted, and the loop
// and write queue are run until the "general" session holds neither drafts nor failures.
class OnboardingSettingsStoreTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        // The program's own configuration environment, its language following what is applied
        // (a stored language put back would show at once).
        state.reset();
        auto options = stateOptions(false);
        options.configuration = AppConfigurationEnvironment::over(*manager);
        makeState(std::move(options));
        // The lambda reads the state member at each call, so it hands out whatever state the
        // fixture holds at that moment.
        auto env = OnboardingWindowController::Environment::live([this] { return state; });
        env.defaults = &defaults_;
        env.startsTimers = false;
        // The login item itself is not the point here: it follows the switch.
        env.loginState = [this] { return loginItem_ ? LoginItemState::enabled : LoginItemState::disabled; };
        // It reports success each time, so an alert in the launch at login row comes from the
        // configuration write and not from the login item.
        env.setLogin = [this](bool on) -> std::expected<void, std::string> {
            loginItem_ = on;
            return {};
        };
        controller_ = std::make_unique<OnboardingWindowController>(nullptr, std::move(env));
        controller_->showWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first: its environment calls back into this fixture and points at
        // defaults_, and the base teardown follows.
        controller_.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // Picks a language as a person would. setCurrentIndex alone does not emit activated, which Qt
    // keeps for user interaction, so the signal is emitted by hand, after the index is set so that
    // both agree. A failed assertion here leaves only this function; the calling test goes on.
    void choose(AppLanguage language) {
        auto* popup = controller_->languagePopup();
        const int index = popup->findData(QString::fromStdString(std::string(app_language::toString(language))));
        ASSERT_GE(index, 0);
        popup->setCurrentIndex(index);
        emit popup->activated(index);
        QApplication::processEvents();
    }
    std::vector<AlertPresenter::Alert> alerts() const { return windows.alerts->openAlerts(); }

    // Declared before defaults_, whose initializer needs the folder's path; controller_ comes
    // after both and is therefore destroyed before them.
    morvane::testing::TemporaryDirectory folder_;
    platform::UserDefaults defaults_{"fenro", folder_.path()};
    std::unique_ptr<OnboardingWindowController> controller_;
    bool loginItem_ = false;
};

TEST_F(OnboardingSettingsStoreTest, AChoiceTheStoreRefusesIsSaidAndStoredOnceTheStoreCanBeWritten) {
    struct Row {
        const char* name;
        bool realLock;
        // The localization key of the message the alert must carry.
        const char* waiting;
    };
    const Row rows[] = {
        {"another program holds the write lock", true, "config.save.held_elsewhere_waiting"},
        {"the disk is full", false, "config.save.disk_full_waiting"},
    };
    AppLanguage wanted = AppLanguage::en;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Alternates so that each row asks for something new: en gives ja in the first row, and ja
        // gives zhHans in the second.
        wanted = wanted == AppLanguage::ja ? AppLanguage::zhHans : AppLanguage::ja;
        const AppLanguage before = storedInFile().general.appLanguage;
        // Choosing the language already stored would write nothing, and then there would be no
        // refusal to wait for.
        ASSERT_NE(before, wanted);
        sqlite3* holder = nullptr;
        if (row.realLock) {
            ASSERT_EQ(sqlite3_open((directory / "settings.sqlite3").c_str(), &holder), SQLITE_OK);
            // IMMEDIATE takes the write lock at once, while a plain BEGIN would lock nothing
            // before its first statement. Nothing is changed under it, so the later COMMIT only
            // gives the lock back.
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            failCode = SQLITE_FULL;
            failWrites = true;
        }
        // Counted before the choice, so the wait below ends on a new alert and not on one already
        // open.
        const std::size_t alertsBefore = alerts().size();
        choose(wanted);
        ASSERT_TRUE(waitFor([&] { return alerts().size() > alertsBefore; })) << "the refusal is said on the walkthrough";
        const auto said = alerts().back();
        EXPECT_EQ(said.message, L10n::tr(row.waiting));
        EXPECT_EQ(said.informativeText, L10n::tr("general.language.title") + ": " + app_language::displayName(wanted));
        EXPECT_EQ(storedInFile().general.appLanguage, before);
        // The walkthrough keeps the person's choice while the store cannot be written.
        for (int step = 0; step < 8; ++step) {
            // One turn runs the loop, finishes the queued writes, then runs what those left on the
            // loop. Eight turns of 0.25 cover 2 in all.
            loop().runFor(0.25);
            ConfigurationWriteClient::writeQueue().drain();
            loop().runUntilIdle();
            // Checked on every turn, so that even a brief return to the old language is caught.
            EXPECT_EQ(LocalizationManager::shared().currentLanguage(), wanted);
        }
        EXPECT_EQ(storedInFile().general.appLanguage, before);
        // Null in the disk-full row, where no second connection was opened.
        if (holder) {
            sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        failWrites = false;
        // Once the store can be written, the choice is stored without anything more from the person.
        const auto general = state->settingsSession("general");
        // Stops as soon as drafts and failures are both empty, and after 20 turns at the latest,
        // so a choice that is never stored fails the expectations below instead of hanging the
        // test.
        for (int step = 0; step < 20 && !(general->drafts().empty() && general->failures().empty()); ++step) {
            loop().runFor(0.25);
            ConfigurationWriteClient::writeQueue().drain();
            loop().runUntilIdle();
        }
        EXPECT_TRUE(general->drafts().empty());
        EXPECT_TRUE(general->failures().empty());
        EXPECT_EQ(storedInFile().general.appLanguage, wanted);
        EXPECT_EQ(manager->config().general.appLanguage, wanted);
        EXPECT_EQ(controller_->languagePopup()->currentData().toString().toStdString(), app_language::toString(wanted));
        // Answers alerts until none takes an answer, so the next row starts without this row's.
        while (windows.alerts->answer(0)) {
        }
    }
}

// A choice the store takes is stored at once and says nothing; the language already stored is
// not written again, and the texts still follow it.
TEST_F(OnboardingSettingsStoreTest, AChoiceTheStoreTakesIsStoredAtOnceWithoutAWord) {
    choose(AppLanguage::zhHant);
    ASSERT_TRUE(waitFor([&] { return storedInFile().general.appLanguage == AppLanguage::zhHant; }));
    settle();
    // Looked at only after settling, so an alert that comes late counts too.
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(state->settingsSession("general")->drafts().empty());
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::zhHant);

    // Changes the shown language alone; the file still holds zhHant. The next choice therefore has
    // texts to change but nothing to store.
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const int writes = databaseWrites;
    choose(AppLanguage::zhHant);
    settle();
    EXPECT_EQ(databaseWrites, writes) << "the stored language is not written again";
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::zhHant);
    EXPECT_EQ(controller_->stepCounterLabel()->text().toStdString(), L10n::tr("onboarding.progress", 1, 6));
}

// Every switch of the walkthrough: refused by the store, it says so at once and keeps its state,
// and the setting is stored by itself once the store can be written; taken, it says nothing.
TEST_F(OnboardingSettingsStoreTest, ASwitchTheStoreRefusesIsSaidAndStoredOnceTheStoreCanBeWritten) {
    struct Row {
        const char* name;
        // Counted from zero, so 5 is the sixth step.
        int step;
        const char* titleKey;
        std::function<ModernToggleRow*(OnboardingWindowController&)> row;
        // Returns a reference into the configuration it is given, so one function serves the
        // stored and the live values. It needs a named, non-const object, hence the local copies
        // below.
        std::function<bool&(AppConfig&)> field;
    };
    const auto deviceRow = [](const char* identifier) {
        return [identifier](OnboardingWindowController& c) -> ModernToggleRow* {
            // A null from here, or from findChild when no row has that name, is caught by the
            // assertion on toggle.
            if (!c.deviceTestView()) return nullptr;
            c.deviceTestView()->selectMode(0, false);
            return c.deviceTestView()->findChild<ModernToggleRow*>(QString::fromLatin1(identifier));
        };
    };
    const Row rows[] = {
        {"the action hint switch", 5, "general.hud.title", [](OnboardingWindowController& c) { return c.hudRow(); },
         [](AppConfig& c) -> bool& { return c.general.showActionHUD; }},
        {"the launch at login switch", 5, "general.login.title", [](OnboardingWindowController& c) { return c.loginRow(); },
         [](AppConfig& c) -> bool& { return c.general.launchAtLogin; }},
        {"the smooth scrolling switch", 3, "general.mouse_scroll_smooth.title", deviceRow("onboarding.v2.toggle.smooth_scroll"),
         [](AppConfig& c) -> bool& { return c.general.enableSmoothMouseScrolling; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The step is shown before its row is looked up, because the device row's finder needs the
        // device view to be there.
        controller_->showStep(row.step);
        QApplication::processEvents();
        ModernToggleRow* toggle = row.row(*controller_);
        ASSERT_TRUE(toggle);
        AppConfig stored = storedInFile();
        const bool before = row.field(stored);
        // The switch must start out agreeing with the file, or one click would not lead to
        // !before.
        ASSERT_EQ(toggle->toggleSwitch()->isChecked(), before);
        failCode = SQLITE_FULL;
        failWrites = true;
        const std::size_t alertsBefore = alerts().size();
        QTest::mouseClick(toggle->toggleSwitch(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return alerts().size() > alertsBefore; })) << "the refusal is said on the walkthrough";
        const auto said = alerts().back();
        EXPECT_EQ(said.message, L10n::tr("config.save.disk_full_waiting"));
        // The title only has to appear somewhere in the text; the rest of the wording is left
        // open.
        EXPECT_NE(said.informativeText.find(L10n::tr(row.titleKey)), std::string::npos) << said.informativeText;
        // Read again, since field looks into this copy and the earlier one would still show the
        // value from before the click.
        stored = storedInFile();
        EXPECT_EQ(row.field(stored), before);
        EXPECT_EQ(toggle->toggleSwitch()->isChecked(), !before) << "the switch keeps the person's choice";
        failWrites = false;
        const auto general = state->settingsSession("general");
        for (int step = 0; step < 20 && !(general->drafts().empty() && general->failures().empty()); ++step) {
            loop().runFor(0.25);
            ConfigurationWriteClient::writeQueue().drain();
            loop().runUntilIdle();
        }
        EXPECT_TRUE(general->drafts().empty());
        EXPECT_TRUE(general->failures().empty());
        stored = storedInFile();
        EXPECT_EQ(row.field(stored), !before);
        AppConfig live = manager->config();
        EXPECT_EQ(row.field(live), !before);
        // The check for no open alerts at the end of the row needs this row's refusal cleared
        // away.
        while (windows.alerts->answer(0)) {
        }
        // Taken at once: stored without a word.
        QTest::mouseClick(toggle->toggleSwitch(), Qt::LeftButton);
        // The second click goes back to the starting value: with before false, the first click
        // stored true and this one stores false. The file is read anew at each poll.
        EXPECT_TRUE(waitFor([&] {
            AppConfig now = storedInFile();
            return row.field(now) == before;
        }));
        settle();
        EXPECT_TRUE(alerts().empty());
    }
}

} // namespace
} // namespace morvane::app::testing
