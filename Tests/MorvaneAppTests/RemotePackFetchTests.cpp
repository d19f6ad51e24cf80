/*
 * Fetches packs from a local HTTPS server and checks how each fetch ends: with the body, or with
 * one kind of error. The fixture supplies the server and options that accept its certificate and
 * address; a test registers its routes first and then fetches. The first four tests use the
 * blocking call. The last one uses the asynchronous call, whose result arrives while the test runs
 * the shared main loop.
 */
#include "MorvaneApp/AppState/RemotePackFetch.hpp"
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "Support/LocalHttpsServer.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace morvane::app {
namespace {

using Kind = RemotePackFetchError::Kind;
using morvane::testing::LocalHttpsServer;

// GoogleTest builds a new fixture object for each test, so every test has its own server, with no
// routes or requests left from another.
class RemotePackFetchTest : public ::testing::Test {
protected:
    // The server's own address stands in for the allowed pack host (an allowed address never
    // carries a port, so the real allow-list cannot name a local server).
    RemotePackFetchOptions options() {
        RemotePackFetchOptions options;
        options.certificateAuthoritiesPEM = server.certificatePEM();
        // The closing slash ends the port number. Without it, a prefix ending in port 4430 would
        // also match an address on port 44301.
        const auto allowedPrefix = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
        options.isAllowed = [allowedPrefix](std::string_view url) { return url.starts_with(allowedPrefix); };
        return options;
    }
    LocalHttpsServer server;
};

TEST_F(RemotePackFetchTest, Outcomes) {
    const std::string pack(1'000, 'p');
    // The limit is inclusive: 1,000,000 bytes pass, and the two routes with 1,000,001 fail.
    const std::string atLimit(1'000'000, 'x');
    server.route("/pack", {.body = pack});
    server.route("/at-limit", {.body = atLimit});
    server.route("/hop", {.status = 302, .headers = {{"Location", server.url("/pack")}}});
    // A redirect's target goes through the allow-list too, so this ends as invalidFormat, the same
    // kind that a refused first address gives.
    server.route("/away", {.status = 302, .headers = {{"Location", "https://elsewhere.example/pack"}}});
    server.route("/partial", {.status = 206, .body = pack});
    server.route("/missing", {.status = 404, .body = "gone"});
    // The two oversized routes need different checks. This one sends a small body, so its declared
    // length alone gives it away; the next declares no length, so the received bytes have to be
    // counted.
    server.route("/huge-header", {.body = "small", .declaredLength = 1'000'001});
    server.route("/huge-body", {.body = std::string(1'000'001, 'x'), .omitContentLength = true});

    struct Case {
        const char* path;
        std::optional<Kind> failure;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"/pack", std::nullopt, pack.size()},
        {"/at-limit", std::nullopt, atLimit.size()},
        {"/hop", std::nullopt, pack.size()},
        {"/away", Kind::invalidFormat, 0},
        {"/partial", Kind::refusedResponse, 0},
        {"/missing", Kind::refusedResponse, 0},
        {"/huge-header", Kind::payloadTooLarge, 0},
        {"/huge-body", Kind::payloadTooLarge, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = fetchRemotePackData(server.url(c.path), options());
        if (c.failure) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, *c.failure) << result.error().message;
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(result->size(), c.bytes);
        }
    }
    // The refused redirect was never followed.
    for (const auto& path : server.requests()) EXPECT_EQ(path.find("elsewhere"), std::string::npos);
}

TEST_F(RemotePackFetchTest, RefusesWhatTheAllowListRejectsBeforeConnecting) {
    auto strict = options();
    // The real allow-list replaces the fixture's. The empty request list then shows that the
    // refusal came before any request reached the server.
    strict.isAllowed = FenroDeepLink::isAllowedRemotePackURL;
    server.route("/pack", {.body = "pack"});
    const auto result = fetchRemotePackData(server.url("/pack"), strict);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::invalidFormat);
    EXPECT_TRUE(server.requests().empty());
    // Plain http is never spoken, even to an allowed address.
    auto any = options();
    any.isAllowed = [](std::string_view) { return true; };
    const auto plain = fetchRemotePackData("http://127.0.0.1:" + std::to_string(server.port()) + "/pack", any);
    EXPECT_FALSE(plain.has_value());
}

TEST_F(RemotePackFetchTest, UntrustedCertificateFails) {
    server.route("/pack", {.body = "pack"});
    auto untrusted = options();
    // Without the server's certificate among the authorities the TLS handshake fails. That counts
    // as a transport error, not as a refused response, since no response was received.
    untrusted.certificateAuthoritiesPEM.reset();
    const auto result = fetchRemotePackData(server.url("/pack"), untrusted);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::transport);
}

TEST_F(RemotePackFetchTest, SlowServerTimesOutAfterTenSeconds) {
    server.route("/slow", {.body = "late", .delaySeconds = 12});
    const auto started = std::chrono::steady_clock::now();
    const auto result = fetchRemotePackData(server.url("/slow"), options());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::timedOut);
    // The window surrounds the ten-second limit and closes before the server's answer at 12
    // seconds, so a late reply cannot pass for a timeout.
    EXPECT_GE(elapsed, 9.5);
    EXPECT_LT(elapsed, 11.5);
    server.stop();
}

TEST_F(RemotePackFetchTest, AsyncDeliversOnceOnTheMainLoopAndCancels) {
    // The main loop is shared by the whole process, so it is cleared of what earlier tests may
    // have left.
    platform::MainLoop::shared().reset();
    server.route("/pack", {.body = "pack"});
    int deliveries = 0;
    std::optional<std::expected<std::string, RemotePackFetchError>> received;
    fetchRemotePackDataAsync(server.url("/pack"), options(), [&](auto result) {
        ++deliveries;
        received = std::move(result);
    });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return deliveries > 0; }, 5));
    ASSERT_TRUE(received && received->has_value());
    EXPECT_EQ(**received, "pack");

    server.route("/slow", {.body = "late", .delaySeconds = 5});
    deliveries = 0;
    auto cancel = fetchRemotePackDataAsync(server.url("/slow"), options(), [&](auto result) {
        ++deliveries;
        received = std::move(result);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
    // Waiting at most 4 seconds, less than the server's delay of 5, means that the delivery must
    // come from the cancellation and not from the reply.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return deliveries > 0; }, 4));
    ASSERT_FALSE(received->has_value());
    EXPECT_EQ(received->error().kind, Kind::cancelled);
    // Running the loop a little longer gives a second queued delivery the chance to show up in the
    // count.
    platform::MainLoop::shared().runFor(0.1);
    EXPECT_EQ(deliveries, 1);
    server.stop();
}

} // namespace
} // namespace morvane::app
