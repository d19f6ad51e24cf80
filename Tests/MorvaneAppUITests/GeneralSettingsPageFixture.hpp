/*
 * Builds a General settings page offscreen and replaces what would reach outside the process with
 * counters, canned answers and recorded calls. A test sets the answer fields, calls open for one
 * scope, operates the page's real widgets, then compares the recorded calls and the stored
 * configuration. The closures given to the page capture the fixture, so answers changed after open
 * still take effect. The derived mouse fixture adds helpers for hot corners, corner scrolling and
 * pop-ups on top of the same page.
 */
#pragma once

// The General pages' fixture, shared by the rows of the pages and of their mouse and scroll scope.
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


// The order of use is SetUp, then any store or answer preparation, then open. The page pointer
// stays null until open runs, so flip and direct page calls must come after it.
class GeneralSettingsPageTest : public StoreSessionTest {
protected:
    // The base set-up comes first because it provides the store that the page works on. English is
    // fixed so that translated texts compare the same on any machine. Of the live effects, the
    // journal question, the journal clearing and the scroll stop are then overridden.
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        effects = GeneralSettingsEffects::live(nullptr);
        effects.confirmJournalClear = [this] {
            ++confirmations;
            return confirmAnswer;
        };
        // The answer arrives before this call returns, so a test sees the outcome of a clear
        // without a further turn of the event loop.
        effects.clearJournal = [this](std::function<void(bool)> done) {
            ++clears;
            done(clearSucceeds);
        };
        effects.stopScrollInterpolation = [this] { ++stops; };
    }
    // The page goes first, while the store objects of the base and the fields its closures point
    // at still exist. The autostart entry and the language outlive a single test, so both are put
    // back here.
    void TearDown() override {
        page.reset();
        (void)platform::AutostartEntry::disable();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // The effects and the desktop name are handed over at this point, so a test that wants other
    // ones must set them beforehand. The height is fixed at 640, which the document height check
    // relies on. Calling it again builds the new page before the previous one is destroyed; reset
    // the pointer first where the two must not overlap.
    void open(GeneralPageScope scope, int width = 720) {
        GeneralSettingsPage::Options options;
        options.effects = effects;
        options.makeBackupCard = [](QWidget* parent) {
            BackupCardConfiguration c;
            c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
            return new BackupCardView(c, ConfigurationTransferIO{}, parent);
        };
        options.recentApplication = [this] { return recent; };
        // The picker answers at once with pickerAnswer and shows no window. The operation it
        // returns has an empty cancel, since nothing is left running.
        options.applicationPicker = ApplicationPickerClient{[this](HostWindowID, const std::string&, std::function<void(ApplicationPickerOutcome)> done) {
            done(pickerAnswer);
            return ApplicationPickerOperation{[] {}};
        }};
        // The first callback counts how often the desktop's settings are reread. The second
        // reports a key missing from the map as nullopt, which keeps an unset corner distinct from
        // one stored as 0.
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
        // Lets the show and layout events run, so visibility and geometry can be checked as soon
        // as open returns.
        QApplication::processEvents();
    }
    // Clicks the centre of the knob, so the change takes the same route as a person's click. The
    // assertion leaves just this helper when the row is missing; the calling test carries on.
    void flip(std::string_view key) {
        auto* row = page->toggleRow(key);
        ASSERT_NE(row, nullptr) << key;
        auto* knob = row->toggleSwitch();
        QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
    }
    // Returns a fresh copy on each call, so a waitFor condition has to call it again instead of
    // holding on to an earlier result.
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

// ---- Mouse and scroll ---------------------------------------------------------------------------

class GeneralMouseScopeTest : public GeneralSettingsPageTest {
protected:
    void takeCorner(ScreenCorner corner, std::int64_t action = 2) { hotCorners[std::string(dockCornerPreferenceKey(corner))] = action; }
    // Writes both values in one edit, so the page never sees the new corners combined with the old
    // switch state.
    void storeCorners(bool enabled, CornerScrollPreferences corners) {
        writeElsewhere([&](AppConfig& c) {
            c.general.enableEdgeScrollControl = enabled;
            c.general.cornerScroll = corners;
        });
    }
    // Setting the index from code does not emit activated, which Qt keeps for a person's choice,
    // so the signal is sent by hand.
    static void choose(QComboBox* popup, int index) {
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
};

} // namespace morvane::app::testing
