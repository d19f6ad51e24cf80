/*
 * Runs the card that suggests gestures for shortcuts a person uses often. `reloadLocalCandidates`
 * builds two pools from local evidence, unbound and already bound, and `applyPools` cuts the
 * selected one down to the visible rows. `requestAISuggestions` can have the unbound pool
 * reordered: the settings are frozen, the person confirms a preview, and the answer is accepted
 * only while its request id is still current. The AI order is kept beside the local pool, so
 * dropping it restores the local list. Saves and dismissals leave an undo offer in the banner.
 * State is changed directly, then `changed()` announces it.
 */
#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include "MorvaneApp/AppState/AISettings/SuggestionRowText.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::app {

namespace {

std::string trimmed(std::string_view s) { return UnicodeText::trimmed(s); }

// Copies the first `count` elements, or the whole list when it is shorter: three elements with a
// count of 5 give three.
template <typename T>
std::vector<T> firstOf(const std::vector<T>& list, std::size_t count) {
    return {list.begin(), list.begin() + std::ptrdiff_t(std::min(count, list.size()))};
}

} // namespace

// A number that names no bucket gives no value, so a caller has to choose its own default.
std::optional<CandidateBucket> candidateBucketFromRaw(int raw) {
    switch (raw) {
        case 0: return CandidateBucket::toAdd;
        case 1: return CandidateBucket::bound;
        default: return std::nullopt;
    }
}

std::string BannerAction::titleKey() const {
    switch (kind) {
        case Kind::none: return {};
        case Kind::cancelAI: return "ai.suggestions.btn_cancel_ai";
        case Kind::undoSave:
        case Kind::undoDismiss: return "ai.suggestions.btn_undo";
        case Kind::revertToLocal: return "ai.suggestions.btn_revert_local";
        case Kind::openAIConfig: return "ai.suggestions.btn_open_ai_config";
        case Kind::retryAI: return "ai.suggestions.btn_retry";
    }
    return {};
}

// A running request hides the colour of an earlier error. Undoing a dismissal stays neutral, since
// only a saved gesture and a finished AI order count as successes.
BannerTone bannerTone(const BannerAction& action, bool isError, bool isRequestingAI) {
    if (isRequestingAI) return BannerTone::neutral;
    if (isError) return BannerTone::error;
    const bool successKind = action.kind == BannerAction::Kind::undoSave || action.kind == BannerAction::Kind::revertToLocal;
    return successKind ? BannerTone::success : BannerTone::neutral;
}

// ---- Pure helpers ----------------------------------------------------------------------------

namespace ShortcutSuggestions {

ShortcutSuggestionPolicy cardPolicy() {
    ShortcutSuggestionPolicy policy;
    // `reloadLocalCandidates` asks for keyboard aggregates over the same 7 days. The two numbers
    // must change together, or the policy would judge evidence from a different span than the one
    // fetched.
    policy.keyboardWindowDays = 7;
    policy.minKeyboardCount = 5;
    policy.minKeyboardActiveDays = 2;
    policy.minClickCount = 3;
    policy.maxCandidatesForAI = ShortcutSuggestionsCardModel::maxCandidatesForAI;
    policy.suppressedSensitiveShortcuts = ShortcutSuggestionPolicy::defaultSuppressedShortcuts();
    return policy;
}

// Works on a copy and returns it, so the caller can compare it with the original and decide
// whether to save. No value means that the profile no longer exists.
std::optional<AppConfig> removeSavedGesture(const AppConfig& config, const SavedShortcutGestureReceipt& receipt) {
    AppConfig out = config;
    const auto profile = std::ranges::find_if(out.profiles, [&](const AppProfile& p) { return p.id == receipt.profileID; });
    if (profile == out.profiles.end()) return std::nullopt;
    // The saved rule is removed before the replaced one is looked for. If both carry the same id,
    // the old rule is then found missing and put back. It returns at the end of the list, not at
    // its former place.
    std::erase_if(profile->rules, [&](const GestureRule& rule) { return rule.id == receipt.savedRule.id; });
    if (receipt.replacedRule &&
        std::ranges::none_of(profile->rules, [&](const GestureRule& rule) { return rule.id == receipt.replacedRule->id; }))
        profile->rules.push_back(*receipt.replacedRule);
    // A profile made only for this gesture goes with it, but not when other rules have been added
    // since, and never when it is the global one.
    if (receipt.createdProfile && profile->rules.empty() && !profile->isGlobal()) out.profiles.erase(profile);
    return out;
}

// With [c, a] returned and [a, b, c, d] unbound, the result is [c, a, b, d]. What the AI left out
// keeps its local order at the end, so no suggestion disappears because of an answer.
std::vector<ShortcutGestureCandidate> organizedPool(const std::vector<ShortcutGestureCandidate>& returned,
                                                    const std::vector<ShortcutGestureCandidate>& unbound) {
    std::vector<ShortcutGestureCandidate> out = returned;
    for (const auto& candidate : unbound) {
        const bool listed = std::ranges::any_of(returned, [&](const ShortcutGestureCandidate& r) { return r.candidateID == candidate.candidateID; });
        if (!listed) out.push_back(candidate);
    }
    return out;
}

// A reason made only of spaces counts as none and gets the general fallback text instead of a
// sentence with a gap in it.
std::string aiFailureStatusText(std::string_view reason) {
    const std::string text = trimmed(reason);
    if (text.empty()) return L10n::tr("ai.suggestions.status.ai_unusable_fallback");
    return L10n::tr("ai.suggestions.status.fallback_local", text);
}

// The host stored in the candidate is preferred, and the app's own id is used only to derive a
// missing one. Without any host no key can be made, and callers then work with the candidate's
// `feedbackKey` alone.
std::optional<std::string> canonicalFeedbackKey(const ShortcutGestureCandidate& candidate) {
    const std::string host =
        candidate.canonicalHostBundleId.empty() ? ProcessRelationship::canonicalBundleId(candidate.appBundleId) : candidate.canonicalHostBundleId;
    if (host.empty()) return std::nullopt;
    return ShortcutSuggestionEngine::canonicalFeedbackKey(host, candidate.canonicalKey, candidate.actionScope);
}

} // namespace ShortcutSuggestions

