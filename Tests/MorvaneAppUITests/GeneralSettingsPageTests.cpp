// The General page offscreen over the real configuration store: its switches, sliders and
// presets land in the store (read back through the manager), the journal confirmation declined
// writes nothing, and the launch-at-login switch writes and removes the autostart entry.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include <QCheckBox>

#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class GeneralSettingsPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        effects = GeneralSettingsEffects::live(nullptr);
        effects.confirmJournalClear = [this] {
            ++confirmations;
            return confirmAnswer;
        };
        effects.clearJournal = [this](std::function<void(bool)> done) {
            ++clears;
            done(clearSucceeds);
        };
        effects.stopScrollInterpolation = [this] { ++stops; };
    }
    void TearDown() override {
        page.reset();
        (void)platform::AutostartEntry::disable();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    void open(GeneralPageScope scope, int width = 720) {
        GeneralSettingsPage::Options options;
        options.effects = effects;
        options.makeBackupCard = [](QWidget* parent) {
            BackupCardConfiguration c;
            c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
            return new BackupCardView(c, ConfigurationTransferIO{}, parent);
        };
        options.recentApplication = [this] { return recent; };
        options.applicationPicker = ApplicationPickerClient{[this](HostWindowID, const std::string&, std::function<void(ApplicationPickerOutcome)> done) {
            done(pickerAnswer);
            return ApplicationPickerOperation{[] {}};
        }};
        page = std::make_unique<GeneralSettingsPage>(state, scope, options);
        page->resize(width, 640);
        page->show();
        QApplication::processEvents();
    }
    void flip(std::string_view key) {
        auto* row = page->toggleRow(key);
        ASSERT_NE(row, nullptr) << key;
        auto* knob = row->toggleSwitch();
        QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
    }
    GeneralSettings stored() { return manager->config().general; }

    GeneralSettingsEffects effects;
    std::unique_ptr<GeneralSettingsPage> page;
    int confirmations = 0, clears = 0, stops = 0;
    bool confirmAnswer = false, clearSucceeds = true;
    std::optional<ApplicationSelection> recent;
    ApplicationPickerOutcome pickerAnswer = ApplicationPickerOutcome::cancelled();
};

TEST_F(GeneralSettingsPageTest, SwitchesSlidersAndPresetsLandInTheStore) {
    open(GeneralPageScope::all);
    const bool sound = stored().soundFeedback;
    flip("soundFeedback");
    ASSERT_TRUE(waitFor([&] { return stored().soundFeedback != sound && !page->edits()->hasPendingWrite("soundFeedback"); }));
    EXPECT_EQ(page->toggleRow("soundFeedback")->toggleSwitch()->isOn(), !sound) << "the switch shows the saved value";

    // The pointer-speed slider stores its value to 0.05; the scroll-speed slider to 0.1.
    page->sliderRow("externalMousePointerSpeed")->onValueChanged(1.234);
    page->sliderRow("smoothScrollSpeed")->onValueChanged(1.26);
    ASSERT_TRUE(waitFor([&] { return stored().externalMousePointerSpeed == 1.25 && stored().smoothScrollSpeed == 1.3; }));

    // A feel preset stores its distance, and the distance moves the segment and its description.
    page->feelPresetSegment()->onSegmentPressed(2);
    ASSERT_TRUE(waitFor([&] { return stored().minStrokeDistance == 42; }));
    settle();
    EXPECT_EQ(page->feelPresetSegment()->selectedSegment(), 2);
    EXPECT_EQ(page->feelPresetDescLabel()->text().toStdString(), L10n::tr("general.feel.desc_steady"));
    page->trailPresetSegment()->onSegmentPressed(0);
    ASSERT_TRUE(waitFor([&] { return stored().trailWidth == 2.5; }));

    // A swatch stores its colour text; the stored colour selects that swatch.
    QTest::mouseClick(page->colorButtons()[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().trailColorHex == "#AF52DE"; }));
    settle();
    EXPECT_TRUE(page->colorButtons()[2]->isSwatchSelected());
    EXPECT_FALSE(page->colorButtons()[0]->isSwatchSelected());

    // The trigger pop-up stores its case.
    page->triggerChanged(1);
    ASSERT_TRUE(waitFor([&] { return stored().triggerButton == TriggerButtonType::middleMouse; }));
    page->triggerChanged(99);
    settle();
    EXPECT_EQ(stored().triggerButton, TriggerButtonType::middleMouse) << "an index outside the list writes nothing";

    // Smooth scrolling off: saved, then the interpolation stops.
    writeElsewhere([](AppConfig& c) { c.general.enableSmoothMouseScrolling = true; });
    settle();
    flip("enableSmoothMouseScrolling");
    ASSERT_TRUE(waitFor([&] { return !stored().enableSmoothMouseScrolling && stops == 1; }));
}

