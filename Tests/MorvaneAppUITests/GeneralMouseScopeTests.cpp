/*
 * Drives the general settings page through its own widgets, as a user would, then checks both the
 * stored config and what the page shows afterwards. Page writes land asynchronously, so a test
 * waits for the store with waitFor and then calls settle before it reads labels, pop-ups or
 * visibility. The fixture's switches and fakes (failWrites, launchSucceeds, customAction, the
 * taken corners) must be set before the click or the showing that consults them. The last tests
 * turn to the backup card's layout and to the editor for a side button's custom action.
 */
#include "GeneralSettingsPageFixture.hpp"

namespace morvane::app::testing {
namespace {


// Runs as one chain on one page, so each step starts from what the last one stored: one corner
// chosen, the preset over it, the zone size at 32, 36 and 32 again, the direction inverted, the
// corners cleared, the section switched off. Moving a step changes what the later ones expect.
TEST_F(GeneralMouseScopeTest, CornerSwitchesPopUpsAndTheZoneSliderLandInTheStore) {
    // Seeded before the page opens, so it comes up with corner scrolling on and no corner
    // assigned. That pair is what the empty hint stands for; with the switch off the section would
    // be hidden.
    storeCorners(true, CornerScrollPreferences{});
    open(GeneralPageScope::mouseAndScroll);
    EXPECT_NE(page->card(GeneralCard::sideButtons), nullptr);
    EXPECT_EQ(page->card(GeneralCard::top), nullptr);
    ASSERT_TRUE(page->cornerPopUp(ScreenCorner::topLeft)->isVisible());
    EXPECT_EQ(page->cornerHintLabel()->text().toStdString(), L10n::tr("general.edge_scroll.empty_hint"));
    EXPECT_FALSE(page->cornerZoneSizeRow()->isVisible()) << "the zone size waits behind the disclosure";

    // Row 2 of a corner's pop-up is brightness. One assigned corner is enough to turn the empty
    // hint into the brightness hint.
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
    // Hands the row a value that is off the grid: 30 / 4 = 7.5 goes up to 8 steps, so 32 is
    // stored.
    page->cornerZoneSizeRow()->onValueChanged(30);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 32; })) << "a multiple of 4";
    // By keyboard each arrow is one stored step of 4: a step of the slider's own would round back.
    settle();
    // Starts at the stored 32: Right must give 36 and Left 32 again. A step of 1 would give 33,
    // which is 8.25 steps and rounds back to 32, so the key would seem dead. The settle between
    // the keys lets the slider take up the stored value before it is moved again.
    auto* zoneSlider = page->cornerZoneSizeRow()->slider();
    zoneSlider->setFocus();
    QTest::keyClick(zoneSlider, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 36; })) << stored().cornerScroll.cornerZoneSize;
    settle();
    QTest::keyClick(zoneSlider, Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.cornerZoneSize == 32; })) << stored().cornerScroll.cornerZoneSize;
    settle();
    // Without a position QTest clicks the centre of the widget, which in a wide row can lie beyond
    // the box and its text. A point 8 pixels from the left at half height aims at the box itself.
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