// ---- Environment ---------------------------------------------------------------------------

ShortcutSuggestionsCardModel::Environment ShortcutSuggestionsCardModel::Environment::live(std::weak_ptr<AppState> state) {
    // The hooks hold the `AppState` weakly and lock it on each call, so this environment does not
    // keep it alive. Once it is gone, reading gives no configuration and both ways of saving
    // report failure.
    Environment e;
    e.read = [state]() -> std::optional<AppConfig> {
        auto s = state.lock();
        if (!s) return std::nullopt;
        return s->readCurrentConfiguration();
    };
    // The hook is set only if the store offers it now, because `undoLastSavedGesture` takes its
    // presence as the choice between comparing and plain saving. It is tested again inside, since
    // the state may have changed by the time of the call.
    if (auto s = state.lock(); s && s->configuration().compareAndSave) {
        e.compareAndSave = [state](const AppConfig& expected, const AppConfig& updated) {
            auto s = state.lock();
            if (!s || !s->configuration().compareAndSave) return ConfigurationUpdateResult::persistenceFailed;
            return s->configuration().compareAndSave(expected, updated);
        };
    }
    e.save = [state](const AppConfig& config) {
        auto s = state.lock();
        return s && s->configuration().save && s->configuration().save(config);
    };
    e.applyStoredConfiguration = [state] {
        if (auto s = state.lock()) s->applyStoredConfiguration();
    };
    e.aggregates = [](int days, ShortcutEvidenceSource source, double now) {
        return ShortcutLearningStore::shared().fetchAggregates(days, source, std::nullopt, now);
    };
    e.clickRecords = [] { return ClickCoachStore::shared().getMiningRecords(MiningRecordFilter::all, true, std::nullopt); };
    e.feedback = [] { return ShortcutLearningStore::shared().fetchSuggestionFeedback(); };
    e.recordDismissed = [](const std::string& key, int days, double now) {
        ShortcutLearningStore::shared().recordSuggestionFeedback(key, SuggestionFeedbackStatus::dismissed, days, now);
    };
    e.clearFeedback = [](const std::string& key) { ShortcutLearningStore::shared().clearSuggestionFeedback(key); };
    e.now = [] { return platform::clock().wall(); };
    e.ai.read = [state] {
        auto s = state.lock();
        // A lost state yields a default `AIConfig` here, because this hook must return a value and
        // cannot report absence.
        return s ? s->readCurrentConfiguration().ai : AIConfig{};
    };
    // These are plain pointers taken once, so what they point to must outlive the session made
    // from this environment. If the state is already gone they stay null.
    if (auto s = state.lock()) {
        e.ai.notifications = s->configuration().notifications;
        e.ai.privacy = &s->privacy();
    }
    e.streamClient = AIStreamClient::live();
    e.servicePreflightError = [](const AIConfig& config) -> std::optional<std::string> {
        if (const auto error = AIService::preflightError(config)) return description(*error);
        return std::nullopt;
    };
    return e;
}

