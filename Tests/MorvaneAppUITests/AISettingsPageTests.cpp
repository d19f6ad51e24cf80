// The AI settings page over the real configuration store and secret store: typing kept through a
// configuration change, the debounced save flushed when the page goes away, the key cleared from
// the secret store, presets, local model detection and the connection test against local servers.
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
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

using morvane::testing::LocalHttpServer;
constexpr std::string_view secretKey = "sk-page-3b9d-never-shown";

class AISettingsPageTest : public StoreSessionTest {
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
    void open(AISettingsViewController::Probes probes = {}) {
        page = std::make_unique<AISettingsViewController>(state, std::move(probes));
        page->resize(760, 900);
        page->show();
        QApplication::processEvents();
    }
    // Runs Qt's events and the main loop until `done`.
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
    std::string detectStatus() const {
        const KitLabel* label = page->findChild<KitLabel*>(QStringLiteral("ai.detectStatus"));
        return label && label->isVisibleTo(page.get()) ? label->text().toStdString() : std::string("(no line under the button)");
    }
    AISettingsEditSession& session() { return *state->aiSettingsSession; }
    void storeConnection(const std::string& endpoint, std::string key = {}) {
        writeElsewhere([&](AppConfig& config) {
            config.ai.isEnabled = true;
            config.ai.endpoint = endpoint;
            config.ai.modelName = "test-model";
            config.ai.apiKey = std::move(key);
        });
        // Consent is given to the connection in force.
        writeElsewhere([&](AppConfig& config) { config.ai.hasAcknowledgedDataTransfer = true; });
        settle();
        state->applyStoredConfiguration();
    }

    std::unique_ptr<AISettingsViewController> page;
};

TEST_F(AISettingsPageTest, TypingSurvivesAConfigurationChangeAndIsSavedWhenThePageGoesAway) {
    storeConnection("https://first.example.test/v1");
    open();
    EXPECT_EQ(page->endpointField()->text(), "https://first.example.test/v1");
    type(page->endpointField(), "https://typed.example.test/v");
    EXPECT_TRUE(page->hasPendingFieldSave());

    // Another writer changes the AI settings while the user is still typing.
    const bool assistants = manager->config().ai.enableAIAssistants;
    writeElsewhere([&](AppConfig& config) { config.ai.enableAIAssistants = !assistants; });
    state->configuration().notifications->post(std::string(ConfigManager::configChangedNotification));
    ASSERT_TRUE(pump([&] { return page->assistantsRow()->toggleSwitch()->isOn() == !assistants; }));
    EXPECT_EQ(page->endpointField()->text(), "https://typed.example.test/v");
    EXPECT_EQ(manager->config().ai.endpoint, "https://first.example.test/v1");

    // Leaving before the pause is over saves at once.
    page->hide();
    ASSERT_TRUE(pump([&] { return !session().isBusy() && manager->config().ai.endpoint == "https://typed.example.test/v"; }));
    EXPECT_EQ(manager->config().ai.enableAIAssistants, !assistants);
    EXPECT_FALSE(page->hasPendingFieldSave());
}

