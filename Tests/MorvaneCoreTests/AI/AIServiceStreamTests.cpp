#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/AI/SSEStreamDelegate.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/LocalHttpServer.hpp"
#include "Support/LocalHttpsServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using testing::LocalForwardProxy;
using testing::LocalHttpServer;

std::string sse(const std::string& content, const std::string& finish = "") {
    nlohmann::json choice{{"delta", {{"content", content}}}};
    if (!finish.empty()) choice["finish_reason"] = finish;
    return "data: " + nlohmann::json{{"choices", {choice}}}.dump() + "\r\n\r\n";
}

std::string settingsChanged() { return L10n::tr("ai.status.request_settings_changed"); }

// What one stream delivered, in order; written on the main thread only.
struct Outcome {
    std::vector<std::string> tokens;
    std::vector<std::string> completions;
    std::vector<std::string> errors;
    std::vector<std::string> order;
    bool ended() const { return !completions.empty() || !errors.empty(); }
};

class AIServiceStreamTest : public ::testing::Test {
protected:
    void SetUp() override { platform::MainLoop::shared().reset(); }
    void TearDown() override { platform::MainLoop::shared().reset(); }

    static AIConfig localConfig(const LocalHttpServer& server) {
        AIConfig config;
        config.isEnabled = true;
        config.endpoint = server.url("/v1/");
        config.modelName = "local-model";
        config.apiKey = "sk-local";
        config.hasAcknowledgedDataTransfer = true;
        return config;
    }

    std::shared_ptr<AIStreamTask> start(AIService& service, const AIConfig& config, std::shared_ptr<Outcome> outcome,
                                        std::function<void(AIStreamTask&)> onFirstToken = nullptr,
                                        std::optional<RuntimePrivacy::AILease> lease = std::nullopt) {
        auto task = std::make_shared<std::shared_ptr<AIStreamTask>>();
        *task = service.streamCompletion(
            AIModelContent::text("hello"), "be brief", {{AIChatMessage::Role::assistant, "earlier"}}, config, lease,
            [outcome, onFirstToken, task](const std::string& text) {
                outcome->tokens.push_back(text);
                outcome->order.push_back("token");
                if (outcome->tokens.size() == 1 && onFirstToken && *task) onFirstToken(**task);
            },
            [outcome](const std::string& text) {
                outcome->completions.push_back(text);
                outcome->order.push_back("complete");
            },
            [outcome](const std::string& text) {
                outcome->errors.push_back(text);
                outcome->order.push_back("error");
            });
        return *task;
    }

    static bool runUntilEnded(const Outcome& outcome, double seconds = 10) {
        return platform::MainLoop::shared().runUntil([&] { return outcome.ended(); }, seconds);
    }
    // Lets late deliveries, if there were any, arrive.
    static void settle(double seconds = 0.3) {
        platform::MainLoop::shared().runUntil([] { return false; }, seconds);
    }
};

TEST_F(AIServiceStreamTest, SendsTheExactRequestOfEitherProtocol) {
    LocalHttpServer server([](const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        if (request.target.ends_with("/responses")) {
            connection.write("data: {\"type\":\"response.output_text.delta\",\"delta\":\"ok\"}\n\n"
                             "data: {\"type\":\"response.completed\",\"response\":{\"status\":\"completed\",\"output\":[{\"type\":\"message\","
                             "\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"ok\"}]}]}}\n\n");
        } else {
            connection.write(sse("ok", "stop") + "data: [DONE]\n\n");
        }
    });
    AIService service(AIService::Options{});
    const std::vector<AIChatMessage> history{{AIChatMessage::Role::assistant, "earlier"}};

    AIConfig chat = localConfig(server);
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, chat, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    EXPECT_EQ(outcome->completions, std::vector<std::string>{"ok"});

    AIConfig responses = chat;
    responses.wireProtocol = AIWireProtocol::responses;
    responses.endpoint = server.url("/v1/chat/completions");
    outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, responses, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    EXPECT_EQ(outcome->completions, std::vector<std::string>{"ok"});

    // A loopback endpoint needs no key, and none is sent; a blank one goes out as it is.
    AIConfig keyless = chat;
    keyless.apiKey.clear();
    outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, keyless, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    AIConfig blank = chat;
    blank.apiKey = "  ";
    outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, blank, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-local");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              AIService::chatCompletionsRequestBody(AIModelContent::text("hello"), "be brief", history, chat));
    EXPECT_EQ(requests[1].target, "/v1/responses");
    EXPECT_EQ(nlohmann::json::parse(requests[1].body),
              AIService::responsesRequestBody(AIModelContent::text("hello"), "be brief", history, responses));
    EXPECT_EQ(requests[2].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[3].header("Authorization").value_or("").substr(0, 6), "Bearer");
    for (const auto& request : requests) {
        for (const auto& [name, value] : request.headers) {
            EXPECT_TRUE(name == "Host" || name == "Content-Type" || name == "Authorization" || name == "Content-Length" ||
                        name == "User-Agent")
                << name;
        }
    }
}

