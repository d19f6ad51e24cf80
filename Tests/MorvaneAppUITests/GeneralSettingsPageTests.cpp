/*
 * Drives the General pages through their widgets and checks the result in three places: the stored
 * configuration, the page's edit session and the controls. Writes finish later than the click, so
 * the tests wait on the stored value and then settle before reading the controls. Setting
 * failWrites makes the store refuse, which exercises the path of failure, rollback and retry. Two
 * tests host the pages in a real SettingsWindow and must unregister the page factories afterwards,
 * because that registration is shared by the process.
 */
#include "GeneralSettingsPageFixture.hpp"

#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace morvane::app::testing {
namespace {


// Covers the route from each kind of control to the store, and for the presets, the swatch and the
// switch also the way back from the stored value to what is shown.
TEST_F(GeneralSettingsPageTest, SwitchesSlidersAndPresetsLandInTheStore) {
    open(GeneralPageScope::all);
    const bool sound = stored().soundFeedback;
    flip("soundFeedback");
    // Waiting for the stored value alone is not enough: the pending write has to be finished too,
    // so that the switch is compared with a saved value and not with a draft.
    ASSERT_TRUE(waitFor([&] { return stored().soundFeedback != sound && !page->edits()->hasPendingWrite("soundFeedback"); }));
    EXPECT_EQ(page->toggleRow("soundFeedback")->toggleSwitch()->isOn(), !sound) << "the switch shows the saved value";

    // The pointer-speed slider stores its value to 0.05; the scroll-speed slider to 0.1.
    page->sliderRow("externalMousePointerSpeed")->onValueChanged(1.234);
    // 1.26 lies nearest to 1.3 in steps of 0.1, as 1.234 lies nearest to 1.25 in steps of 0.05.
    // The comparison that follows is exact, so rounding must yield the very double that the
    // literal gives.
    page->sliderRow("smoothScrollSpeed")->onValueChanged(1.26);
    ASSERT_TRUE(waitFor([&] { return stored().externalMousePointerSpeed == 1.25 && stored().smoothScrollSpeed == 1.3; }));

    // A feel preset stores its distance, and the distance moves the segment and its description.
    page->feelPresetSegment()->onSegmentPressed(2);
    // Segment 2 stands for a distance of 42. The check after settling goes the other way, from the
    // stored 42 back to segment 2 and its description.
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
    // Switches it on from outside first, so that the flip is certain to be a switch-off, whatever
    // the default is.
    settle();
    flip("enableSmoothMouseScrolling");
    // The count must be exactly 1: the outside write that switched scrolling on stopped nothing,
    // and the saved switch-off stops it once.
    ASSERT_TRUE(waitFor([&] { return !stored().enableSmoothMouseScrolling && stops == 1; }));
}

// Walks through both answers on one page: declined, then confirmed with a clear that fails. The
// second half relies on the first having left the journal on.
TEST_F(GeneralSettingsPageTest, DecliningTheJournalConfirmationKeepsItOnAndWritesNothing) {
    writeElsewhere([](AppConfig& c) { c.general.enableBehaviorJournal = true; });
    settle();
    open(GeneralPageScope::all);
    auto* knob = page->toggleRow("enableBehaviorJournal")->toggleSwitch();
    ASSERT_TRUE(knob->isOn());
    // Taken after the preparing write and after open, so any later difference comes from the
    // declined flip.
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
    // The setting and the clear are separate steps. The save succeeds, then the clear reports
    // false, and that failure is filed under the setting's own key although the setting itself was
    // stored.
    ASSERT_TRUE(waitFor([&] { return !stored().enableBehaviorJournal && clears == 1 && page->edits()->failures().contains("enableBehaviorJournal"); }));
    EXPECT_EQ(page->edits()->failures().at("enableBehaviorJournal"), L10n::tr("settings.journal.clear_failed"));
    EXPECT_TRUE(page->feedback()->isVisible());
}

// Refuses a write, checks that the matching effect has not run, then retries and expects exactly
// one run. This order matters because erasing records or stopping the scroll cannot be undone if
// the save fails.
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
        // Points at the fixture's counter instead of copying it, so the loop reads the current
        // count after each step.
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
        // The two settings part ways here. A refused smooth-scrolling change puts the switch back
        // to on, while a refused journal change leaves it off and gives a pause message, although
        // the store still says on.
        EXPECT_EQ(knob->isOn(), c.shownAfterFailure);
        EXPECT_EQ(page->edits()->privacyPauseMessage().has_value(), !c.shownAfterFailure);
        failWrites = false;
        // Retry writes the edit that was kept from the failure, so the switch is not clicked a
        // second time. The effect belonging to that edit must then run once.
        ASSERT_TRUE(page->edits()->retryFailed());
        ASSERT_TRUE(waitFor([&] { return *c.runs == before + 1; }));
        settle();
        EXPECT_FALSE(knob->isOn());
    }
}

