// The AI page on a configuration made for a new user: the switch it shows is the state the
// program uses, so entering a connection and consenting is enough for the connection test to
// reach the service; and the test leaves the page where the person scrolled it.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"
#include "Support/LocalHttpServer.hpp"

#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

using morvane::testing::LocalHttpServer;

class AISettingsFreshStartTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        page.reset();
        settle();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    bool pump(const std::function<bool()>& done, double seconds = 10) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > seconds * 1000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            loop().runUntilIdle();
        }
        return true;
    }
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->setText(text);
        emit field->textEdited(text);
    }
    std::string status() const { return page->statusLabel()->text().toStdString(); }

    std::unique_ptr<AISettingsViewController> page;
};

TEST_F(AISettingsFreshStartTest, EnteringTheConnectionAndConsentingLetsTheTestReachTheServiceWithoutMovingThePage) {
    LocalHttpServer server(
        [](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
            const std::string body = R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})";
            connection.write(LocalHttpServer::responseHead(200, {{"Content-Type", "application/json"}}, body.size()) + body);
        },
        4);
    // The service as the running program has it: behind the consent and feature gate.
    AIService service(AIService::Options{.privacy = &state->privacy()});
    page = std::make_unique<AISettingsViewController>(state, AISettingsViewController::Probes{liveConnectionProbe(&service), {}});
    // Short enough that the test button and its status line are reached by scrolling.
    page->resize(760, 420);
    page->show();
    QApplication::processEvents();

    // What the page shows is what the program uses.
    const AIConfig fresh = manager->config().ai;
    EXPECT_EQ(page->assistantsRow()->toggleSwitch()->isOn(), fresh.isEnabled && fresh.enableAIAssistants);
    EXPECT_TRUE(page->assistantsRow()->toggleSwitch()->isOn());

    type(page->endpointField(), QString::fromStdString(server.url("/v1/chat/completions")));
    type(page->modelField(), QStringLiteral("local-model"));
    type(page->apiKeyField(), QStringLiteral("sk-fresh-start"));
    // The typed connection is saved after its pause; consent goes to the connection in force.
    ASSERT_TRUE(pump([&] { return !page->hasPendingFieldSave() && !state->aiSettingsSession->isBusy(); }));
    page->dataTransferToggle()->setOn(true);
    page->dataTransferToggled();
    ASSERT_TRUE(pump([&] { return !state->aiSettingsSession->isBusy() && manager->config().ai.hasAcknowledgedDataTransfer; }));

    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    scroll->ensureWidgetVisible(page->statusLabel());
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    page->testButton()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(page->testButton()->hasFocus());

    page->testConnectionClicked();
    ASSERT_TRUE(pump([&] { return status().starts_with("Connected — reply:") || status().starts_with("Connection failed:"); })) << status();
    EXPECT_EQ(status(), "Connected — reply: OK");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-fresh-start");
    // The result line is where it was, and the button has its focus back.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(page->testButton()->hasFocus());
}