TEST_F(AISettingsPageTest, ClearingTheKeyRemovesItFromTheSecretStoreAndTheKeyNeverReachesTheStatusLine) {
    storeConnection("https://ai.example.test/v1", std::string(secretKey));
    const auto reference = manager->config().ai.credentialReference;
    ASSERT_TRUE(reference && !reference->empty());
    ASSERT_EQ(AICredentialVault::shared().read(*reference), std::string(secretKey));
    open();
    EXPECT_EQ(page->apiKeyField()->echoMode(), QLineEdit::Password);
    int asked = 0;
    page->confirmClearKey = [&] {
        ++asked;
        return false;
    };
    page->clearKeyClicked();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page->apiKeyField()->text().toStdString(), secretKey);
    EXPECT_EQ(manager->config().ai.credentialReference, reference);

    page->confirmClearKey = [&] {
        ++asked;
        return true;
    };
    page->clearKeyClicked();
    ASSERT_TRUE(pump([&] { return !session().isBusy() && manager->config().ai.apiKey.empty(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(page->apiKeyField()->text().isEmpty());
    EXPECT_FALSE(AICredentialVault::shared().read(*reference).has_value() && !AICredentialVault::shared().read(*reference)->empty());
    EXPECT_EQ(status().find(secretKey), std::string::npos);
    EXPECT_EQ(page->statusLabel()->toolTip().toStdString().find(secretKey), std::string::npos);
}

TEST_F(AISettingsPageTest, ProxyCredentialsGoToTheSecretStoreAndTheProxyFieldNeverShowsThem) {
    storeConnection("https://ai.example.test/v1", "sk-proxy-test");
    writeElsewhere([](AppConfig& config) { config.ai.isProxyEnabled = true; });
    settle();
    AISettingsViewController::Probes probes;
    // A test that never answers: the page stays on its "connecting" line.
    probes.connection = [](const AIConfig&) -> ProbeStart {
        return [](std::function<void(ProbeResult)>) -> std::function<void()> { return [] {}; };
    };
    open(std::move(probes));
    ASSERT_TRUE(page->proxyField()->isEnabled());
    type(page->proxyField(), "http://ann:s3cret@127.0.0.1:7890");
    emit page->proxyField()->editingFinished();
    ASSERT_TRUE(pump([&] { return !session().isBusy() && manager->config().ai.proxyURL == "http://ann:s3cret@127.0.0.1:7890"; }));
    EXPECT_EQ(page->proxyField()->text(), "http://127.0.0.1:7890");
    EXPECT_EQ(storedInFile().ai.proxyURL, "http://127.0.0.1:7890") << "the file holds the address without them";

    // Another writer changes the AI settings: the field is rendered again, still without them, and
    // what it stands for keeps them.
    writeElsewhere([](AppConfig& config) { config.ai.modelName = "other-model"; });
    state->configuration().notifications->post(std::string(ConfigManager::configChangedNotification));
    ASSERT_TRUE(pump([&] { return page->modelField()->text() == "other-model"; }));
    EXPECT_EQ(page->proxyField()->text(), "http://127.0.0.1:7890");
    EXPECT_EQ(page->currentConnectionConfig().proxyURL, "http://ann:s3cret@127.0.0.1:7890");

    // The connection test names the proxy without them.
    page->testConnectionClicked();
    ASSERT_TRUE(pump([&] { return page->request().isActive(); }));
    EXPECT_NE(status().find("http://127.0.0.1:7890"), std::string::npos);
    EXPECT_EQ(status().find("s3cret"), std::string::npos);
    EXPECT_EQ(manager->config().ai.proxyURL, "http://ann:s3cret@127.0.0.1:7890") << "nothing was lost on the way";

    // A page opened afresh shows the stored address without them.
    page.reset();
    settle();
    open();
    EXPECT_EQ(page->proxyField()->text(), "http://127.0.0.1:7890");
}

TEST_F(AISettingsPageTest, APresetAsksBeforeReplacingTheUsersOwnAddress) {
    storeConnection("https://proxy.corp.example/v1");
    open();
    int asked = 0;
    page->confirmPresetOverride = [&] {
        ++asked;
        return false;
    };
    page->providerPopUp()->setCurrentIndex(2);
    page->providerPresetChanged();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page->providerPopUp()->currentIndex(), 0);
    EXPECT_EQ(page->endpointField()->text(), "https://proxy.corp.example/v1");
    EXPECT_FALSE(page->hasPendingFieldSave());

    page->confirmPresetOverride = [&] {
        ++asked;
        return true;
    };
    page->providerPopUp()->setCurrentIndex(2);
    page->providerPresetChanged();
    EXPECT_EQ(page->endpointField()->text().toStdString(), providerPreset(2)->endpoint);
    EXPECT_EQ(page->modelField()->text(), "gpt-4o");
    EXPECT_EQ(page->lastPresetIndex(), 2);
    EXPECT_TRUE(page->hasPendingFieldSave());

    // From one preset to another: no question.
    page->providerPopUp()->setCurrentIndex(1);
    page->providerPresetChanged();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(page->modelField()->text(), "deepseek-chat");
}

// The page's own question, as a person sees it: its buttons read as the translation writes them
// (a push button takes a lone '&' for its access-key mark), and the first one applies the preset.
TEST_F(AISettingsPageTest, ThePresetQuestionShowsItsButtonsAsWrittenAndItsFirstAppliesThePreset) {
    storeConnection("https://proxy.corp.example/v1");
    open();
    // What a push button draws: "&&" is an ampersand, a lone '&' marks the next letter and is not drawn.
    const auto drawn = [](const QString& title) {
        QString out;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (title[i] != u'&') out += title[i];
            else if (i + 1 < title.size() && title[i + 1] == u'&') out += title[++i];
        }
        return out;
    };
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (auto* button : box->buttons()) shown << drawn(button->text());
        for (auto* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::AcceptRole) button->click();
    });
    page->providerPopUp()->setCurrentIndex(2);
    page->providerPresetChanged();
    const auto text = [](const char* key) { return QString::fromStdString(L10n::tr(key)); };
    EXPECT_EQ(shown.join(u'|').toStdString(), (text("ai.provider.override_confirm.apply") + u'|' + text("action.cancel")).toStdString());
    EXPECT_EQ(page->endpointField()->text().toStdString(), providerPreset(2)->endpoint);
}

