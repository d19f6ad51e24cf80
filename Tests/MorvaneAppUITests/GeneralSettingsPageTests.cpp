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
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include <QCheckBox>
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"
#include <gtest/gtest.h>

#include <algorithm>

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
        options.hotCornerDetector = HotCornerConflictDetector{[this] { ++hotCornerReads; }, [this](std::string_view key) -> std::optional<std::int64_t> {
                                                                  const auto found = hotCorners.find(std::string(key));
                                                                  if (found == hotCorners.end()) return std::nullopt;
                                                                  return found->second;
                                                              }};
        options.currentDesktop = desktop;
        options.launchSettingsTool = [this](const CornerControls::SettingsTool& tool) {
            launched.push_back(tool);
            return launchSucceeds;
        };
        options.copyText = [this](const QString& text) { copied = text; };
        options.editSideButtonAction = [this](int button, const std::optional<ActionModel>&) {
            editedButtons.push_back(button);
            return customAction;
        };
        options.showControlCentre = [this] { ++cardsShown; };
        options.quit = [this] { ++quits; };
        options.cardStandsInForTray = [this] { return noTray; };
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
    int cardsShown = 0, quits = 0;
    bool noTray = false;
    bool confirmAnswer = false, clearSucceeds = true;
    std::optional<ApplicationSelection> recent;
    ApplicationPickerOutcome pickerAnswer = ApplicationPickerOutcome::cancelled();
    // The desktop's hot corners in the detector's numbers, by preference key.
    std::map<std::string, std::int64_t> hotCorners;
    int hotCornerReads = 0;
    std::string desktop = "KDE";
    std::vector<CornerControls::SettingsTool> launched;
    bool launchSucceeds = false;
    QString copied;
    std::vector<int> editedButtons;
    std::optional<ActionModel> customAction;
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

TEST_F(GeneralSettingsPageTest, AnEffectRunsOnlyOnceItsWriteIsSaved) {
    writeElsewhere([](AppConfig& c) {
        c.general.enableSmoothMouseScrolling = true;
        c.general.enableBehaviorJournal = true;
    });
    settle();
    open(GeneralPageScope::all);
    confirmAnswer = true;
    const struct {
        std::string_view key;
        const int* runs;
        // A switched-off journal pauses at once, whatever the write's outcome.
        bool shownAfterFailure;
    } cases[] = {{"enableSmoothMouseScrolling", &stops, true}, {"enableBehaviorJournal", &clears, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        auto* knob = page->toggleRow(c.key)->toggleSwitch();
        ASSERT_TRUE(knob->isOn());
        const int before = *c.runs;
        failWrites = true;
        flip(c.key);
        ASSERT_TRUE(waitFor([&] { return page->edits()->failures().contains(std::string(c.key)); }));
        settle();
        EXPECT_EQ(*c.runs, before) << "a refused write runs no effect";
        EXPECT_EQ(knob->isOn(), c.shownAfterFailure);
        EXPECT_EQ(page->edits()->privacyPauseMessage().has_value(), !c.shownAfterFailure);
        failWrites = false;
        ASSERT_TRUE(page->edits()->retryFailed());
        ASSERT_TRUE(waitFor([&] { return *c.runs == before + 1; }));
        settle();
        EXPECT_FALSE(knob->isOn());
    }
}

TEST_F(GeneralSettingsPageTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
    ASSERT_TRUE(platform::AutostartEntry::disable());
    open(GeneralPageScope::systemPreferences);
    auto* knob = page->toggleRow("launchAtLogin")->toggleSwitch();
    EXPECT_FALSE(knob->isOn());
    // A configuration that arrives with the flag set (an import, a restored backup) leaves the
    // entry alone, and the switch keeps showing the entry.
    writeElsewhere([](AppConfig& c) { c.general.launchAtLogin = true; });
    settle();
    state->applyStoredConfiguration();
    page->syncCommittedControls();
    EXPECT_FALSE(platform::Files::exists(platform::AutostartEntry::path()));
    EXPECT_FALSE(knob->isOn());
    writeElsewhere([](AppConfig& c) { c.general.launchAtLogin = false; });
    settle();
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return platform::Files::exists(platform::AutostartEntry::path()); }));
    settle();
    EXPECT_TRUE(knob->isOn());
    EXPECT_FALSE(page->edits()->draftValue<bool>("launchAtLogin")) << "the draft settles once the entry reports it";
    EXPECT_FALSE(stored().launchAtLogin) << "the state lives in the entry, not the configuration";

    // Hidden by the desktop's own tool: the page follows the entry once the person comes back.
    ASSERT_TRUE(platform::Files::replaceAtomically(platform::AutostartEntry::path(), "[Desktop Entry]\nHidden=true\n"));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(knob->isOn()) << "nothing is read while the program is away";
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(knob->isOn());
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return currentLoginItemState() == LoginItemState::enabled; }));
    flip("launchAtLogin");
    ASSERT_TRUE(waitFor([&] { return !platform::Files::exists(platform::AutostartEntry::path()); }));
    settle();
    EXPECT_FALSE(knob->isOn());
}