// ---- Life cycle ------------------------------------------------------------------------------

std::shared_ptr<ShortcutSuggestionsCardModel> ShortcutSuggestionsCardModel::make(Environment environment) {
    // The object must be owned by a `shared_ptr`: `requestAISuggestions` uses `weak_from_this`,
    // and without an owner each answer would find nobody to receive it.
    return std::shared_ptr<ShortcutSuggestionsCardModel>(new ShortcutSuggestionsCardModel(std::move(environment)));
}

// `session_` is built from `environment_.ai`, not from the parameter, which has been moved from by
// then. This relies on `environment_` being declared before `session_` in the class.
ShortcutSuggestionsCardModel::ShortcutSuggestionsCardModel(Environment environment)
    : environment_(std::move(environment)), session_(AIConfigurationSession::make(environment_.ai)) {}

ShortcutSuggestionsCardModel::~ShortcutSuggestionsCardModel() {
    // Callbacks still queued hold only a weak pointer, so they find nothing after this. The task
    // is cancelled so that the request does not run on without a reader.
    aiRequestID_.reset();
    if (activeTask_) activeTask_->cancel();
}

// The three values are replaced together, so no button survives from an earlier message. It does
// not announce anything: the caller must reach `changed()` afterwards.
void ShortcutSuggestionsCardModel::setStatus(std::optional<std::string> message, BannerAction action, bool isError) {
    statusMessage_ = std::move(message);
    statusAction_ = std::move(action);
    statusIsError_ = isError;
}

// ---- The lists -------------------------------------------------------------------------------

void ShortcutSuggestionsCardModel::reloadLocalCandidates() {
    const auto config = environment_.read ? environment_.read() : std::nullopt;
    // Without a configuration the old lists stay as they are and nothing is announced. That is why
    // callers who changed the banner call `changed()` themselves.
    if (!config) return;
    // A running request was built on the lists about to be replaced, so it is ended first, without
    // a message.
    if (isRequestingAI()) cancelAIRequest(true);
    if (loadCandidatesProvider) {
        unboundPool_.clear();
        boundPool_.clear();
        for (auto& candidate : loadCandidatesProvider()) {
            // The provider's candidates have not passed through the stored feedback here, so
            // dismissals made in this session are filtered out by key.
            if (sessionDismissedKeys_.contains(candidate.feedbackKey)) continue;
            (candidate.existingGesture ? boundPool_ : unboundPool_).push_back(std::move(candidate));
        }
    } else {
        // On this path dismissals come back through the `feedback` map, so the session's own set
        // is not needed.
        sessionDismissedKeys_.clear();
        // One time is read and used for every query and for building the pools, so all windows end
        // at the same moment. Recorded shortcuts reach back 30 days, observed ones 7.
        const double now = environment_.now ? environment_.now() : platform::clock().wall();
        const auto keyboard = environment_.aggregates ? environment_.aggregates(7, ShortcutEvidenceSource::keyboardObserved, now)
                                                      : std::vector<ShortcutLearningAggregate>{};
        const auto manual = environment_.aggregates ? environment_.aggregates(30, ShortcutEvidenceSource::manualRecorded, now)
                                                    : std::vector<ShortcutLearningAggregate>{};
        const auto clicks = environment_.clickRecords ? environment_.clickRecords() : std::vector<ShortcutMiningRecord>{};
        const auto feedback = environment_.feedback ? environment_.feedback() : ShortcutSuggestionEngine::FeedbackMap{};
        auto pools = ShortcutSuggestionEngine::buildCandidatePools(clicks, keyboard, manual, feedback, *config,
                                                                   ShortcutSuggestions::cardPolicy(), now);
        unboundPool_ = std::move(pools.unbound);
        boundPool_ = std::move(pools.bound);
    }
    // Every reload returns to the local order.
    aiOrganizedUnboundPool_.reset();
    // Until the person picks a segment, the card shows a list that has something in it: with no
    // unbound and two bound candidates it opens on the bound list. With both empty it stays on the
    // one for adding.
    if (!userExplicitlySelectedBucket_) {
        selectedBucket_ = !unboundPool_.empty() ? CandidateBucket::toAdd
                          : !boundPool_.empty() ? CandidateBucket::bound
                                                : CandidateBucket::toAdd;
    }
    applyPools();
}

