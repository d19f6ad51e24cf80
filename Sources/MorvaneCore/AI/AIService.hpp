#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/AI/AIRequestContent.hpp"
#include "MorvaneCore/AI/AIServiceError.hpp"
#include "MorvaneCore/AI/AIStreamTask.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane {

class AIConnectionTask;
class AICompletionRequest;

// The engine's HTTP client for the AI endpoint the user configured: the preflight, streamed
// completions of either wire protocol, the connection test and the awaitable completion. Every
// request runs under the consent gate, so nothing is delivered once AI use is withdrawn or the
// connection changes.
class AIService {
public:
    struct ParsedProxyInfo {
        std::string host;
        int port = 7890;
        std::optional<std::string> user;
        std::optional<std::string> password;
        bool operator==(const ParsedProxyInfo&) const = default;
    };

    // A failure of the connection test: an AI client error, or a coded error with its text
    // (an HTTP status, -1 for a stream's own error, -1200 for the secure-connection hint,
    // -999 for a cancelled test).
    struct TestFailure {
        std::optional<AIServiceError> error;
        long code = 0;
        std::string message;
        std::string description() const;
        bool operator==(const TestFailure&) const = default;
    };
    using TestResult = std::variant<std::string, TestFailure>;

    using Callback = std::function<void(const std::string&)>;
    using MainThreadScheduler = std::function<void(std::function<void()>)>;

    struct Options {
        // The consent gate (it outlives the service); none in tests of the transport alone.
        RuntimePrivacy* privacy = nullptr;
        // Runs deliveries on the main thread (by default posted to the main loop).
        MainThreadScheduler mainThread;
        // Time limits of a stream: no byte for `idleTimeout`, or longer than `resourceTimeout`.
        double idleTimeoutSeconds = 60;
        double resourceTimeoutSeconds = 120;
        // Time limits of a connection test: no byte for `testIdleTimeout`, or longer than `testTimeout`.
        double testIdleTimeoutSeconds = 25;
        double testTimeoutSeconds = 60;
        // Reads a saved key by its reference (the settings' `credentialReference`) when the
        // settings a request is made with do not hold it: the keyring may not have answered when
        // they were loaded. Called on the request's own thread, never the main one. Without a
        // key (or without this reader) a request to this machine goes without one and any other
        // is not sent.
        std::function<std::expected<std::string, SavedKeyFailure>(const std::string& reference)> readSavedKey;
    };

    static AIService& shared();
    explicit AIService(Options options);
    AIService(const AIService&) = delete;
    AIService& operator=(const AIService&) = delete;

    RuntimePrivacy* privacy() const { return options_.privacy; }

    // No network, no gate, no side effects. A saved key the settings do not hold yet counts as a
    // key: it is read when the request is sent.
    static std::optional<AIServiceError> preflightError(const AIConfig& config);
    // Whether the settings name a saved key that they do not hold (it could not be read when
    // they were loaded).
    static bool awaitsSavedKey(const AIConfig& config);

    // Starts one streamed request; none when it did not start, `onError` having been called
    // once already, on the caller's thread. Later events run on the main thread in stream order,
    // at most one of onComplete / onError. A cancelled task delivers nothing further.
    std::shared_ptr<AIStreamTask> streamCompletion(const AIModelContent& content, const std::string& systemPrompt,
                                                   const std::vector<AIChatMessage>& history, const AIConfig& config,
                                                   std::optional<RuntimePrivacy::AILease> authorization, Callback onToken,
                                                   Callback onComplete, Callback onError);

    // One short request; `done` runs once on the main thread. Cancelling the returned holder
    // ends the test with the cancelled failure (or `runtimeRevoked` when the lease lapsed).
    std::shared_ptr<AIConnectionTask> testConnection(const AIConfig& config, std::function<void(TestResult)> done);

    // The whole answer of a stream, once on the main thread; none for every failure (the
    // streamed pieces are not collected). Cancelling the returned holder ends the wait with none.
    std::shared_ptr<AICompletionRequest> completion(const AIModelContent& content, const std::string& systemPrompt,
                                                 const AIConfig& config,
                                                 std::optional<RuntimePrivacy::AILease> authorization,
                                                 std::function<void(std::optional<std::string>)> done);

    // ---- The wire protocols: pure functions ----
    static std::optional<ParsedProxyInfo> parseProxy(std::string_view text);
    static std::optional<std::string> requestURL(const AIConfig& config);
    static std::optional<std::string> chatCompletionsURL(std::string_view endpoint);
    static std::optional<std::string> responsesURL(std::string_view endpoint);
    static nlohmann::json chatCompletionsRequestBody(const AIModelContent& content, const std::string& systemPrompt,
                                                     const std::vector<AIChatMessage>& history, const AIConfig& config);
    static nlohmann::json responsesRequestBody(const AIModelContent& content, const std::string& systemPrompt,
                                               const std::vector<AIChatMessage>& history, const AIConfig& config);
    static nlohmann::json connectionTestBody(const AIConfig& config);
    static std::optional<std::string> completedResponseText(const nlohmann::json& response);
    static bool isLoopbackHost(std::string_view host);

    static constexpr const char* connectionTestPrompt = "Respond with single word: OK";

private:
    friend class AIServiceTesting;
    TestResult performTestRequest(const AIConfig& config, const std::optional<RuntimePrivacy::AILease>& lease,
                                  const std::shared_ptr<AIStreamTask>& task) const;
    bool leaseIsCurrent(const std::optional<RuntimePrivacy::AILease>& lease) const;
    void onMain(std::function<void()> work) const;

    Options options_;
};

} // namespace morvane