// Tab goes through General & Backup as it stands on the screen, its learning options open or
// closed: never from a control to one wholly above it.
TEST_F(GeneralSettingsPageTest, TabFollowsTheScreenOrderOfGeneralAndBackup) {
    open(GeneralPageScope::systemPreferences);
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "learning options shown" : "learning options hidden");
        if (expanded) {
            auto* disclosure = page->findChild<QAbstractButton*>(QStringLiteral("general.disclosure.learning"));
            ASSERT_TRUE(disclosure);
            disclosure->click();
            QApplication::processEvents();
            ASSERT_TRUE(page->toggleRow("enableBehaviorJournal")->isVisible());
        }
        std::vector<QWidget*> controls;
        for (auto* w : page->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !w->focusProxy()) controls.push_back(w);
        ASSERT_GT(controls.size(), 6u);
        // The chain from the topmost control, through every one of the page's.
        QWidget* first = *std::ranges::min_element(controls, {}, [&](QWidget* w) { return w->mapTo(page.get(), QPoint()).y(); });
        std::vector<QWidget*> chain{first};
        for (QWidget* w = first->nextInFocusChain(); w != first && chain.size() < controls.size(); w = w->nextInFocusChain())
            if (std::ranges::find(controls, w) != controls.end()) chain.push_back(w);
        ASSERT_EQ(chain.size(), controls.size());
        const auto frame = [&](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint()), w->size()); };
        const auto name = [](QWidget* w) {
            const QString text = qobject_cast<QAbstractButton*>(w) ? static_cast<QAbstractButton*>(w)->text() : QString();
            return (w->objectName() + QLatin1Char(' ') + text + QLatin1Char(' ') + w->accessibleName()).toStdString();
        };
        for (std::size_t i = 0; i < chain.size(); ++i)
            for (std::size_t j = i + 1; j < chain.size(); ++j)
                EXPECT_GE(frame(chain[j]).bottom(), frame(chain[i]).top()) << name(chain[j]) << " comes after " << name(chain[i]) << ", below it";
    }
}

// The settings window closed, the program runs on: General & Backup says where its card is (the
// tray, or its small window on a desktop without one) and holds the ways to the card and to Quit.
TEST_F(GeneralSettingsPageTest, GeneralAndBackupOffersTheCardAndQuit) {
    for (const bool withoutTray : {false, true}) {
        SCOPED_TRACE(withoutTray ? "no tray" : "a tray");
        noTray = withoutTray;
        cardsShown = quits = 0;
        open(GeneralPageScope::systemPreferences, 720);
        auto* show = page->findChild<QAbstractButton*>(QStringLiteral("general.showControlCentre"));
        auto* quit = page->findChild<QAbstractButton*>(QStringLiteral("general.quit"));
        ASSERT_TRUE(show && quit);
        EXPECT_TRUE(show->isVisibleTo(page.get()) && quit->isVisibleTo(page.get()));
        EXPECT_EQ(quit->text().toStdString(), L10n::tr("status_bar.quit"));
        EXPECT_EQ(page->backgroundSubtitle()->text().toStdString(),
                  L10n::tr(withoutTray ? "general.background.subtitle_window" : "general.background.subtitle_tray"));
        // Inside the top card, below the language, not over it.
        const QRect language = page->findChild<QWidget*>(QStringLiteral("general.language"))->geometry();
        EXPECT_GE(page->backgroundButtons()->geometry().top(), language.bottom());
        EXPECT_LE(page->backgroundButtons()->geometry().right(), page->card(GeneralCard::top)->width());
        QTest::mouseClick(show, Qt::LeftButton);
        settle();
        EXPECT_EQ(cardsShown, 1);
        QTest::mouseClick(quit, Qt::LeftButton);
        settle();
        EXPECT_EQ(quits, 1);
    }
    // The other scopes show no such row.
    open(GeneralPageScope::triggerAndFeedback, 720);
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("general.quit")));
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
    // A program the identity table knows is stored under the identifier the configuration knows it
    // by: it is named by its desktop entry here, not by that identifier.
    const std::string terminal = "com.apple.Terminal";
    const auto* terminalRow = platform::ApplicationIdentityTable::shared().row(terminal);
    ASSERT_TRUE(terminalRow && !terminalRow->desktopEntries.empty());
    const auto terminalEntry = entry.parent_path() / (terminalRow->desktopEntries.front() + ".desktop");
    ASSERT_TRUE(platform::Files::replaceAtomically(terminalEntry, "[Desktop Entry]\nType=Application\nName=Console Here\nExec=console\n"));
    open(GeneralPageScope::excludedApps);
    EXPECT_FALSE(page->addRecentButton()->isEnabled()) << "no other application used yet";
    page->addFrontmostAppClicked();
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.no_recent"));

    pickerAnswer = ApplicationPickerOutcome::selected({"org.example.game", "Game"});
    {
        // While the write waits the list already shows the draft.
        WriteQueueGate gate;
        QTest::mouseClick(page->chooseAppButton(), Qt::LeftButton);
        EXPECT_EQ(page->excludedList()->rowCount(), 1);
        EXPECT_TRUE(stored().ignoredBundleIdentifiers.empty());
    }
    ASSERT_TRUE(waitFor([&] { return stored().ignoredBundleIdentifiers == std::vector<std::string>{"org.example.game"}; }));
    settle();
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
    ASSERT_TRUE(waitFor([&] { return stored().policyForIgnoredIdentifier("org.example.game").isGameKeepScrollInversion(); }));
    settle();
    EXPECT_FALSE(page->gamePresetButton()->isEnabled()) << "the game preset is what is stored";
    for (AppExclusionFeature f : allAppExclusionFeatures) {
        if (page->policyCheck(f)->isChecked()) page->policyCheck(f)->click();
    }
    ASSERT_TRUE(waitFor([&] { return stored().policyForIgnoredIdentifier("org.example.game").isEmpty(); }));
    settle();
    EXPECT_TRUE(page->policyHintLabel()->isVisible());
    QTest::mouseClick(page->blockAllButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().ignoredAppPolicies.empty(); })) << "block-all is stored as no entry";
    settle();

    // Removing drops the application and its policy, whatever the policy key's letter case.
    writeElsewhere([](AppConfig& c) { c.general.ignoredAppPolicies["ORG.EXAMPLE.GAME"] = AppExclusionPolicy::gameKeepScrollInversion(); });
    settle();
    page->updateIgnoredAppsEmptyState(std::string("org.example.game"));
    QTest::mouseClick(page->removeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().ignoredBundleIdentifiers.empty(); }));
    settle();
    EXPECT_TRUE(stored().ignoredAppPolicies.empty());
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.removed"));
    EXPECT_FALSE(page->removeAppButton()->isEnabled());

    // The switches of the card write through the session.
    const bool bypass = stored().enableWebCanvasSmartBypass;
    flip("enableWebCanvasSmartBypass");
    ASSERT_TRUE(waitFor([&] { return stored().enableWebCanvasSmartBypass != bypass; }));

    pickerAnswer = ApplicationPickerOutcome::invalid();
    QTest::mouseClick(page->chooseAppButton(), Qt::LeftButton);
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), localizedMessage(ConfigurationEditError::invalidApplication));

    writeElsewhere([&](AppConfig& c) { c.general.ignoredBundleIdentifiers = {terminal}; });
    settle();
    page->updateIgnoredAppsEmptyState(terminal);
    ASSERT_EQ(page->excludedList()->rowCount(), 1);
    EXPECT_EQ(page->excludedList()->rows()[0].name.toStdString(), "Console Here");
    EXPECT_EQ(page->excludedList()->rows()[0].toolTip.toStdString(), "Console Here (" + terminal + ")");
    (void)platform::Files::remove(entry);
    (void)platform::Files::remove(terminalEntry);
}