// The AI order applies only to the list for adding, and the bound list ignores it. The pools
// themselves are not shortened, so the rows beyond `maxRows` move up when earlier ones leave.
void ShortcutSuggestionsCardModel::applyPools() {
    const auto& list = selectedBucket_ == CandidateBucket::bound ? boundPool_
                       : aiOrganizedUnboundPool_                 ? *aiOrganizedUnboundPool_
                                                                 : unboundPool_;
    currentCandidates_ = firstOf(list, maxRows);
    changed();
}

// Sorting is offered only where its result would be visible, which is the list for adding, and
// only when there is something to sort.
bool ShortcutSuggestionsCardModel::aiSortEnabled() const {
    return !isRequestingAI() && !localOnlyMode_ && selectedBucket_ == CandidateBucket::toAdd && !unboundPool_.empty();
}

bool ShortcutSuggestionsCardModel::emptyStateIsAllBound() const {
    return selectedBucket_ == CandidateBucket::toAdd && unboundPool_.empty() && !boundPool_.empty();
}

bool ShortcutSuggestionsCardModel::isKeyboardLearningOn() const {
    const auto config = environment_.read ? environment_.read() : std::nullopt;
    // An unreadable configuration counts as switched off.
    return config && config->general.enableKeyboardShortcutLearning;
}

void ShortcutSuggestionsCardModel::selectSegment(int segment) {
    // From now on a reload keeps this choice, even if the chosen list becomes empty. Undoing a
    // save or a dismissal clears the mark again.
    userExplicitlySelectedBucket_ = true;
    // Any number other than 1 selects the list for adding.
    selectedBucket_ = segment == 1 ? CandidateBucket::bound : CandidateBucket::toAdd;
    applyPools();
}

void ShortcutSuggestionsCardModel::viewBound() { selectSegment(1); }

void ShortcutSuggestionsCardModel::refresh() {
    // Cancelled before the banner is cleared, so that the cancel button of the running request
    // goes away together with its message.
    cancelAIRequest(true);
    setStatus(std::nullopt, BannerAction::none(), false);
    reloadLocalCandidates();
    // Needed for the case where the reload returns early for lack of a configuration: the cleared
    // banner must still be shown.
    changed();
}

void ShortcutSuggestionsCardModel::setLocalOnly(bool on) {
    // Set before anything is announced, so a listener that asks `aiSortEnabled` during the calls
    // below already gets the new answer.
    localOnlyMode_ = on;
    if (on) {
        cancelAIRequest(true);
        aiOrganizedUnboundPool_.reset();
        setStatus(L10n::tr("ai.suggestions.status.local_only_active"), BannerAction::none(), false);
        applyPools();
        return;
    }
    // Switching off clears only banners that belong to the AI order or to this mode. An undo offer
    // stays usable. The AI order dropped earlier does not come back; it has to be requested again.
    if (statusAction_.kind == BannerAction::Kind::revertToLocal || statusMessage_ == L10n::tr("ai.suggestions.status.local_only_active"))
        setStatus(std::nullopt, BannerAction::none(), false);
    changed();
}

void ShortcutSuggestionsCardModel::statusActionClicked() {
    using Kind = BannerAction::Kind;
    // A copy, because `restoreDismissedCandidate` takes the keys and title by reference while its
    // `setStatus` overwrites `statusAction_`.
    const BannerAction action = statusAction_;
    switch (action.kind) {
        case Kind::none: return;
        case Kind::cancelAI: return cancelAIRequest(false);
        case Kind::undoSave: return undoLastSavedGesture();
        case Kind::revertToLocal:
            // `unboundPool_` was never reordered, so dropping the AI list is all it takes to get
            // the local order back.
            aiOrganizedUnboundPool_.reset();
            setStatus(L10n::tr("ai.suggestions.status.reverted_local"), BannerAction::none(), false);
            return applyPools();
        case Kind::openAIConfig:
            if (onNavigateToAIConfig) onNavigateToAIConfig();
            return;
        case Kind::retryAI: return requestAISuggestions();
        case Kind::undoDismiss: return restoreDismissedCandidate(action.feedbackKeys, action.title);
    }
}

void ShortcutSuggestionsCardModel::storesChanged() {
    // A reload would cancel the running request, so new evidence is not worth it at that moment.
    // It is picked up by the next reload.
    if (!isRequestingAI()) reloadLocalCandidates();
}

void ShortcutSuggestionsCardModel::configurationChanged() {
    if (!isRequestingAI()) return reloadLocalCandidates();
    // A change that leaves the prepared settings current does not disturb the request. Otherwise
    // it is ended, and the reload happens inside that call.
    if (!session_->isPreparedContextCurrent()) cancelAIRequestForSettingsChange();
}

