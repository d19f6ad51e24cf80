// The voice page offscreen over the real configuration store: each control lands in the store
// through the "voice" edit session, and switching voice on is refused, with the reason shown,
// while the capture source or the speech model is missing.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Drives the voice page's controls and compares three things: what the page shows, what the shared
// state holds and what the store keeps. FakeCapabilities stands for the machine's permissions, and
// its client reads the fields at the moment of each call, so a test can change them while a page
// is open. A test sets the capabilities and the stored configuration, calls open(), acts on a
// control, and calls settle() or waitFor() before reading the store, because changes don't reach
// it at once.
struct FakeCapabilities {
    bool microphone = true;
    bool speech = true;
    bool answerMicrophone = true;
    int microphoneRequests = 0;
    // The callbacks hold a pointer to this object, so it must outlive each page or client made
    // from it.
    VoicePermissionClient client() {
        VoicePermissionClient c;
        c.microphoneGranted = [this] { return microphone; };
        c.speechGranted = [this] { return speech; };
        // The answer to a request becomes the granted state: with answerMicrophone false, a
        // refused microphone still reads as not granted afterwards. The count lets a test tell
        // that no request was made.
        c.microphone = [this](std::function<void(bool)> done) {
            ++microphoneRequests;
            microphone = answerMicrophone;
            done(answerMicrophone);
        };
        c.speech = [this](std::function<void(bool)> done) { done(speech); };
        return c;
    }
};

class VoiceSettingsPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        state->applyStoredConfiguration();
    }
    void open() {
        page = std::make_unique<VoiceSettingsPage>(state, capabilities.client());
        page->resize(760, 700);
        page->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        page.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // Reads the manager's configuration afresh on each call, so take it after the write has
    // settled.
    VoiceControlSettings stored() { return manager->config().voice; }

    // Declared before the page, so it is destroyed after it; the page's client points into this
    // object.
    FakeCapabilities capabilities;
    std::unique_ptr<VoiceSettingsPage> page;
};

TEST_F(VoiceSettingsPageTest, EachControlLandsInTheStore) {
    open();
    // Setting the index is followed by a direct call to the page's handler, which submits the
    // choice. Index 0 is stored as alwaysListening, a mode in which the wake word field is
    // disabled.
    page->modePopUp()->setCurrentIndex(0);
    page->modeChanged();
    // The field greys out at once, before the write is confirmed.
    EXPECT_FALSE(page->wakeWordField()->isEnabled());
    // Index 2 ends up in the store as "zh-TW", so this line depends on the order of the list.
    page->languagePopUp()->setCurrentIndex(2);
    page->languageChanged();
    page->hudToggle()->setOn(false);
    page->hudToggleChanged();
    page->aiToggleChanged(true);
    settle();
    // The spaces at both ends are trimmed before storing, and the field itself is rewritten to the
    // trimmed text.
    page->wakeWordField()->setText(QStringLiteral("  hello fenro  "));
    page->wakeWordEditingEnded();
    // The write of the wake word follows the batch of the others.
    ASSERT_TRUE(waitFor([this] { return stored().wakeWord == "hello fenro"; }));
    settle();
    const auto voice = stored();
    EXPECT_EQ(voice.triggerMode, VoiceTriggerMode::alwaysListening);
    EXPECT_EQ(voice.language, "zh-TW");
    EXPECT_FALSE(voice.showVoiceHUD);
    EXPECT_TRUE(voice.preferLLMIntent);
    EXPECT_EQ(voice.wakeWord, "hello fenro");
    EXPECT_EQ(page->wakeWordField()->text(), QStringLiteral("hello fenro"));

    // An emptied field submits the default wake word.
    page->wakeWordField()->setText(QStringLiteral("   "));
    // Three spaces trim to nothing, which counts as empty, so the default is both stored and put
    // back in the field.
    page->wakeWordEditingEnded();
    EXPECT_TRUE(waitFor([this] { return stored().wakeWord == L10n::tr("voice.default_wake_word"); }));
    EXPECT_EQ(page->wakeWordField()->text().toStdString(), L10n::tr("voice.default_wake_word"));
}

TEST_F(VoiceSettingsPageTest, SwitchingOnWithBothCapabilitiesStoresVoiceOn) {
    open();
    page->masterToggleChanged(true);
    settle();
    EXPECT_TRUE(stored().isEnabled);
    EXPECT_FALSE(page->permissionRequest().has_value());
    EXPECT_TRUE(page->errorGuidanceLabel()->isHidden());
    // A microphone that is already granted is not asked for again.
    EXPECT_EQ(capabilities.microphoneRequests, 0);
}