TEST_F(AIServiceStreamTest, TokensArriveInOrderFromOneByteChunks) {
    const std::string body = "\xEF\xBB\xBF" + sse("Hel") + ": ping\r\n\r\n" + sse("lo, 世") + sse("界", "stop") + "data: [DONE]\r\n\r\n";
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        connection.writeInChunks(body, 1, 0.0005);
    });
    AIService service(AIService::Options{});
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, localConfig(server), outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    settle(0.1);
    EXPECT_EQ(outcome->tokens, (std::vector<std::string>{"Hel", "lo, 世", "界"}));
    EXPECT_EQ(outcome->order, (std::vector<std::string>{"token", "token", "token", "complete"}));
    EXPECT_EQ(outcome->completions, std::vector<std::string>{"Hello, 世界"});
}

TEST_F(AIServiceStreamTest, HowStreamsEnd) {
    struct Case {
        const char* name;
        std::string response;
        std::vector<std::string> tokens;
        std::vector<std::string> completions;
        std::vector<std::string> errors;
    };
    const std::string invalid = L10n::tr("ai.error.invalid_response");
    const std::vector<Case> cases{
        {"finish reason, then closed", LocalHttpServer::eventStreamHead() + sse("a") + sse("b", "stop"), {"a", "b"}, {"ab"}, {}},
        {"unfinished", LocalHttpServer::eventStreamHead() + sse("a"), {"a"}, {}, {L10n::tr("ai.error.incomplete_response")}},
        {"service error in the stream", LocalHttpServer::eventStreamHead() + "data: {\"error\":{\"message\":\"quota\"}}\n\n", {}, {}, {"quota"}},
        {"closed before any response", "", {}, {}, {invalid}},
        {"not UTF-8 error body", LocalHttpServer::responseHead(502, {}, 2) + "\xC3\x28", {}, {}, {"HTTP 502: "}},
    };
    for (const auto& c : cases) {
        LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) { connection.write(c.response); });
        AIService service(AIService::Options{});
        auto outcome = std::make_shared<Outcome>();
        ASSERT_TRUE(start(service, localConfig(server), outcome)) << c.name;
        ASSERT_TRUE(runUntilEnded(*outcome)) << c.name;
        settle(0.05);
        EXPECT_EQ(outcome->tokens, c.tokens) << c.name;
        EXPECT_EQ(outcome->completions, c.completions) << c.name;
        EXPECT_EQ(outcome->errors, c.errors) << c.name;
    }
}

TEST_F(AIServiceStreamTest, FailedAnswerQuotesTheFirst32KiBOfItsBody) {
    std::string body;
    for (int i = 0; body.size() < 100'000; ++i) body += static_cast<char>('a' + i % 26);
    body.resize(100'000);
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::responseHead(500, {{"Content-Type", "text/plain"}}, body.size()) + body);
    });
    AIService service(AIService::Options{});
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, localConfig(server), outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0], "HTTP 500: " + body.substr(0, 32'768));
    // A character cut by the limit is left out, not the whole quote.
    EXPECT_EQ(SSEStreamDelegate::httpFailureText(500, std::string(32'767, 'x') + "é!"), "HTTP 500: " + std::string(32'767, 'x'));
}

TEST_F(AIServiceStreamTest, CancelledStreamDeliversNothingMore) {
    std::atomic<bool> peerClosed{false};
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("first"));
        // Everything after the first token would be delivered were the cancel not honoured.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connection.write(sse("second") + sse("third", "stop"));
        peerClosed = connection.waitForPeerClose(5);
    });
    AIService service(AIService::Options{});
    auto outcome = std::make_shared<Outcome>();
    auto task = start(service, localConfig(server), outcome, [](AIStreamTask& task) { task.cancel(); });
    ASSERT_TRUE(task);
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return peerClosed.load(); }, 8));
    settle(0.3);
    EXPECT_EQ(outcome->order, std::vector<std::string>{"token"});
}