TEST_F(GeneralSettingsPageTest, DecliningTheJournalConfirmationKeepsItOnAndWritesNothing) {
    writeElsewhere([](AppConfig& c) { c.general.enableBehaviorJournal = true; });
    settle();
    open(GeneralPageScope::all);
    auto* knob = page->toggleRow("enableBehaviorJournal")->toggleSwitch();
    ASSERT_TRUE(knob->isOn());
    const int writes = databaseWrites;
    confirmAnswer = false;
    flip("enableBehaviorJournal");
    settle();
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(knob->isOn()) << "the switch is put back";
    EXPECT_TRUE(stored().enableBehaviorJournal);
    EXPECT_EQ(databaseWrites, writes) << "nothing written";
    EXPECT_EQ(clears, 0);

    // Confirmed, the journal is switched off and cleared after the save; a failed clear shows on
    // the save strip while the setting stays off.
    confirmAnswer = true;
    clearSucceeds = false;
    flip("enableBehaviorJournal");
    ASSERT_TRUE(waitFor([&] { return !stored().enableBehaviorJournal && clears == 1 && page->edits()->failures().contains("enableBehaviorJournal"); }));
    EXPECT_EQ(page->edits()->failures().at("enableBehaviorJournal"), L10n::tr("settings.journal.clear_failed"));
    EXPECT_TRUE(page->feedback()->isVisible());
}

TEST_F(GeneralSettingsPageTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
    ASSERT_TRUE(platform::AutostartEntry::disable());
    open(GeneralPageScope::systemPreferences);
    auto* knob = page->toggleRow("launchAtLogin")->toggleSwitch();
    EXPECT_FALSE(knob->isOn());
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return platform::Files::exists(platform::AutostartEntry::path()); }));
    settle();
    EXPECT_TRUE(knob->isOn());
    EXPECT_FALSE(page->edits()->draftValue<bool>("launchAtLogin")) << "the draft settles once the entry reports it";
    EXPECT_FALSE(stored().launchAtLogin) << "the state lives in the entry, not the configuration";

    // Hidden by the desktop's own tool: the page follows the entry.
    ASSERT_TRUE(platform::Files::replaceAtomically(platform::AutostartEntry::path(), "[Desktop Entry]\nHidden=true\n"));
    page->syncCommittedControls();
    EXPECT_FALSE(knob->isOn());
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return currentLoginItemState() == LoginItemState::enabled; }));
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return !platform::Files::exists(platform::AutostartEntry::path()); }));
    settle();
    EXPECT_FALSE(knob->isOn());
}

