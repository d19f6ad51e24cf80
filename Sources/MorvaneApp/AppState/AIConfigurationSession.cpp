/*
 * Ties an AI request to the settings and privacy leases it was prepared under and reports when
 * they no longer hold. A caller prepares a context, adopts it, asks for a preflight message and
 * then sends with the adopted authorization. Settings and privacy changes trigger a recheck, which
 * marks the session invalidated and calls onInvalidated once until another context is adopted. The
 * live environment and stream client at the top connect this to the shared configuration and AI
 * service.
 */
#include "MorvaneApp/AppState/AIConfigurationSession.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

namespace morvane::app {

AIConfigurationEnvironment AIConfigurationEnvironment::live() {
    // The settings are read again at each call, which is what lets a later comparison notice a
    // change.
    return {[] { return ConfigManager::shared().config().ai; }, &platform::NotificationCenter::defaultCenter(),
            &ConfigManager::shared().privacy()};
}

AIStreamClient AIStreamClient::live() {
    AIStreamClient client;
    client.start = [](const AIModelContent& content, const std::string& systemPrompt, const std::vector<AIChatMessage>& history,
                      const AIConfig& config, Callback onToken, Callback onComplete, Callback onError) {
        return AIService::shared().streamCompletion(content, systemPrompt, history, config, std::nullopt, std::move(onToken),
                                                    std::move(onComplete), std::move(onError));
    };
    client.startWithAuthorization = [](const AIModelContent& content, const std::string& systemPrompt,
                                       const std::vector<AIChatMessage>& history, const AIConfig& config,
                                       std::optional<RuntimePrivacy::AILease> authorization, Callback onToken, Callback onComplete,
                                       Callback onError) {
        return AIService::shared().streamCompletion(content, systemPrompt, history, config, std::move(authorization), std::move(onToken),
                                                    std::move(onComplete), std::move(onError));
    };
    return client;
}

std::shared_ptr<AIConfigurationSession> AIConfigurationSession::make(AIConfigurationEnvironment environment) {
    std::shared_ptr<AIConfigurationSession> session(new AIConfigurationSession(std::move(environment)));
    // Registered after construction because shared_from_this() needs an owning shared_ptr; inside
    // the constructor it would throw.
    session->registerObservers();
    return session;
}

AIConfigurationSession::AIConfigurationSession(AIConfigurationEnvironment environment)
    : environment_(std::move(environment)), center_(environment_.notifications) {}

void AIConfigurationSession::registerObservers() {
    // The observers hold the session weakly, so they do not keep it alive and its destructor can
    // remove them.
    std::weak_ptr<AIConfigurationSession> weak = shared_from_this();
    auto recheck = [weak] {
        MainActorSafety::perform([weak] {
            // Called for its side effect: a stale context fires onInvalidated, and the result is
            // not needed.
            if (const auto session = weak.lock()) session->isPreparedContextCurrent();
        });
    };
    if (center_) {
        observer_ = center_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                         [recheck](const platform::Notification&) { recheck(); });
    }
    if (environment_.privacy) privacyObserver_ = environment_.privacy->observe(false, recheck);
}

AIConfigurationSession::~AIConfigurationSession() {
    if (center_ && observer_) center_->removeObserver(*observer_);
    if (environment_.privacy && privacyObserver_) environment_.privacy->removeObserver(*privacyObserver_);
}