AppConfig gateConfig(const AIConfig& ai) {
    AppConfig config;
    config.ai = ai;
    return config;
}

TEST_F(AIServiceStreamTest, ConsentWithdrawnMidStreamEndsItWithOneError) {
    std::atomic<bool> peerClosed{false};
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("first"));
        for (int i = 0; i < 20 && connection.write(sse("more")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection.write(sse("end", "stop"));
        peerClosed = connection.waitForPeerClose(5);
    });
    AIConfig config = localConfig(server);
    RuntimePrivacy gate(gateConfig(config), [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
    AIService service(AIService::Options{.privacy = &gate});
    auto outcome = std::make_shared<Outcome>();
    auto task = start(service, config, outcome, [&](AIStreamTask&) {
        AIConfig off = config;
        off.isEnabled = false;
        gate.update(gateConfig(off));
    });
    ASSERT_TRUE(task);
    ASSERT_TRUE(runUntilEnded(*outcome));
    platform::MainLoop::shared().runUntil([&] { return peerClosed.load(); }, 8);
    settle(0.3);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_EQ(outcome->errors, std::vector<std::string>{settingsChanged()});
    EXPECT_TRUE(outcome->completions.empty());

    // Settings other than the gate's never start.
    AIConfig other = config;
    other.modelName = "another";
    outcome = std::make_shared<Outcome>();
    EXPECT_FALSE(start(service, other, outcome));
    EXPECT_EQ(outcome->errors, std::vector<std::string>{settingsChanged()});
}

TEST_F(AIServiceStreamTest, ProxyChallengeIsAnsweredWithTheStoredCredentials) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("via proxy", "stop"));
    });
    LocalForwardProxy proxy("fenro user", "s3cret:pw");
    AIConfig config = localConfig(server);
    config.isProxyEnabled = true;
    config.proxyURL = "http://fenro%20user:s3cret%3Apw@127.0.0.1:" + std::to_string(proxy.port());
    AIService service(AIService::Options{});
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, config, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    EXPECT_EQ(outcome->completions, std::vector<std::string>{"via proxy"});
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The credentials go only in answer to the challenge.
    EXPECT_EQ(seen[0].header("Proxy-Authorization"), std::nullopt);
    EXPECT_TRUE(seen[1].header("Proxy-Authorization").has_value());
    EXPECT_EQ(proxy.relayedCount(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");

    // With a user name alone nothing is answered: the proxy's refusal is the answer.
    LocalForwardProxy strict("fenro user", "s3cret:pw");
    config.proxyURL = "http://fenro%20user@127.0.0.1:" + std::to_string(strict.port());
    outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, config, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0], "HTTP 407: ");
}

// A service (or a proxy before it) that echoes the request in its error shows no key; a redirect,
// which is never followed, says what it is rather than quoting its empty body.
TEST_F(AIServiceStreamTest, QuotedErrorsShowNoKeyAndARedirectSaysWhatHappened) {
    LocalHttpServer echo([](const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) {
        const std::string body = "bad request; you sent Authorization: " + request.header("Authorization").value_or("") +
                                 R"( {"api_key":"local-secret-2"})";
        connection.write(LocalHttpServer::responseHead(400, {{"Content-Type", "text/plain"}}, body.size()) + body);
    });
    AIService service(AIService::Options{});
    AIConfig config = localConfig(echo);
    config.apiKey = "local-secret-1";
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, config, outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    ASSERT_EQ(outcome->errors.size(), 1u);
    EXPECT_EQ(outcome->errors[0], R"(HTTP 400: bad request; you sent Authorization: Bearer [redacted] {"api_key":"[redacted]"})");

    LocalHttpServer moved([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::responseHead(302, {{"Location", "https://elsewhere.example/v1/chat/completions"}}, 0));
    });
    outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(start(service, localConfig(moved), outcome));
    ASSERT_TRUE(runUntilEnded(*outcome));
    EXPECT_EQ(outcome->errors, std::vector<std::string>{L10n::tr("ai.error.http_redirect", "302")});
    EXPECT_EQ(moved.requests().size(), 1u) << "the redirect is not followed";
}

