#include "MorvaneCore/Exchange/CommunityRuleMarketplace.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"
#include "Support/LocalHttpServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <set>

namespace morvane {
namespace {

using Market = CommunityRuleMarketplace;
using Kind = Market::MarketplaceError::Kind;
using Json = nlohmann::json;
using testing::EnglishTexts;
using testing::LocalHttpServer;
using testing::minimal;
using testing::stroke;

// Answers each request with the next scripted status and body.
class ScriptedService {
public:
    explicit ScriptedService(std::vector<std::pair<int, std::string>> answers)
        : answers_(answers.begin(), answers.end()),
          server_([this](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
              std::pair<int, std::string> answer{500, ""};
              {
                  std::scoped_lock guard(mutex_);
                  if (!answers_.empty()) {
                      answer = answers_.front();
                      answers_.pop_front();
                  }
              }
              connection.write(LocalHttpServer::responseHead(answer.first, {{"Content-Type", "application/json"}}, answer.second.size()) +
                               answer.second);
          }) {}
    std::string endpoint(const std::string& path = "/api") const { return server_.url(path); }
    std::vector<LocalHttpServer::Request> requests() const { return server_.requests(); }

private:
    std::mutex mutex_;
    std::deque<std::pair<int, std::string>> answers_;
    LocalHttpServer server_;
};

Market::Package samplePackage() {
    AppProfile profile = minimal().profiles[1];
    profile.rules.push_back(stroke("L", ActionModel::shellScript("make"), "Build"));
    profile.rules.back().isEnabled = false;
    return Market::package(profile, "Editor strokes", "ann");
}

TEST_F(EnglishTexts, MarketplaceListsAndPublishesAgainstTheService) {
    Market market;
    const auto package = samplePackage();
    EXPECT_EQ(package.appBundleIdentifier, "com.example.editor");
    EXPECT_EQ(package.rules.size(), 2u) << "disabled rules are published too";
    EXPECT_EQ(package.id, [&] {
        std::string upper = package.id;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }());

    Json listed = Json::array({package.encode()});
    ScriptedService service({{200, "[]"}, {200, listed.dump()}, {204, ""}, {500, "{}"}, {404, ""}, {200, "{}"}});
    market.setEndpoint(service.endpoint("/api/"));
    EXPECT_EQ(market.list().value(), std::vector<Market::Package>{});
    const auto packages = market.list();
    ASSERT_TRUE(packages) << packages.error().message;
    ASSERT_EQ(packages->size(), 1u);
    EXPECT_EQ(packages->front().title, "Editor strokes");
    EXPECT_EQ(packages->front().rules, package.rules);
    EXPECT_NEAR(packages->front().updatedAt, package.updatedAt, 1e-3);

    ASSERT_TRUE(market.publish(package));
    EXPECT_EQ(market.publish(package).error().kind, Kind::serverRejected);
    EXPECT_EQ(market.list().error().kind, Kind::serverRejected);
    EXPECT_EQ(market.list().error().kind, Kind::invalidResponse) << "an object is not a list";

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/packages");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].target, "/api/packages");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    const Json sent = Json::parse(requests[2].body);
    EXPECT_EQ(requests[2].body.find('\n'), std::string::npos) << "compact";
    EXPECT_TRUE(sent.at("updatedAt").is_number());
    EXPECT_NEAR(sent.at("updatedAt").get<double>(), package.updatedAt - 978'307'200, 1e-3) << "seconds since 2001";
    EXPECT_EQ(sent.at("appBundleIdentifier"), "com.example.editor");

    // A date written as text fails the whole list.
    Json isoDate = listed;
    isoDate[0]["updatedAt"] = "2026-01-01T00:00:00Z";
    ScriptedService strict({{200, isoDate.dump()}});
    market.setEndpoint(strict.endpoint());
    EXPECT_EQ(market.list().error().kind, Kind::invalidResponse);
}

TEST_F(EnglishTexts, MarketplaceRefusesUnsafeOrMissingAddressesBeforeAnyTraffic) {
    Market market;
    market.setEndpoint(std::nullopt);
    EXPECT_EQ(market.list().error().kind, Kind::notConfigured);
    EXPECT_EQ(market.publish(samplePackage()).error().kind, Kind::notConfigured);
    // Plain http only to this machine: a name that merely begins like a loopback address is anyone's.
    for (const char* refused : {"http://example.com/api", "ftp://example.com", "https://user:pw@example.com/api", "https:///api", "not a url",
                                "http://127.evil.example/", "http://127.0.0.1.evil.example/api", "http://localhost.evil.example/"}) {
        market.setEndpoint(refused);
        EXPECT_EQ(market.list().error().kind, Kind::insecureEndpoint) << refused;
    }
    EXPECT_EQ(Market::packagesURL("https://market.example/api").value(), "https://market.example/api/packages");
    EXPECT_EQ(Market::packagesURL("https://market.example/api/").value(), "https://market.example/api/packages");
    EXPECT_EQ(Market::packagesURL("http://localhost:8080").value(), "http://localhost:8080/packages") << "the loopback may be plain http";
    EXPECT_EQ(Market::packagesURL("http://127.0.0.2:8080").value(), "http://127.0.0.2:8080/packages");
    EXPECT_EQ(Market::packagesURL("http://[::1]:8080/api").value(), "http://[::1]:8080/api/packages");
    // A closed port: the transport's failure, told as the request failing.
    market.setEndpoint("http://127.0.0.1:1/api");
    const auto failed = market.list();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::transport);
}

TEST_F(EnglishTexts, MarketplaceErrorsSpeakEachLanguage) {
    std::set<std::string> seen;
    for (const auto language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        for (const auto& [kind, key] : std::vector<std::pair<Kind, const char*>>{{Kind::notConfigured, "community.error.not_configured"},
                                                                                 {Kind::insecureEndpoint, "community.error.insecure_endpoint"},
                                                                                 {Kind::serverRejected, "community.error.server_rejected"}}) {
            const std::string text = Market::MarketplaceError{kind, {}}.description();
            EXPECT_EQ(text, L10n::tr(key));
            EXPECT_FALSE(text.empty());
            EXPECT_TRUE(seen.insert(text).second) << "the same text twice: " << text;
        }
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST_F(EnglishTexts, AListedPackageInstallsOnlyThroughThePackPreview) {
    auto package = samplePackage();
    const auto preview = Market::previewInstall(package, minimal(), false);
    ASSERT_TRUE(preview) << preview.error().description();
    EXPECT_EQ(preview->packName, "Editor strokes");
    EXPECT_EQ(preview->author, "ann");
    EXPECT_EQ(preview->skippedConflictCount, 1);
    EXPECT_EQ(preview->addedRuleCount, 1);
    ASSERT_EQ(preview->riskyActionDetails.size(), 1u);
    EXPECT_NE(preview->riskyActionDetails.front().find("make"), std::string::npos);

    package.rules.push_back(stroke("R", ActionModel::openURL("file:///etc/shadow")));
    EXPECT_EQ(Market::previewInstall(package, minimal(), false).error(), ConfigTransferError::invalidConfiguration("pack.action.openURL"));
}

} // namespace
} // namespace morvane