// The autostart file is the source of truth for this switch, and the configuration flag of the
// same name must neither drive it nor be changed by it.
TEST_F(GeneralSettingsPageTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
    // Starts from a missing entry, so that the later existence checks measure what the page did.
    ASSERT_TRUE(platform::AutostartEntry::disable());
    open(GeneralPageScope::systemPreferences);
    auto* knob = page->toggleRow("launchAtLogin")->toggleSwitch();
    EXPECT_FALSE(knob->isOn());
    // A configuration that arrives with the flag set (an import, a restored backup) leaves the
    // entry alone, and the switch keeps showing the entry.
    writeElsewhere([](AppConfig& c) { c.general.launchAtLogin = true; });
    settle();
    // Applies the imported flag and syncs the controls directly, the two moments at which a page
    // that trusted the flag would create the file or turn the switch on.
    state->applyStoredConfiguration();
    page->syncCommittedControls();
    EXPECT_FALSE(platform::Files::exists(platform::AutostartEntry::path()));
    EXPECT_FALSE(knob->isOn());
    // Puts the flag back to false so that the later check can tell whether the flip touched it.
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
    // Returning to the active state triggers the reread. The inactive signal before it must leave
    // the old state showing.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(knob->isOn());
    flip("launchAtLogin");
    // The hidden file already exists, so waiting for existence would succeed at once. The parsed
    // state shows that the entry was really rewritten.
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
    // Both rounds use the same page: the second opens the learning section on it, so the focus
    // order is also checked after controls have appeared.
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
        // Takes the widgets Tab can really stop at. One with a focus proxy is left out, because
        // the focus goes to its proxy, which is counted in its own right.
        for (auto* w : page->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !w->focusProxy()) controls.push_back(w);
        // Guards against an empty pass: with hardly any controls found, the pairwise comparison
        // below would prove nothing.
        ASSERT_GT(controls.size(), 6u);
        // The chain from the topmost control, through every one of the page's.
        QWidget* first = *std::ranges::min_element(controls, {}, [&](QWidget* w) { return w->mapTo(page.get(), QPoint()).y(); });
        std::vector<QWidget*> chain{first};
        // Qt's focus chain is a ring that also holds widgets Tab skips, so those are passed over.
        // The walk ends on returning to the start or once as many controls are gathered as were
        // found.
        for (QWidget* w = first->nextInFocusChain(); w != first && chain.size() < controls.size(); w = w->nextInFocusChain())
            if (std::ranges::find(controls, w) != controls.end()) chain.push_back(w);
        ASSERT_EQ(chain.size(), controls.size());
        // Maps positions to the page, since controls in different cards have coordinates relative
        // to different parents.
        const auto frame = [&](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint()), w->size()); };
        const auto name = [](QWidget* w) {
            const QString text = qobject_cast<QAbstractButton*>(w) ? static_cast<QAbstractButton*>(w)->text() : QString();
            return (w->objectName() + QLatin1Char(' ') + text + QLatin1Char(' ') + w->accessibleName()).toStdString();
        };
        // Compares each control with every later one, not just its neighbour. With an earlier
        // control starting at 100, a later one at 60 with height 30 ends at 89 and fails; one at
        // 90 with the same height ends at 119 and passes. Controls side by side are therefore
        // allowed in either order.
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
        // The counters live in the fixture and carry over between rounds, so they are cleared for
        // the exact counts of 1 below.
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
    // The lookup by object name finds hidden children as well, so an empty result means the button
    // was not created at all in this scope.
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("general.quit")));
}