TEST_F(AISettingsPageTest, DetectionFillsTheFirstModelAndANewerProbeSupersedesIt) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        const std::string body = R"({"models":[{"name":" "},{"name":"llama3.2:3b"}]})";
        connection.write(LocalHttpServer::responseHead(200, {{"Content-Type", "application/json"}}, body.size()) + body);
    });
    open({{}, localModelProbe(server.port())});
    const std::string testLine = status();
    page->detectOllamaClicked();
    EXPECT_FALSE(page->testButton()->isEnabled());
    // Progress and answer stand right under the button that asked, not by Test Connection.
    EXPECT_EQ(detectStatus(), "Checking for local Ollama service…");
    EXPECT_EQ(status(), testLine);
    ASSERT_TRUE(pump([&] { return !page->request().isActive(); }));
    EXPECT_EQ(page->modelField()->text(), "llama3.2:3b");
    EXPECT_EQ(page->endpointField()->text().toStdString(), providerPreset(3)->endpoint);
    EXPECT_EQ(page->providerPopUp()->currentIndex(), 3);
    EXPECT_EQ(detectStatus(), "Connected to local Ollama service");
    {
        QApplication::processEvents();
        const QWidget* button = page->detectButton();
        const KitLabel* answer = page->detectStatusLabel();
        ASSERT_EQ(answer->parentWidget(), button->parentWidget());
        const QRect b = button->geometry(), a = answer->geometry();
        EXPECT_GE(a.top(), b.bottom());
        EXPECT_LE(a.top() - b.bottom(), 8) << "the answer touches the row of its button";
        EXPECT_GE(a.right(), b.right() - 1);
        EXPECT_FALSE(a.intersects(page->providerPopUp()->geometry()));
        EXPECT_LE(answer->heightForWidth(a.width()), a.height()) << "whole";
    }
    ASSERT_TRUE(pump([&] { return !page->hasPendingFieldSave() && !session().isBusy(); }));
    EXPECT_EQ(manager->config().ai.modelName, "llama3.2:3b");

    // Typing while a detection runs abandons it: its answer is never applied.
    page->detectOllamaClicked();
    type(page->modelField(), "mine");
    EXPECT_FALSE(page->request().isActive());
    EXPECT_EQ(status(), "Unsaved edits are retained on this page.");
    pump([] { return false; }, 0.5);
    EXPECT_EQ(page->modelField()->text(), "mine");

    server.stop();
    page->commitFields();
    ASSERT_TRUE(pump([&] { return !session().isBusy(); }));
    page->detectOllamaClicked();
    ASSERT_TRUE(pump([&] { return !page->request().isActive(); }));
    EXPECT_EQ(detectStatus(), "Local Ollama is not running. Start Ollama and try again.");
}