TEST_F(GeneralSettingsPageTest, ScopesShowTheirCardsAndKeepTheirSectionsFolded) {
    open(GeneralPageScope::triggerAndFeedback, 360);
    EXPECT_NE(page->card(GeneralCard::top), nullptr);
    EXPECT_NE(page->card(GeneralCard::stroke), nullptr);
    EXPECT_EQ(page->card(GeneralCard::excludedApps), nullptr);
    // Below 368 points the content keeps 320 points.
    EXPECT_EQ(page->card(GeneralCard::stroke)->width(), 320);
    EXPECT_TRUE(page->triggerPopUp()->isVisible());
    EXPECT_FALSE(page->languagePopUp()->isVisible()) << "the compact top card shows the trigger row only";
    auto* distance = page->sliderRow("minStrokeDistance");
    EXPECT_FALSE(distance->isVisible()) << "fine-tune sliders start folded";
    // The settings search opens the folded section before it looks for the slider.
    EXPECT_TRUE(revealSettingsSearchTarget(std::string("general.minStrokeDistance"), page.get()));
    EXPECT_TRUE(page->isStrokeAdvancedExpanded());
    EXPECT_TRUE(distance->isVisible());
    EXPECT_TRUE(revealSettingsSearchTarget(std::string("general.minStrokeDistance"), page.get())) << "an open section stays open";
    EXPECT_TRUE(page->isStrokeAdvancedExpanded());

    // The width slider itself, moved to its end, stores 10 and moves the thickness segment.
    auto* width = page->sliderRow("trailWidth")->slider();
    width->setFocus();
    QTest::keyClick(width, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return stored().trailWidth == 10; }));
    settle();
    EXPECT_EQ(page->trailPresetSegment()->selectedSegment(), 2);
    EXPECT_FALSE(page->toggleRow("soundFeedback")->isVisible());
    page->prepareToRevealSearchTarget(page->toggleRow("soundFeedback"));
    EXPECT_TRUE(page->isFeedbackAdvancedExpanded());
    EXPECT_TRUE(page->toggleRow("soundFeedback")->isVisible());

    // The document is never shorter than the viewport.
    page.reset();
    open(GeneralPageScope::systemPreferences, 1200);
    EXPECT_EQ(page->card(GeneralCard::top)->width(), 960) << "from 1008 points up the content stays 960 wide";
    EXPECT_GE(page->documentView()->height(), 640 - 1);
    EXPECT_FALSE(page->toggleRow("enableBehaviorJournal")->isVisible());
    page->toggleLearningAdvancedDisclosure();
    EXPECT_TRUE(page->toggleRow("enableBehaviorJournal")->isVisible());
    EXPECT_FALSE(page->manageShortcutRecordsButton()->isVisible()) << "no manager to open: its button stays out";
    EXPECT_TRUE(page->clearClickCoachHistoryButton()->isVisible());
}

TEST_F(GeneralSettingsPageTest, ClickCoachingOffDisablesTheHintsSwitch) {
    writeElsewhere([](AppConfig& c) {
        c.general.enablePassiveClickCoach = false;
        c.general.showClickCoachHints = true;
    });
    settle();
    open(GeneralPageScope::all);
    auto* hints = page->toggleRow("showClickCoachHints");
    EXPECT_FALSE(hints->toggleSwitch()->isOn());
    EXPECT_FALSE(hints->toggleSwitch()->isEnabled());
    EXPECT_EQ(hints->toolTip().toStdString(), L10n::tr("general.click_coach_hints.requires_learning"));
}

