/*
 * Decides whether AI, voice, journal recording and shortcut learning may run, and hands out leases
 * stamped with random generation ids. Replacing an id makes the leases that carry it fail
 * isCurrent, so nobody has to track them one by one. A switch-off takes effect at once in begin,
 * as a denial; a switch-on counts only after update has brought in the configuration and
 * acknowledge has confirmed it. Methods work on one shared state under its lock, and observers are
 * told through the scheduler after the lock is released.
 */
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvane {

// Everything the lock guards, shared with the scheduled deliveries (which hold it weakly, so a
// delivery that outlives the gate does nothing).
struct RuntimePrivacy::State {
    mutable std::mutex lock;
    AIConfig ai;
    bool journal = false;
    bool voice = false;
    bool shortcutLearning = false;
    // Leases copy these ids and are compared with them later. Separate ids let a change to one
    // feature leave the leases of unrelated ones current.
    UUID aiGeneration = UUID::random();
    UUID recordingGeneration = UUID::random();
    UUID voiceGeneration = UUID::random();
    UUID shortcutLearningGeneration = UUID::random();
    // Fields switched off through begin. A denial outranks the configuration, update does not
    // touch it, and only acknowledging a switch-on lifts it.
    std::unordered_set<Field> denied;
    // The newest unsettled choice for each field; an older intent no longer matches the id here
    // and is ignored.
    std::unordered_map<Field, UUID> intents;
    std::unordered_map<UUID, Handler> observers;
    // Set at construction, never changed.
    MainThreadScheduler scheduler;

    // The helpers below expect the caller to hold `lock`.

    bool isDenied(Field field) const { return denied.contains(field); }

    // Reads the configuration alone and leaves denials out, because acknowledge must see the
    // written switch even while the field is still denied.
    bool isSwitchedOn(Field field) const {
        switch (field) {
        case Field::journal: return journal;
        case Field::circleSearch: return isAvailable(AIActionType::circleToSearch) && ai.enableCircleSearch;
        case Field::assistants: return ai.enableAIAssistants;
        case Field::transfer: return ai.hasAcknowledgedDataTransfer;
        case Field::voiceAI: return voice;
        case Field::shortcutLearning: return shortcutLearning;
        }
        return false;
    }

    // Enabled AI and an undenied data-transfer consent come first for every purpose, voice
    // included. After that, with assistants denied but circle search available and on, anyFeature
    // is permitted while assistant is not.
    bool permitsAI(Purpose purpose) const {
        if (!ai.isEnabled || !ai.hasAcknowledgedDataTransfer || isDenied(Field::transfer)) return false;
        const bool assistants = ai.enableAIAssistants && !isDenied(Field::assistants);
        const bool circleSearch = isAvailable(AIActionType::circleToSearch) && ai.enableCircleSearch &&
                                  !isDenied(Field::circleSearch);
        switch (purpose) {
        case Purpose::anyFeature: return assistants || circleSearch;
        case Purpose::assistant: return assistants;
        case Purpose::circleSearch: return circleSearch;
        case Purpose::voice: return voice && !isDenied(Field::voiceAI);
        }
        return false;
    }

    // Journal changes also renew the AI id, so AI and context leases expire together with
    // recording leases. Circle search, assistants and transfer share the AI id: denying one
    // expires the leases of the others too, and their holders have to ask again.
    void replaceGenerations(Field field) {
        switch (field) {
        case Field::journal:
            aiGeneration = UUID::random();
            recordingGeneration = UUID::random();
            return;
        case Field::circleSearch:
        case Field::assistants:
        case Field::transfer: aiGeneration = UUID::random(); return;
        case Field::voiceAI: voiceGeneration = UUID::random(); return;
        case Field::shortcutLearning: shortcutLearningGeneration = UUID::random(); return;
        }
    }

    // Only voice leases carry the voice id, so a change of the voice switch leaves other AI leases
    // current.
    std::optional<UUID> voiceGenerationFor(Purpose purpose) const {
        return purpose == Purpose::voice ? std::optional(voiceGeneration) : std::nullopt;
    }

    // A missing voice stamp is not compared; a voice lease must match both ids.
    bool isCurrentAIStamp(const UUID& generation, const std::optional<UUID>& voiceStamp) const {
        return generation == aiGeneration && (!voiceStamp || *voiceStamp == voiceGeneration);
    }

    // The helpers below take the lock themselves.

    std::vector<UUID> observerTokens() const {
        std::lock_guard guard(lock);
        std::vector<UUID> tokens;
        tokens.reserve(observers.size());
        for (const auto& [token, handler] : observers) tokens.push_back(token);
        return tokens;
    }

    // Delivers on the main thread to the handlers still registered then; none runs under the lock.
    static void notifyObservers(const std::shared_ptr<State>& state, std::vector<UUID> tokens) {
        if (tokens.empty()) return;
        std::weak_ptr<State> weak = state;
        // Captures tokens instead of handlers, so an observer removed before the delivery runs is
        // skipped.
        state->scheduler([weak = std::move(weak), tokens = std::move(tokens)] {
            const auto alive = weak.lock();
            if (!alive) return;
            for (const UUID& token : tokens) {
                Handler handler;
                {
                    // The lock covers just the lookup and the copy. The handler can then call back
                    // into this class, which would deadlock on the non-recursive mutex if it were
                    // still held, and the copy survives if the handler removes itself.
                    std::lock_guard guard(alive->lock);
                    const auto found = alive->observers.find(token);
                    if (found == alive->observers.end()) continue;
                    handler = found->second;
                }
                handler();
            }
        });
    }

    static void notifyAll(const std::shared_ptr<State>& state) { notifyObservers(state, state->observerTokens()); }
};

RuntimePrivacy::RuntimePrivacy(const AppConfig& config)
    : RuntimePrivacy(config, [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); }) {}