// ---- Dismissals ------------------------------------------------------------------------------

void ShortcutSuggestionsCardModel::recordDismissal(const std::string& key, std::vector<std::string>& into) {
    // Only keys recorded here enter `into`, so the list is exactly what an undo has to clear.
    // Empty keys and repeats are skipped.
    if (key.empty() || std::ranges::find(into, key) != into.end()) return;
    const double now = environment_.now ? environment_.now() : platform::clock().wall();
    if (environment_.recordDismissed) environment_.recordDismissed(key, dismissalCooldownDays, now);
    into.push_back(key);
}

void ShortcutSuggestionsCardModel::dismissCandidate(const ShortcutGestureCandidate& candidate) {
    // The reload at the end would cancel a running request, so dismissing has to wait until it is
    // over.
    if (isRequestingAI()) return;
    std::vector<std::string> keys;
    recordDismissal(candidate.feedbackKey, keys);
    // The canonical key is recorded as well, so the same shortcut stays hidden if it returns under
    // another `feedbackKey`. If both keys are equal, it is recorded once.
    if (const auto canonical = ShortcutSuggestions::canonicalFeedbackKey(candidate)) recordDismissal(*canonical, keys);
    if (loadCandidatesProvider) sessionDismissedKeys_.insert(keys.begin(), keys.end());
    const std::string title = displayTitle(candidate);
    setStatus(L10n::tr("ai.suggestions.status.ignored_undo", title), BannerAction::undoDismiss(keys, title), false);
    reloadLocalCandidates();
    changed();
}

void ShortcutSuggestionsCardModel::restoreDismissedCandidate(const std::vector<std::string>& feedbackKeys, const std::string& title) {
    for (const auto& key : feedbackKeys) {
        sessionDismissedKeys_.erase(key);
        if (environment_.clearFeedback) environment_.clearFeedback(key);
    }
    // The restored candidate may belong to the other list, so the reload is free to choose the
    // segment again.
    userExplicitlySelectedBucket_ = false;
    setStatus(L10n::tr("ai.suggestions.status.ignored_undone", title), BannerAction::none(), false);
    reloadLocalCandidates();
    changed();
}

// ---- The AI's choice of strokes --------------------------------------------------------------