TEST_F(GeneralSettingsPageTest, AFailedExcludedListWriteShowsOnTheSaveLineAndPutsTheListBack) {
    open(GeneralPageScope::excludedApps);
    failWrites = true;
    pickerAnswer = ApplicationPickerOutcome::selected({"org.example.editor", "Editor"});
    QTest::mouseClick(page->chooseAppButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !page->edits()->failures().empty(); }));
    settle();
    EXPECT_TRUE(stored().ignoredBundleIdentifiers.empty());
    EXPECT_EQ(page->excludedList()->rowCount(), 0) << "the list shows what is stored again";
    EXPECT_TRUE(page->ignoredStatusLabel()->color() == ModernTheme::accentRedText());
    EXPECT_FALSE(page->edits()->pendingChangeDescriptions().empty()) << "the save line names the failed edit";

    // Retry from the save line writes it once the store accepts again.
    failWrites = false;
    ASSERT_TRUE(page->edits()->retryFailed());
    ASSERT_TRUE(waitFor([&] { return stored().ignoredBundleIdentifiers == std::vector<std::string>{"org.example.editor"}; }));
    settle();
    EXPECT_EQ(page->excludedList()->rowCount(), 1);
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
        auto* mouse = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(mouse, nullptr);
        EXPECT_EQ(mouse->pageScope(), GeneralPageScope::mouseAndScroll);
        EXPECT_NE(mouse->card(GeneralCard::sideButtons), nullptr);
        // In the window the learning row offers the learned-shortcut manager.
        window.switchTo(NavSpace::more, 0, false);
        auto* more = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(more, nullptr);
        if (!more->isLearningAdvancedExpanded()) more->toggleLearningAdvancedDisclosure();
        EXPECT_TRUE(more->manageShortcutRecordsButton()->isVisible());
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
    for (auto page : {SettingsSearchPage::mouseScroll, SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

TEST_F(GeneralSettingsPageTest, ThePageRebuiltForANewLanguageStillHearsItsSession) {
    // A new language rebuilds the page on screen; the old one goes a turn later and must not
    // take the session's callback from its replacement, or a failed write there is never shown.
    registerGeneralSettingsPages();
    {
        SettingsWindow window(state);
        window.show();
        QApplication::processEvents();
        window.switchTo(NavSpace::more, 0, false);
        auto* before = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(before, nullptr);
        QPointer<GeneralSettingsPage> old(before);
        const int ja = int(std::ranges::find(app_language::allCases, AppLanguage::ja) - app_language::allCases.begin());
        before->languagePopUp()->setCurrentIndex(ja);
        emit before->languagePopUp()->activated(ja);
        ASSERT_TRUE(waitFor([&] { return stored().appLanguage == AppLanguage::ja; }));
        settle();
        // What the live configuration environment does with a saved language.
        LocalizationManager::shared().setLanguage(stored().appLanguage);
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return old.isNull();
        }));
        settle();
        auto* rebuilt = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(rebuilt, nullptr);
        ASSERT_NE(rebuilt->toggleRow("enableGlobalEmergencyShortcuts"), nullptr);
        const bool storedOn = stored().enableGlobalEmergencyShortcuts;

        failWrites = true;
        auto* knob = rebuilt->toggleRow("enableGlobalEmergencyShortcuts")->toggleSwitch();
        QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
        ASSERT_TRUE(waitFor([&] { return !rebuilt->edits()->failures().empty(); }));
        settle();
        EXPECT_EQ(stored().enableGlobalEmergencyShortcuts, storedOn);
        EXPECT_EQ(knob->isOn(), storedOn) << "the switch shows what is stored again";
        EXPECT_TRUE(rebuilt->feedback()->isVisibleTo(rebuilt)) << "the save line offers retry";
        failWrites = false;
        rebuilt->edits()->discardFailed();
    }
    for (auto page : {SettingsSearchPage::mouseScroll, SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

// ---- Mouse and scroll ---------------------------------------------------------------------------

class GeneralMouseScopeTest : public GeneralSettingsPageTest {
protected:
    void takeCorner(ScreenCorner corner, std::int64_t action = 2) { hotCorners[std::string(dockCornerPreferenceKey(corner))] = action; }
    void storeCorners(bool enabled, CornerScrollPreferences corners) {
        writeElsewhere([&](AppConfig& c) {
            c.general.enableEdgeScrollControl = enabled;
            c.general.cornerScroll = corners;
        });
    }
    static void choose(QComboBox* popup, int index) {
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
};

TEST_F(GeneralMouseScopeTest, CornerSwitchesPopUpsAndTheZoneSliderLandInTheStore) {
    storeCorners(true, CornerScrollPreferences{});
    open(GeneralPageScope::mouseAndScroll);
    EXPECT_NE(page->card(GeneralCard::sideButtons), nullptr);
    EXPECT_EQ(page->card(GeneralCard::top), nullptr);
    ASSERT_TRUE(page->cornerPopUp(ScreenCorner::topLeft)->isVisible());
    EXPECT_EQ(page->cornerHintLabel()->text().toStdString(), L10n::tr("general.edge_scroll.empty_hint"));
    EXPECT_FALSE(page->cornerZoneSizeRow()->isVisible()) << "the zone size waits behind the disclosure";

    choose(page->cornerPopUp(ScreenCorner::bottomLeft), 2);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.bottomLeft == EdgeScrollAction::brightness; }));
    settle();
    EXPECT_EQ(page->cornerHintLabel()->text().toStdString(), L10n::tr("general.edge_scroll.brightness_hint"));

    // The classic preset writes the four corners; it then reads as applied and cannot be pressed again.
    QTest::mouseClick(page->cornerPresetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.isClassicPreset(); }));
    settle();
    EXPECT_EQ(page->cornerPresetButton()->text().toStdString(), L10n::tr("general.edge_scroll.preset_classic_applied"));
    EXPECT_FALSE(page->cornerPresetButton()->isEnabled());

    page->toggleMouseAdvancedDisclosure();
    ASSERT_TRUE(page->cornerZoneSizeRow()->isVisible());
    page->cornerZoneSizeRow()->onValueChanged(30);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 32; })) << "a multiple of 4";
    // By keyboard each arrow is one stored step of 4: a step of the slider's own would round back.
    settle();
    auto* zoneSlider = page->cornerZoneSizeRow()->slider();
    zoneSlider->setFocus();
    QTest::keyClick(zoneSlider, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 36; })) << stored().cornerScroll.cornerZoneSize;
    settle();
    QTest::keyClick(zoneSlider, Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 32; })) << stored().cornerScroll.cornerZoneSize;
    settle();
    QTest::mouseClick(page->cornerInvertCheck(), Qt::LeftButton, {}, QPoint(8, page->cornerInvertCheck()->height() / 2));
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.invertDirection; }));

    QTest::mouseClick(page->cornerClearButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !stored().cornerScroll.hasAnyConfiguredCorner(); }));
    EXPECT_EQ(stored().cornerScroll.cornerZoneSize, 32) << "turning all off leaves the zone size";

    // Corner scrolling off hides the whole section.
    flip("enableEdgeScrollControl");
    ASSERT_TRUE(waitFor([&] { return !stored().enableEdgeScrollControl; }));
    settle();
    EXPECT_FALSE(page->cornerPopUp(ScreenCorner::topLeft)->isVisible());
    EXPECT_FALSE(page->cornerConflictBanner()->isVisible());
}

