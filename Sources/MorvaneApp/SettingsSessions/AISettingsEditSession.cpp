/*
 * Holds the user's unsaved AI connection edits and switch changes and writes them to the store one
 * at a time. fields_ is the working copy and baseline_ the stored settings it started from; their
 * difference is what is unsaved. Saves and switch changes become jobs numbered from one shared
 * sequence_, and drain() starts the lowest number while flight_ is empty. Each job ends in a
 * finish function that checks the result against the store, moves the baseline, announces the
 * change and drains again. Deferred completions hold the session and its owner weakly, so either
 * may go away while a job runs.
 */
#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>

namespace morvane::app {
namespace {

// Takes the replies by value: the caller empties the job's list first, so a reply that calls back
// into the session cannot be answered twice.
void answer(std::vector<AISettingsEditSession::Reply> replies, bool saved) {
    for (auto& reply : replies) {
        if (reply) reply(saved);
    }
}

bool sameFieldsExceptKey(const AIConfig& a, const AIConfig& b) {
    return a.wireProtocol == b.wireProtocol && a.endpoint == b.endpoint && a.modelName == b.modelName && a.proxyURL == b.proxyURL;
}

bool hasCredentialReference(const AIConfig& config) { return config.credentialReference && !config.credentialReference->empty(); }

} // namespace

// The session has to be owned by a shared_ptr, because deferred jobs reach it through
// weak_from_this().
std::shared_ptr<AISettingsEditSession> AISettingsEditSession::create(std::weak_ptr<AppState> owner) {
    return std::shared_ptr<AISettingsEditSession>(new AISettingsEditSession(std::move(owner)));
}

AISettingsEditSession::AISettingsEditSession(std::weak_ptr<AppState> owner) : owner_(std::move(owner)) {
    auto state = owner_.lock();
    baseline_ = state ? state->readCurrentConfiguration().ai : AIConfig{};
    fields_ = AIConnectionFields(baseline_);
}

// Switch jobs carry no replies, so the queued and the running fields job are all there is to
// answer. The running job is shared with its completion and may outlive the session, hence its
// list is emptied here.
AISettingsEditSession::~AISettingsEditSession() {
    // Every caller waiting for a save gets its answer.
    std::vector<Reply> waiting;
    if (queuedFields_) waiting = std::move(queuedFields_->replies);
    if (flight_) {
        if (auto* fields = std::get_if<FieldsFlight>(&*flight_); fields && fields->job) {
            for (auto& reply : fields->job->replies) waiting.push_back(std::move(reply));
            fields->job->replies.clear();
        }
    }
    answer(std::move(waiting), false);
}

// The previous presenter is told first, and its callback is taken out before it runs, so it hears
// this once. Both callbacks are empty afterwards: a new presenter sets its own after this call,
// not before.
UUID AISettingsEditSession::claimPresenter() {
    if (auto previous = std::exchange(onReplaced, nullptr)) previous();
    onChange = nullptr;
    presenterID_ = UUID::random();
    return presenterID_;
}

AIConfig AISettingsEditSession::storedConfiguration() const {
    auto owner = owner_.lock();
    return owner ? owner->readCurrentConfiguration().ai : baseline_;
}

// An entry in flags_ is not necessarily waiting: it stays there while its job runs and after it
// failed, so the queued mark decides.
bool AISettingsEditSession::hasQueuedFlag() const {
    return std::any_of(flags_.begin(), flags_.end(), [](const auto& entry) { return entry.second.queued; });
}

bool AISettingsEditSession::isBusy() const { return flight_.has_value() || queuedFields_ != nullptr || hasQueuedFlag(); }

// A pending clear counts as an edit even when the baseline key is empty too and the fields compare
// equal.
bool AISettingsEditSession::hasUnsavedFieldEdits() const { return fields_ != AIConnectionFields(baseline_) || explicitClear_; }

// A failed consent that needs review is the special case. Trying again helps there only if the
// store is back at the connection the user consented to; otherwise the switch has to be set anew,
// which takes a new context.
bool AISettingsEditSession::canRetry() const {
    if (isBusy()) return false;
    if (fieldError_ || hasUnsavedFieldEdits()) return true;
    if (std::any_of(flagErrors_.begin(), flagErrors_.end(), [](AISettingsFlag flag) { return flag != AISettingsFlag::consent; })) return true;
    if (flagErrors_.empty()) return false;
    if (!consentNeedsReview_) return true;
    const auto consent = flags_.find(AISettingsFlag::consent);
    return consent != flags_.end() && consent->second.context && storedConfiguration().hasSameConnection(*consent->second.context);
}

// True when a switch is on in the store while the runtime gate denies it. The proxy has no gate
// field, so it must stay out of this list: the result of privacyField() is dereferenced unchecked.
bool AISettingsEditSession::isPausedByRuntimePrivacy() const {
    auto owner = owner_.lock();
    if (!owner) return false;
    const AIConfig stored = storedConfiguration();
    for (const auto flag : {AISettingsFlag::circleSearch, AISettingsFlag::assistants, AISettingsFlag::consent}) {
        if (owner->privacy().isDenied(*privacyField(flag)) && value(flag, stored)) return true;
    }
    return false;
}

// A denial by the runtime gate wins, then a queued or running change, then the store. Switching
// assistants on over a stored "off" therefore shows on while the job waits or runs, and off again
// if it fails, although the failed job is still kept for a retry.
bool AISettingsEditSession::displayedFlagValue(AISettingsFlag flag) const {
    if (const auto field = privacyField(flag)) {
        if (auto owner = owner_.lock(); owner && owner->privacy().isDenied(*field)) return false;
    }
    if (const auto job = flags_.find(flag); job != flags_.end()) {
        if (job->second.queued) return job->second.value;
        if (flight_) {
            if (const auto* running = std::get_if<FlagFlight>(&*flight_); running && running->flag == flag && running->job.id == job->second.id) {
                return job->second.value;
            }
        }
    }
    return value(flag, storedConfiguration());
}

// The new revision_ sets these fields apart from any save already requested. A queued save is
// dropped and its callers hear false; a running one goes on, and finishFieldsJob() merges around
// the newer edit.
void AISettingsEditSession::editFields(const AIConnectionFields& fields) {
    if (fields == fields_) return;
    // Typing a different key replaces the wish to clear it; edits to other fields leave a pending
    // clear standing.
    if (fields.apiKey != fields_.apiKey) explicitClear_ = false;
    fields_ = fields;
    revision_ = UUID::random();
    fieldError_.reset();
    failedReload_ = false;
    if (auto dropped = std::exchange(queuedFields_, nullptr)) answer(std::move(dropped->replies), false);
}

void AISettingsEditSession::clearAPIKey() {
    fields_.apiKey.clear();
    explicitClear_ = true;
    revision_ = UUID::random();
    // Has to go before saveFields(), which refuses to save while a field error stands.
    fieldError_.reset();
    failedReload_ = false;
    saveFields(nullptr);
}

// Refuses while a field error stands, joins an identical save that is queued or running, answers
// at once when there is nothing to write, and otherwise queues a new job.
void AISettingsEditSession::saveFields(Reply reply) {
    if (fieldError_) {
        if (reply) reply(false);
        changed();
        return;
    }
    // The revision is compared as well as the text, so fields edited away and back again get a
    // save of their own.
    const auto sameContent = [&](const FieldsJob& job) {
        return job.fields == fields_ && job.explicitClear == explicitClear_ && job.revision == revision_;
    };
    if (queuedFields_ && sameContent(*queuedFields_)) {
        if (reply) queuedFields_->replies.push_back(std::move(reply));
        return;
    }
    if (flight_) {
        if (auto* running = std::get_if<FieldsFlight>(&*flight_); running && sameContent(*running->job)) {
            if (reply) running->job->replies.push_back(std::move(reply));
            return;
        }
    }
    // Nothing to write: no edits, no waiting switch, and the store still has the baseline's
    // connection. The answer is still false if an earlier switch change failed.
    if (!flight_ && !hasUnsavedFieldEdits() && storedConfiguration().hasSameConnection(baseline_) && !hasQueuedFlag()) {
        if (reply) reply(flagErrors_.empty());
        changed();
        return;
    }
    ++sequence_;
    auto job = std::make_shared<FieldsJob>(FieldsJob{UUID::random(), fields_, explicitClear_, revision_, sequence_, {}});
    if (reply) job->replies.push_back(std::move(reply));
    // One fields save waits at most. A newer one takes its place with a later number, and the
    // callers of the replaced one hear false.
    if (auto replaced = std::exchange(queuedFields_, job)) answer(std::move(replaced->replies), false);
    drain();
    changed();
}

void AISettingsEditSession::setFlag(AISettingsFlag flag, bool on) {
    ++sequence_;
    std::optional<AIConfig> context;
    // Consent is given to the connection as the user sees it, unsaved edits and a pending proxy
    // change included. applyFlagJob() later compares this snapshot with the settings it is about
    // to change.
    if (flag == AISettingsFlag::consent && on) {
        context = fields_.apply(baseline_);
        context->isProxyEnabled = displayedFlagValue(AISettingsFlag::proxy);
    }
    std::optional<RuntimePrivacy::Intent> intent;
    if (const auto field = privacyField(flag)) {
        if (auto owner = owner_.lock()) intent = owner->privacy().begin(*field, on);
    }
    // Replaces any earlier job for the switch, even a running one. The new id tells
    // finishFlagJob() that the older result no longer speaks for this entry.
    flags_.insert_or_assign(flag, FlagJob{UUID::random(), on, sequence_, true, std::move(context), std::move(intent)});
    flagErrors_.erase(flag);
    if (flag == AISettingsFlag::consent) consentNeedsReview_ = false;
    drain();
    changed();
}

// Runs waiting jobs in the order they were asked for, whichever kind they are: switches numbered 2
// and 5 and a fields save numbered 3 run as 2, 3, 5. The guards turn away nested calls, which come
// from the finish functions and from callbacks.
void AISettingsEditSession::drain() {
    if (draining_ || finishing_ || flight_) return;
    draining_ = true;
    for (;;) {
        std::optional<AISettingsFlag> next;
        for (const auto& [flag, job] : flags_) {
            if (job.queued && (!next || job.order < flags_.at(*next).order)) next = flag;
        }
        if (queuedFields_ && (!next || queuedFields_->order < flags_.at(*next).order)) {
            startFieldsJob(queuedFields_);
        } else if (next) {
            startFlagJob(*next);
        } else {
            break;
        }
        // A job that finished within its start call has emptied flight_, and the loop takes the
        // next. A deferred one leaves it set, and its finish function calls drain() again.
        if (flight_) break;
    }
    draining_ = false;
}

// The job is taken by value because drain() passes queuedFields_ itself, which the first line
// resets.
void AISettingsEditSession::startFieldsJob(std::shared_ptr<FieldsJob> job) {
    queuedFields_.reset();
    flight_ = FieldsFlight{job};
    changed();
    if (isStale(*job)) {
        flight_.reset();
        answer(std::exchange(job->replies, {}), false);
        return;
    }
    auto owner = owner_.lock();
    if (!owner) return finishFieldsJob(job, AIConfigurationCommit::persistenceFailed());
    // An explicit clear counts as a key change even when the text equals the baseline. With
    // baseline key "k1", an untouched "k1" sends preserve, a clear sends replace with an empty
    // key.
    const bool keyChanged = job->explicitClear || job->fields.apiKey != baseline_.apiKey;
    const AICredentialUpdate credential = keyChanged ? AICredentialUpdate::replace(job->fields.apiKey) : AICredentialUpdate::preserve();
    AIConfig settings = job->fields.apply(baseline_);
    // The key travels only as the credential update, which the store puts into the vault.
    settings.apiKey.clear();
    const auto& configuration = owner->configuration();
    if (configuration.saveAILater) {
        std::weak_ptr<AISettingsEditSession> weakSelf = weak_from_this();
        std::weak_ptr<AppState> weakOwner = owner;
        auto once = std::make_shared<bool>(false);
        // The closure keeps the job alive but not the session. If the session is gone by then, its
        // destructor has already answered the callers.
        configuration.saveAILater(baseline_, settings, credential, [weakSelf, weakOwner, once, job](AIConfigurationCommit commit) {
            AppState::finishAIConfigurationCommit(commit, once, weakOwner, [weakSelf, job](AIConfigurationCommit result) {
                if (auto self = weakSelf.lock()) self->finishFieldsJob(job, result);
            });
        });
        return;
    }
    const auto result = owner->saveAIConnection(baseline_, settings, credential);
    switch (result) {
    case AIConfigurationSaveResult::saved: return finishFieldsJob(job, AIConfigurationCommit::saved(owner->readCurrentConfiguration().ai));
    case AIConfigurationSaveResult::conflict: return finishFieldsJob(job, AIConfigurationCommit::conflict());
    case AIConfigurationSaveResult::persistenceFailed: return finishFieldsJob(job, AIConfigurationCommit::persistenceFailed());
    case AIConfigurationSaveResult::credentialUnavailable: return finishFieldsJob(job, AIConfigurationCommit::credentialUnavailable());
    }
}

// finishing_ holds back drain() until the baseline, fields and errors agree again; a job started
// in between would work from a half-moved state.
void AISettingsEditSession::finishFieldsJob(const std::shared_ptr<FieldsJob>& job, const AIConfigurationCommit& result) {
    flight_.reset();
    finishing_ = true;
    bool succeeded = false;
    const bool stale = isStale(*job);
    if (const AIConfig* written = result.savedConfig()) {
        const AIConfig stored = storedConfiguration();
        const bool keyChanged = job->explicitClear || job->fields.apiKey != baseline_.apiKey;
        // A reported save is not enough: the written settings must carry this job's values and the
        // baseline's proxy switch, and the store must still have that connection. Otherwise
        // someone else wrote too, and it becomes a conflict.
        const bool confirmed = written->wireProtocol == job->fields.wireProtocol && written->endpoint == job->fields.endpoint &&
                               written->modelName == job->fields.modelName && written->proxyURL == job->fields.proxyURL &&
                               written->isProxyEnabled == baseline_.isProxyEnabled && (!keyChanged || written->apiKey == job->fields.apiKey) &&
                               written->hasSameConnection(stored);
        if (confirmed) {
            // A clear asked for while this job ran is still to be saved. One that this job itself
            // carried out is used up.
            const bool keepClear = !job->explicitClear && explicitClear_;
            const AIConnectionFields storedFields(stored);
            // The job's fields are the base, so edits made during the save survive: saved "a",
            // typed "b" since, stored "a" gives "b". The two calls below need the old baseline or
            // the job's fields, so baseline_ moves after them.
            fields_ = fields_.merged(job->fields, storedFields, keepClear);
            rebaseQueuedFields(job->fields, storedFields);
            rebaseConsentReview(baseline_, stored);
            baseline_ = stored;
            explicitClear_ = keepClear;
            fieldError_.reset();
            failedReload_ = false;
            succeeded = true;
        } else {
            fieldError_ = AIConfigurationSaveResult::conflict;
        }
    } else if (!stale) {
        // A failure of fields the user has since changed is not shown; it would block saving the
        // newer ones.
        fieldError_ = result.result();
    }
    adoptStoredConnectionIfIdle();
    finishing_ = false;
    changed();
    // True means everything is settled: saved, not overtaken by an edit, no failed switch and
    // nothing waiting. The answers go out before drain() can start another job.
    answer(std::exchange(job->replies, {}), succeeded && !stale && flagErrors_.empty() && !isBusy());
    drain();
}

// Works on a copy of the job, since setFlag() may replace the entry in flags_ while this one is
// under way. The switch is first applied to a copy of the settings, and the store is written only
// if that changed something.
void AISettingsEditSession::startFlagJob(AISettingsFlag flag) {
    auto& current = flags_.at(flag);
    current.queued = false;
    const FlagJob job = current;
    flight_ = FlagFlight{flag, job};
    changed();
    auto owner = owner_.lock();
    if (!owner) return finishFlagJob(flag, job, true, baseline_, std::nullopt, false);
    // Shared with the transform, which may run again on other settings while the commit completes;
    // the marks then describe its latest run.
    auto marks = std::make_shared<FlagMarks>(FlagMarks{baseline_, false});
    std::weak_ptr<AISettingsEditSession> weakSelf = weak_from_this();
    const UUID jobID = job.id;
    AppState::ConfigurationTransform transform = [weakSelf, flag, jobID, marks](AppConfig& config) -> std::optional<ConfigurationEditError> {
        auto self = weakSelf.lock();
        if (!self) return ConfigurationEditError::targetRemoved;
        return self->applyFlagJob(flag, jobID, config, *marks);
    };
    const auto& configuration = owner->configuration();
    const AppConfig read = owner->readCurrentConfiguration();
    AppConfig candidate = read;
    if (transform(candidate)) return finishFlagJob(flag, job, true, marks->expected, std::nullopt, marks->reviewFailed);
    // The store already has the value, or a newer job took over and the transform changed nothing.
    // That counts as success without a write.
    if (candidate == read) {
        owner->applyStoredConfiguration();
        return finishFlagJob(flag, job, false, marks->expected, std::nullopt, marks->reviewFailed);
    }
    if (configuration.compareAndSaveLater) {
        std::weak_ptr<AppState> weakOwner = owner;
        auto once = std::make_shared<bool>(false);
        AppState::DeferredCommitCompletion deliver = [weakSelf, flag, job, marks](AppState::DeferredConfigurationCommit commit) {
            auto self = weakSelf.lock();
            if (!self) return;
            const std::optional<AIConfig> written = commit.written ? std::optional(commit.written->ai) : std::nullopt;
            self->finishFlagJob(flag, job, !commit.result.isSaved(), marks->expected, written, marks->reviewFailed);
        };
        configuration.compareAndSaveLater(read, candidate, [once, weakOwner, deliver, transform](ConfigurationStoreCommit result) {
            AppState::finishConfigurationCommit(result, once, weakOwner, deliver, 2, transform);
        });
        return;
    }
    bool failed = true;
    // Comparing with what was read is preferred, because it does not overwrite a change made in
    // between. The plain save is the fallback, and with neither the job fails.
    if (configuration.compareAndSave) {
        failed = configuration.compareAndSave(read, candidate) != ConfigurationUpdateResult::saved;
    } else if (configuration.save) {
        failed = !configuration.save(candidate);
    }
    std::optional<AIConfig> written;
    if (!failed) {
        owner->applyStoredConfiguration();
        const AppConfig after = owner->readCurrentConfiguration();
        if (after != read) written = after.ai;
    }
    finishFlagJob(flag, job, failed, marks->expected, written, marks->reviewFailed);
}

std::optional<ConfigurationEditError> AISettingsEditSession::applyFlagJob(AISettingsFlag flag, const UUID& jobID, AppConfig& config,
                                                                          FlagMarks& marks) const {
    // Recorded before the switch is applied: finishFlagJob() works out from it what the store
    // should hold afterwards.
    marks.expected = config.ai;
    const auto job = flags_.find(flag);
    // An overtaken job leaves the settings as they are and reports no error.
    if (job == flags_.end() || job->second.id != jobID) return std::nullopt;
    // Only granting consent is tied to a connection. Withdrawing it goes through whatever the
    // settings point to by now.
    if (flag == AISettingsFlag::consent && job->second.value) {
        if (!job->second.context || !config.ai.hasSameConnection(*job->second.context)) {
            marks.reviewFailed = true;
            return ConfigurationEditError::prerequisiteFailed(L10n::tr("ai.status.consent_changed"));
        }
    }
    apply(flag, job->second.value, config.ai);
    return std::nullopt;
}

// Settles the switch first, then moves the connection fields to the new store state. The second
// part also runs for an overtaken job, since its write may have reached the store all the same.
void AISettingsEditSession::finishFlagJob(AISettingsFlag flag, const FlagJob& finished, bool failed, const AIConfig& expected,
                                          const std::optional<AIConfig>& written, bool reviewFailed) {
    flight_.reset();
    finishing_ = true;
    const AIConfig stored = storedConfiguration();
    auto owner = owner_.lock();
    const auto current = flags_.find(flag);
    if (current != flags_.end() && current->second.id == finished.id) {
        FlagJob& job = current->second;
        bool reviewMismatch = false;
        if (flag == AISettingsFlag::consent && job.value) {
            reviewMismatch = !(job.context && stored.hasSameConnection(*job.context) && stored.hasSameConnection(written ? *written : expected));
        }
        // The store is asked for the value the page would show, so a feature switch that was
        // written while AI as a whole is off is not confirmed. A job that is not confirmed stays
        // in flags_ for retry().
        const bool confirmed = !failed && !reviewMismatch && value(flag, stored) == job.value;
        if (confirmed) {
            if (job.privacyIntent && owner) owner->privacy().acknowledge(*job.privacyIntent, job.context);
            flags_.erase(current);
            flagErrors_.erase(flag);
            if (flag == AISettingsFlag::consent) consentNeedsReview_ = false;
        } else {
            flagErrors_.insert(flag);
            if (flag == AISettingsFlag::consent) consentNeedsReview_ = reviewFailed || reviewMismatch;
        }
    }
    if (!failed) {
        // What the store should hold if this switch was the sole change. Any difference in the
        // result came from elsewhere.
        AIConfig target = expected;
        apply(flag, finished.value, target);
        const AIConfig result = written ? *written : target;
        const bool fieldsAgree = sameFieldsExceptKey(result, target);
        const bool keyAgrees = result.apiKey == target.apiKey && result.credentialReference == target.credentialReference;
        bool rebase;
        if (keyAgrees) {
            rebase = fieldsAgree;
        } else if (hasCredentialReference(expected)) {
            // With a credential reference in place before, a different key or reference is a
            // foreign change, and the edits must not be moved onto it silently. Without one, a
            // difference is accepted for the proxy switch alone.
            rebase = false;
        } else {
            rebase = flag == AISettingsFlag::proxy && fieldsAgree;
        }
        // Unsaved edits survive the move: over baseline "a", a typed "b" stays "b" while the
        // baseline takes in the new switch value. If the baseline cannot be moved and edits are
        // pending on another connection, it is a conflict.
        if (rebase && expected.hasSameConnection(baseline_) && result.isProxyEnabled == target.isProxyEnabled &&
            result.hasSameConnection(stored)) {
            const AIConnectionFields base(baseline_), storedFields(stored);
            fields_ = fields_.merged(base, storedFields, explicitClear_);
            rebaseQueuedFields(base, storedFields);
            rebaseConsentReview(baseline_, stored);
            baseline_ = stored;
        } else if (hasUnsavedFieldEdits() && !baseline_.hasSameConnection(stored)) {
            fieldError_ = AIConfigurationSaveResult::conflict;
        }
    }
    adoptStoredConnectionIfIdle();
    finishing_ = false;
    changed();
    drain();
}

// Does nothing while a job runs, as its finish function reads the store anyway. With the same
// connection the baseline takes the other settings; with a different one, unedited fields follow
// the store, and edited ones are kept and marked as a conflict.
void AISettingsEditSession::refreshFromStore() {
    if (flight_) return;
    const AIConfig stored = storedConfiguration();
    if (baseline_.hasSameConnection(stored)) {
        baseline_ = stored;
    } else if (!hasUnsavedFieldEdits()) {
        baseline_ = stored;
        fields_ = AIConnectionFields(stored);
        fieldError_.reset();
        failedReload_ = false;
    } else {
        fieldError_ = AIConfigurationSaveResult::conflict;
    }
    changed();
}

// Neither announces the change nor touches errors; the finish functions call it just before their
// own changed().
void AISettingsEditSession::adoptStoredConnectionIfIdle() {
    if (hasUnsavedFieldEdits()) return;
    const AIConfig stored = storedConfiguration();
    if (baseline_.hasSameConnection(stored)) return;
    baseline_ = stored;
    fields_ = AIConnectionFields(stored);
}

// A queued save captured its fields earlier and would write old values back. With model "m2"
// edited, endpoint "a" untouched and "c" now stored, it goes on to write "c" and "m2".
void AISettingsEditSession::rebaseQueuedFields(const AIConnectionFields& base, const AIConnectionFields& stored) {
    if (queuedFields_) queuedFields_->fields = queuedFields_->fields.merged(base, stored, queuedFields_->explicitClear);
}

// A save can change the credential reference under a consent still waiting. Its snapshot follows
// if it held the old reference; everything else stays as the user saw it.
void AISettingsEditSession::rebaseConsentReview(const AIConfig& oldStored, const AIConfig& newStored) {
    const auto consent = flags_.find(AISettingsFlag::consent);
    if (consent == flags_.end() || !consent->second.value || !consent->second.context) return;
    if (consent->second.context->credentialReference == oldStored.credentialReference) {
        consent->second.context->credentialReference = newStored.credentialReference;
    }
}

// After a failed reload with nothing else pending, this reloads again. Otherwise the edits are
// merged onto the current store and queued ahead of the failed switches.
void AISettingsEditSession::retry() {
    if (isBusy()) return;
    if (failedReload_ && !hasUnsavedFieldEdits() && flagErrors_.empty()) return reload();
    const AIConfig stored = storedConfiguration();
    fields_ = fields_.merged(AIConnectionFields(baseline_), AIConnectionFields(stored), explicitClear_);
    baseline_ = stored;
    fieldError_.reset();
    revision_ = UUID::random();
    if (hasUnsavedFieldEdits()) {
        ++sequence_;
        queuedFields_ = std::make_shared<FieldsJob>(FieldsJob{UUID::random(), fields_, explicitClear_, revision_, sequence_, {}});
    }
    std::vector<AISettingsFlag> failed(flagErrors_.begin(), flagErrors_.end());
    std::erase_if(failed, [&](AISettingsFlag flag) { return !flags_.contains(flag); });
    // The switches keep their relative order under new numbers: with sequence_ at 9, a fields save
    // gets 10, and failed switches numbered 4 and 7 get 11 and 12.
    std::sort(failed.begin(), failed.end(), [&](AISettingsFlag a, AISettingsFlag b) { return flags_.at(a).order < flags_.at(b).order; });
    for (const auto flag : failed) {
        auto& job = flags_.at(flag);
        job.order = ++sequence_;
        job.queued = true;
    }
    flagErrors_.clear();
    drain();
    changed();
}

// Gives up unsaved edits and failed switch changes for the stored settings. The fields and
// revision of this moment are remembered, so that finishReload() can tell what was typed while the
// reload ran.
void AISettingsEditSession::reload() {
    if (isBusy()) return;
    auto owner = owner_.lock();
    if (!owner) {
        fieldError_ = AIConfigurationSaveResult::persistenceFailed;
        changed();
        return;
    }
    const AIConnectionFields captured = fields_;
    flags_.clear();
    flagErrors_.clear();
    consentNeedsReview_ = false;
    failedReload_ = false;
    fieldError_.reset();
    revision_ = UUID::random();
    const UUID remembered = revision_;
    // Marks the session as busy, so saves and switch changes made meanwhile wait in the queue.
    flight_ = ReloadFlight{};
    changed();
    const auto& configuration = owner->configuration();
    if (configuration.reloadLater) {
        std::weak_ptr<AISettingsEditSession> weakSelf = weak_from_this();
        std::weak_ptr<AppState> weakOwner = owner;
        auto once = std::make_shared<bool>(false);
        configuration.reloadLater([weakSelf, weakOwner, once, captured, remembered](bool reloaded) {
            AppState::finishDeferredReload(reloaded, once, weakOwner, [weakSelf, captured, remembered](std::optional<AIConfig> settings) {
                if (auto self = weakSelf.lock()) self->finishReload(captured, remembered, settings);
            });
        });
        return;
    }
    if (configuration.reload) configuration.reload();
    owner->applyStoredConfiguration();
    finishReload(captured, remembered, owner->readCurrentConfiguration().ai);
}

// Fields untouched since the reload began take the stored value, even if they held unsaved edits.
// With "b" captured and "a" stored, an unchanged "b" becomes "a", while a "d" typed meanwhile
// stays.
void AISettingsEditSession::finishReload(const AIConnectionFields& captured, const UUID& remembered, const std::optional<AIConfig>& settings) {
    flight_.reset();
    if (settings) {
        const bool unchanged = revision_ == remembered;
        const AIConnectionFields reloaded(*settings);
        fields_ = fields_.merged(captured, reloaded, unchanged ? false : explicitClear_);
        baseline_ = *settings;
        // A clear that was pending before the reload is given up with the other edits; after a
        // newer edit or clear, the flag is left as it stands.
        if (unchanged) explicitClear_ = false;
        rebaseQueuedFields(captured, reloaded);
    } else {
        fieldError_ = AIConfigurationSaveResult::persistenceFailed;
        // Makes retry() reload again, as long as no edits or failed switches have come up since.
        failedReload_ = true;
    }
    changed();
    drain();
}

} // namespace morvane::app
