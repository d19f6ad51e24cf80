#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/AI/AIStreamTask.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvane {

// Binds one streamed request to its privacy lease and the settings it was started with, and
// delivers its outcome exactly once. Once the permission lapses, neither a late answer nor a late
// error is passed on: only the settings-changed message.
// Its own lock is taken for short sections; the gate's lock may be taken under it, never the
// reverse; no callback runs under it.
class AIPrivacyRequest : public std::enable_shared_from_this<AIPrivacyRequest> {
public:
    using Callback = std::function<void(const std::string&)>;

    static std::shared_ptr<AIPrivacyRequest> make(RuntimePrivacy* privacy, const AIConfig& config,
                                                  std::optional<RuntimePrivacy::AILease> authorization, Callback onToken,
                                                  Callback onComplete, Callback onError);
    ~AIPrivacyRequest();

    bool isCurrent() const;
    // True when the task may be started; otherwise it is cancelled and the request finished.
    bool attach(const std::shared_ptr<AIStreamTask>& task);
    void deliverToken(const std::string& text);
    void finish(std::optional<std::string> text, std::optional<std::string> error);
    void failIfStale();

private:
    AIPrivacyRequest() = default;

    RuntimePrivacy* privacy_ = nullptr;
    std::optional<RuntimePrivacy::AILease> authorization_;
    bool configurationMatches_ = true;
    Callback onToken_, onComplete_, onError_;

    mutable std::mutex lock_;
    std::optional<UUID> observer_;
    std::weak_ptr<AIStreamTask> task_;
    bool finished_ = false;
};

// The cancellable holder of the task that runs a connection test.
class AIConnectionTask {
public:
    void install(const std::shared_ptr<AIStreamTask>& task);
    void cancel();
    bool isCancelled() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::shared_ptr<AIStreamTask> task_;
    bool cancelled_ = false;
};

// Delivers an awaited answer exactly once, whatever the order of the answer, the cancellation and
// the installation of the waiter.
class AICompletionRequest {
public:
    using Continuation = std::function<void(std::optional<std::string>)>;
    // False when the request had finished and the continuation ran at once.
    bool installContinuation(Continuation continuation);
    void attachTask(std::shared_ptr<AIStreamTask> task);
    void finish(std::optional<std::string> result, bool cancelTask);
    void cancel() { finish(std::nullopt, true); }

private:
    std::mutex lock_;
    Continuation continuation_;
    std::shared_ptr<AIStreamTask> task_;
    bool finished_ = false;
    std::optional<std::string> result_;
};

} // namespace morvane
