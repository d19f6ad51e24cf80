#include "MorvaneCore/AI/AIPrivacyRequest.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {
namespace {
std::string settingsChanged() { return L10n::tr("ai.status.request_settings_changed"); }
} // namespace

std::shared_ptr<AIPrivacyRequest> AIPrivacyRequest::make(RuntimePrivacy* privacy, const AIConfig& config,
                                                         std::optional<RuntimePrivacy::AILease> authorization,
                                                         Callback onToken, Callback onComplete, Callback onError) {
    std::shared_ptr<AIPrivacyRequest> request(new AIPrivacyRequest());
    request->privacy_ = privacy;
    std::optional<RuntimePrivacy::ContextLease> context;
    if (request->privacy_) context = request->privacy_->captureContext(config, RuntimePrivacy::Purpose::anyFeature);
    request->authorization_ = authorization ? authorization : (context ? context->networkAuthorization : std::nullopt);
    request->configurationMatches_ = !request->privacy_ || context.has_value();
    request->onToken_ = std::move(onToken);
    request->onComplete_ = std::move(onComplete);
    request->onError_ = std::move(onError);
    if (request->privacy_) {
        std::weak_ptr<AIPrivacyRequest> weak = request;
        const auto token = request->privacy_->observe(false, [weak] {
            if (const auto strong = weak.lock()) strong->failIfStale();
        });
        std::lock_guard guard(request->lock_);
        request->observer_ = token;
    }
    return request;
}

AIPrivacyRequest::~AIPrivacyRequest() {
    if (observer_ && privacy_) privacy_->removeObserver(*observer_);
}

bool AIPrivacyRequest::isCurrent() const {
    if (!configurationMatches_) return false;
    if (!privacy_) return true;
    return authorization_ && privacy_->isCurrent(*authorization_);
}

bool AIPrivacyRequest::attach(const std::shared_ptr<AIStreamTask>& task) {
    {
        std::lock_guard guard(lock_);
        if (!finished_ && isCurrent()) {
            task_ = task;
            return true;
        }
    }
    if (task) task->cancel();
    finish(std::nullopt, settingsChanged());
    return false;
}

void AIPrivacyRequest::deliverToken(const std::string& text) {
    bool deliver = false;
    {
        std::lock_guard guard(lock_);
        deliver = !finished_ && isCurrent();
    }
    if (deliver) {
        if (onToken_) onToken_(text);
    } else {
        failIfStale();
    }
}

void AIPrivacyRequest::failIfStale() {
    if (isCurrent()) return;
    std::shared_ptr<AIStreamTask> task;
    {
        std::lock_guard guard(lock_);
        task = task_.lock();
    }
    if (task) task->cancel();
    finish(std::nullopt, settingsChanged());
}

void AIPrivacyRequest::finish(std::optional<std::string> text, std::optional<std::string> error) {
    std::optional<UUID> observer;
    bool current = false;
    {
        std::lock_guard guard(lock_);
        if (finished_) return;
        finished_ = true;
        current = isCurrent();
        observer = std::exchange(observer_, std::nullopt);
        task_.reset();
    }
    if (observer && privacy_) privacy_->removeObserver(*observer);
    if (!current) {
        if (onError_) onError_(settingsChanged());
    } else if (error) {
        if (onError_) onError_(*error);
    } else if (text) {
        if (onComplete_) onComplete_(*text);
    }
}

void AIConnectionTask::install(const std::shared_ptr<AIStreamTask>& task) {
    {
        std::lock_guard guard(lock_);
        if (!cancelled_) {
            task_ = task;
            return;
        }
    }
    if (task) task->cancel();
}

void AIConnectionTask::cancel() {
    std::shared_ptr<AIStreamTask> task;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        task = std::move(task_);
        task_.reset();
    }
    if (task) task->cancel();
}

bool AIConnectionTask::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

void AIConnectionTask::clear() {
    std::lock_guard guard(lock_);
    task_.reset();
}

bool AICompletionRequest::installContinuation(Continuation continuation) {
    std::optional<std::string> result;
    {
        std::lock_guard guard(lock_);
        if (!finished_) {
            continuation_ = std::move(continuation);
            return true;
        }
        result = result_;
    }
    continuation(result);
    return false;
}

void AICompletionRequest::attachTask(std::shared_ptr<AIStreamTask> task) {
    {
        std::lock_guard guard(lock_);
        if (!finished_) {
            task_ = std::move(task);
            return;
        }
    }
    if (task) task->cancel();
}

void AICompletionRequest::finish(std::optional<std::string> result, bool cancelTask) {
    Continuation continuation;
    std::shared_ptr<AIStreamTask> task;
    {
        std::lock_guard guard(lock_);
        if (finished_) return;
        finished_ = true;
        result_ = result;
        continuation = std::exchange(continuation_, nullptr);
        task = std::move(task_);
        task_.reset();
    }
    if (task && cancelTask) task->cancel();
    if (continuation) continuation(result);
}

} // namespace morvane