TEST_F(GeneralMouseScopeTest, ConflictsWithTheDesktopsHotCornersAreShownAndAvoided) {
    storeCorners(true, CornerScrollPreferences::classicPreset());
    takeCorner(ScreenCorner::topRight, 4);
    open(GeneralPageScope::mouseAndScroll);
    auto* banner = page->cornerConflictBanner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->severity, HotCornerConflictSeverity::critical);
    EXPECT_EQ(banner->titleLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.title_critical"));
    ASSERT_TRUE(banner->autoAvoidButton()->isEnabled());
    QTest::mouseClick(banner->autoAvoidButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.topLeft == EdgeScrollAction::brightness; }));
    settle();
    EXPECT_EQ(stored().cornerScroll.topRight, EdgeScrollAction::none);
    EXPECT_EQ(stored().cornerScroll.bottomRight, EdgeScrollAction::volume) << "only this program's conflicting corner moved";
    EXPECT_EQ(page->cornerConflictFeedbackLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.avoided_success"));
    EXPECT_FALSE(banner->isVisible());

    // Every corner taken: the button is off and a forced click writes nothing.
    page.reset();
    storeCorners(true, CornerScrollPreferences::classicPreset());
    for (ScreenCorner c : allScreenCorners) takeCorner(c);
    open(GeneralPageScope::mouseAndScroll);
    ASSERT_TRUE(page->cornerConflictBanner()->isVisible());
    EXPECT_FALSE(page->cornerConflictBanner()->autoAvoidButton()->isEnabled());
    EXPECT_NE(page->cornerConflictBanner()->bodyLabel()->text().toStdString().find(L10n::tr("general.edge_scroll.hot_corner.all_occupied")),
              std::string::npos);
    page->autoAvoidCornerConflictsClicked();
    settle();
    EXPECT_TRUE(stored().cornerScroll.isClassicPreset());
    EXPECT_FALSE(page->edits()->hasPendingWrite("cornerScrollTopLeft"));

    // The desktop's settings tool is tried; when none starts, the steps go on the clipboard.
    QTest::mouseClick(page->cornerConflictBanner()->openSettingsButton(), Qt::LeftButton);
    ASSERT_FALSE(launched.empty());
    EXPECT_EQ(launched.front().executable, "systemsettings");
    EXPECT_EQ(copied.toStdString(), L10n::tr("general.edge_scroll.hot_corner.instruction"));
    EXPECT_EQ(page->cornerConflictFeedbackLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.open_settings_failed"));
    launched.clear();
    copied.clear();
    launchSucceeds = true;
    QTest::mouseClick(page->cornerConflictBanner()->openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(page->cornerConflictFeedbackLabel()->text().isEmpty()) << "an opened tool clears the error";
}

TEST_F(GeneralMouseScopeTest, TheDesktopsHotCornersAreReadOnShowingNotOnEveryChange) {
    storeCorners(true, CornerScrollPreferences::classicPreset());
    open(GeneralPageScope::mouseAndScroll);
    ASSERT_FALSE(page->cornerConflictBanner()->isVisible());
    const int reads = hotCornerReads;
    EXPECT_GE(reads, 1);
    for (int step = 0; step < 4; ++step) {
        page->cornerZoneSizeRow()->onValueChanged(20 + 4 * step);
        ASSERT_TRUE(waitFor([&] { return !page->edits()->inFlight() && page->edits()->queued().empty(); }));
        settle();
    }
    EXPECT_EQ(stored().cornerScroll.cornerZoneSize, 32);
    EXPECT_EQ(hotCornerReads, reads) << "slider steps read nothing from the desktop";

    // A corner taken meanwhile shows once the page is shown again.
    takeCorner(ScreenCorner::topRight, 4);
    page->hide();
    page->show();
    QApplication::processEvents();
    EXPECT_GT(hotCornerReads, reads);
    EXPECT_TRUE(page->cornerConflictBanner()->isVisible());
}

// On a desktop without an overview, the buttons' pop-ups show the overview as not available here,
// with the reason, and it cannot be chosen; the mouse preset leaves the thumb button unbound.
TEST_F(GeneralMouseScopeTest, TheOverviewIsShownUnavailableWhereTheDesktopHasNone) {
    // Stored where a desktop had one: it keeps its place and says why.
    writeElsewhere([](AppConfig& c) { c.sideButtons.button5Action = ActionModel::system(SystemActionType::missionControl); });
    open(GeneralPageScope::mouseAndScroll);
    const int overview = int(std::ranges::find(allSideButtonPresets, SideButtonPreset::missionControl) - allSideButtonPresets.begin());
    for (const int number : {2, 3, 4, 5}) {
        auto* popup = page->sideButtonPopUp(number);
        auto* items = qobject_cast<QStandardItemModel*>(popup->model());
        ASSERT_TRUE(items);
        EXPECT_FALSE(items->item(overview)->isEnabled()) << number;
        EXPECT_EQ(popup->itemData(overview, Qt::ToolTipRole).toString().toStdString(), L10n::tr("action.unavailable.overview"));
        EXPECT_EQ(popup->itemText(overview).toStdString(), L10n::tr("action.unavailable.menu_item", displayName(SideButtonPreset::missionControl)));
        EXPECT_TRUE(items->item(overview + 1)->isEnabled()) << "Show Desktop runs here";
    }
    EXPECT_EQ(page->sideButtonPopUp(5)->currentIndex(), overview);
    EXPECT_EQ(page->sideButtonPopUp(5)->toolTip().toStdString(), L10n::tr("action.unavailable.overview"));
    EXPECT_TRUE(page->sideButtonPopUp(4)->toolTip().isEmpty());
    QTest::mouseClick(page->sideButtonQuickPresetButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return manager->config().sideButtons.useButton5ForGesture; }));
    EXPECT_FALSE(manager->config().sideButtons.button5Action);
}