RuntimePrivacy::RuntimePrivacy(const AppConfig& config, MainThreadScheduler scheduler)
    : state_(std::make_shared<State>()) {
    state_->ai = config.ai;
    state_->journal = config.general.enableBehaviorJournal;
    state_->voice = config.voice.preferLLMIntent;
    state_->shortcutLearning = config.general.enableKeyboardShortcutLearning;
    state_->scheduler = std::move(scheduler);
}

RuntimePrivacy::~RuntimePrivacy() = default;

void RuntimePrivacy::update(const AppConfig& config) {
    {
        std::lock_guard guard(state_->lock);
        State& s = *state_;
        // The comparisons have to come before the assignments below, which overwrite the old
        // values.
        const bool aiChanged = !(config.ai == s.ai);
        const bool journalChanged = config.general.enableBehaviorJournal != s.journal;
        const bool voiceChanged = config.voice.preferLLMIntent != s.voice;
        const bool learningChanged = config.general.enableKeyboardShortcutLearning != s.shortcutLearning;
        s.ai = config.ai;
        s.journal = config.general.enableBehaviorJournal;
        s.voice = config.voice.preferLLMIntent;
        s.shortcutLearning = config.general.enableKeyboardShortcutLearning;
        // Follows the same pairing as replaceGenerations: a journal change expires AI leases as
        // well.
        if (aiChanged || journalChanged) s.aiGeneration = UUID::random();
        if (journalChanged) s.recordingGeneration = UUID::random();
        if (voiceChanged) s.voiceGeneration = UUID::random();
        if (learningChanged) s.shortcutLearningGeneration = UUID::random();
        // An update that changes nothing here keeps the existing leases and wakes no observer.
        if (!aiChanged && !journalChanged && !voiceChanged && !learningChanged) return;
    }
    State::notifyAll(state_);
}

std::optional<RuntimePrivacy::AILease> RuntimePrivacy::authorizeAI(const AIConfig& ai, Purpose purpose) const {
    std::lock_guard guard(state_->lock);
    const State& s = *state_;
    // The caller's settings must equal the ones held here, so work prepared from an outdated
    // configuration gets no lease.
    if (!(ai == s.ai) || !s.permitsAI(purpose)) return std::nullopt;
    return AILease{s.aiGeneration, s.voiceGenerationFor(purpose), purpose};
}

bool RuntimePrivacy::isCurrent(const AILease& lease) const {
    std::lock_guard guard(state_->lock);
    // The permission is evaluated again besides the ids, so a lease counts only while its purpose
    // is still permitted.
    return state_->isCurrentAIStamp(lease.generation, lease.voiceGeneration) && state_->permitsAI(lease.purpose);
}

// Also rejects a lease issued for another purpose, even one that is otherwise current.
bool RuntimePrivacy::isCurrent(const AILease& lease, Purpose purpose) const {
    return lease.purpose == purpose && isCurrent(lease);
}

std::optional<RuntimePrivacy::ContextLease> RuntimePrivacy::captureContext(const AIConfig& ai, Purpose purpose) const {
    std::lock_guard guard(state_->lock);
    const State& s = *state_;
    if (!(ai == s.ai)) return std::nullopt;
    ContextLease lease{s.aiGeneration, s.voiceGenerationFor(purpose), std::nullopt};
    // Without permission the context lease is still issued, but with no network authorization in
    // it. Both parts are built under one lock and carry the same ids.
    if (s.permitsAI(purpose)) lease.networkAuthorization = AILease{s.aiGeneration, lease.voiceGeneration, purpose};
    return lease;
}

bool RuntimePrivacy::isCurrent(const ContextLease& lease) const {
    std::lock_guard guard(state_->lock);
    // Only the ids are compared, since a context lease can exist without AI permission; use of the
    // network is checked through the AILease inside.
    return state_->isCurrentAIStamp(lease.generation, lease.voiceGeneration);
}