void ShortcutSuggestionsCardModel::requestAISuggestions() {
    // One request at a time: a second click neither replaces nor queues anything.
    if (isRequestingAI()) return;
    const auto first = environment_.read ? environment_.read() : std::nullopt;
    if (!first) return;
    // The answer would be invisible on the bound list, so the card moves over first. This is not
    // marked as the person's own choice.
    if (selectedBucket_ == CandidateBucket::bound && !unboundPool_.empty()) {
        selectedBucket_ = CandidateBucket::toAdd;
        applyPools();
    }
    if (unboundPool_.empty()) {
        setStatus(L10n::tr("ai.suggestions.empty.title"), BannerAction::none(), false);
        return changed();
    }
    if (localOnlyMode_) {
        setStatus(L10n::tr("ai.suggestions.status.local_only_active"), BannerAction::none(), false);
        return changed();
    }
    const AIConfig ai = first->ai;
    // The settings are frozen before the checks, so what is checked here, what is sent later and
    // what the answer is tested against are the same context.
    const auto prepared = session_->prepareContext(ai, std::nullopt);
    if (!session_->adoptPreparedContext(prepared)) {
        setStatus(L10n::tr("ai.status.request_settings_changed"), BannerAction::none(), true);
        return changed();
    }
    if (const auto reason = session_->preflightMessage(AIRequestPurpose::assistant)) {
        const bool serviceRefuses = environment_.servicePreflightError && environment_.servicePreflightError(ai).has_value();
        // The button to the AI settings is offered only when something there is to blame. With
        // every switch on, consent given and no objection from the service, the reason lies
        // elsewhere and the banner has no button.
        const bool settingsReady = ai.isEnabled && ai.enableAIAssistants && ai.hasAcknowledgedDataTransfer && !serviceRefuses;
        setStatus(ShortcutSuggestions::aiFailureStatusText(*reason),
                  settingsReady ? BannerAction::none() : BannerAction::of(BannerAction::Kind::openAIConfig), true);
        return changed();
    }
    // Always the local order: an AI-organised list shown is not what gets sent again.
    const auto sent = firstOf(unboundPool_, std::size_t(maxCandidatesForAI));
    const auto config = environment_.read();
    if (!config) return;
    const auto preview = ShortcutSuggestionEngine::makeAIPayloadPreview(sent, *config, maxCandidatesForAI);
    // With nothing to show for confirmation there is nothing to send, and the banner stays as it
    // was.
    if (preview.items.empty()) return;
    // Without a confirmation hook the request is refused, so nothing goes out that nobody has
    // agreed to.
    if (!confirmAIPayloadPreview || !confirmAIPayloadPreview(preview)) return;
    // Only what the person reviewed goes out, and only those candidates may come back.
    std::vector<ShortcutGestureCandidate> reviewed;
    // The preview may hold fewer items than `sent`. They are matched by id, so `reviewed` follows
    // the preview's order and contains only candidates known here.
    for (const auto& item : preview.items) {
        const auto found = std::ranges::find_if(sent, [&](const ShortcutGestureCandidate& c) { return c.candidateID == item.candidateID; });
        if (found != sent.end()) reviewed.push_back(*found);
    }
    const auto prompt = ShortcutSuggestionEngine::buildEvidenceBoundPrompt(preview);

    const UUID id = UUID::random();
    // The id is set before the start, because a `post` hook may run its work at once and the
    // answer must then find its request.
    aiRequestID_ = id;
    setStatus(L10n::tr("ai.suggestions.status.loading"), BannerAction::of(BannerAction::Kind::cancelAI), false);
    changed();

    std::weak_ptr<ShortcutSuggestionsCardModel> weak = weak_from_this();
    // The hook is copied, so the callbacks do not touch this object from the transport's side.
    // Everything that does is posted first and goes through the weak pointer.
    const auto post = [later = environment_.post](std::function<void()> work) {
        if (later) later(std::move(work));
        else platform::MainLoop::shared().post(std::move(work));
    };
    // The partial text is ignored: the proposals can be judged only once the answer is complete.
    AIStreamClient::Callback onToken = [](const std::string&) {};
    AIStreamClient::Callback onComplete = [post, weak, id, reviewed](const std::string& answer) {
        post([weak, id, reviewed, answer] {
            if (auto self = weak.lock()) self->handleAIResponse(answer, id, reviewed);
        });
    };
    AIStreamClient::Callback onError = [post, weak, id](const std::string& error) {
        post([weak, id, error] {
            if (auto self = weak.lock()) self->handleAIFailure(error, id);
        });
    };
    std::shared_ptr<AIStreamTask> task;
    const AIModelContent content = AIModelContent::text(prompt.user);
    // The frozen copy is sent, not the settings of this moment, so that it matches the lease
    // handed over with it.
    const AIConfig requestConfig = session_->snapshot() ? *session_->snapshot() : ai;
    if (environment_.streamClient.startWithAuthorization)
        task = environment_.streamClient.startWithAuthorization(content, prompt.system, {}, requestConfig, session_->authorization(), onToken,
                                                               onComplete, onError);
    else if (environment_.streamClient.start)
        task = environment_.streamClient.start(content, prompt.system, {}, requestConfig, onToken, onComplete, onError);
    // If the request ended while it was being started, the id no longer matches. Keeping the task
    // would leave a finished or cancelled request marked as active, so it is cancelled instead.
    if (aiRequestID_ == id) activeTask_ = std::move(task);
    else if (task) task->cancel();
}

void ShortcutSuggestionsCardModel::handleAIResponse(const std::string& text, const UUID& requestID,
                                                    const std::vector<ShortcutGestureCandidate>& sent) {
    // An answer to a request that was cancelled or replaced carries an old id and is ignored.
    if (aiRequestID_ != requestID) return;
    // An answer prepared under settings no longer in force is not used. The id and task stay,
    // which leaves ending the request to `configurationChanged` and its own message.
    if (!session_->isPreparedContextCurrent()) return;
    // Read again, because gestures may have been added while the answer was on its way, and the
    // proposals are applied against the present rules.
    const auto config = environment_.read ? environment_.read() : std::nullopt;
    if (!config) return;
    // Cleared before `applyPools` announces the change, so listeners see the request as finished.
    aiRequestID_.reset();
    activeTask_.reset();
    const auto applied = ShortcutSuggestionEngine::applyAIProposals(text, sent, *config);
    // Whatever comes back, only the candidates that were sent can be listed from it.
    std::vector<ShortcutGestureCandidate> returned;
    for (const auto& candidate : applied)
        if (std::ranges::any_of(sent, [&](const ShortcutGestureCandidate& s) { return s.candidateID == candidate.candidateID; }))
            returned.push_back(candidate);
    // One proposal that really comes from the AI is enough. If none does, the result is only the
    // local list again, so it is presented as such, and not as an error.
    if (std::ranges::any_of(returned, [](const ShortcutGestureCandidate& c) { return c.isFromAI; })) {
        aiOrganizedUnboundPool_ = ShortcutSuggestions::organizedPool(returned, unboundPool_);
        setStatus(L10n::tr("ai.suggestions.status.ai_ready"), BannerAction::of(BannerAction::Kind::revertToLocal), false);
    } else {
        aiOrganizedUnboundPool_.reset();
        setStatus(L10n::tr("ai.suggestions.status.ai_unusable_fallback"), BannerAction::none(), false);
    }
    applyPools();
}