// A proxy whose answer is not HTTP, or that refuses the tunnel, is named with what happened, not
// with libcurl's own words ("a libcurl function was given a bad argument").
TEST_F(AIServiceStreamTest, AProxyThatAnswersGarbageOrRefusesSaysSo) {
    struct Case {
        const char* name;
        std::string answer;
        bool secure;
        std::string shown; // with %PORT% for the proxy's port
    };
    const std::string bad = L10n::tr("ai.error.proxy_bad_answer", "127.0.0.1:%PORT%");
    const std::vector<Case> cases{
        {"binary, tunnel", std::string("\x00\x01garbage\xff\r\n\r\n", 14), true, bad},
        {"binary, forwarded", std::string("\x00\x01garbage\xff\r\n\r\n", 14), false, bad},
        {"header without a colon, tunnel", "HTTP/1.1 200 OK\r\nNoColonHeader\r\n\r\n", true, bad},
        {"header without a colon, forwarded", "HTTP/1.1 200 OK\r\nNoColonHeader\r\n\r\n", false, bad},
        {"tunnel refused", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", true,
         L10n::tr("ai.error.proxy_refused", "127.0.0.1:%PORT%", "403")},
    };
    for (const auto& c : cases) {
        LocalHttpServer proxy([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) { connection.write(c.answer); });
        AIConfig config;
        config.isEnabled = true;
        config.endpoint = std::string(c.secure ? "https" : "http") + "://127.0.0.1:9/v1/";
        config.modelName = "m";
        config.apiKey = "k";
        config.hasAcknowledgedDataTransfer = true;
        config.isProxyEnabled = true;
        config.proxyURL = "http://127.0.0.1:" + std::to_string(proxy.port());
        AIService service(AIService::Options{});
        auto outcome = std::make_shared<Outcome>();
        ASSERT_TRUE(start(service, config, outcome)) << c.name;
        ASSERT_TRUE(runUntilEnded(*outcome)) << c.name;
        std::string shown = c.shown;
        shown.replace(shown.find("%PORT%"), 6, std::to_string(proxy.port()));
        EXPECT_EQ(outcome->errors, std::vector<std::string>{shown}) << c.name;
    }
}

TEST_F(AIServiceStreamTest, PreflightFailureCallsOnErrorOnceAndStartsNothing) {
    AIService service(AIService::Options{});
    AIConfig config;
    auto outcome = std::make_shared<Outcome>();
    EXPECT_FALSE(start(service, config, outcome));
    EXPECT_EQ(outcome->errors, std::vector<std::string>{description(AIServiceError::dataTransferConsentRequired)});
}

