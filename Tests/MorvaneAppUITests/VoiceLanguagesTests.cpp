// The voice page offers only the recognition languages whose speech model is installed, and says
// which package adds one where Debian has it.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Builds the voice page over the store fixture with a permission client whose answers are fixed,
// then checks the language list, the speech status line and the master switch. The stored language
// decides the outcome of the second test: storeLanguage() writes it and applies it to the shared
// state, and open() builds the page from that state afterwards. Microphone and speech are both
// granted, so a missing model is the one thing left that can hold voice back.
class VoiceLanguagesTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        state->applyStoredConfiguration();
    }
    void TearDown() override {
        // The page was built on the fixture's state, so it is destroyed before the base class
        // takes the fixture down.
        page.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // A machine with the engine and only the English model.
    void open() {
        VoicePermissionClient c;
        c.microphoneGranted = [] { return true; };
        c.speechGranted = [] { return true; };
        c.microphone = [](std::function<void(bool)> done) { done(true); };
        c.speech = [](std::function<void(bool)> done) { done(true); };
        // Asked about "en-US" this answers true; asked about "ja-JP", or another code, false.
        c.languageInstalled = [](std::string_view language) { return language == "en-US"; };
        page = std::make_unique<VoiceSettingsPage>(state, c);
        page->resize(760, 700);
        page->show();
        QApplication::processEvents();
    }
    void storeLanguage(const std::string& code) {
        writeElsewhere([&](AppConfig& config) { config.voice.language = code; });
        state->applyStoredConfiguration();
    }
    std::unique_ptr<VoiceSettingsPage> page;
};

TEST_F(VoiceLanguagesTest, OnlyInstalledLanguagesCanBeChosen) {
    open();
    auto* items = qobject_cast<QStandardItemModel*>(page->languagePopUp()->model());
    ASSERT_NE(items, nullptr);
    for (int i = 0; i < items->rowCount(); ++i) {
        // The row is recognised by the code in its user data, so the check doesn't depend on how
        // the language's name is written.
        const bool english = items->item(i)->data(Qt::UserRole).toString() == QStringLiteral("en-US");
        EXPECT_EQ(items->item(i)->isEnabled(), english) << items->item(i)->text().toStdString();
        EXPECT_EQ(items->item(i)->text().contains(QStringLiteral("not installed")), !english);
    }
}

TEST_F(VoiceLanguagesTest, ALanguageWithoutItsModelIsNeitherReadyNorSwitchedOn) {
    storeLanguage("ja-JP");
    open();
    page->refreshPermissionLabels();
    const auto text = page->speechPermissionLabel()->text().toStdString();
    EXPECT_NE(text.find(L10n::tr("voice.speech_language_missing")), std::string::npos) << text;
    EXPECT_NE(text.find("Debian has no speech model"), std::string::npos) << text;
    // The handler is called directly, with both permissions granted. The refusal therefore comes
    // from the language: "ja-JP" has no model, and the guidance shown is the one for speech.
    page->masterToggleChanged(true);
    settle();
    EXPECT_FALSE(manager->config().voice.isEnabled);
    EXPECT_EQ(page->errorGuidanceLabel()->text().toStdString(), L10n::tr("voice.error.speech_guidance"));

    // In English, whose model is there, it is ready.
    page.reset();
    // Stored after the first page is gone and before the next is opened, so the new page starts in
    // English.
    storeLanguage("en-US");
    open();
    page->refreshPermissionLabels();
    EXPECT_EQ(page->speechPermissionLabel()->text().toStdString(), L10n::tr("voice.speech_granted"));
}

} // namespace
} // namespace morvane::app::testing
