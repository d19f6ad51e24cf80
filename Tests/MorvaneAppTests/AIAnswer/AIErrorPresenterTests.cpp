#include "MorvaneApp/AppState/AIAnswer/AIErrorPresenter.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/AI/AIServiceError.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/LocalHttpServer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::app {
namespace {

using AIErrorPresenter::Category;

class AIErrorPresenterTest : public ::testing::Test {
protected:
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

AIConfig withProxy(bool on) {
    AIConfig config;
    config.isProxyEnabled = on;
    return config;
}

// Every category, from the message forms the client and the network give, in every language: the
// title and tips come from that language's table.
TEST_F(AIErrorPresenterTest, EveryCategoryInEveryLanguage) {
    struct Case {
        std::string message;
        std::optional<AIConfig> config;
        Category category;
    };
    for (const auto language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        const std::vector<Case> cases = {
            // The client's own refusals, in the language of the moment.
            {description(AIServiceError::dataTransferConsentRequired), std::nullopt, Category::consent},
            {description(AIServiceError::missingAPIKey), std::nullopt, Category::no_api_key},
            {description(AIServiceError::savedKeyUnreadable), std::nullopt, Category::keyring},
            {description(AIServiceError::savedKeyUnanswered), std::nullopt, Category::keyring_slow},
            {description(AIServiceError::savedKeyMissing), std::nullopt, Category::key_missing},
            {"Please confirm the data transfer notice", std::nullopt, Category::consent},
            {"API key missing, open Settings", std::nullopt, Category::no_api_key},
            {"HTTP 402 {\"error\":\"insufficient_quota\"}", std::nullopt, Category::payment},
            {"HTTP 429 insufficient_quota", std::nullopt, Category::payment},
            {"HTTP 401 Unauthorized", std::nullopt, Category::auth},
            {"invalid api key 401", std::nullopt, Category::auth},
            {"HTTP 404 model not found", std::nullopt, Category::not_found},
            {"HTTP 429 Rate limit reached", std::nullopt, Category::rate_limit},
            {"HTTP 503 Service Unavailable", std::nullopt, Category::server},
            {"The Internet connection appears to be offline.", std::nullopt, Category::offline},
            {"Connection refused", withProxy(false), Category::offline},
            {"Connection refused", std::nullopt, Category::offline},
            {"The request timed out.", std::nullopt, Category::timeout},
            {"请求超时", std::nullopt, Category::timeout},
            {"An SSL error has occurred", std::nullopt, Category::tls},
            {"error -1200", std::nullopt, Category::tls},
            {"无法建立安全连接", std::nullopt, Category::tls},
            {"Connection refused", withProxy(true), Category::proxy},
            // The client's words for a proxy that answered garbage or refused the tunnel.
            {L10n::tr("ai.error.proxy_bad_answer", "127.0.0.1:8080"), withProxy(true), Category::proxy},
            {L10n::tr("ai.error.proxy_refused", "127.0.0.1:8080", "403"), withProxy(true), Category::proxy},
            {"A server with the specified hostname could not be found: cannot find host", std::nullopt, Category::dns},
            {"A server with the specified hostname could not be found.", std::nullopt, Category::generic},
            {"api key rejected", std::nullopt, Category::generic},
        };
        for (const auto& c : cases) {
            const auto friendly = AIErrorPresenter::explain(c.message, c.config);
            ASSERT_TRUE(friendly) << c.message;
            const std::string key = "ai.error.friendly." + std::string(AIErrorPresenter::name(c.category));
            EXPECT_EQ(friendly->title, L10n::tr(key + ".title")) << static_cast<int>(language) << ": " << c.message;
            EXPECT_FALSE(friendly->tips.empty()) << key;
            EXPECT_EQ(friendly->technical, c.message);
        }
    }
}

TEST_F(AIErrorPresenterTest, TheClientsRefusalsAreKnownInEveryLanguageWhateverTheLanguageNow) {
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    const auto japaneseConsent = description(AIServiceError::dataTransferConsentRequired);
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(AIErrorPresenter::categorize(japaneseConsent, std::nullopt), Category::consent);
    EXPECT_EQ(AIErrorPresenter::categorize("请求失败：" + description(AIServiceError::missingAPIKey), std::nullopt), Category::no_api_key);
}

TEST_F(AIErrorPresenterTest, CancellationsHaveNoCardAndTipsAreTrimmed) {
    EXPECT_FALSE(AIErrorPresenter::explain("Request CANCELLED by user (401)", std::nullopt));
    EXPECT_FALSE(AIErrorPresenter::explain("canceled", std::nullopt));
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const auto friendly = AIErrorPresenter::explain("HTTP 500", std::nullopt);
    ASSERT_TRUE(friendly);
    EXPECT_EQ(friendly->tips, (std::vector<std::string>{"Not your fault — retry in a minute or two",
                                                         "You can hit \"Test Connection\" in Settings → AI Assistant to check when it's back"}));
    EXPECT_EQ(AIErrorPresenter::shortText(*friendly), "\u26A0\uFE0F The AI service is having a moment\nNot your fault — retry in a minute or two");
    EXPECT_EQ(AIErrorPresenter::shortText({"Timed out", {}, ""}), "\u26A0\uFE0F Timed out");
}

TEST_F(AIErrorPresenterTest, TheTechnicalTextNeverShowsTheKeyOrTheProxyPassword) {
    AIConfig config;
    config.apiKey = "sk-secret-123";
    config.proxyURL = "http://user:hunter22@proxy.test:8080";
    const auto friendly = AIErrorPresenter::explain("HTTP 401: Incorrect API key provided: sk-secret-123 via hunter22", config);
    ASSERT_TRUE(friendly);
    EXPECT_EQ(friendly->technical, "HTTP 401: Incorrect API key provided: ••• via •••");
}

TEST_F(AIErrorPresenterTest, TheCardHasTitleTipsRetryAndTechnicalLines) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const AIErrorPresenter::FriendlyError friendly{"Timed out", {"a", "b"}, "HTTP 504"};
    const auto card = AIErrorPresenter::renderCard(friendly);
    ASSERT_EQ(card.runs.size(), 5u);
    EXPECT_EQ(card.runs[0].text, "\u26A0\uFE0F Timed out\n");
    EXPECT_EQ(card.runs[0].color.role, TextColorRole::accentOrange);
    EXPECT_EQ(card.runs[1].text, "•  a\n");
    EXPECT_EQ(card.runs[3].text, L10n::tr("ai.error.friendly.retry") + "\n");
    EXPECT_EQ(card.runs[4].text, "Technical details: HTTP 504");
    for (const auto& run : card.runs) EXPECT_FALSE(run.link);
    const auto bare = AIErrorPresenter::renderCard({"Timed out", {}, ""});
    ASSERT_EQ(bare.runs.size(), 2u);
    EXPECT_EQ(bare.runs.back().text.back(), '\n');
}

// The real transport's failures on the way to the service reach the card in the interface's
// language and under the advice that fits them, not as libcurl's English under the generic one.
TEST_F(AIErrorPresenterTest, NetworkFailuresOfTheTransportAreNamedAndAdvised) {
    using morvane::testing::LocalHttpServer;
    platform::MainLoop::shared().reset();
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    // A port that was just listened on and is closed now refuses connections.
    const int closedPort = [] {
        LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection&) {});
        const int port = server.port();
        server.stop();
        return port;
    }();
    LocalHttpServer silent([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) { connection.waitForPeerClose(5); });
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
    struct Case {
        std::string name;
        std::string endpoint;
        std::optional<std::string> proxy;
        std::string message;
        Category category;
    };
    const std::vector<Case> cases = {
        {"nothing listens", "http://" + closed + "/v1", std::nullopt, L10n::tr("ai.error.cannot_connect"), Category::offline},
        {"no such host", "https://service.invalid/v1", std::nullopt, L10n::tr("ai.error.host_not_found"), Category::dns},
        {"silent service", silent.url("/v1"), std::nullopt, L10n::tr("ai.error.timed_out"), Category::timeout},
        {"proxy not there", "https://service.invalid/v1", closed, L10n::tr("ai.error.proxy_unreachable", closed), Category::proxy},
    };
    AIService service(AIService::Options{.idleTimeoutSeconds = 1, .resourceTimeoutSeconds = 2});
    for (const auto& c : cases) {
        AIConfig config;
        config.isEnabled = true;
        config.endpoint = c.endpoint;
        config.modelName = "model";
        config.apiKey = "sk-test";
        config.hasAcknowledgedDataTransfer = true;
        config.isProxyEnabled = c.proxy.has_value();
        config.proxyURL = c.proxy.value_or("");
        std::optional<std::string> error;
        service.streamCompletion(AIModelContent::text("hi"), "", {}, config, std::nullopt, [](const std::string&) {},
                                 [](const std::string&) {}, [&](const std::string& text) { error = text; });
        ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return error.has_value(); }, 15)) << c.name;
        EXPECT_EQ(*error, c.message) << c.name;
        EXPECT_EQ(AIErrorPresenter::categorize(*error, config), c.category) << c.name << ": " << *error;
    }
    platform::MainLoop::shared().reset();
}

} // namespace
} // namespace morvane::app