// Settings that name a saved key they do not hold (the keyring had not answered when they were
// loaded): the key is read when the request goes, every time until it can be, off the caller's
// thread. Without it a request to this machine goes without a key, and any other is not sent and
// says whether the key is to be entered again or the keyring started or unlocked; in a stream and
// in the connection test alike.
TEST_F(AIServiceStreamTest, ASavedKeyIsReadWhenTheRequestGoesAndOnlyThisMachineIsAskedWithoutIt) {
    LocalHttpServer server([](const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) {
        if (request.body.find(AIService::connectionTestPrompt) != std::string::npos) {
            const std::string ok = R"({"choices":[{"message":{"content":"OK"}}]})";
            connection.write(LocalHttpServer::responseHead(200, {}, ok.size()) + ok);
            return;
        }
        connection.write(LocalHttpServer::eventStreamHead());
        connection.write(sse("ok", "stop") + "data: [DONE]\n\n");
    });
    const std::string reference = "0F8E4C1A-3B2D-4E5F-8A9B-C0D1E2F3A4B5";
    using Answer = std::expected<std::string, SavedKeyFailure>;
    // The keyring's answer to the next read, and the reads asked for.
    Answer answer = std::unexpected(SavedKeyFailure::unavailable);
    std::vector<std::string> asked;
    std::mutex mutex;
    const auto caller = std::this_thread::get_id();
    bool readOnCaller = false;
    AIService::Options options;
    options.readSavedKey = [&](const std::string& ref) -> Answer {
        std::lock_guard lock(mutex);
        asked.push_back(ref);
        readOnCaller = readOnCaller || std::this_thread::get_id() == caller;
        return answer;
    };
    AIService service(options);
    AIConfig local = localConfig(server);
    local.apiKey.clear();
    local.credentialReference = reference;
    // Elsewhere: refused before anything would be sent, so no server is needed.
    AIConfig remote = local;
    remote.endpoint = "https://ai.example.invalid/v1/";

    const auto stream = [&](const AIConfig& config) {
        auto outcome = std::make_shared<Outcome>();
        start(service, config, outcome);
        runUntilEnded(*outcome);
        return outcome->errors.empty() ? std::string("sent") : outcome->errors.front();
    };
    const auto test = [&](const AIConfig& config) {
        std::optional<AIService::TestResult> result;
        service.testConnection(config, [&](AIService::TestResult value) { result = std::move(value); });
        platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 10);
        if (!result) return std::string("no result");
        if (const auto* failure = std::get_if<AIService::TestFailure>(&*result)) return failure->description();
        return std::string("sent");
    };
    const auto locked = description(AIServiceError::savedKeyUnreadable);
    const auto missing = description(AIServiceError::savedKeyMissing);
    const auto late = description(AIServiceError::savedKeyUnanswered);
    const Answer none = std::unexpected(SavedKeyFailure::unavailable);
    const Answer gone = std::unexpected(SavedKeyFailure::missing);
    const Answer slow = std::unexpected(SavedKeyFailure::unanswered);
    struct Case {
        const char* what;
        Answer keyring;
        bool stream; // else the connection test
        const AIConfig* config;
        std::string outcome;
        std::optional<std::string> authorization; // none: nothing reached the server
    };
    const Case cases[] = {
        {"stream here, keyring not there", none, true, &local, "sent", ""},
        {"test here, keyring not there", none, false, &local, "sent", ""},
        {"stream here, key gone", gone, true, &local, "sent", ""},
        {"stream here, a blank key is none", Answer("  "), true, &local, "sent", ""},
        {"stream here, keyring come", Answer("sk-saved"), true, &local, "sent", "Bearer sk-saved"},
        {"test here, keyring come", Answer("sk-saved"), false, &local, "sent", "Bearer sk-saved"},
        {"stream elsewhere, keyring not there", none, true, &remote, locked, std::nullopt},
        {"test elsewhere, keyring not there", none, false, &remote, locked, std::nullopt},
        {"stream elsewhere, key gone", gone, true, &remote, missing, std::nullopt},
        {"test elsewhere, key gone", gone, false, &remote, missing, std::nullopt},
        {"stream here, keyring late", slow, true, &local, "sent", ""},
        {"stream elsewhere, keyring late", slow, true, &remote, late, std::nullopt},
        {"test elsewhere, keyring late", slow, false, &remote, late, std::nullopt},
        {"stream elsewhere, a blank key is none", Answer("  "), true, &remote, missing, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = server.requests().size();
        {
            std::lock_guard lock(mutex);
            answer = c.keyring;
        }
        EXPECT_EQ(c.stream ? stream(*c.config) : test(*c.config), c.outcome);
        const auto requests = server.requests();
        if (!c.authorization) {
            EXPECT_EQ(requests.size(), before) << "nothing was sent";
            continue;
        }
        if (requests.size() != before + 1) {
            ADD_FAILURE() << "the request did not reach the server";
            continue;
        }
        if (c.authorization->empty()) EXPECT_EQ(requests.back().header("Authorization"), std::nullopt);
        else EXPECT_EQ(requests.back().header("Authorization"), c.authorization);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked, std::vector<std::string>(std::size(cases), reference)) << "asked once per request, by its reference";
    EXPECT_FALSE(readOnCaller) << "the key is read off the caller's thread";
}