// Follows one conflict from banner to cure, then the case that has no cure, then the way out to
// the desktop's own settings. The second half builds a new page, because the first half has
// already moved a corner and cleared the conflict.
TEST_F(GeneralMouseScopeTest, ConflictsWithTheDesktopsHotCornersAreShownAndAvoided) {
    storeCorners(true, CornerScrollPreferences::classicPreset());
    // Taken before the page opens, since the page reads the desktop's corners when it is shown and
    // would not notice a later change by itself.
    takeCorner(ScreenCorner::topRight, 4);
    open(GeneralPageScope::mouseAndScroll);
    auto* banner = page->cornerConflictBanner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->severity, HotCornerConflictSeverity::critical);
    EXPECT_EQ(banner->titleLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.title_critical"));
    ASSERT_TRUE(banner->autoAvoidButton()->isEnabled());
    // The action on the taken corner moves to a free one: brightness goes from top right to top
    // left, top right becomes none, and volume stays at bottom right. With no conflict left the
    // banner hides itself.
    QTest::mouseClick(banner->autoAvoidButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().cornerScroll.topLeft == EdgeScrollAction::brightness; }));
    settle();
    EXPECT_EQ(stored().cornerScroll.topRight, EdgeScrollAction::none);
    EXPECT_EQ(stored().cornerScroll.bottomRight, EdgeScrollAction::volume) << "only this program's conflicting corner moved";
    EXPECT_EQ(page->cornerConflictFeedbackLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.avoided_success"));
    EXPECT_FALSE(banner->isVisible());

    // Every corner taken: the button is off and a forced click writes nothing.
    page.reset();
    // Puts the classic preset back after the move above, so that the check for an unchanged preset
    // further down starts from a true state.
    storeCorners(true, CornerScrollPreferences::classicPreset());
    // With all four corners taken there is no free one to move an action to, which is what turns
    // the button off.
    for (ScreenCorner c : allScreenCorners) takeCorner(c);
    open(GeneralPageScope::mouseAndScroll);
    ASSERT_TRUE(page->cornerConflictBanner()->isVisible());
    EXPECT_FALSE(page->cornerConflictBanner()->autoAvoidButton()->isEnabled());
    EXPECT_NE(page->cornerConflictBanner()->bodyLabel()->text().toStdString().find(L10n::tr("general.edge_scroll.hot_corner.all_occupied")),
              std::string::npos);
    // Called directly because a disabled button ignores mouse clicks, so a simulated click would
    // never reach the handler. This checks that the handler itself refuses, not only the button.
    page->autoAvoidCornerConflictsClicked();
    settle();
    EXPECT_TRUE(stored().cornerScroll.isClassicPreset());
    // The store alone could look unchanged merely because a write had not arrived yet; no pending
    // write either means that none was made.
    EXPECT_FALSE(page->edits()->hasPendingWrite("cornerScrollTopLeft"));

    // The desktop's settings tool is tried; when none starts, the steps go on the clipboard.
    QTest::mouseClick(page->cornerConflictBanner()->openSettingsButton(), Qt::LeftButton);
    // Must hold before front() is read, which is undefined on an empty vector. Launching still
    // fails at this point, so the attempt is recorded and the clipboard text and the error follow.
    ASSERT_FALSE(launched.empty());
    EXPECT_EQ(launched.front().executable, "systemsettings");
    EXPECT_EQ(copied.toStdString(), L10n::tr("general.edge_scroll.hot_corner.instruction"));
    EXPECT_EQ(page->cornerConflictFeedbackLabel()->text().toStdString(), L10n::tr("general.edge_scroll.hot_corner.open_settings_failed"));
    launched.clear();
    copied.clear();
    // Both records were emptied first, so what they hold next comes from the second click alone.
    // Now the first launch succeeds: exactly one attempt, nothing copied, and the earlier error
    // text gone.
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
    // The count after opening is the baseline. Showing may read more than once, so only a lower
    // bound is checked here and later counts are compared with this one.
    const int reads = hotCornerReads;
    EXPECT_GE(reads, 1);
    for (int step = 0; step < 4; ++step) {
        // Gives 20, 24, 28 and 32, all multiples of 4, so each is stored as it is and the last one
        // leaves 32.
        page->cornerZoneSizeRow()->onValueChanged(20 + 4 * step);
        // Waits until nothing is in flight or queued, so each step has been written and the page
        // refreshed before the next. A read of the desktop caused by a write would then show up in
        // the count.
        ASSERT_TRUE(waitFor([&] { return !page->edits()->inFlight() && page->edits()->queued().empty(); }));
        settle();
    }
    EXPECT_EQ(stored().cornerScroll.cornerZoneSize, 32);
    EXPECT_EQ(hotCornerReads, reads) << "slider steps read nothing from the desktop";

    // A corner taken meanwhile shows once the page is shown again.
    takeCorner(ScreenCorner::topRight, 4);
    // The page learns of the taken corner only by being shown again, so it is hidden first; show()
    // on a page that is already visible would not bring a new show event.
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
    // The pop-up's rows follow the order of allSideButtonPresets, so a preset's position in that
    // list is its row. Taking it from the list keeps this test right if presets are reordered, and
    // the row after it is expected to be Show Desktop.
    const int overview = int(std::ranges::find(allSideButtonPresets, SideButtonPreset::missionControl) - allSideButtonPresets.begin());
    for (const int number : {2, 3, 4, 5}) {
        auto* popup = page->sideButtonPopUp(number);
        // Whether a single row is enabled is known to the item model and not to the combo box,
        // hence the cast; a model of another type gives null and ends the test here.
        auto* items = qobject_cast<QStandardItemModel*>(popup->model());
        ASSERT_TRUE(items);
        EXPECT_FALSE(items->item(overview)->isEnabled()) << number;
        EXPECT_EQ(popup->itemData(overview, Qt::ToolTipRole).toString().toStdString(), L10n::tr("action.unavailable.overview"));
        EXPECT_EQ(popup->itemText(overview).toStdString(), L10n::tr("action.unavailable.menu_item", displayName(SideButtonPreset::missionControl)));
        EXPECT_TRUE(items->item(overview + 1)->isEnabled()) << "Show Desktop runs here";
    }
    // A disabled row can still be the current one, so a stored overview is shown rather than
    // replaced by another choice. The pop-up itself then carries the reason as its tooltip, while
    // button 4, with no overview stored, has none.
    EXPECT_EQ(page->sideButtonPopUp(5)->currentIndex(), overview);
    EXPECT_EQ(page->sideButtonPopUp(5)->toolTip().toStdString(), L10n::tr("action.unavailable.overview"));
    EXPECT_TRUE(page->sideButtonPopUp(4)->toolTip().isEmpty());
    QTest::mouseClick(page->sideButtonQuickPresetButtons()[1], Qt::LeftButton);
    // The gesture flag is the sign that the preset has landed. Button 5 held the overview until
    // now, so an empty action also shows that the preset cleared it instead of leaving the old one
    // in place.
    ASSERT_TRUE(waitFor([&] { return manager->config().sideButtons.useButton5ForGesture; }));
    EXPECT_FALSE(manager->config().sideButtons.button5Action);
}