TEST_F(GeneralSettingsPageTest, ScopesShowTheirCardsAndKeepTheirSectionsFolded) {
    // At 360 the page is under the 368 threshold. Both thresholds lie 48 above the content width
    // they belong to: 368 gives 320 and 1008 gives 960. Here 360 less 48 would be 312, so the
    // minimum of 320 applies.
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
    // A second reveal of the same target must not fold the section again, so revealing has to open
    // it and not merely toggle it.
    EXPECT_TRUE(revealSettingsSearchTarget(std::string("general.minStrokeDistance"), page.get())) << "an open section stays open";
    EXPECT_TRUE(page->isStrokeAdvancedExpanded());

    // The width slider itself, moved to its end, stores 10 and moves the thickness segment.
    auto* width = page->sliderRow("trailWidth")->slider();
    width->setFocus();
    // End moves a slider to its maximum, so this also checks that the slider's range ends at the
    // width 10.
    QTest::keyClick(width, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return stored().trailWidth == 10; }));
    settle();
    EXPECT_EQ(page->trailPresetSegment()->selectedSegment(), 2);
    EXPECT_FALSE(page->toggleRow("soundFeedback")->isVisible());
    // Feedback switches sit in a folded section of their own, separate from the stroke section
    // opened above, so the target row decides which one unfolds.
    page->prepareToRevealSearchTarget(page->toggleRow("soundFeedback"));
    EXPECT_TRUE(page->isFeedbackAdvancedExpanded());
    EXPECT_TRUE(page->toggleRow("soundFeedback")->isVisible());

    // The document is never shorter than the viewport.
    page.reset();
    open(GeneralPageScope::systemPreferences, 1200);
    EXPECT_EQ(page->card(GeneralCard::top)->width(), 960) << "from 1008 points up the content stays 960 wide";
    // The viewport comes from the fixture's height of 640; one point is allowed for rounding or a
    // border.
    EXPECT_GE(page->documentView()->height(), 640 - 1);
    EXPECT_FALSE(page->toggleRow("enableBehaviorJournal")->isVisible());
    page->toggleLearningAdvancedDisclosure();
    EXPECT_TRUE(page->toggleRow("enableBehaviorJournal")->isVisible());
    // This page was opened without a settings window around it. The window test further down
    // checks the opposite case, where the button is visible.
    EXPECT_FALSE(page->manageShortcutRecordsButton()->isVisible()) << "no manager to open: its button stays out";
    EXPECT_TRUE(page->clearClickCoachHistoryButton()->isVisible());
}

// Clearing the click-learning history asks as any alert does: Return answers its first button,
// Clear, and Escape cancels. Turning the journal off erases every learning record: there Return
// cancels.
TEST_F(GeneralSettingsPageTest, TheClickHistoryQuestionClearsOnReturnAndTheJournalsCancels) {
    open(GeneralPageScope::systemPreferences, 1200);
    page->toggleLearningAdvancedDisclosure();
    auto* clear = page->clearClickCoachHistoryButton();
    ASSERT_TRUE(clear && clear->isVisible());
    auto& store = ClickCoachStore::shared();
    // Uses the real effects here, since the fixture's own confirmJournalClear just returns a flag
    // and would never show the question under test.
    const auto live = GeneralSettingsPage::liveEffects(state, page.get());
    struct Case {
        bool journal;
        Qt::Key key;
        const char* defaultKey; // the button Return presses
        bool confirmed;
    };
    // The default button is the same for both keys of a question; what differs is the answer.
    // Return on the click history is the one case that confirms.
    const Case cases[] = {
        {false, Qt::Key_Return, "general.click_coach.clear_confirm_confirm", true},
        {false, Qt::Key_Escape, "general.click_coach.clear_confirm_confirm", false},
        {true, Qt::Key_Return, "gestures.modal.cancel", false},
        {true, Qt::Key_Escape, "gestures.modal.cancel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.journal ? "journal " : "click history ") + (c.key == Qt::Key_Return ? "Return" : "Escape"));
        store.markShown("hint", 1000);
        // Proves that the mark took hold before the question is asked: one step after being shown,
        // with an interval of 1e9, the hint is held back. It can show again at 1001 only if the
        // history was cleared.
        ASSERT_FALSE(store.shouldShow("hint", 1e9, 1001));
        QString defaultTitle;
        bool destructive = false;
        // Has to be armed before the question opens, because the modal box blocks the calls below
        // until it is answered. The timer fires inside the box's own event loop, reads its buttons
        // and presses the key.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            if (auto* button = box->defaultButton()) defaultTitle = button->text();
            for (auto* button : box->buttons()) destructive |= box->buttonRole(button) == QMessageBox::DestructiveRole;
            // Sends the key to the box itself, so what is tested is the dialog's handling of
            // Return and Escape, not a click on a chosen button.
            QTest::keyClick(box, c.key);
        });
        bool answered = false;
        if (c.journal) answered = live.confirmJournalClear();
        else clear->click();
        EXPECT_EQ(defaultTitle.toStdString(), L10n::tr(c.defaultKey));
        EXPECT_TRUE(destructive) << "the erasing button is marked as such";
        if (c.journal) EXPECT_EQ(answered, c.confirmed);
        else EXPECT_EQ(store.shouldShow("hint", 1e9, 1001), c.confirmed) << "the history is cleared only on Clear";
    }
}

