#include "MorvaneCore/AI/AIService.hpp"

#include "MorvaneCore/AI/AIHttpTransport.hpp"
#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/AI/AIServiceTextRedaction.hpp"
#include "MorvaneCore/AI/SSEStreamDelegate.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/URLParser.hpp"

#include <cmath>
#include <thread>

namespace morvane {
namespace {

std::string settingsChanged() { return L10n::tr("ai.status.request_settings_changed"); }

std::optional<AIHttpRequest::Proxy> configuredProxy(const AIConfig& config) {
    if (!config.isProxyEnabled || config.proxyURL.empty()) return std::nullopt;
    const auto parsed = AIService::parseProxy(config.proxyURL);
    if (!parsed) return std::nullopt;
    return AIHttpRequest::Proxy{parsed->host, parsed->port, parsed->user, parsed->password};
}

// Content type, and the key only when there is one. Nothing else is sent.
std::vector<std::string> requestHeaders(const AIConfig& config) {
    std::vector<std::string> headers{"Content-Type: application/json"};
    if (!config.apiKey.empty()) headers.push_back("Authorization: Bearer " + config.apiKey);
    return headers;
}

// Whether the settings' endpoint is on this machine, which needs no key.
bool endpointIsLoopback(const AIConfig& config) {
    const auto url = AIService::requestURL(config);
    const auto parts = url ? platform::URLParser::parse(*url) : std::nullopt;
    return parts && parts->host && AIService::isLoopbackHost(*parts->host);
}

using SavedKeyReader = std::function<std::expected<std::string, SavedKeyFailure>(const std::string&)>;

// The settings a request is sent with: these, or a copy holding the saved key read now. Without
// the saved key a request to this machine goes without one; any other does not go, and the
// error says whether the key is gone from a store that answers, the store did not answer in time,
// or it does not answer at all.
std::expected<AIConfig, AIServiceError> withSavedKey(const SavedKeyReader& read, const AIConfig& config) {
    if (!AIService::awaitsSavedKey(config)) return config;
    auto key = read ? read(*config.credentialReference)
                    : std::expected<std::string, SavedKeyFailure>(std::unexpected(SavedKeyFailure::unavailable));
    if (key && !PatternText::trimmingWhitespaceAndNewlines(*key).empty()) {
        AIConfig keyed = config;
        keyed.apiKey = std::move(*key);
        return keyed;
    }
    if (endpointIsLoopback(config)) return config;
    if (!key && key.error() == SavedKeyFailure::unanswered) return std::unexpected(AIServiceError::savedKeyUnanswered);
    const bool missing = key || key.error() == SavedKeyFailure::missing;
    return std::unexpected(missing ? AIServiceError::savedKeyMissing : AIServiceError::savedKeyUnreadable);
}

// A body the reply of a connection test may hold: enough for any short answer.
constexpr std::size_t testBodyLimit = 2 * 1024 * 1024;

struct BufferedReply {
    std::optional<long> status;
    std::string body;
    std::optional<AIHttpTransportError> error;
};

AIService::TestFailure failureOf(AIServiceError error) { return {error, 0, {}}; }

} // namespace

std::string AIService::TestFailure::description() const {
    return error ? morvane::description(*error) : message;
}

AIService& AIService::shared() {
    static AIService* service = new AIService(Options{
        .privacy = &ConfigManager::shared().privacy(),
        .readSavedKey = [](const std::string& reference) { return AICredentialVault::shared().readKey(reference); },
    });
    return *service;
}

AIService::AIService(Options options) : options_(std::move(options)) {
    if (!options_.mainThread) {
        options_.mainThread = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    }
}

void AIService::onMain(std::function<void()> work) const { options_.mainThread(std::move(work)); }

bool AIService::awaitsSavedKey(const AIConfig& config) {
    return config.credentialReference && !config.credentialReference->empty() &&
           PatternText::trimmingWhitespaceAndNewlines(config.apiKey).empty();
}

std::optional<AIServiceError> AIService::preflightError(const AIConfig& config) {
    if (!config.hasAcknowledgedDataTransfer) return AIServiceError::dataTransferConsentRequired;
    const auto url = requestURL(config);
    if (!url) return AIServiceError::invalidEndpoint;
    const auto parts = platform::URLParser::parse(*url);
    if (!parts || !parts->host) return AIServiceError::invalidEndpoint;
    const bool loopback = isLoopbackHost(*parts->host);
    const bool savedKey = awaitsSavedKey(config);
    if (!loopback && !savedKey && PatternText::trimmingWhitespaceAndNewlines(config.apiKey).empty()) return AIServiceError::missingAPIKey;
    if (PatternText::trimmingWhitespaceAndNewlines(config.modelName).empty()) return AIServiceError::missingModel;
    // Only a temperature that is no number stops a request here; the range a service accepts is
    // the service's to answer, and an imported configuration is held to 0 to 2 before it lands.
    if (!std::isfinite(config.temperature)) return AIServiceError::invalidTemperature;
    std::optional<ParsedProxyInfo> proxy;
    if (config.isProxyEnabled) {
        proxy = parseProxy(config.proxyURL);
        if (!proxy) return AIServiceError::invalidProxy;
    }
    // A key never leaves this machine in clear text: plain http only to this machine, directly
    // or through a proxy on it.
    if ((savedKey || !config.apiKey.empty()) && parts->scheme == "http") {
        if (!loopback || (proxy && !isLoopbackHost(proxy->host))) return AIServiceError::insecureKeyTransport;
    }
    return std::nullopt;
}

bool AIService::leaseIsCurrent(const std::optional<RuntimePrivacy::AILease>& lease) const {
    if (!options_.privacy) return true;
    return lease && options_.privacy->isCurrent(*lease);
}

std::shared_ptr<AIStreamTask> AIService::streamCompletion(const AIModelContent& content, const std::string& systemPrompt,
                                                          const std::vector<AIChatMessage>& history, const AIConfig& config,
                                                          std::optional<RuntimePrivacy::AILease> authorization,
                                                          Callback onToken, Callback onComplete, Callback onError) {
    if (const auto problem = preflightError(config)) {
        if (onError) onError(description(*problem));
        return nullptr;
    }
    auto request = AIPrivacyRequest::make(options_.privacy, config, std::move(authorization), std::move(onToken),
                                          std::move(onComplete), std::move(onError));
    if (!request->isCurrent()) {
        request->finish(std::nullopt, settingsChanged());
        return nullptr;
    }
    AIHttpRequest http;
    http.url = *requestURL(config);
    try {
        const auto body = config.wireProtocol == AIWireProtocol::chatCompletions
                              ? chatCompletionsRequestBody(content, systemPrompt, history, config)
                              : responsesRequestBody(content, systemPrompt, history, config);
        http.body = body.dump();
    } catch (const nlohmann::json::exception& error) {
        request->finish(std::nullopt, std::string("Failed to serialize request payload: ") + error.what());
        return nullptr;
    }
    http.proxy = configuredProxy(config);
    http.idleTimeoutSeconds = options_.idleTimeoutSeconds;
    http.resourceTimeoutSeconds = options_.resourceTimeoutSeconds;

    auto delegate = std::make_shared<SSEStreamDelegate>(
        [request](const std::string& text) { request->deliverToken(text); },
        [request](const std::string& text) { request->finish(text, std::nullopt); },
        [request](const std::string& message) { request->finish(std::nullopt, message); }, config.wireProtocol,
        options_.mainThread);
    auto task = std::make_shared<AIStreamTask>();
    if (!request->attach(task)) return nullptr;
    // The saved key is read on the request's own thread, so the caller never waits for the
    // keyring; a request it leaves without a key ends there and says why.
    std::thread([http = std::move(http), task, transport = SSEStreamDelegate::transportDelegate(std::move(delegate), task),
                 request, config, read = options_.readSavedKey, mainThread = options_.mainThread]() mutable {
        const auto keyed = withSavedKey(read, config);
        if (!keyed) {
            if (task->isCancelled()) return;
            mainThread([request, error = keyed.error()] { request->finish(std::nullopt, description(error)); });
            return;
        }
        http.headers = requestHeaders(*keyed);
        AIHttpTransport::run(http, *task, *transport);
    }).detach();
    return task;
}

AIService::TestResult AIService::performTestRequest(const AIConfig& config, const std::optional<RuntimePrivacy::AILease>& lease,
                                                    const std::shared_ptr<AIStreamTask>& task) const {
    const bool proxyEnabled = config.isProxyEnabled;
    // A failed secure connection without a proxy most often means the service is blocked on the way.
    auto mapped = [&](TestFailure failure, bool secureConnection) {
        if (proxyEnabled) return failure;
        const auto& text = failure.message;
        if (secureConnection || failure.code == -1200 || text.find("TLS") != std::string::npos ||
            text.find("SSL") != std::string::npos || text.find("security") != std::string::npos) {
            return TestFailure{std::nullopt, -1200, L10n::tr("ai.error.tls_failed_proxy_hint")};
        }
        return failure;
    };
    const auto cancelledFailure = TestFailure{std::nullopt, -999, "cancelled"};
    // Read here, off the main thread; a saved key that cannot be read is never left off.
    const auto keyed = withSavedKey(options_.readSavedKey, config);
    if (!keyed) return failureOf(keyed.error());
    AIHttpRequest http;
    http.url = *requestURL(config);
    http.headers = requestHeaders(*keyed);
    http.proxy = configuredProxy(config);
    http.idleTimeoutSeconds = options_.testIdleTimeoutSeconds;
    http.resourceTimeoutSeconds = options_.testTimeoutSeconds;
    if (task->isCancelled()) return mapped(cancelledFailure, false);
    try {
        http.body = connectionTestBody(config).dump();
    } catch (const nlohmann::json::exception& error) {
        return mapped(TestFailure{std::nullopt, -1, std::string("Failed to serialize request payload: ") + error.what()}, false);
    }
    if (options_.privacy && !leaseIsCurrent(lease)) return failureOf(AIServiceError::runtimeRevoked);

    BufferedReply reply;
    AIHttpTransportDelegate delegate;
    delegate.onResponse = [&](long status) { reply.status = status; };
    delegate.onData = [&](std::string_view bytes) {
        if (reply.body.size() < testBodyLimit) reply.body.append(bytes.substr(0, testBodyLimit - reply.body.size()));
    };
    delegate.onComplete = [&](const std::optional<AIHttpTransportError>& error) { reply.error = error; };
    AIHttpTransport::run(http, *task, delegate);

    if (reply.error) {
        switch (reply.error->kind) {
        case AIHttpTransportError::Kind::cancelled: return mapped(cancelledFailure, false);
        case AIHttpTransportError::Kind::nothingReceived: return failureOf(AIServiceError::invalidResponse);
        case AIHttpTransportError::Kind::secureConnection: return mapped(TestFailure{std::nullopt, -1200, reply.error->message}, true);
        case AIHttpTransportError::Kind::transport: return mapped(TestFailure{std::nullopt, -1, reply.error->message}, false);
        }
    }
    if (!reply.status) return failureOf(AIServiceError::invalidResponse);
    if (*reply.status != 200) {
        auto text = SSEStreamDelegate::httpFailureText(*reply.status, reply.body);
        if (text.size() == ("HTTP " + std::to_string(*reply.status) + ": ").size() && !reply.body.empty()) {
            text += "HTTP " + std::to_string(*reply.status);
        }
        return TestFailure{std::nullopt, *reply.status, text};
    }
    if (config.wireProtocol == AIWireProtocol::responses) {
        const auto json = nlohmann::json::parse(reply.body, nullptr, false);
        if (json.is_object()) {
            if (auto text = completedResponseText(json)) return *text;
        }
        AIStreamDecoder decoder(AIWireProtocol::responses);
        auto events = decoder.feed(reply.body);
        for (auto& event : decoder.finish()) events.push_back(std::move(event));
        for (const auto& event : events) {
            if (event.kind == AIStreamDecoder::Event::Kind::completed) return event.text;
            if (event.kind == AIStreamDecoder::Event::Kind::failed) return TestFailure{std::nullopt, -1, AIServiceTextRedaction::redacted(event.text)};
        }
        return failureOf(AIServiceError::invalidResponse);
    }
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded()) return mapped(TestFailure{std::nullopt, -1, L10n::tr("ai.error.reply_not_json")}, false);
    if (json.is_object()) {
        const auto choices = json.find("choices");
        if (choices != json.end() && choices->is_array() && !choices->empty() &&
            std::ranges::all_of(*choices, [](const nlohmann::json& choice) { return choice.is_object(); })) {
            const auto message = choices->front().find("message");
            if (message != choices->front().end() && message->is_object()) {
                const auto content = message->find("content");
                if (content != message->end() && content->is_string()) {
                    auto text = PatternText::trimmingWhitespaceAndNewlines(content->get_ref<const std::string&>());
                    if (!text.empty()) return text;
                }
            }
        }
    }
    return failureOf(AIServiceError::invalidResponse);
}