std::optional<RuntimePrivacy::RecordingLease> RuntimePrivacy::authorizeRecording() const {
    std::lock_guard guard(state_->lock);
    if (!state_->journal || state_->isDenied(Field::journal)) return std::nullopt;
    return RecordingLease{state_->recordingGeneration};
}

bool RuntimePrivacy::isCurrent(const RecordingLease& lease) const {
    std::lock_guard guard(state_->lock);
    return lease.generation == state_->recordingGeneration && state_->journal && !state_->isDenied(Field::journal);
}

std::optional<RuntimePrivacy::ShortcutLearningLease> RuntimePrivacy::authorizeShortcutLearning() const {
    std::lock_guard guard(state_->lock);
    if (!state_->shortcutLearning || state_->isDenied(Field::shortcutLearning)) return std::nullopt;
    return ShortcutLearningLease{state_->shortcutLearningGeneration};
}

bool RuntimePrivacy::isCurrent(const ShortcutLearningLease& lease) const {
    std::lock_guard guard(state_->lock);
    return lease.generation == state_->shortcutLearningGeneration && state_->shortcutLearning &&
           !state_->isDenied(Field::shortcutLearning);
}

// Expires recording, learning and AI leases without changing a switch, so new ones can be
// requested at once. The voice id stays, yet voice leases expire too because they also carry the
// AI id.
void RuntimePrivacy::invalidateRecordings() {
    {
        std::lock_guard guard(state_->lock);
        state_->recordingGeneration = UUID::random();
        state_->shortcutLearningGeneration = UUID::random();
        state_->aiGeneration = UUID::random();
    }
    State::notifyAll(state_);
}

bool RuntimePrivacy::isEnabled(Field field) const {
    std::lock_guard guard(state_->lock);
    return state_->isSwitchedOn(field) && !state_->isDenied(field);
}

bool RuntimePrivacy::isDenied(Field field) const {
    std::lock_guard guard(state_->lock);
    return state_->isDenied(field);
}

RuntimePrivacy::Intent RuntimePrivacy::begin(Field field, bool value) {
    Intent intent;
    {
        std::lock_guard guard(state_->lock);
        State& s = *state_;
        intent = Intent{UUID::random(), field, value, std::nullopt};
        // Remembers which connection the consent was given for, as a fallback when acknowledge
        // receives none.
        if (field == Field::transfer && value) intent.connection = s.ai;
        s.intents.insert_or_assign(field, intent.id);
        // A switch-on grants nothing yet: an existing denial stays, and no id changes until
        // acknowledge.
        if (value) return intent;
        // Denial and new ids are set under the same lock, so no lease can be issued or confirmed
        // between the two.
        s.denied.insert(field);
        s.replaceGenerations(field);
    }
    State::notifyAll(state_);
    return intent;
}

void RuntimePrivacy::acknowledge(const Intent& intent, const std::optional<AIConfig>& reviewedConnection) {
    {
        std::lock_guard guard(state_->lock);
        State& s = *state_;
        const auto pending = s.intents.find(intent.field);
        // Ignores an intent that was already settled or was replaced by a later begin for the same
        // field.
        if (pending == s.intents.end() || pending->second != intent.id) return;
        if (intent.field == Field::transfer && intent.value) {
            // Consent given for one AI connection never carries over to another.
            const std::optional<AIConfig>& reviewed = reviewedConnection ? reviewedConnection : intent.connection;
            // On a mismatch the intent stays pending and any denial stays in place.
            if (!reviewed || !reviewed->hasSameConnection(s.ai)) return;
        }
        const bool switchedOn = s.isSwitchedOn(intent.field);
        // Turning the journal off and on again shows the path: begin(false) denies it, begin(true)
        // records a new intent, and once update has the journal on, this branch lifts the denial
        // and renews the ids.
        if (intent.value && switchedOn) {
            const bool wasDenied = s.denied.erase(intent.field) > 0;
            s.intents.erase(pending);
            // With no denial to lift, the permissions are unchanged, so leases stay current and
            // observers are not called.
            if (!wasDenied) return;
            s.replaceGenerations(intent.field);
        } else {
            // A written switch-off settles the intent and keeps the denial; anything else means the
            // written configuration does not show the choice yet, and the intent stays pending.
            if (intent.value == switchedOn) s.intents.erase(pending);
            return;
        }
    }
    State::notifyAll(state_);
}

UUID RuntimePrivacy::observe(bool notifyInitial, Handler handler) {
    UUID token = UUID::random();
    {
        std::lock_guard guard(state_->lock);
        state_->observers.emplace(token, std::move(handler));
    }
    // Only the new observer gets this first call, and it arrives through the scheduler like the
    // others.
    if (notifyInitial) State::notifyObservers(state_, {token});
    return token;
}

void RuntimePrivacy::removeObserver(const UUID& token) {
    std::lock_guard guard(state_->lock);
    // A delivery already scheduled looks the token up again and skips it, but a handler copied
    // just before this call may still run once.
    state_->observers.erase(token);
}

} // namespace morvane