TEST_F(AISettingsPageTest, TheConnectionTestReportsSuccessA401AndAnUnreachableService) {
    AIService service(AIService::Options{});
    std::atomic<int> mode{0};
    LocalHttpServer server(
        [&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
            std::string body;
            int code = 200;
            if (mode == 0) {
                body = R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})";
            } else {
                code = 401;
                body = R"({"error":"invalid key"})" + std::string(4000, 'x');
            }
            connection.write(LocalHttpServer::responseHead(code, {{"Content-Type", "application/json"}}, body.size()) + body);
        },
        16);
    storeConnection(server.url("/v1/chat/completions"), "sk-local");
    open({liveConnectionProbe(&service), {}});

    page->testConnectionClicked();
    ASSERT_TRUE(pump([&] { return status().starts_with("Connected — reply:"); })) << status();
    EXPECT_EQ(status(), "Connected — reply: OK");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-local");

    mode = 1;
    page->testConnectionClicked();
    ASSERT_TRUE(pump([&] { return status().starts_with("Connection failed:"); }));
    EXPECT_TRUE(status().starts_with("Connection failed: HTTP 401: {\"error\":\"invalid key\"}")) << status();
    // The quoted answer is cut.
    EXPECT_LT(page->statusLabel()->text().size(), 300);

    server.stop();
    page->testConnectionClicked();
    ASSERT_TRUE(pump([&] { return status().starts_with("Connection failed:"); }));
    EXPECT_EQ(status().find("HTTP"), std::string::npos) << status();
    EXPECT_TRUE(page->testButton()->isEnabled());
}

TEST_F(AISettingsPageTest, TheSwitchesWriteTheirFlagsAndTheControlsCarryTheirIdentifiers) {
    open();
    for (const char* id : {"ai.endpoint", "ai.model", "ai.apiKey", "ai.proxy", "ai.proxyToggle", "ai.dataTransfer", "ai.provider", "ai.test",
                           "ai.status", "ai.detectOllama", "ai.assistants", "ai.clearKey"})
        EXPECT_TRUE(page->findChild<QWidget*>(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(page->proxyField()->isEnabled());
    // The address is drawn at 48 % while the proxy is off, whole while it is on.
    const auto opacity = [&] {
        const auto* faded = qobject_cast<QGraphicsOpacityEffect*>(page->proxyField()->graphicsEffect());
        return faded ? faded->opacity() : 1.0;
    };
    const bool proxy = manager->config().ai.isProxyEnabled;
    EXPECT_DOUBLE_EQ(opacity(), proxy ? 1.0 : 0.48);
    page->proxyToggle()->setOn(!proxy);
    page->proxyToggled();
    ASSERT_TRUE(pump([&] { return !session().isBusy(); }));
    EXPECT_EQ(manager->config().ai.isProxyEnabled, !proxy);
    EXPECT_EQ(page->proxyField()->isEnabled(), !proxy);
    EXPECT_DOUBLE_EQ(opacity(), proxy ? 0.48 : 1.0);

    // A second page takes the session over; the first one's handlers do nothing from then on.
    auto second = std::make_unique<AISettingsViewController>(state);
    EXPECT_FALSE(page->isPresenter());
    page->proxyToggle()->setOn(proxy);
    page->proxyToggled();
    settle();
    EXPECT_EQ(manager->config().ai.isProxyEnabled, !proxy);
}

TEST_F(AISettingsPageTest, TheSettingsWindowOpensThePageOnItsAISubTab) {
    SettingsWindow window(state);
    window.switchTo(NavSpace::more, 3, false);
    EXPECT_EQ(window.currentPageID(), SettingsSearchPage::ai);
    auto* shown = dynamic_cast<AISettingsViewController*>(window.currentPage());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isPresenter());
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("ai.endpoint")));
}

} // namespace
} // namespace morvane::app::testing
