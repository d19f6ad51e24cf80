#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/AI/AIRequestContent.hpp"
#include "MorvaneCore/AI/AIStreamTask.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// Which AI feature a request serves, and so which switches must be on.
enum class AIRequestPurpose { assistant, circleSearch };

// The replaceable access of the AI windows to the current AI settings, their change notices and
// the consent gate.
struct AIConfigurationEnvironment {
    std::function<AIConfig()> read;
    platform::NotificationCenter* notifications = nullptr;
    // Without a gate no lease is taken or tested.
    RuntimePrivacy* privacy = nullptr;

    static AIConfigurationEnvironment live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

// The replaceable way an AI window starts a streamed request.
struct AIStreamClient {
    using Callback = std::function<void(const std::string&)>;
    using Start = std::function<std::shared_ptr<AIStreamTask>(const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&,
                                                              const AIConfig&, Callback, Callback, Callback)>;
    using StartWithAuthorization =
        std::function<std::shared_ptr<AIStreamTask>(const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&,
                                                    const AIConfig&, std::optional<RuntimePrivacy::AILease>, Callback, Callback, Callback)>;
    Start start;
    // Used whenever present, with the session's authorization.
    StartWithAuthorization startWithAuthorization;

    static AIStreamClient live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

// One per AI window, on the main thread: freezes the settings and leases a conversation was
// prepared with, notices when either goes stale (one `onInvalidated` per adopted context) and says,
// in the interface language, why a request may not start. It sends nothing itself.
class AIConfigurationSession : public std::enable_shared_from_this<AIConfigurationSession> {
public:
    struct PreparedContext {
        AIConfig config;
        std::optional<RuntimePrivacy::AILease> authorization;
        std::optional<RuntimePrivacy::ContextLease> context;
        bool valid = false;
    };

    static std::shared_ptr<AIConfigurationSession> make(AIConfigurationEnvironment environment);
    ~AIConfigurationSession();
    AIConfigurationSession(const AIConfigurationSession&) = delete;
    AIConfigurationSession& operator=(const AIConfigurationSession&) = delete;

    std::function<void()> onInvalidated;

    PreparedContext prepareContext(const AIConfig& config, std::optional<RuntimePrivacy::AILease> authorization) const;
    bool adoptPreparedContext(const PreparedContext& prepared);
    bool isPreparedContextCurrent();
    std::optional<std::string> preflightMessage(AIRequestPurpose purpose);
    void invalidate();

    const std::optional<AIConfig>& snapshot() const { return snapshot_; }
    const std::optional<RuntimePrivacy::AILease>& authorization() const { return authorization_; }
    const std::optional<RuntimePrivacy::ContextLease>& context() const { return context_; }

private:
    explicit AIConfigurationSession(AIConfigurationEnvironment environment);
    void registerObservers();

    AIConfigurationEnvironment environment_;
    platform::NotificationCenter* center_ = nullptr;
    std::optional<platform::NotificationCenter::Token> observer_;
    std::optional<AIConfig> snapshot_;
    bool invalidated_ = false;
    std::optional<UUID> privacyObserver_;
    std::optional<RuntimePrivacy::AILease> authorization_;
    std::optional<RuntimePrivacy::ContextLease> context_;
};

} // namespace morvane::app