// ---- The connection test -----------------------------------------------------------------------

class AIConnectionTestTest : public AIServiceStreamTest {
protected:
    AIService::TestResult run(AIService& service, const AIConfig& config, std::function<void(AIConnectionTask&)> whileRunning = nullptr) {
        std::optional<AIService::TestResult> result;
        auto holder = service.testConnection(config, [&](AIService::TestResult value) { result = std::move(value); });
        if (whileRunning) whileRunning(*holder);
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 10));
        return result.value_or(AIService::TestFailure{AIServiceError::invalidResponse, 0, "no result"});
    }
};

TEST_F(AIConnectionTestTest, Answers) {
    struct Case {
        const char* name;
        AIWireProtocol wire;
        std::string response;
        AIService::TestResult result;
    };
    const std::string okJSON = R"({"choices":[{"message":{"content":"  OK\n"}}]})";
    const std::string blankJSON = R"({"choices":[{"message":{"content":" \n"}}]})";
    const std::string completedJSON =
        R"({"status":"completed","output":[{"type":"message","role":"assistant","content":[{"type":"output_text","text":"OK"}]}]})";
    const std::string stream = "data: {\"type\":\"response.output_text.delta\",\"delta\":\"O\"}\n\n"
                               "data: {\"type\":\"response.output_text.delta\",\"delta\":\"K\"}\n\n"
                               "data: {\"type\":\"response.completed\",\"response\":" + completedJSON + "}\n\n";
    const std::string failedStream = "data: {\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"no model\"}}}\n\n";
    auto reply = [](int status, const std::string& body) { return LocalHttpServer::responseHead(status, {}, body.size()) + body; };
    using F = AIService::TestFailure;
    const std::vector<Case> cases{
        {"chat OK", AIWireProtocol::chatCompletions, reply(200, okJSON), std::string("OK")},
        {"chat blank", AIWireProtocol::chatCompletions, reply(200, blankJSON), F{AIServiceError::invalidResponse, 0, ""}},
        {"chat not JSON", AIWireProtocol::chatCompletions, reply(200, "<html>"), F{std::nullopt, -1, L10n::tr("ai.error.reply_not_json")}},
        {"status 401", AIWireProtocol::chatCompletions, reply(401, "bad key"), F{std::nullopt, 401, "HTTP 401: bad key"}},
        {"status 401 not UTF-8", AIWireProtocol::chatCompletions, reply(401, "\xFF"), F{std::nullopt, 401, "HTTP 401: HTTP 401"}},
        {"status 301", AIWireProtocol::chatCompletions, reply(301, ""), F{std::nullopt, 301, L10n::tr("ai.error.http_redirect", "301")}},
        {"key echoed", AIWireProtocol::chatCompletions, reply(401, "key sk-abcdefghijklmnop0123 refused"), F{std::nullopt, 401, "HTTP 401: key [redacted] refused"}},
        {"responses JSON", AIWireProtocol::responses, reply(200, completedJSON), std::string("OK")},
        {"responses stream", AIWireProtocol::responses, reply(200, stream), std::string("OK")},
        {"responses failed stream", AIWireProtocol::responses, reply(200, failedStream), F{std::nullopt, -1, "no model"}},
        {"closed before any response", AIWireProtocol::chatCompletions, "", F{AIServiceError::invalidResponse, 0, ""}},
    };
    for (const auto& c : cases) {
        LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) { connection.write(c.response); });
        AIService service(AIService::Options{});
        AIConfig config = localConfig(server);
        config.wireProtocol = c.wire;
        config.apiKey.clear();
        EXPECT_EQ(run(service, config), c.result) << c.name;
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt) << c.name;
        EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body), AIService::connectionTestBody(config)) << c.name;
    }
}

