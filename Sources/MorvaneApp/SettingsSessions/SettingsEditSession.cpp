/*
 * Saves keyed settings edits as compare-and-set writes of the configuration and keeps each edit as
 * a draft until its value is stored and its effect has run. submit records drafts and queues them,
 * drain takes the whole queue as one write, commit builds a candidate and saves it at once or
 * later, and completeWrite settles each key, answers the receipts and drains again. One write is
 * in flight at a time. The token of a change ties draft, queue entry, receipt and held write
 * together: where it no longer equals the draft's, the edit was replaced or dropped and its result
 * is ignored.
 */
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>

namespace morvane::app {
namespace {

// completeWrite compares a write's message with this text to choose the retry delay, so messageFor
// has to return it unchanged for a conflict.
std::string conflictText() { return L10n::tr("settings.save.conflict"); }

// The message a refused build or commit gives every key of its write. A store that refused for a
// cause that passes is asked again by itself (scheduleRetryAfterContention), and the text says so.
std::string messageFor(const ConfigurationEditError& error) {
    if (error == ConfigurationEditError::conflict) return conflictText();
    if (error == ConfigurationEditError::storeHeldElsewhere) return L10n::tr("config.save.held_elsewhere_waiting");
    if (error == ConfigurationEditError::diskFull) return L10n::tr("config.save.disk_full_waiting");
    return error.localizedMessage();
}

} // namespace

// The deferred commit, the async effects and the retry timer reach the session through
// weak_from_this, which yields an empty pointer unless a shared_ptr owns the object, so sessions
// are made here.
std::shared_ptr<SettingsEditSession> SettingsEditSession::create(std::weak_ptr<AppState> owner, bool watchJournal, bool watchVoiceAI) {
    return std::shared_ptr<SettingsEditSession>(new SettingsEditSession(std::move(owner), watchJournal, watchVoiceAI));
}

// The two flags only seed the set of watched fields; submit adds a field when it begins a privacy
// intent for it.
SettingsEditSession::SettingsEditSession(std::weak_ptr<AppState> owner, bool watchJournal, bool watchVoiceAI) : owner_(std::move(owner)) {
    if (watchJournal) privacyFields_.insert(RuntimePrivacy::Field::journal);
    if (watchVoiceAI) privacyFields_.insert(RuntimePrivacy::Field::voiceAI);
}

SettingsEditSession::~SettingsEditSession() {
    // A caller waiting for an answer always gets one: whatever is still waiting failed.
    auto waiting = std::move(receipts_);
    // A moved-from container is valid but not certain to be empty, so it is emptied before any
    // reply runs.
    receipts_.clear();
    for (auto& [id, receipt] : waiting) {
        if (receipt.reply) receipt.reply(false);
    }
}

std::optional<AppConfig> SettingsEditSession::readStored() const {
    auto owner = owner_.lock();
    if (!owner) return std::nullopt;
    return owner->readCurrentConfiguration();
}

// Returns the outcome when the write finishes inside this call, and true when it is still queued
// or in flight; the reply carries the real outcome then. An empty set of changes counts as saved.
bool SettingsEditSession::submit(std::map<std::string, Change> changes, bool force, Reply reply) {
    if (changes.empty()) {
        if (reply) reply(true);
        return true;
    }
    auto answer = std::make_shared<std::optional<bool>>();
    for (auto& [key, change] : changes) {
        if (const bool* value = std::get_if<bool>(&change.value); change.privacyField && value) {
            // A change sent again by a retry already carries its intent, so a second one is not
            // begun for the same choice.
            if (!change.privacyIntent) {
                if (auto owner = owner_.lock()) {
                    (void)owner->readCurrentConfiguration();
                    privacyFields_.insert(*change.privacyField);
                    change.privacyIntent = owner->privacy().begin(*change.privacyField, *value);
                }
            }
            // The copy is taken after the intent is set. It outlives the draft, so retryFailed can
            // build the switch-off again once no draft is left; a confirmed switch-on removes it.
            if (!*value) stoppedChanges_.insert_or_assign(*change.privacyField, change);
        }
        // An async effect still running for the key loses its job here, so finishAsyncEffect
        // ignores its late answer instead of settling the new draft.
        jobs_.erase(key);
        failures_.erase(key);
        std::optional<UUID> predecessor;
        // A change replacing a queued one takes over its predecessor. With A in flight and B
        // queued behind it, a new C replaces B but still names A, so completeWrite can rebase C
        // once A is stored.
        if (const auto q = queued_.find(key); q != queued_.end() && q->second.predecessor) {
            predecessor = q->second.predecessor;
        } else if (inFlight_) {
            if (const auto f = inFlight_->entries.find(key); f != inFlight_->entries.end()) predecessor = f->second.change.token;
        }
        drafts_.insert_or_assign(key, change);
        queued_.insert_or_assign(key, Entry{change, force, predecessor});
    }
    // The replies are collected first and called after the loop, because a reply may submit again
    // and change receipts_ under the iterator. The new receipt is added after this sweep.
    std::vector<Reply> stale;
    for (auto it = receipts_.begin(); it != receipts_.end();) {
        if (isReceiptStale(it->second)) {
            stale.push_back(std::move(it->second.reply));
            it = receipts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& staleReply : stale) {
        if (staleReply) staleReply(false);
    }
    Receipt receipt;
    for (const auto& [key, change] : changes) receipt.tokens.emplace(key, change.token);
    // The answer is shared because the reply can arrive long after submit has returned.
    receipt.reply = [answer, reply = std::move(reply)](bool saved) {
        *answer = saved;
        if (reply) reply(saved);
    };
    receipts_.emplace(UUID::random(), std::move(receipt));
    drain();
    changed();
    // No answer yet means the write was accepted and is still on its way.
    return answer->value_or(true);
}

// A key given twice keeps its last change, and the pairs' order is otherwise lost: the map orders
// by key.
bool SettingsEditSession::submitPairs(const std::vector<std::pair<std::string, Change>>& pairs, Reply reply) {
    std::map<std::string, Change> changes;
    for (const auto& [key, change] : pairs) changes.insert_or_assign(key, change);
    return submit(std::move(changes), false, std::move(reply));
}

// Runs an effect through the normal write path without editing a field. The empty apply leaves the
// candidate as it was and matches accepts whatever is stored, so the key passes completeWrite's
// checks and reaches its effect. With no rebased function, it is left alone when it waits behind
// another write.
bool SettingsEditSession::submitEffect(const std::string& key, SettingValue value, Change::Effect effect) {
    Change change;
    change.id = key;
    change.token = UUID::random();
    change.value = std::move(value);
    change.apply = [](AppConfig&, bool) -> std::optional<ConfigurationEditError> { return std::nullopt; };
    change.matches = [](const AppConfig&) { return true; };
    change.effect = std::move(effect);
    return submit({{key, std::move(change)}}, false, nullptr);
}

// Compares tokens and not just keys, since an older change of the same key may be in flight. A
// draft whose async effect is running does not count as pending: its value is already stored.
bool SettingsEditSession::hasPendingWrite(std::string_view key) const {
    const auto draft = drafts_.find(key);
    if (draft == drafts_.end()) return false;
    if (const auto q = queued_.find(key); q != queued_.end() && q->second.change.token == draft->second.token) return true;
    if (inFlight_) {
        if (const auto f = inFlight_->entries.find(key); f != inFlight_->entries.end() && f->second.change.token == draft->second.token) {
            return true;
        }
    }
    // Lost a race and waits for its retry: still the person's choice, shown as such.
    if (const auto held = heldByRace_.find(key); retryScheduled_ && held != heldByRace_.end() && held->second.token == draft->second.token) {
        return true;
    }
    return false;
}

// The token stays after the draft is gone, which is how completeWrite tells a confirmed key from a
// dropped one. It is recorded before the effect runs, so it says the value was stored, not that
// the effect succeeded.
std::optional<UUID> SettingsEditSession::confirmedToken(std::string_view key) const {
    const auto found = confirmed_.find(key);
    return found == confirmed_.end() ? std::nullopt : std::optional(found->second);
}

// Drops a draft that failed or whose async effect still runs; removing the job makes that effect's
// answer a no-op. A draft that is queued, in flight or waiting for a retry is kept.
void SettingsEditSession::settleDraft(const std::string& key) {
    if (hasPendingWrite(key) || !drafts_.contains(key)) return;
    drafts_.erase(key);
    queued_.erase(key);
    jobs_.erase(key);
    failures_.erase(key);
    changed();
}

void SettingsEditSession::drain() {
    // A commit made at once ends in completeWrite, which calls drain again; that nested call
    // returns here and the outer loop takes the next write.
    if (draining_) return;
    // While completeWrite settles keys, an effect or validation may submit; such a change stays
    // queued until the drain at its end.
    if (finishing_ || inFlight_) return;
    draining_ = true;
    while (!queued_.empty()) {
        // Everything queued goes out as one write, so one refused key fails all of its keys.
        inFlight_ = Write{std::exchange(queued_, {})};
        changed();
        // A copy, because completeWrite resets inFlight_ while it still reads the entries passed
        // to it.
        const Write write = *inFlight_;
        commit(write);
        // Still set means the store answers later; completeWrite then restarts the draining.
        if (inFlight_) break;
    }
    draining_ = false;
}

void SettingsEditSession::commit(const Write& write) {
    auto owner = owner_.lock();
    if (!owner) return completeWrite(write.entries, L10n::tr("config.edit.target_removed"), std::nullopt);
    const auto& configuration = owner->configuration();
    if (configuration.compareAndSaveLater) {
        const AppConfig stored = configuration.read();
        AppConfig candidate = stored;
        if (auto error = buildCandidate(candidate, write.entries)) return completeWrite(write.entries, messageFor(*error), std::nullopt);
        // Nothing would change, so nothing is saved. No written configuration is reported, and
        // completeWrite therefore rebases no queued change.
        if (candidate == stored) {
            owner->applyStoredConfiguration();
            return completeWrite(write.entries, std::nullopt, std::nullopt);
        }
        std::weak_ptr<SettingsEditSession> weakSelf = weak_from_this();
        std::weak_ptr<AppState> weakOwner = owner;
        const Entries entries = write.entries;
        // Whether a refusal came from the edit itself (its field changed elsewhere) rather than
        // from the store, which another writer's commit got to first.
        auto refusedByEdit = std::make_shared<bool>(false);
        // Runs on the configuration it is handed, not on the candidate above, so the edits are
        // compared again with what that one holds.
        AppState::ConfigurationTransform rebuild = [weakSelf, entries, refusedByEdit](AppConfig& config) -> std::optional<ConfigurationEditError> {
            auto self = weakSelf.lock();
            if (!self) return ConfigurationEditError::targetRemoved;
            auto error = self->buildCandidate(config, entries);
            *refusedByEdit = error.has_value();
            return error;
        };
        AppState::DeferredCommitCompletion deliver = [weakSelf, entries, refusedByEdit](AppState::DeferredConfigurationCommit commit) {
            // Lost to another writer's commit, or refused for a cause that passes (a lock another
            // program holds, a full disk): either way the same write goes again by itself.
            const auto& rejection = commit.result.rejection;
            // A conflict raised by the edit's own comparison is left as a failure, since repeating
            // the same comparison would not resolve it.
            const bool lostRace = rejection && !*refusedByEdit && (*rejection == ConfigurationEditError::conflict || rejection->passesByItself());
            if (auto self = weakSelf.lock()) self->finishCommit(entries, rejection, commit.written, lostRace);
        };
        auto once = std::make_shared<bool>(false);
        configuration.compareAndSaveLater(stored, candidate, [once, weakOwner, deliver, rebuild](ConfigurationStoreCommit result) {
            AppState::finishConfigurationCommit(result, once, weakOwner, deliver, 2, rebuild);
        });
        return;
    }
    // Committed at once on this thread.
    const AppConfig earlier = configuration.read();
    const AppConfig base = configuration.read();
    AppConfig candidate = base;
    bool lostRace = false;
    std::optional<ConfigurationEditError> rejection = buildCandidate(candidate, write.entries);
    if (!rejection) {
        if (candidate == base) {
            owner->applyStoredConfiguration();
        } else if (configuration.compareAndSave) {
            switch (configuration.compareAndSave(base, candidate)) {
            case ConfigurationUpdateResult::saved: owner->applyStoredConfiguration(); break;
            case ConfigurationUpdateResult::conflict:
                rejection = ConfigurationEditError::conflict;
                // Set only for a conflict reported by the save itself; one raised by
                // buildCandidate or a failed save is not retried on its own.
                lostRace = true;
                break;
            case ConfigurationUpdateResult::persistenceFailed: rejection = ConfigurationEditError::persistenceFailed; break;
            }
        } else if (configuration.save && configuration.save(candidate)) {
            owner->applyStoredConfiguration();
        } else {
            rejection = ConfigurationEditError::persistenceFailed;
        }
    }
    const AppConfig after = configuration.read();
    std::optional<AppConfig> written;
    // Stays empty when the stored configuration is the same as before the write.
    if (!rejection && after != earlier) written = after;
    finishCommit(write.entries, rejection, written, lostRace);
}

// Stops at the first refusal and may leave the configuration half edited, so commit drops the
// candidate on any error. Validation runs before each apply.
std::optional<ConfigurationEditError> SettingsEditSession::buildCandidate(AppConfig& config, const Entries& entries) const {
    for (const auto& [key, entry] : entries) {
        const auto draft = drafts_.find(key);
        // The key was changed or dropped since this write was made, so its old value is left out.
        if (draft == drafts_.end() || draft->second.token != entry.change.token) continue;
        if (entry.change.validate) {
            if (auto text = entry.change.validate()) return ConfigurationEditError::prerequisiteFailed(std::move(*text));
        }
        if (entry.change.apply) {
            // Without force, a change from 0.3 to 0.5 passes when the field holds 0.3 or 0.5 and
            // is a conflict when it holds 0.4. With force it overwrites any value.
            if (auto error = entry.change.apply(config, entry.force)) return error;
        }
    }
    return std::nullopt;
}

void SettingsEditSession::finishCommit(const Entries& entries, const std::optional<ConfigurationEditError>& rejection,
                                       const std::optional<AppConfig>& written, bool lostRace) {
    completeWrite(entries, rejection ? std::optional(messageFor(*rejection)) : std::nullopt, written, lostRace);
}

void SettingsEditSession::completeWrite(const Entries& entries, const std::optional<std::string>& message,
                                        const std::optional<AppConfig>& written, bool lostRace) {
    inFlight_.reset();
    // Holds back drain until every key is settled and the receipts are sorted out.
    finishing_ = true;
    auto owner = owner_.lock();
    const std::optional<AppConfig> current = owner ? std::optional(owner->readCurrentConfiguration()) : std::nullopt;
    bool success = !message;
    std::weak_ptr<SettingsEditSession> weakSelf = weak_from_this();
    for (const auto& [key, entry] : entries) {
        const Change& change = entry.change;
        // A change queued behind this one now compares against what this one stored.
        if (!message && written && change.matches(*written) && current && change.matches(*current)) {
            // Say the field holds 1, a change to 2 is in flight, and a change to 3 that expects 1
            // waits behind it. Once 2 is stored, the second would find neither 1 nor 3 and report
            // a conflict with our own write; rebased, it expects 2 and goes through.
            if (auto q = queued_.find(key); q != queued_.end() && q->second.predecessor == change.token && q->second.change.rebased) {
                if (auto rebased = q->second.change.rebased(change.value)) {
                    // A rebased change is built anew from its inputs, and the intent is not one of
                    // them. The token is kept, so its receipt still matches.
                    rebased->privacyIntent = q->second.change.privacyIntent;
                    q->second = Entry{*rebased, q->second.force, std::nullopt};
                    // The draft is replaced together with the queue entry so that both hold the
                    // same expectation.
                    drafts_.insert_or_assign(key, *rebased);
                }
            }
        }
        const auto draft = drafts_.find(key);
        if (draft == drafts_.end() || draft->second.token != change.token) continue;
        if (message) {
            failures_[key] = *message;
            success = false;
            continue;
        }
        // A save that succeeded is not enough: another writer may have changed the field since, so
        // the value must still be there.
        if (!current || !change.matches(*current)) {
            failures_[key] = conflictText();
            success = false;
            continue;
        }
        // Asked a second time, as the prerequisite may have stopped holding while the write was
        // under way. The value is stored by now, but the key shows as failed.
        if (change.validate) {
            if (auto text = change.validate()) {
                failures_[key] = std::move(*text);
                success = false;
                continue;
            }
        }
        confirmed_.insert_or_assign(key, change.token);
        if (change.privacyIntent && owner) owner->privacy().acknowledge(*change.privacyIntent, std::nullopt);
        if (const bool* on = std::get_if<bool>(&change.value); change.privacyField && on && *on) stoppedChanges_.erase(*change.privacyField);
        if (change.asyncEffect) {
            const UUID job = UUID::random();
            // Registered before the effect starts, so a completion called at once already finds
            // its job. The draft stays until finishAsyncEffect removes it, and the receipt is
            // answered without waiting for the effect.
            jobs_.insert_or_assign(key, job);
            failures_.erase(key);
            change.asyncEffect([weakSelf, key, job](std::optional<std::string> failure) {
                if (auto self = weakSelf.lock()) self->finishAsyncEffect(key, job, failure);
            });
            continue;
        }
        std::optional<std::string> failure;
        if (change.effect) failure = change.effect();
        // Looked up again because the effect may have submitted a new change for the key or
        // dropped the draft, which would leave the earlier iterator dangling.
        if (const auto still = drafts_.find(key); still != drafts_.end() && still->second.token == change.token) {
            // The value stays stored when the effect fails; the draft is kept so that retryFailed
            // can run it again.
            if (failure) {
                failures_[key] = std::move(*failure);
                success = false;
            } else {
                drafts_.erase(still);
                failures_.erase(key);
            }
        }
    }
    std::vector<Receipt> covered;
    for (auto it = receipts_.begin(); it != receipts_.end();) {
        if (isReceiptCovered(it->second, entries)) {
            covered.push_back(std::move(it->second));
            it = receipts_.erase(it);
        } else {
            ++it;
        }
    }
    finishing_ = false;
    if (message && lostRace) {
        // Done before changed() so that hasPendingWrite already reports these keys as waiting when
        // the change is announced.
        for (const auto& [key, entry] : entries) heldByRace_.insert_or_assign(key, HeldWrite{entry.change.token, *message});
        // Any message other than the conflict text means the store refused, which selects the
        // slower retry.
        scheduleRetryAfterContention(*message != conflictText());
    } else if (!message) {
        contentionRetries_ = 0;
    }
    changed();
    for (auto& receipt : covered) {
        // One failed key makes the whole write count as unsaved, also for a receipt whose own keys
        // went through.
        bool saved = success;
        for (const auto& [key, token] : receipt.tokens) {
            const auto draft = drafts_.find(key);
            // A draft with the same token is stored and waits for its async effect, which counts
            // as saved. A draft with another token means the key was changed again, which does
            // not.
            const bool stillRunning = draft != drafts_.end() && draft->second.token == token;
            const bool confirmed = draft == drafts_.end() && confirmedToken(key) == token;
            if (!stillRunning && !confirmed) saved = false;
        }
        if (receipt.reply) receipt.reply(saved);
    }
    drain();
}

void SettingsEditSession::scheduleRetryAfterContention(bool storeRefused) {
    // 0.25 s, 0.5 s, then every second for as long as the other writer keeps winning: each retry
    // reads what it stored, so the first one after it stops goes through. A store that refused
    // (its lock held by another program past the wait, the disk full) is asked again every two
    // seconds, its cause shown meanwhile, until the write goes through. One retry waits at a
    // time; it takes every draft still held up.
    if (retryScheduled_) return;
    retryScheduled_ = true;
    // Counts 0, 1, 2 and 9 give 0.25, 0.5, 1 and 1 s: capping the shift at 2 also keeps a long run
    // of retries from shifting past the width of int.
    const double delay = storeRefused ? 2.0 : std::min(0.25 * static_cast<double>(1 << std::min(contentionRetries_, 2)), 1.0);
    // Refusals by the store count too; a write that goes through sets it back to zero.
    ++contentionRetries_;
    std::weak_ptr<SettingsEditSession> weakSelf = weak_from_this();
    platform::MainLoop::shared().after(delay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->retryAfterContention();
    });
}

void SettingsEditSession::retryAfterContention() {
    // Cleared first, so that the write submitted below can schedule the next retry if it loses
    // again.
    retryScheduled_ = false;
    // Only the drafts still waiting on that conflict: the person may have changed, retried or
    // dismissed them meanwhile, and a change queued or in flight goes out by itself.
    std::map<std::string, Change> again;
    // Emptied before submitting, because a commit made at once may fail again and fill it during
    // the call.
    for (const auto& [key, held] : std::exchange(heldByRace_, {})) {
        const auto draft = drafts_.find(key);
        const auto failure = failures_.find(key);
        // The same token with another failure text means the draft has failed for a different
        // reason since, so it is not repeated by itself.
        if (draft == drafts_.end() || draft->second.token != held.token || failure == failures_.end() || failure->second != held.failure) {
            continue;
        }
        if (queued_.contains(key) || (inFlight_ && inFlight_->entries.contains(key))) continue;
        again.insert_or_assign(key, draft->second);
    }
    if (!again.empty()) submit(std::move(again), false, nullptr);
}

void SettingsEditSession::finishAsyncEffect(const std::string& key, const UUID& job, const std::optional<std::string>& failure) {
    const auto running = jobs_.find(key);
    // The job was replaced by a newer change, settled or discarded, so this answer no longer
    // concerns the draft.
    if (running == jobs_.end() || running->second != job) return;
    jobs_.erase(running);
    if (failure) {
        failures_[key] = *failure;
    } else {
        drafts_.erase(key);
        failures_.erase(key);
    }
    changed();
}

// One replaced or dropped key is enough, since the changes submitted together can then no longer
// all be confirmed.
bool SettingsEditSession::isReceiptStale(const Receipt& receipt) const {
    return std::any_of(receipt.tokens.begin(), receipt.tokens.end(), [&](const auto& pair) {
        const auto draft = drafts_.find(pair.first);
        return draft == drafts_.end() || draft->second.token != pair.second;
    });
}

bool SettingsEditSession::isReceiptCovered(const Receipt& receipt, const Entries& entries) {
    return std::all_of(receipt.tokens.begin(), receipt.tokens.end(), [&](const auto& pair) {
        const auto entry = entries.find(pair.first);
        return entry != entries.end() && entry->second.change.token == pair.second;
    });
}

// Sends every draft again with force, so it overwrites whatever another writer stored. With no
// draft left, it rebuilds the switch-offs whose feature is still denied while the stored value
// differs. Returns false while a write or effect is running.
bool SettingsEditSession::retryFailed() {
    if (inFlight_ || !queued_.empty() || !jobs_.empty()) return false;
    if (!drafts_.empty()) {
        std::map<std::string, Change> again(drafts_.begin(), drafts_.end());
        return submit(std::move(again), true, nullptr);
    }
    auto owner = owner_.lock();
    if (!owner) return submit({}, true, nullptr);
    const AppConfig stored = owner->readCurrentConfiguration();
    std::vector<const Change*> stopped;
    for (const auto& [field, change] : stoppedChanges_) {
        if (owner->privacy().isDenied(field)) stopped.push_back(&change);
    }
    std::sort(stopped.begin(), stopped.end(), [](const Change* a, const Change* b) { return a->id < b->id; });
    std::map<std::string, Change> reissued;
    for (const Change* change : stopped) {
        if (change->matches && change->matches(stored)) continue;
        // One switch-off that cannot be built again, or whose condition declines, ends the retry
        // before any is submitted.
        if (!change->reissued) return false;
        auto fresh = change->reissued();
        if (!fresh) return false;
        // The fresh change has a new token and no intent, so submit begins a new one for it. When
        // nothing needed rebuilding, the empty map makes submit return true.
        reissued.insert_or_assign(fresh->id, std::move(*fresh));
    }
    return submit(std::move(reissued), true, nullptr);
}

void SettingsEditSession::discardFailed() {
    // A write in flight can no longer be taken back, so its draft must stay until the result is
    // known.
    if (inFlight_) return;
    std::vector<Reply> replies;
    for (auto& [id, receipt] : receipts_) replies.push_back(std::move(receipt.reply));
    receipts_.clear();
    drafts_.clear();
    queued_.clear();
    // Effects already started keep running, but without a job their answers are ignored.
    jobs_.clear();
    failures_.clear();
    // A retry timer already set still fires and then finds nothing to send.
    heldByRace_.clear();
    discardID_ = UUID::random();
    changed();
    // Called last, so a reply that submits again starts from the emptied state.
    for (auto& reply : replies) {
        if (reply) reply(false);
    }
}

} // namespace morvane::app