// Without a keyring the page says so where the key is typed, names what provides one, and the
// key reaches no file. The answer may come after the page is up (the keyring is asked off the main
// thread): the note shows then.
TEST_F(AISettingsFreshStartTest, WithoutAKeyringThePageSaysSoBelowTheKeyField) {
    for (const auto& [keyring, later] : {std::pair{true, false}, std::pair{false, false}, std::pair{false, true}}) {
        SCOPED_TRACE(std::string(keyring ? "keyring" : "none") + (later ? ", answered later" : ""));
        std::function<void(bool)> pending;
        const auto probe = [&pending, keyring, later](std::function<void(bool)> answer) {
            if (later) pending = std::move(answer);
            else answer(keyring);
        };
        page.reset();
        page = std::make_unique<AISettingsViewController>(state, AISettingsViewController::Probes{{}, {}, {}, probe});
        page->resize(760, 900);
        page->show();
        QApplication::processEvents();
        ASSERT_TRUE(page->keyringLabel());
        if (later) {
            EXPECT_FALSE(page->keyringLabel()->isVisible()) << "nothing is said before the answer";
            ASSERT_TRUE(pending);
            pending(keyring);
            QApplication::processEvents();
        }
        EXPECT_EQ(page->keyringLabel()->isVisible(), !keyring);
        if (keyring) continue;
        const QString note = page->keyringLabel()->text();
        EXPECT_TRUE(note.contains(QStringLiteral("gnome-keyring")) && note.contains(QStringLiteral("KeePassXC"))) << note.toStdString();
        // Right below the key field, in the same column of the card, and not over anything.
        const QRect key = page->apiKeyField()->geometry();
        const QRect label = page->keyringLabel()->geometry();
        EXPECT_GE(label.top(), key.bottom());
        EXPECT_LT(label.top() - key.bottom(), 40);
        for (QWidget* other : page->apiKeyField()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The card's own backdrop layers span it whole.
            const bool backdrop = other->geometry() == other->parentWidget()->rect();
            if (other == page->keyringLabel() || !other->isVisible() || backdrop) continue;
            EXPECT_FALSE(other->geometry().intersects(label))
                << other->metaObject()->className() << " " << other->objectName().toStdString() << " at " << other->geometry().y() << "+"
                << other->geometry().height() << ", the note at " << label.y() << "+" << label.height();
        }
        type(page->apiKeyField(), QStringLiteral("sk-no-keyring-7f3a"));
        page->hide();
        settle();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find("sk-no-keyring-7f3a"), std::string::npos) << entry.path();
        }
    }
}

// Settings that name a saved key they do not hold: the status line says what the keyring said,
// a key gone from a keyring that answers (enter it again) apart from a keyring that is locked or
// does not answer (unlock it and reload); and a key the keyring still gives (the settings are yet
// to receive it) is not called unavailable.
TEST_F(AISettingsFreshStartTest, TheStatusLineNamesWhyTheSavedKeyIsNotThere) {
    AIConfig ai = manager->config().ai;
    ai.endpoint = "https://api.example.com/v1/chat/completions";
    ai.modelName = "model";
    ASSERT_EQ(manager->updateAIConfiguration(ai, manager->config().ai, AICredentialUpdate::replace("sk-gone")), AIConfigurationSaveResult::saved);
    const auto reference = manager->config().ai.credentialReference;
    ASSERT_TRUE(reference && !reference->empty());
    // The keyring loses the key; the settings read again hold none.
    ASSERT_TRUE(AICredentialVault::shared().discard(*reference));
    ASSERT_TRUE(manager->reloadFromStore());
    ASSERT_TRUE(manager->config().ai.credentialIsUnavailable());
    settle();

    const std::string missing = L10n::tr("ai.status.credential_missing");
    const std::string unavailable = L10n::tr("ai.status.credential_unavailable");
    using Answer = std::optional<SavedKeyFailure>;
    struct Case {
        const char* what;
        // None: the page asks the program's own vault.
        std::optional<Answer> keyring;
        std::string expected;
    };
    for (const auto& [what, keyring, expected] : {Case{"gone from the keyring", std::nullopt, missing},
                                                  Case{"keyring locked", Answer(SavedKeyFailure::unavailable), unavailable},
                                                  Case{"key still readable", Answer(), L10n::tr("ai.status.test_ready")}}) {
        SCOPED_TRACE(what);
        AISettingsViewController::Probes probes{{}, {}, {}, [](std::function<void(bool)> answer) { answer(true); }};
        if (keyring) {
            probes.savedKey = [answer = *keyring](const std::string&, std::function<void(Answer)> done) {
                QTimer::singleShot(0, [done, answer] { done(answer); });
            };
        }
        page.reset();
        page = std::make_unique<AISettingsViewController>(state, std::move(probes));
        page->resize(760, 900);
        page->show();
        EXPECT_TRUE(pump([&] { return status() == expected; }, 5)) << status();
    }
}

} // namespace
} // namespace morvane::app::testing