// The stored hints flag stays true while the switch shows off and disabled. The dependency changes
// what is displayed, and the tooltip gives the reason.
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

// Follows one application through its whole life in the list: picked, added, refused as a
// duplicate, given policies, removed. The steps build on each other, so their order matters. A
// second application then checks how a known identifier is named.
TEST_F(GeneralSettingsPageTest, ExcludedApplicationsAreAddedGivenPoliciesAndRemoved) {
    // The desktop knows the application by its entry: the list shows the entry's name.
    const auto entry = platform::SystemInfo::dataHome() / "applications" / "org.example.game.desktop";
    ASSERT_TRUE(platform::Files::createDirectories(entry.parent_path()));
    ASSERT_TRUE(platform::Files::replaceAtomically(entry, "[Desktop Entry]\nType=Application\nName=Game Studio\nExec=game\n"));
    // A program the identity table knows is stored under the identifier the configuration knows it
    // by: it is named by its desktop entry here, not by that identifier.
    const std::string terminal = "com.apple.Terminal";
    // The name of the entry file is taken from the identity table, so the test keeps to whatever
    // desktop entry the table lists first for this identifier.
    const auto* terminalRow = platform::ApplicationIdentityTable::shared().row(terminal);
    ASSERT_TRUE(terminalRow && !terminalRow->desktopEntries.empty());
    const auto terminalEntry = entry.parent_path() / (terminalRow->desktopEntries.front() + ".desktop");
    ASSERT_TRUE(platform::Files::replaceAtomically(terminalEntry, "[Desktop Entry]\nType=Application\nName=Console Here\nExec=console\n"));
    open(GeneralPageScope::excludedApps);
    EXPECT_FALSE(page->addRecentButton()->isEnabled()) << "no other application used yet";
    // Called directly, because the disabled button would not react to a click. The handler must
    // cope with having no recent application by itself and say so.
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
    // The status line uses the name the picker returned, Game, while the list row below uses the
    // desktop entry's name, Game Studio.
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
    // Makes the page fetch the recent application again; changing the fixture's field alone does
    // not tell the page anything.
    page->updateRecentApplication();
    page->addFrontmostAppClicked();
    EXPECT_EQ(databaseWrites, writes) << "an application already listed writes nothing";
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), L10n::tr("general.ignored_apps.already_added", std::string("Game")));

    // Unticking a box keeps that feature running; the game preset; block-all removes the entry.
    page->policyCheck(AppExclusionFeature::scrollInversion)->click();
    ASSERT_TRUE(waitFor([&] { return stored().policyForIgnoredIdentifier("org.example.game").isGameKeepScrollInversion(); }));
    settle();
    EXPECT_FALSE(page->gamePresetButton()->isEnabled()) << "the game preset is what is stored";
    // Unticks what is still ticked without waiting between clicks, so each click has to build on
    // the draft left by the one before. If they started from the stored policy, earlier changes
    // would be lost.
    for (AppExclusionFeature f : allAppExclusionFeatures) {
        if (page->policyCheck(f)->isChecked()) page->policyCheck(f)->click();
    }
    // An empty policy is not the same as a missing one. Empty pauses nothing, which is why the
    // hint appears; a missing entry pauses everything, which is what block-all goes back to.
    ASSERT_TRUE(waitFor([&] { return stored().policyForIgnoredIdentifier("org.example.game").isEmpty(); }));
    settle();
    EXPECT_TRUE(page->policyHintLabel()->isVisible());
    QTest::mouseClick(page->blockAllButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored().ignoredAppPolicies.empty(); })) << "block-all is stored as no entry";
    settle();

    // Removing drops the application and its policy, whatever the policy key's letter case.
    writeElsewhere([](AppConfig& c) { c.general.ignoredAppPolicies["ORG.EXAMPLE.GAME"] = AppExclusionPolicy::gameKeepScrollInversion(); });
    settle();
    // Refreshes the list with this identifier selected, because removal acts on the selected row.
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
    // No wait is needed: the picker answers within the click and an invalid choice ends in a
    // message at once.
    EXPECT_EQ(page->ignoredStatusLabel()->text().toStdString(), localizedMessage(ConfigurationEditError::invalidApplication));

    // The list is replaced from outside, so the name shown must be resolved from the stored
    // identifier alone, without a name supplied by the picker.
    writeElsewhere([&](AppConfig& c) { c.general.ignoredBundleIdentifiers = {terminal}; });
    settle();
    page->updateIgnoredAppsEmptyState(terminal);
    ASSERT_EQ(page->excludedList()->rowCount(), 1);
    EXPECT_EQ(page->excludedList()->rows()[0].name.toStdString(), "Console Here");
    EXPECT_EQ(page->excludedList()->rows()[0].toolTip.toStdString(), "Console Here (" + terminal + ")");
    (void)platform::Files::remove(entry);
    (void)platform::Files::remove(terminalEntry);
}