void ShortcutSuggestionsCardModel::handleAIFailure(const std::string& text, const UUID& requestID) {
    if (aiRequestID_ != requestID) return;
    if (!session_->isPreparedContextCurrent()) return;
    aiRequestID_.reset();
    activeTask_.reset();
    // Retrying starts `requestAISuggestions` from the beginning, with fresh settings and a new
    // confirmation. An AI order from an earlier request stays in the list.
    setStatus(ShortcutSuggestions::aiFailureStatusText(text), BannerAction::of(BannerAction::Kind::retryAI), true);
    changed();
}

void ShortcutSuggestionsCardModel::cancelAIRequest(bool silent) {
    // Must be read before the id is cleared, or every call would look as if nothing had been
    // running.
    const bool wasRunning = isRequestingAI();
    aiRequestID_.reset();
    if (activeTask_) activeTask_->cancel();
    activeTask_.reset();
    if (!wasRunning) return;
    if (!silent) setStatus(L10n::tr("ai.suggestions.status.ai_cancelled"), BannerAction::none(), false);
    // `silent` suppresses only the message. The end of the request is announced either way.
    changed();
}

void ShortcutSuggestionsCardModel::cancelAIRequestForSettingsChange() {
    const bool wasRunning = isRequestingAI();
    aiRequestID_.reset();
    if (activeTask_) activeTask_->cancel();
    activeTask_.reset();
    if (!wasRunning) return;
    // The AI order is dropped here and not left to the reload, which returns early when there is
    // no configuration. A plain cancel keeps it.
    aiOrganizedUnboundPool_.reset();
    setStatus(L10n::tr("ai.suggestions.status.settings_changed_local"), BannerAction::none(), false);
    reloadLocalCandidates();
    changed();
}

// ---- Turning a suggestion into a gesture -----------------------------------------------------

ShortcutSuggestionsCardModel::AcceptDecision ShortcutSuggestionsCardModel::acceptDecision(const ShortcutGestureCandidate& candidate) {
    if (const auto config = environment_.read ? environment_.read() : std::nullopt) {
        // The rule is looked up in the present configuration, not in the candidate, so a gesture
        // added since the last reload leads to practice instead of a second binding.
        const auto rule = ShortcutSuggestionEngine::existingRule(CanonicalShortcutKey(candidate.shortcut), candidate.appBundleId, *config,
                                                                 candidate.actionScope, candidate.commandTitle);
        if (rule) {
            // "*" stands for every app, which the resolver expects as no bundle at all.
            const auto bundle = candidate.appBundleId == "*" ? std::nullopt : std::optional<std::string_view>(candidate.appBundleId);
            return OpenPractice{*rule, GestureRuleResolver::activeRules(bundle, config->profiles, &config->ai), candidate.appName};
        }
    }
    return OpenConfirmation{candidate, ShortcutSuggestions::canonicalFeedbackKey(candidate)};
}

void ShortcutSuggestionsCardModel::handleSavedGesture(const SavedShortcutGestureReceipt& receipt, const std::string& feedbackKey,
                                                      const std::optional<std::string>& canonicalKey) {
    // Only the latest save can be undone: the next one overwrites the receipt and both keys.
    lastSavedReceipt_ = receipt;
    lastSavedFeedbackKey_ = feedbackKey;
    lastSavedCanonicalKey_ = canonicalKey;
    setStatus(L10n::tr("ai.suggestions.status.saved_undo", receipt.savedRule.name, GesturePattern::displayArrows(receipt.savedRule.pattern)),
              BannerAction::of(BannerAction::Kind::undoSave), false);
    reloadLocalCandidates();
    changed();
}