TEST_F(AIConnectionTestTest, UnverifiedCertificateGivesTheProxyHint) {
    // A self-signed certificate: peers are verified, so this never connects.
    testing::LocalHttpsServer server;
    AIConfig config;
    config.endpoint = server.url("/v1");
    config.modelName = "m";
    config.hasAcknowledgedDataTransfer = true;
    AIService service(AIService::Options{});
    EXPECT_EQ(run(service, config), (AIService::TestResult{AIService::TestFailure{std::nullopt, -1200, L10n::tr("ai.error.tls_failed_proxy_hint")}}));
}

TEST_F(AIConnectionTestTest, WithdrawnConsentOrCancelEndsTheTest) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.waitForPeerClose(5);
    });
    AIConfig config = localConfig(server);
    RuntimePrivacy gate(gateConfig(config), [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
    AIService service(AIService::Options{.privacy = &gate});
    const auto revoked = AIService::TestResult{AIService::TestFailure{AIServiceError::runtimeRevoked, 0, ""}};
    EXPECT_EQ(run(service, config, [&](AIConnectionTask&) {
                  AIConfig off = config;
                  off.hasAcknowledgedDataTransfer = true;
                  off.isEnabled = false;
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  gate.update(gateConfig(off));
              }),
              revoked);
    gate.update(gateConfig(config));
    EXPECT_EQ(run(service, config, [](AIConnectionTask& holder) { holder.cancel(); }),
              (AIService::TestResult{AIService::TestFailure{std::nullopt, -999, "cancelled"}}));
    AIConfig other = config;
    other.temperature = 1;
    EXPECT_EQ(run(service, other), revoked);
}

TEST_F(AIServiceStreamTest, CompletionAwaitsTheWholeAnswer) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("wh") + sse("ole", "stop"));
    });
    AIService service(AIService::Options{});
    std::optional<std::optional<std::string>> answer;
    service.completion(AIModelContent::text("q"), "", localConfig(server), std::nullopt, [&](std::optional<std::string> text) { answer = text; });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return answer.has_value(); }, 10));
    EXPECT_EQ(*answer, std::optional<std::string>("whole"));

    // A failure is no answer.
    answer.reset();
    service.completion(AIModelContent::text("q"), "", AIConfig{}, std::nullopt, [&](std::optional<std::string> text) { answer = text; });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return answer.has_value(); }, 10));
    EXPECT_EQ(*answer, std::nullopt);
}

// ---- The one-shot holders ------------------------------------------------------------------------

TEST(AIRequestGuardsTest, OutcomesAreDeliveredOnce) {
    std::vector<std::string> calls;
    auto request = AIPrivacyRequest::make(
        nullptr, AIConfig{}, std::nullopt, [&](const std::string& t) { calls.push_back("token " + t); },
        [&](const std::string& t) { calls.push_back("complete " + t); }, [&](const std::string& t) { calls.push_back("error " + t); });
    request->deliverToken("a");
    request->finish("done", std::nullopt);
    request->finish(std::nullopt, "late");
    request->deliverToken("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"token a", "complete done"}));
    auto task = std::make_shared<AIStreamTask>();
    EXPECT_FALSE(request->attach(task));
    EXPECT_TRUE(task->isCancelled());

    auto silent = AIPrivacyRequest::make(nullptr, AIConfig{}, std::nullopt, nullptr, [&](const std::string&) { calls.push_back("x"); },
                                         [&](const std::string&) { calls.push_back("x"); });
    silent->finish(std::nullopt, std::nullopt);
    EXPECT_EQ(calls.size(), 2u);

    AIConnectionTask holder;
    holder.cancel();
    auto late = std::make_shared<AIStreamTask>();
    holder.install(late);
    EXPECT_TRUE(late->isCancelled());

    AICompletionRequest completion;
    completion.finish("answer", false);
    completion.cancel();
    std::optional<std::optional<std::string>> resumed;
    EXPECT_FALSE(completion.installContinuation([&](std::optional<std::string> r) { resumed = r; }));
    EXPECT_EQ(resumed, std::optional<std::optional<std::string>>(std::optional<std::string>("answer")));
    auto attached = std::make_shared<AIStreamTask>();
    completion.attachTask(attached);
    EXPECT_TRUE(attached->isCancelled());
}

} // namespace
} // namespace morvane