TEST_F(GeneralMouseScopeTest, SideButtonPopUpsChecksAndQuickPresetsLandInTheStore) {
    // A desktop with an overview, which the mouse preset binds to the thumb button.
    auto desktop = platform::VirtualDesktop::create();
    desktop->virtualSystemControl()->setSupported(platform::SystemControl::Command::showOverview, true);
    desktop->install();
    struct Bare {
        ~Bare() { platform::install({}); }
    } bare;
    open(GeneralPageScope::mouseAndScroll);
    const auto buttons = [&] { return manager->config().sideButtons; };
    choose(page->sideButtonPopUp(2), 3);
    ASSERT_TRUE(waitFor([&] { return buttons().preset(2) == SideButtonPreset::windowSwitcher; }));
    QTest::mouseClick(page->sideButtonGestureCheck(3), Qt::LeftButton, {}, QPoint(8, page->sideButtonGestureCheck(3)->height() / 2));
    ASSERT_TRUE(waitFor([&] { return buttons().useButton3ForGesture; }));

    // A quick preset replaces the whole mapping at once and is shown as the chosen one.
    QTest::mouseClick(page->sideButtonQuickPresetButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return buttons().useButton5ForGesture; }));
    EXPECT_FALSE(buttons().useButton3ForGesture);
    EXPECT_EQ(buttons().preset(5), SideButtonPreset::missionControl);
    EXPECT_TRUE(page->sideButtonQuickPresetButtons()[1]->isEmphasizedSelection());
    EXPECT_FALSE(page->sideButtonQuickPresetButtons()[0]->isEmphasizedSelection());
    settle();
    EXPECT_EQ(page->sideButtonPopUp(5)->currentIndex(), 4);
    EXPECT_TRUE(page->sideButtonGestureCheck(5)->isChecked());

    // Custom… asks for an action and writes it; cancelled, it leaves the stored one.
    customAction = ActionModel::system(SystemActionType::lockScreen);
    choose(page->sideButtonPopUp(4), 6);
    ASSERT_EQ(editedButtons, std::vector<int>{4});
    ASSERT_TRUE(waitFor([&] { return buttons().button4Action == customAction; }));
    settle();
    EXPECT_EQ(page->sideButtonPopUp(4)->currentIndex(), 6);
    EXPECT_EQ(page->sideButtonPopUp(4)->itemText(6).toStdString(), displayName(SideButtonPreset::custom) + " (" + customAction->displayName() + ")");
    EXPECT_EQ(page->sideButtonPopUp(2)->itemText(6).toStdString(), displayName(SideButtonPreset::custom));
    // Custom… while that button's write is still on its way opens nothing.
    choose(page->sideButtonPopUp(3), 0);
    ASSERT_TRUE(page->edits()->hasPendingWrite("sideButton3Action"));
    auto* items = qobject_cast<QStandardItemModel*>(page->sideButtonPopUp(3)->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(6)->isEnabled()) << "Custom… waits for the button's write";
    EXPECT_EQ(items->item(6)->toolTip().toStdString(), L10n::tr("settings.save.working"));
    choose(page->sideButtonPopUp(3), 6);
    EXPECT_EQ(editedButtons, std::vector<int>{4});
    ASSERT_TRUE(waitFor([&] { return buttons().preset(3) == SideButtonPreset::passthrough; }));
    customAction.reset();
    choose(page->sideButtonPopUp(2), 6);
    settle();
    EXPECT_EQ(buttons().preset(2), SideButtonPreset::windowSwitcher);
    EXPECT_EQ(page->sideButtonPopUp(2)->currentIndex(), 3) << "the pop-up returns to what is stored";
}