// The list shows the draft at once, so a refused write has to take the row away again while the
// session keeps the edit for a retry.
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
    // The retry reuses the kept edit and does not open the picker again, so the application has to
    // come from the failed write itself.
    ASSERT_TRUE(page->edits()->retryFailed());
    ASSERT_TRUE(waitFor([&] { return stored().ignoredBundleIdentifiers == std::vector<std::string>{"org.example.editor"}; }));
    settle();
    EXPECT_EQ(page->excludedList()->rowCount(), 1);
}

TEST_F(GeneralSettingsPageTest, TheSettingsWindowShowsTheGeneralPagesInPlaceOfThePlaceholders) {
    // The window creates its pages through registered factories, so this must run before the pages
    // are asked for.
    registerGeneralSettingsPages();
    {
        // The inner block destroys the window, and its pages with it, before the factories are
        // taken away below.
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
        // Toggling blindly would close a section that is already open, so the state is checked
        // first.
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
    // Factories are registered for the whole process. Clearing these four keeps the General pages
    // out of windows built by later tests.
    for (auto page : {SettingsSearchPage::mouseScroll, SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

// Two pages briefly share one edit session here: the replacement takes over while the old one
// still waits for deletion. The failure is therefore provoked after the old page is really gone,
// when a callback it had taken along would be missing.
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
        // Turns null when the page is destroyed, so the wait below can tell deletion from mere
        // replacement without touching a dead object.
        QPointer<GeneralSettingsPage> old(before);
        // The pop-up lists the languages in the order of allCases, so the position there serves as
        // its index.
        const int ja = int(std::ranges::find(app_language::allCases, AppLanguage::ja) - app_language::allCases.begin());
        before->languagePopUp()->setCurrentIndex(ja);
        emit before->languagePopUp()->activated(ja);
        ASSERT_TRUE(waitFor([&] { return stored().appLanguage == AppLanguage::ja; }));
        settle();
        // What the live configuration environment does with a saved language.
        LocalizationManager::shared().setLanguage(stored().appLanguage);
        ASSERT_TRUE(waitFor([&] {
            // Pages released with deleteLater go on a DeferredDelete event, which ordinary event
            // processing may leave in the queue. Sending these events explicitly lets the wait
            // finish.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return old.isNull();
        }));
        settle();
        auto* rebuilt = qobject_cast<GeneralSettingsPage*>(window.currentPage());
        ASSERT_NE(rebuilt, nullptr);
        ASSERT_NE(rebuilt->toggleRow("enableGlobalEmergencyShortcuts"), nullptr);
        // Read before the refused write, so the switch and the store can both be compared with the
        // value from before the click.
        const bool storedOn = stored().enableGlobalEmergencyShortcuts;

        failWrites = true;
        auto* knob = rebuilt->toggleRow("enableGlobalEmergencyShortcuts")->toggleSwitch();
        QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
        // Looks at the replacement's session for the failure; the visible switch and save line
        // checked next show that the news also reached the page itself.
        ASSERT_TRUE(waitFor([&] { return !rebuilt->edits()->failures().empty(); }));
        settle();
        EXPECT_EQ(stored().enableGlobalEmergencyShortcuts, storedOn);
        EXPECT_EQ(knob->isOn(), storedOn) << "the switch shows what is stored again";
        EXPECT_TRUE(rebuilt->feedback()->isVisibleTo(rebuilt)) << "the save line offers retry";
        failWrites = false;
        // Drops the refused edit before the window closes, so no failed change is left waiting in
        // the session.
        rebuilt->edits()->discardFailed();
    }
    for (auto page : {SettingsSearchPage::mouseScroll, SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

} // namespace
} // namespace morvane::app::testing