// Changes nothing in the session, so a caller can prepare first and adopt once its old request is
// out of the way.
AIConfigurationSession::PreparedContext AIConfigurationSession::prepareContext(const AIConfig& config,
                                                                              std::optional<RuntimePrivacy::AILease> authorization) const {
    auto* gate = environment_.privacy;
    std::optional<RuntimePrivacy::ContextLease> context;
    if (gate) context = gate->captureContext(config, RuntimePrivacy::Purpose::anyFeature);
    const bool given = authorization.has_value();
    // An authorization passed in goes before the one that comes with the captured context.
    auto lease = given ? authorization : (context ? context->networkAuthorization : std::nullopt);
    bool leasesCurrent = true;
    // With a gate, a context must have been captured and still be current, and so must an
    // authorization that was passed in. Without a gate only the settings comparison below decides.
    if (gate) leasesCurrent = context && gate->isCurrent(*context) && (!given || gate->isCurrent(*authorization));
    const bool valid = config == environment_.read() && leasesCurrent;
    return {config, std::move(lease), std::move(context), valid};
}

bool AIConfigurationSession::adoptPreparedContext(const PreparedContext& prepared) {
    snapshot_ = prepared.config;
    authorization_ = prepared.authorization;
    context_ = prepared.context;
    // Compared with the settings once more, since they may have changed after preparing: a context
    // that was valid then is refused here. A refusal is told by the return value alone; the hook
    // is not called.
    invalidated_ = !prepared.valid || !(prepared.config == environment_.read());
    if (!environment_.privacy) return !invalidated_;
    if (context_ && environment_.privacy->isCurrent(*context_)) return !invalidated_;
    // With a gate, a missing or outdated context invalidates the session even if the settings
    // match.
    invalidated_ = true;
    return false;
}

bool AIConfigurationSession::isPreparedContextCurrent() {
    // Without a snapshot, or once invalidated, the answer is no and the hook stays silent.
    if (!snapshot_ || invalidated_) return false;
    const auto current = environment_.read();
    const bool stale = environment_.privacy && (!context_ || !environment_.privacy->isCurrent(*context_));
    if (*snapshot_ == current && !stale) return true;
    // Set before the hook runs, so a check made from inside the hook returns at the top instead of
    // calling it again.
    invalidated_ = true;
    if (onInvalidated) onInvalidated();
    return false;
}

// Gives the first reason not to send, or nothing if the request may go ahead. The order matters: a
// stale context comes first, as the later checks would judge outdated settings, then the feature
// switches, the privacy gate and the service's own check. The first step can also fire
// onInvalidated.
std::optional<std::string> AIConfigurationSession::preflightMessage(AIRequestPurpose purpose) {
    const auto settingsChanged = [] { return L10n::tr("ai.status.request_settings_changed"); };
    const auto disabled = [] { return L10n::tr("ai.status.request_feature_disabled"); };
    if (!isPreparedContextCurrent()) return settingsChanged();
    if (!snapshot_) return settingsChanged();
    const auto& config = *snapshot_;
    if (!config.isEnabled) return disabled();
    // Circle search needs its action to be available as well as its switch on; assistants need
    // only the switch.
    const bool featureOn = purpose == AIRequestPurpose::assistant
                               ? config.enableAIAssistants
                               : config.enableCircleSearch && isAvailable(AIActionType::circleToSearch);
    if (!featureOn) return disabled();
    if (auto* gate = environment_.privacy) {
        // The gate keeps a consent that was switched off denied after the write has landed; only
        // a stored consent under that denial is a pause. Written off, the missing consent is the
        // reason, which the service's own check names below.
        if (gate->isDenied(RuntimePrivacy::Field::transfer) && config.hasAcknowledgedDataTransfer)
            return L10n::tr("ai.status.runtime_paused");
        const auto field = purpose == AIRequestPurpose::assistant ? RuntimePrivacy::Field::assistants : RuntimePrivacy::Field::circleSearch;
        if (!gate->isEnabled(field)) return disabled();
    }
    if (const auto problem = AIService::preflightError(config)) return description(*problem);
    return std::nullopt;
}

// Forgets the context without calling the hook. Clearing the flag does not make the session
// current again, since the missing snapshot already answers no until the next adoption.
void AIConfigurationSession::invalidate() {
    snapshot_.reset();
    authorization_.reset();
    context_.reset();
    invalidated_ = false;
}

} // namespace morvane::app