// Each card's (i) answers the question its card raises, in this desktop's words.
TEST_F(GeneralMouseScopeTest, TheSideButtonsAndBackupHelpAnswerTheQuestionsOfTheirCards) {
    open(GeneralPageScope::all);
    struct Row {
        const char* topic;
        const char* title;
        std::vector<const char*> bodyHolds;
    };
    const Row rows[] = {
        // The numbers are the ones the rows and the detector show; the X server's own follow.
        {"side_buttons", "Which physical buttons are these?",
         {"Middle Button", "Thumb Back (Button 3", "Thumb Forward (Button 4", "Button 5", "button 8", "button 9"}},
        {"backup_migration", "Moving computers or migrating from Morvane?", {"Export a local Fenro backup", "sync folder", "legacy Morvane rule files"}},
    };
    for (const Row& row : rows) {
        auto* help = page->findChild<HelpInfoButton*>(QStringLiteral("helpInfo.info_popover.") + QString::fromLatin1(row.topic));
        ASSERT_NE(help, nullptr) << row.topic;
        EXPECT_EQ(help->infoTitle().toStdString(), row.title);
        const std::string body = help->infoBody().toStdString();
        for (const char* part : row.bodyHolds) EXPECT_NE(body.find(part), std::string::npos) << row.topic << ": " << part;
    }
}