TEST_F(VoiceSettingsPageTest, SwitchingOnIsRefusedWithTheReasonWhileACapabilityIsMissing) {
    struct Case {
        bool microphone, speech;
        const char* guidance;
    };
    // One capability is missing in each case, so the guidance shown can be traced to it.
    const Case cases[] = {{false, true, "voice.error.mic_guidance"}, {true, false, "voice.error.speech_guidance"}};
    for (const auto& c : cases) {
        // Back to everything granted, so the first case's refusal doesn't carry over into the
        // second.
        capabilities = {};
        capabilities.microphone = c.microphone;
        capabilities.answerMicrophone = c.microphone;
        capabilities.speech = c.speech;
        open();
        page->masterToggleChanged(true);
        settle();
        EXPECT_FALSE(stored().isEnabled) << c.guidance;
        EXPECT_FALSE(page->masterToggleRow()->toggleSwitch()->isOn()) << c.guidance;
        EXPECT_FALSE(page->errorGuidanceLabel()->isHidden()) << c.guidance;
        EXPECT_EQ(page->errorGuidanceLabel()->text().toStdString(), L10n::tr(c.guidance));
        EXPECT_FALSE(page->errorOpenSettingsButton()->isHidden());
        // The reason sits at the foot of the page: it is brought into view, not left below it.
        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        QWidget* viewport = scroll->viewport();
        // The label's rectangle is moved into the viewport's coordinates, and contains() then
        // requires all of it to be visible, not just an edge.
        const QRect reason(page->errorGuidanceLabel()->mapTo(viewport, QPoint(0, 0)), page->errorGuidanceLabel()->size());
        EXPECT_TRUE(viewport->rect().contains(reason)) << c.guidance << ": at y " << reason.y() << " of " << viewport->height();
        // The paused flag lives in the shared state and would outlast the page, so it is cleared
        // before the next case.
        state->isVoiceSettingsPaused = false;
        page.reset();
    }
}

TEST_F(VoiceSettingsPageTest, ACapabilityWithdrawnBeforeTheWriteFailsTheChange) {
    open();
    // Granted when asked, gone by the time the session validates the change.
    capabilities.microphone = true;
    page->setPermissions([this] {
        VoicePermissionClient c = capabilities.client();
        // The count is shared because copying a std::function copies its captures; a plain int
        // would give each copy its own count. The first call answers true, and later ones read the
        // field, which is false by the time the switch is turned.
        auto asked = std::make_shared<int>(0);
        c.microphoneGranted = [this, asked] { return (*asked)++ == 0 ? true : capabilities.microphone; };
        return c;
    }());
    capabilities.microphone = false;
    page->masterToggleChanged(true);
    settle();
    EXPECT_FALSE(stored().isEnabled);
}

TEST_F(VoiceSettingsPageTest, TurningOffPausesAtOnceAndOffersToSaveAgain) {
    // Voice is on in the store before the page opens, so turning it off is a real change.
    writeElsewhere([](AppConfig& c) { c.voice.isEnabled = true; });
    settle();
    open();
    // With writes failing, the two sides part: the state is paused at once while the store still
    // says enabled.
    failWrites = true;
    page->masterToggleChanged(false);
    settle();
    EXPECT_TRUE(state->isVoiceSettingsPaused);
    EXPECT_TRUE(stored().isEnabled);
    page->syncCommittedControls();
    EXPECT_FALSE(page->saveOffButton()->isHidden());
    EXPECT_EQ(page->subtitleLabel()->text().toStdString(), L10n::tr("voice.settings_paused"));
    // The switch follows the pause, not the store, which still holds true here.
    EXPECT_FALSE(page->masterToggleRow()->toggleSwitch()->isOn());
    // Writes work again, so the button can store the off state that failed before; once it is
    // stored, the button hides.
    failWrites = false;
    page->saveOffButton()->click();
    settle();
    EXPECT_FALSE(stored().isEnabled);
    page->syncCommittedControls();
    EXPECT_TRUE(page->saveOffButton()->isHidden());
}

TEST_F(VoiceSettingsPageTest, UnknownLanguageAndPushToTalkShowTheirFallbackItems) {
    writeElsewhere([](AppConfig& c) {
        // Neither value has an item of its own on the page: "fr-FR" shows the first language, and
        // pushToTalk shows as wakeWord, with its field enabled.
        c.voice.language = "fr-FR";
        c.voice.triggerMode = VoiceTriggerMode::pushToTalk;
    });
    settle();
    open();
    EXPECT_EQ(page->languagePopUp()->currentIndex(), 0);
    EXPECT_EQ(page->modePopUp()->currentData().toInt(), int(VoiceTriggerMode::wakeWord));
    EXPECT_TRUE(page->wakeWordField()->isEnabled());
}

TEST_F(VoiceSettingsPageTest, TheColumnStaysBetweenItsLimits) {
    open();
    // The widths fall on both sides of the limits: at 500 the card must still be at least 622
    // wide, and at 1300 it must stop at 960.
    for (const int width : {500, 760, 1300}) {
        page->resize(width, 700);
        page->layOut();
        const double cardWidth = page->permissionCard()->width();
        EXPECT_GE(cardWidth, 622) << width;
        EXPECT_LE(cardWidth, 960) << width;
    }
}

TEST_F(VoiceSettingsPageTest, TheSettingsWindowShowsThePageUnderMore) {
    SettingsWindow window(state);
    window.switchTo(NavSpace::more, 1, false);
    EXPECT_EQ(window.currentPageID(), SettingsSearchPage::voice);
    // The cast checks that the page really built is the voice page, beyond the identifier the
    // window reports.
    EXPECT_NE(dynamic_cast<VoiceSettingsPage*>(window.currentPage()), nullptr);
}

} // namespace
} // namespace morvane::app::testing