TEST_F(GeneralMouseScopeTest, SideButtonPopUpsChecksAndQuickPresetsLandInTheStore) {
    // A desktop with an overview, which the mouse preset binds to the thumb button.
    auto desktop = platform::VirtualDesktop::create();
    // Support for the overview is set before the desktop is installed and the page opened, so the
    // page finds it available from the start.
    desktop->virtualSystemControl()->setSupported(platform::SystemControl::Command::showOverview, true);
    desktop->install();
    struct Bare {
        // Takes the desktop out again when the test ends, also when an ASSERT returns early;
        // otherwise later tests would run on it. Being declared after desktop, bare is destroyed
        // first, while that object is still there.
        ~Bare() { platform::install({}); }
    } bare;
    open(GeneralPageScope::mouseAndScroll);
    // Returns a fresh copy of the mapping on each call, so the waits below see new writes; a copy
    // taken once would never change.
    const auto buttons = [&] { return manager->config().sideButtons; };
    choose(page->sideButtonPopUp(2), 3);
    ASSERT_TRUE(waitFor([&] { return buttons().preset(2) == SideButtonPreset::windowSwitcher; }));
    QTest::mouseClick(page->sideButtonGestureCheck(3), Qt::LeftButton, {}, QPoint(8, page->sideButtonGestureCheck(3)->height() / 2));
    ASSERT_TRUE(waitFor([&] { return buttons().useButton3ForGesture; }));

    // A quick preset replaces the whole mapping at once and is shown as the chosen one.
    QTest::mouseClick(page->sideButtonQuickPresetButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return buttons().useButton5ForGesture; }));
    // Button 3's gesture was switched on just above, and its being off now proves that the preset
    // replaced the mapping rather than adding to it.
    EXPECT_FALSE(buttons().useButton3ForGesture);
    EXPECT_EQ(buttons().preset(5), SideButtonPreset::missionControl);
    EXPECT_TRUE(page->sideButtonQuickPresetButtons()[1]->isEmphasizedSelection());
    EXPECT_FALSE(page->sideButtonQuickPresetButtons()[0]->isEmphasizedSelection());
    settle();
    EXPECT_EQ(page->sideButtonPopUp(5)->currentIndex(), 4);
    EXPECT_TRUE(page->sideButtonGestureCheck(5)->isChecked());

    // Custom… asks for an action and writes it; cancelled, it leaves the stored one.
    customAction = ActionModel::system(SystemActionType::lockScreen);
    // Row 6 is Custom…. The fixture answers the request with customAction and notes the button in
    // editedButtons, so the answer has to be set before the row is chosen.
    choose(page->sideButtonPopUp(4), 6);
    ASSERT_EQ(editedButtons, std::vector<int>{4});
    ASSERT_TRUE(waitFor([&] { return buttons().button4Action == customAction; }));
    settle();
    EXPECT_EQ(page->sideButtonPopUp(4)->currentIndex(), 6);
    // The row names the action only for the button that has a custom one; button 2 keeps the plain
    // text, so the name is not shared between the pop-ups.
    EXPECT_EQ(page->sideButtonPopUp(4)->itemText(6).toStdString(), displayName(SideButtonPreset::custom) + " (" + customAction->displayName() + ")");
    EXPECT_EQ(page->sideButtonPopUp(2)->itemText(6).toStdString(), displayName(SideButtonPreset::custom));
    // Custom… while that button's write is still on its way opens nothing.
    choose(page->sideButtonPopUp(3), 0);
    // Checked straight after the choice with no wait between, because the write must still be
    // pending for the checks that follow.
    ASSERT_TRUE(page->edits()->hasPendingWrite("sideButton3Action"));
    auto* items = qobject_cast<QStandardItemModel*>(page->sideButtonPopUp(3)->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(6)->isEnabled()) << "Custom… waits for the button's write";
    EXPECT_EQ(items->item(6)->toolTip().toStdString(), L10n::tr("settings.save.working"));
    // Chooses the row although it is disabled. The list of edited buttons still holds only 4, so
    // no editor was asked for.
    choose(page->sideButtonPopUp(3), 6);
    EXPECT_EQ(editedButtons, std::vector<int>{4});
    ASSERT_TRUE(waitFor([&] { return buttons().preset(3) == SideButtonPreset::passthrough; }));
    customAction.reset();
    // An empty customAction plays the cancelled editor. Button 2 must fall back to row 3, the
    // window switcher, which it still has after the quick preset replaced the mapping.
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
    // Each part is looked up as a substring of the body, so an unclosed "Thumb Back (Button 3"
    // fixes the name and number and leaves the rest of the bracket free.
    const Row rows[] = {
        // The numbers are the ones the rows and the detector show; the X server's own follow.
        {"side_buttons", "Which physical buttons are these?",
         {"Middle Button", "Thumb Back (Button 3", "Thumb Forward (Button 4", "Button 5", "button 8", "button 9"}},
        {"backup_migration", "Moving computers or migrating from Morvane?", {"Export a local Fenro backup", "sync folder", "legacy Morvane rule files"}},
    };
    for (const Row& row : rows) {
        // The button is found by an object name built from the topic, such as
        // helpInfo.info_popover.side_buttons, so renaming a topic breaks the lookup here.
        auto* help = page->findChild<HelpInfoButton*>(QStringLiteral("helpInfo.info_popover.") + QString::fromLatin1(row.topic));
        ASSERT_NE(help, nullptr) << row.topic;
        EXPECT_EQ(help->infoTitle().toStdString(), row.title);
        const std::string body = help->infoBody().toStdString();
        for (const char* part : row.bodyHolds) EXPECT_NE(body.find(part), std::string::npos) << row.topic << ": " << part;
    }
}