TEST_F(GeneralMouseScopeTest, AQuickPresetShowsWhilePendingAndAFailedWritePutsTheButtonsBack) {
    open(GeneralPageScope::mouseAndScroll);
    const SideButtonMappingConfig before = manager->config().sideButtons;
    const auto target = *SideButtonControls::quickPresetMapping(2);
    failWrites = true;
    {
        WriteQueueGate gate;
        QTest::mouseClick(page->sideButtonQuickPresetButtons()[2], Qt::LeftButton);
        EXPECT_EQ(page->sideButtonPopUp(2)->currentIndex(), SideButtonControls::presetIndex(target, 2)) << "the draft shows while pending";
        EXPECT_EQ(page->sideButtonGestureCheck(2)->isChecked(), target.useButton2ForGesture);
    }
    ASSERT_TRUE(waitFor([&] { return !page->edits()->failures().empty(); }));
    settle();
    EXPECT_EQ(manager->config().sideButtons, before);
    for (const auto& row : SideButtonControls::rows) {
        EXPECT_EQ(page->sideButtonPopUp(row.number)->currentIndex(), SideButtonControls::presetIndex(before, row.number)) << row.number;
    }
    EXPECT_TRUE(page->feedback()->isVisibleTo(page.get())) << "the save line offers retry";
    failWrites = false;
    ASSERT_TRUE(page->edits()->retryFailed());
    ASSERT_TRUE(waitFor([&] { return manager->config().sideButtons == target; }));
}

TEST_F(GeneralMouseScopeTest, TheArmedDetectorNamesAMiddlePressAndLetsItThrough) {
    open(GeneralPageScope::mouseAndScroll);
    page->activateWindow();
    QApplication::processEvents();
    auto* slot = page->sideButtonDetectSlot();
    ASSERT_TRUE(slot->isVisible());
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), L10n::tr("general.sidebuttons.detect.idle"));
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(slot->isArmed());
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), L10n::tr("general.sidebuttons.detect.listening"));
    const auto tapBypasses = [] {
        const auto hook = EventTapManager::shared().shouldBypassOtherMouseHandling();
        return hook && hook();
    };
    EXPECT_EQ(tapBypasses(), page->isActiveWindow()) << "only while the window has the focus";

    // The press lands on the pop-up beneath the pointer as well.
    auto* beneath = page->sideButtonPopUp(3);
    int pressesBeneath = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) ++*count;
            return false;
        }
    } counter(&pressesBeneath);
    beneath->installEventFilter(&counter);
    QTest::mousePress(page->windowHandle(), Qt::MiddleButton, {}, beneath->mapTo(page.get(), beneath->rect().center()));
    QTest::mouseRelease(page->windowHandle(), Qt::MiddleButton, {}, beneath->mapTo(page.get(), beneath->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot->isArmed(); }, 5000));
    EXPECT_EQ(slot->lastDetectedButton(), 2);
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), SideButtonControls::detectedStatus(2));
    EXPECT_EQ(pressesBeneath, 1);
    EXPECT_FALSE(tapBypasses()) << "stopped, the tap handles presses again";
    EXPECT_EQ(QApplication::focusWidget(), page->sideButtonPopUp(2)) << "the detected button's row is highlighted";

    // Cancelling after a detection keeps the detected text; hiding the page stops listening.
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(slot->isArmed());
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), SideButtonControls::detectedStatus(2));
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    page->hide();
    EXPECT_FALSE(slot->isArmed());
    EXPECT_FALSE(tapBypasses());
    EXPECT_EQ(SideButtonDetectSlotView::buttonNumber(Qt::BackButton), 3);
    EXPECT_EQ(SideButtonDetectSlotView::buttonNumber(Qt::TaskButton), 5);
    EXPECT_EQ(SideButtonDetectSlotView::buttonNumber(Qt::ExtraButton4), 6);
    EXPECT_EQ(SideButtonDetectSlotView::buttonNumber(Qt::LeftButton), std::nullopt);
}

TEST_F(GeneralMouseScopeTest, TheScrollPreviewTakesTheWheelAndFollowsTheSmoothSwitch) {
    open(GeneralPageScope::mouseAndScroll);
    // A search result behind the mouse disclosure opens it.
    EXPECT_FALSE(page->isMouseAdvancedExpanded());
    EXPECT_TRUE(revealSettingsSearchTarget(std::string("general.smoothScrollSpeed"), page.get()));
    EXPECT_TRUE(page->isMouseAdvancedExpanded());
    auto* preview = page->scrollFeelPreview();
    ASSERT_TRUE(preview->isVisible());
    const bool smooth = stored().enableSmoothMouseScrolling;
    EXPECT_EQ(preview->isSmoothMode, smooth);
    const int pageScroll = page->documentView()->y();
    const auto wheel = [&](QWidget* target, int notches) {
        QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    if (smooth) flip("enableSmoothMouseScrolling");
    ASSERT_TRUE(waitFor([&] { return !stored().enableSmoothMouseScrolling; }));
    EXPECT_FALSE(preview->isSmoothMode) << "the preview follows the setting";
    wheel(preview->trackView(), -1);
    EXPECT_DOUBLE_EQ(preview->model().currentOffset, 22) << "a notch down moves the mock document one step";
    EXPECT_EQ(page->documentView()->y(), pageScroll) << "the page itself does not scroll";
    // The preview's own mode control changes only the preview.
    preview->modeSegment()->onSegmentPressed(1);
    EXPECT_TRUE(preview->isSmoothMode);
    QTest::mouseClick(preview->nudgeButton(), Qt::LeftButton);
    EXPECT_TRUE(preview->isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isAnimating(); }, 5000));
    EXPECT_DOUBLE_EQ(preview->model().currentOffset, 50);
    settle();
    EXPECT_FALSE(stored().enableSmoothMouseScrolling);
}