std::shared_ptr<AIConnectionTask> AIService::testConnection(const AIConfig& config, std::function<void(TestResult)> done) {
    auto holder = std::make_shared<AIConnectionTask>();
    auto finishWith = [this, done](TestResult result) { onMain([done, result = std::move(result)] { done(result); }); };
    if (const auto problem = preflightError(config)) {
        finishWith(failureOf(*problem));
        return holder;
    }
    auto* privacy = options_.privacy;
    std::optional<RuntimePrivacy::AILease> lease;
    std::optional<UUID> observer;
    if (privacy) {
        lease = privacy->authorizeAI(config, RuntimePrivacy::Purpose::anyFeature);
        if (!lease) {
            finishWith(failureOf(AIServiceError::runtimeRevoked));
            return holder;
        }
        std::weak_ptr<AIConnectionTask> weak = holder;
        observer = privacy->observe(true, [weak, privacy, lease] {
            if (privacy->isCurrent(*lease)) return;
            if (const auto strong = weak.lock()) strong->cancel();
        });
    }
    auto task = std::make_shared<AIStreamTask>();
    holder->install(task);
    std::thread([this, config, lease, observer, holder, task, done] {
        auto result = performTestRequest(config, lease, task);
        onMain([this, result = std::move(result), lease, observer, holder, done]() mutable {
            if (options_.privacy) {
                if (!options_.privacy->isCurrent(*lease)) result = failureOf(AIServiceError::runtimeRevoked);
                options_.privacy->removeObserver(*observer);
            }
            holder->clear();
            done(std::move(result));
        });
    }).detach();
    return holder;
}

std::shared_ptr<AICompletionRequest> AIService::completion(const AIModelContent& content, const std::string& systemPrompt,
                                                           const AIConfig& config,
                                                           std::optional<RuntimePrivacy::AILease> authorization,
                                                           std::function<void(std::optional<std::string>)> done) {
    auto lease = authorization;
    if (!lease && options_.privacy) lease = options_.privacy->authorizeAI(config, RuntimePrivacy::Purpose::anyFeature);
    auto request = std::make_shared<AICompletionRequest>();
    const bool waiting = request->installContinuation([this, lease, done](std::optional<std::string> result) {
        onMain([this, lease, done, result = std::move(result)]() mutable {
            if (!leaseIsCurrent(lease)) result.reset();
            done(std::move(result));
        });
    });
    if (!waiting) return request;
    // The stream keeps the request until its end, whether or not the caller keeps the holder.
    auto task = streamCompletion(
        content, systemPrompt, {}, config, lease, [](const std::string&) {},
        [request](const std::string& text) { request->finish(text, false); },
        [request](const std::string&) { request->finish(std::nullopt, false); });
    request->attachTask(std::move(task));
    return request;
}

} // namespace morvane