// Covers the three states of one edit: the draft shown while the write waits, the stored mapping
// shown again after the failure, and the target stored once the retry succeeds.
TEST_F(GeneralMouseScopeTest, AQuickPresetShowsWhilePendingAndAFailedWritePutsTheButtonsBack) {
    open(GeneralPageScope::mouseAndScroll);
    const SideButtonMappingConfig before = manager->config().sideButtons;
    const auto target = *SideButtonControls::quickPresetMapping(2);
    failWrites = true;
    {
        // Holds the writes back for the length of this block, so the pending state can be looked
        // at without a race. Leaving the block lets the write go on, and it then fails because
        // failWrites was set beforehand.
        WriteQueueGate gate;
        QTest::mouseClick(page->sideButtonQuickPresetButtons()[2], Qt::LeftButton);
        EXPECT_EQ(page->sideButtonPopUp(2)->currentIndex(), SideButtonControls::presetIndex(target, 2)) << "the draft shows while pending";
        EXPECT_EQ(page->sideButtonGestureCheck(2)->isChecked(), target.useButton2ForGesture);
    }
    ASSERT_TRUE(waitFor([&] { return !page->edits()->failures().empty(); }));
    settle();
    EXPECT_EQ(manager->config().sideButtons, before);
    // Goes over all the rows, since the preset is one edit of the whole mapping and a failure has
    // to take each pop-up back, not only the one looked at above.
    for (const auto& row : SideButtonControls::rows) {
        EXPECT_EQ(page->sideButtonPopUp(row.number)->currentIndex(), SideButtonControls::presetIndex(before, row.number)) << row.number;
    }
    EXPECT_TRUE(page->feedback()->isVisibleTo(page.get())) << "the save line offers retry";
    // Switched off before the retry, which would otherwise fail again. The failed edit has been
    // kept, so the target arrives without a second click on the preset.
    failWrites = false;
    ASSERT_TRUE(page->edits()->retryFailed());
    ASSERT_TRUE(waitFor([&] { return manager->config().sideButtons == target; }));
}