// The backup card takes the height of what it shows: after a status line, an error that wraps,
// the progress row or the recovery buttons its title, (i), buttons and lines stay whole and apart,
// inside the card, and the page stacks it at that height.
TEST_F(GeneralSettingsPageTest, TheBackupCardKeepsItsTitleAndButtonsApartWhateverItShows) {
    open(GeneralPageScope::all, 560);
    // The view has no meta-object of its own: found by its name.
    auto* card = dynamic_cast<BackupCardView*>(page->findChild<QWidget*>(QStringLiteral("general.backup")));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->infoButton(), nullptr) << "the card has its (i)";
    EXPECT_EQ(card->infoButton()->infoTitle().toStdString(), L10n::tr("info_popover.backup_migration.title"));
    EXPECT_EQ(card->infoButton()->infoBody().toStdString(), L10n::tr("info_popover.backup_migration.body"));
    auto& c = card->controller();
    const std::string longError = L10n::tr("config.edit.conflict") + " " + L10n::tr("config.edit.conflict") + " " +
                                  L10n::tr("config.edit.conflict") + " " + L10n::tr("config.edit.conflict");
    struct Row {
        const char* what;
        std::function<void()> show;
    };
    const Row rows[] = {
        {"a status line", [&] { c.backupStatus(L10n::tr("general.backup.export_success"), BackupStatusTone::success); }},
        {"an error line that wraps", [&] { c.backupStatus(longError, BackupStatusTone::error); }},
        {"the progress row", [&] { c.setCloudLoading(true, L10n::tr("general.backup.syncing")); }},
        {"the recovery buttons",
         [&] {
             c.setCloudLoading(false);
             c.configureCloudRecoveryActions(CloudSyncActionKind::push, CloudSyncFailure(CloudSyncError::permissionDenied));
             c.backupStatus(longError, BackupStatusTone::error);
         }},
    };
    for (const auto& row : rows) {
        row.show();
        QApplication::processEvents();
        std::vector<QWidget*> shown;
        for (auto* w : card->findChildren<QWidget*>()) {
            if (w->isVisibleTo(card) && w->parentWidget() != card && !w->geometry().isEmpty() &&
                (qobject_cast<KitLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
                shown.push_back(w);
            }
        }
        bool titleShown = false;
        for (auto* w : shown) titleShown = titleShown || (qobject_cast<KitLabel*>(w) && qobject_cast<KitLabel*>(w)->text().toStdString() ==
                                                                                          L10n::tr("general.backup.title"));
        EXPECT_TRUE(titleShown) << row.what << ": the title is shown";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_LE(shown[i]->geometry().bottom(), card->height()) << row.what << ": " << shown[i]->objectName().toStdString() << " inside the card";
            EXPECT_GE(shown[i]->height(), 16) << row.what << ": " << shown[i]->objectName().toStdString() << " not squashed";
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                if (shown[i]->parentWidget() != shown[j]->parentWidget()) continue;
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << row.what << ": " << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString() << " overlap";
            }
        }
    }
}

// A custom action for a side button is asked for in the page's own alert: which button, and
// how to record a shortcut for it.
TEST_F(GeneralSettingsPageTest, ASideButtonsCustomActionIsAskedForInThePagesOwnAlert) {
    open(GeneralPageScope::all);
    struct Row {
        int button;
        const char* title;
    };
    for (const auto& row : {Row{2, "Middle Button Custom Action"}, Row{3, "Custom Action for Thumb Back Button"},
                            Row{4, "Custom Action for Thumb Forward Button"}, Row{5, "Custom Action for Extra Thumb Button"}}) {
        const auto editor = page->makeSideButtonEditor(row.button, std::nullopt);
        EXPECT_TRUE(editor->model().isActionOnly());
        auto* message = editor->findChild<KitLabel*>(QStringLiteral("gestureEditor.message"));
        auto* informative = editor->findChild<KitLabel*>(QStringLiteral("gestureEditor.informative"));
        ASSERT_TRUE(message && informative);
        EXPECT_EQ(message->text().toStdString(), row.title);
        EXPECT_EQ(editor->windowTitle().toStdString(), row.title);
        EXPECT_EQ(informative->text().toStdString(), L10n::tr("general.sidekey.alert.message"));
    }
}

} // namespace
} // namespace morvane::app::testing