TEST_F(GeneralSettingsPageTest, ExcludedApplicationsAreAddedGivenPoliciesAndRemoved) {
    // The desktop knows the application by its entry: the list shows the entry's name.
    const auto entry = platform::SystemInfo::dataHome() / "applications" / "org.example.game.desktop";
    ASSERT_TRUE(platform::Files::createDirectories(entry.parent_path()));
    ASSERT_TRUE(platform::Files::replaceAtomically(entry, "[Desktop Entry]\nType=Application\nName=Game Studio\nExec=game\n"));
    open(GeneralPageScope::excludedApps);
    EXPECT_FALSE(page->addRecentButton()->isEnabled()) << "no other application used yet";
    page->addFrontmostAppClicked();
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.no_recent"));

    pickerAnswer = ApplicationPickerOutcome::selected({"org.example.game", "Game"});
    QTest::mouseClick(page->chooseAppButton(), Qt::LeftButton);
    ASSERT_EQ(stored().ignoredBundleIdentifiers, std::vector<std::string>{"org.example.game"});
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.added", std::string("Game")));
    EXPECT_TRUE(page->chooseAppButton()->isEnabled());
    // The new row is selected: every feature is paused (no policy stored), block-all is applied.
    EXPECT_EQ(page->excludedList()->selectedRow(), 0);
    EXPECT_TRUE(page->policyCheck(AppExclusionFeature::mouseGestures)->isChecked());
    EXPECT_FALSE(page->blockAllButton()->isEnabled());
    EXPECT_FALSE(page->policyHintLabel()->isVisible());
    ASSERT_EQ(page->excludedList()->rowCount(), 1);
    EXPECT_EQ(page->excludedList()->rows()[0].name.toStdString(), "Game Studio");
    EXPECT_EQ(page->excludedList()->rows()[0].toolTip.toStdString(), "Game Studio (org.example.game)");
    EXPECT_EQ(page->excludedList()->rows()[0].summary.toStdString(), L10n::tr("general.ignored_apps.summary.all"));
    EXPECT_EQ(page->ignoredPolicyTitle()->text().toStdString(), L10n::tr("general.ignored_apps.policy.title", std::string("Game Studio")));

    const int writes = databaseWrites;
    recent = ApplicationSelection{"org.example.game", "Game"};
    page->updateRecentApplication();
    page->addFrontmostAppClicked();
    EXPECT_EQ(databaseWrites, writes) << "an application already listed writes nothing";
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.already_added", std::string("Game")));

    // Unticking a box keeps that feature running; the game preset; block-all removes the entry.
    page->policyCheck(AppExclusionFeature::scrollInversion)->click();
    EXPECT_TRUE(stored().policyForIgnoredIdentifier("org.example.game").isGameKeepScrollInversion());
    EXPECT_FALSE(page->gamePresetButton()->isEnabled()) << "the game preset is what is stored";
    for (AppExclusionFeature f : allAppExclusionFeatures) {
        if (page->policyCheck(f)->isChecked()) page->policyCheck(f)->click();
    }
    EXPECT_TRUE(stored().policyForIgnoredIdentifier("org.example.game").isEmpty());
    EXPECT_TRUE(page->policyHintLabel()->isVisible());
    QTest::mouseClick(page->blockAllButton(), Qt::LeftButton);
    EXPECT_TRUE(stored().ignoredAppPolicies.empty()) << "block-all is stored as no entry";

    // Removing drops the application and its policy, whatever the policy key's letter case.
    writeElsewhere([](AppConfig& c) { c.general.ignoredAppPolicies["ORG.EXAMPLE.GAME"] = AppExclusionPolicy::gameKeepScrollInversion(); });
    settle();
    page->updateIgnoredAppsEmptyState(std::string("org.example.game"));
    QTest::mouseClick(page->removeAppButton(), Qt::LeftButton);
    EXPECT_TRUE(stored().ignoredBundleIdentifiers.empty());
    EXPECT_TRUE(stored().ignoredAppPolicies.empty());
    EXPECT_FALSE(page->removeAppButton()->isEnabled());

    // The switches of the card write through the session.
    const bool bypass = stored().enableWebCanvasSmartBypass;
    flip("enableWebCanvasSmartBypass");
    ASSERT_TRUE(waitFor([&] { return stored().enableWebCanvasSmartBypass != bypass; }));

    pickerAnswer = ApplicationPickerOutcome::invalid();
    QTest::mouseClick(page->chooseAppButton(), Qt::LeftButton);
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), localizedMessage(ConfigurationEditError::invalidApplication));
    (void)platform::Files::remove(entry);
}

TEST_F(GeneralSettingsPageTest, TheSettingsWindowShowsTheGeneralPagesInPlaceOfThePlaceholders) {
    registerGeneralSettingsPages();
    {
        SettingsWindow window(state);
        window.show();
        QApplication::processEvents();
        window.switchTo(NavSpace::mouseScroll, 1, false);
        auto* trigger = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->pageScope(), GeneralPageScope::triggerAndFeedback);
        window.switchTo(NavSpace::mouseScroll, 2, false);
        ASSERT_NE(qobject_cast<GeneralSettingsPage*>(window.currentPage()), nullptr);
        EXPECT_EQ(qobject_cast<GeneralSettingsPage*>(window.currentPage())->pageScope(), GeneralPageScope::excludedApps);
        window.switchTo(NavSpace::more, 0, false);
        ASSERT_NE(qobject_cast<GeneralSettingsPage*>(window.currentPage()), nullptr);
        EXPECT_EQ(qobject_cast<GeneralSettingsPage*>(window.currentPage())->pageScope(), GeneralPageScope::systemPreferences);
        window.switchTo(NavSpace::mouseScroll, 0, false);
        EXPECT_EQ(qobject_cast<GeneralSettingsPage*>(window.currentPage()), nullptr) << "mouse and scroll is still to come";
        // A search result on a folded section opens it.
        for (const auto& entry : SettingsSearchEntry::catalogue()) {
            if (entry.anchorID != std::optional<std::string>("general.enableBehaviorJournal")) continue;
            window.openSearchResult(entry);
            QApplication::processEvents();
            auto* system = qobject_cast<GeneralSettingsPage*>(window.currentPage());
            ASSERT_NE(system, nullptr);
            EXPECT_TRUE(system->isLearningAdvancedExpanded());
        }
    }
    for (auto page : {SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

} // namespace
} // namespace morvane::app::testing