TEST_F(GeneralMouseScopeTest, TheArmedDetectorNamesAMiddlePressAndLetsItThrough) {
    open(GeneralPageScope::mouseAndScroll);
    // The bypass depends on the window being active, so activation is asked for and its events
    // handled first. It may not be granted everywhere, which is why the check below compares with
    // isActiveWindow() instead of expecting true.
    page->activateWindow();
    QApplication::processEvents();
    auto* slot = page->sideButtonDetectSlot();
    ASSERT_TRUE(slot->isVisible());
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), L10n::tr("general.sidebuttons.detect.idle"));
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(slot->isArmed());
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), L10n::tr("general.sidebuttons.detect.listening"));
    // Fetches the hook on each call, because it can change as the detector is armed and stopped.
    // No hook at all counts as no bypass.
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
        // Returns false so the event goes on to the pop-up; returning true would swallow the very
        // press whose passage is being tested.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) ++*count;
            return false;
        }
    } counter(&pressesBeneath);
    beneath->installEventFilter(&counter);
    // Sent to the window and not to a widget, so Qt itself finds the widget under the point, as
    // with a real press. The pop-up's centre is therefore mapped to the page's coordinates.
    QTest::mousePress(page->windowHandle(), Qt::MiddleButton, {}, beneath->mapTo(page.get(), beneath->rect().center()));
    QTest::mouseRelease(page->windowHandle(), Qt::MiddleButton, {}, beneath->mapTo(page.get(), beneath->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot->isArmed(); }, 5000));
    EXPECT_EQ(slot->lastDetectedButton(), 2);
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), SideButtonControls::detectedStatus(2));
    EXPECT_EQ(pressesBeneath, 1);
    EXPECT_FALSE(tapBypasses()) << "stopped, the tap handles presses again";
    // The press landed on button 3's pop-up, yet the focus goes to button 2's: the row follows the
    // button that was pressed and not the place.
    EXPECT_EQ(QApplication::focusWidget(), page->sideButtonPopUp(2)) << "the detected button's row is highlighted";

    // Cancelling after a detection keeps the detected text; hiding the page stops listening.
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(slot->isArmed());
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    EXPECT_EQ(slot->statusLabel()->text().toStdString(), SideButtonControls::detectedStatus(2));
    // Armed a third time so that hiding the page has something to stop; after the cancel above the
    // slot would be idle anyway.
    QTest::mouseClick(slot->actionButton(), Qt::LeftButton);
    page->hide();
    EXPECT_FALSE(slot->isArmed());
    EXPECT_FALSE(tapBypasses());
    // Qt's extra buttons are numbered two higher here: Back is the first extra button and gives 3,
    // Task is the third and gives 5, the fourth gives 6. The left button has no number, so it
    // cannot be detected.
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
    // One notch is 120 units and a positive angle means up, so -1 sends -120, a notch down. Qt
    // passes a wheel event that a widget ignores on to its parent, so the page would scroll if the
    // preview did not accept it.
    const auto wheel = [&](QWidget* target, int notches) {
        QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Flipped only when it is on, so the test reaches the off state whatever the stored setting
    // was.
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
    // In smooth mode the offset moves over time, so it is read only once the animation has
    // stopped; an earlier look would catch a value on the way.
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
    // The states are set straight on the controller, so no export or sync has to run to bring them
    // up.
    auto& c = card->controller();
    // Four copies of the message in a row, to make a line long enough to wrap.
    const std::string longError = L10n::tr("config.edit.conflict") + " " + L10n::tr("config.edit.conflict") + " " +
                                  L10n::tr("config.edit.conflict") + " " + L10n::tr("config.edit.conflict");
    struct Row {
        const char* what;
        std::function<void()> show;
    };
    // The rows run in order on the same card and each leaves its state behind, so the changes from
    // one state to the next are tested too.
    const Row rows[] = {
        {"a status line", [&] { c.backupStatus(L10n::tr("general.backup.export_success"), BackupStatusTone::success); }},
        {"an error line that wraps", [&] { c.backupStatus(longError, BackupStatusTone::error); }},
        {"the progress row", [&] { c.setCloudLoading(true, L10n::tr("general.backup.syncing")); }},
        {"the recovery buttons",
         [&] {
             // The row before left the progress on, so it is ended before the recovery buttons are
             // set up.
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
            // Keeps the labels and buttons that show inside the card's inner containers. Empty
            // geometries are dropped, as they take no room and would fail the height check for
            // nothing.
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
                // geometry() is relative to the parent, so two rectangles can be compared only
                // between siblings. Starting j at i + 1 takes each pair once.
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
    // The titles are written out in English rather than looked up, so a change of wording, or
    // another language in the test run, fails here.
    for (const auto& row : {Row{2, "Middle Button Custom Action"}, Row{3, "Custom Action for Thumb Back Button"},
                            Row{4, "Custom Action for Thumb Forward Button"}, Row{5, "Custom Action for Extra Thumb Button"}}) {
        // Built with no stored action and looked at without being run, so no dialog waits for an
        // answer.
        const auto editor = page->makeSideButtonEditor(row.button, std::nullopt);
        EXPECT_TRUE(editor->model().isActionOnly());
        auto* message = editor->findChild<KitLabel*>(QStringLiteral("gestureEditor.message"));
        auto* informative = editor->findChild<KitLabel*>(QStringLiteral("gestureEditor.informative"));
        // Both labels are looked up by object name and dereferenced next, so a missing one has to
        // end the test here.
        ASSERT_TRUE(message && informative);
        EXPECT_EQ(message->text().toStdString(), row.title);
        EXPECT_EQ(editor->windowTitle().toStdString(), row.title);
        EXPECT_EQ(informative->text().toStdString(), "Choose an action type. For shortcuts, click the recorder field and press the key combination.");
    }
}

} // namespace
} // namespace morvane::app::testing