void ShortcutSuggestionsCardModel::undoLastSavedGesture() {
    if (!lastSavedReceipt_) return;
    const auto old = environment_.read ? environment_.read() : std::nullopt;
    if (!old) return;
    const auto updated = ShortcutSuggestions::removeSavedGesture(*old, *lastSavedReceipt_);
    // The profile is gone: nothing changes, and the offer stays.
    if (!updated) return;
    // If the rule has already been removed by other means, there is nothing to write, but the undo
    // still runs to its end and clears the offer.
    if (*updated != *old) {
        if (environment_.compareAndSave) {
            // Any result but `saved` leaves the receipt and the banner untouched, so the undo can
            // be tried again. Passing `old` ties the write to the configuration this change was
            // computed from.
            if (environment_.compareAndSave(*old, *updated) != ConfigurationUpdateResult::saved) return;
        } else if (!environment_.save || !environment_.save(*updated)) {
            return;
        }
    }
    if (environment_.applyStoredConfiguration) environment_.applyStoredConfiguration();
    // The feedback is cleared only after the save succeeded, so the shortcut can be suggested
    // again. Equal keys are cleared once.
    if (environment_.clearFeedback) {
        if (lastSavedFeedbackKey_) {
            environment_.clearFeedback(*lastSavedFeedbackKey_);
            if (lastSavedCanonicalKey_ && *lastSavedCanonicalKey_ != *lastSavedFeedbackKey_) environment_.clearFeedback(*lastSavedCanonicalKey_);
        } else if (lastSavedCanonicalKey_) {
            environment_.clearFeedback(*lastSavedCanonicalKey_);
        }
    }
    // With the receipt gone a second undo does nothing, as the first line of this method returns.
    lastSavedReceipt_.reset();
    lastSavedFeedbackKey_.reset();
    lastSavedCanonicalKey_.reset();
    userExplicitlySelectedBucket_ = false;
    setStatus(L10n::tr("ai.suggestions.status.undone"), BannerAction::none(), false);
    reloadLocalCandidates();
    changed();
}

// Builds a candidate for a shortcut entered by hand but stores nothing. Without a configuration
// there is none, because the stroke has to be chosen against the existing rules.
std::optional<ShortcutGestureCandidate> ShortcutSuggestionsCardModel::manualCandidate(const std::string& appBundleId, const std::string& appName,
                                                                                      const std::string& title, const ShortcutAction& shortcut) {
    const auto config = environment_.read ? environment_.read() : std::nullopt;
    if (!config) return std::nullopt;
    const auto allocation = SmartStrokeAllocator::allocate(appBundleId, *config, {});
    ShortcutGestureCandidate c;
    // The prefix keeps these ids apart from the others, and eight characters of a random UUID tell
    // manual entries from each other.
    c.candidateID = "manual_" + UUID::random().uuidString().substr(0, 8);
    c.appBundleId = appBundleId;
    c.appName = appName;
    c.commandTitle = title;
    c.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(appBundleId);
    c.shortcut = shortcut;
    c.canonicalKey = CanonicalShortcutKey(shortcut);
    c.evidence = ShortcutCandidateEvidence::manualRecorded(environment_.now ? environment_.now() : platform::clock().wall());
    c.actionScope = CloseScopeUI::inferScope(shortcut, appBundleId, {}, title);
    if (!c.canonicalHostBundleId.empty()) {
        c.feedbackKey = ShortcutSuggestionEngine::canonicalFeedbackKey(c.canonicalHostBundleId, c.canonicalKey, c.actionScope);
    } else {
        // Without a host the key is assembled from the parts. App "x", key code 8 and two
        // modifiers written m1 and m2 give "manual|x|8|[m1,m2]". The modifiers come in the
        // container's order.
        std::string modifiers;
        for (const auto modifier : shortcut.modifiers) {
            if (!modifiers.empty()) modifiers += ",";
            modifiers += toString(modifier);
        }
        c.feedbackKey = "manual|" + appBundleId + "|" + std::to_string(shortcut.keyCode) + "|[" + modifiers + "]";
    }
    // If the allocator finds no stroke, "DR" is proposed without alternatives or a conflict note,
    // so the person still has something to start from.
    c.recommendedPattern = allocation ? allocation->primaryPattern : "DR";
    if (allocation) {
        c.alternativePatterns = allocation->alternatives;
        c.globalConflictRule = allocation->globalConflictRule;
    }
    c.rationale = L10n::tr("ai.suggestions.meta.manual");
    // The next reload may then choose the segment itself, instead of staying on the one picked
    // before.
    userExplicitlySelectedBucket_ = false;
    return c;
}

} // namespace morvane::app
