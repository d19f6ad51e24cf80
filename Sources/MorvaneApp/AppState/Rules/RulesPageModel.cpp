/*
 * Keeps the state behind a page of gesture rules: the selected profile, the filtered rows, usage
 * figures, clean-up advice and the batch selection. Data flows one way: the profiles held in
 * AppState pass through reload, which derives the rows and announces the change. Edits go the
 * other way: a method captures copies of what it needs, hands a transform to submit, and the page
 * is refreshed from the stored configuration before the caller's callback runs. Later callbacks
 * hold the model weakly, so an alert or a save may outlive the page. Windows and data sources come
 * in as optional service functions, which are checked before use.
 */
#include "MorvaneApp/AppState/Rules/RulesPageModel.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace morvane::app {
namespace {

using Style = AlertPresenter::Style;
// Alert answers count up from this value in button order, so with two buttons firstButton is the
// left entry of the list and firstButton + 1 is the Cancel that follows it.
constexpr int firstButton = AlertPresenter::firstButton;

// The size test must come first, since std::equal takes its length from a and would read past the
// end of a shorter b. Folding works byte by byte: "com.Foo" equals "com.foo", while in the default
// C locale the bytes of a non-ASCII letter have to match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, and char may be
               // signed, so the byte is widened through unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// True for a menu action that names one concrete application. An empty identifier or "*" does not
// tie the command to an application, and another kind of action gives a null pointer here. Both
// copy-to-global paths use this to leave out rules that make sense in one application.
bool isMenuBoundToApplication(const GestureRule& rule) {
    const auto* menu = rule.action.as<ActionModel::MenuBarItem>();
    return menu && !menu->command.bundleIdentifier.empty() && menu->command.bundleIdentifier != "*";
}

// Gives profiles() something to return by reference when AppState is gone. The vector is static
// because a reference to a local one would dangle as soon as the call returned.
const std::vector<AppProfile>& noProfiles() {
    static const std::vector<AppProfile> none;
    return none;
}

} // namespace

// Set-up happens here and not in the constructor because weak_from_this() is empty until a
// shared_ptr owns the object, and observe() depends on it. refreshProfiles has to come before
// reload, which reads the selection that it settles.
std::shared_ptr<RulesPageModel> RulesPageModel::create(std::shared_ptr<AppState> appState, RulesPageServices services) {
    auto model = std::shared_ptr<RulesPageModel>(new RulesPageModel(std::move(appState), std::move(services)));
    model->observe();
    model->refreshConflicts();
    model->refreshProfiles(false);
    model->reload();
    return model;
}

// The state is kept weakly, while the session and the notification center are taken from it once.
// Without a state both stay empty: submit then reports failure and observe skips the configuration
// observer.
RulesPageModel::RulesPageModel(std::shared_ptr<AppState> appState, RulesPageServices services)
    : appState_(appState), services_(std::move(services)) {
    if (appState) {
        session_ = appState->settingsSession(sessionKey);
        center_ = appState->configuration().notifications;
    }
}

// The two observers live on different centers and must be removed from the one they were added to.
// Main loop work already posted by then finds its weak pointer expired and does nothing to the
// model.
RulesPageModel::~RulesPageModel() {
    if (center_ && configObserver_) center_->removeObserver(configObserver_);
    if (usageObserver_) platform::NotificationCenter::defaultCenter().removeObserver(usageObserver_);
}

void RulesPageModel::observe() {
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    // Each recorded use is posted from the usage store's queue: the rows' usage lines and the
    // clean-up advice follow on the main loop while the page is open. One reload serves the uses
    // posted before the main loop came to it.
    usageObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(GestureUsageStore::didChangeNotification), std::nullopt, [weak, posted = usageReloadPosted_](const platform::Notification&) {
            // exchange returns the old value, so the first notification of a burst sees false and
            // posts, and the following ones see true and leave. Three uses recorded before the
            // main loop runs give one reload.
            if (posted->exchange(true)) return;
            platform::MainLoop::shared().post([weak, posted] {
                // Cleared before the reload, not after: a use recorded while the reload is running
                // then posts another one. Clearing it afterwards would swallow that use, and the
                // page would show old figures until the next.
                posted->store(false);
                if (auto self = weak.lock()) self->reload();
            });
        });
    if (!center_) return;
    // Posted from the store's write thread: the page follows on the main loop.
    configObserver_ = center_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                           [weak](const platform::Notification&) {
                                               platform::MainLoop::shared().post([weak] {
                                                   auto self = weak.lock();
                                                   if (!self) return;
                                                   auto state = self->appState_.lock();
                                                   if (!state) return;
                                                   // The stored configuration has to reach AppState
                                                   // first, because refreshProfiles and reload read the
                                                   // profiles from there. Passing true lets the
                                                   // selection follow its profile by ID even if the
                                                   // list has been reordered.
                                                   state->applyStoredConfiguration();
                                                   self->refreshProfiles(true);
                                                   self->reload();
                                               });
                                           });
}

// Seconds since the system clock's epoch, as a fractional number, unless the services supply their
// own clock. reload calls this once and uses the one value throughout, so usage and advice refer
// to the same moment.
double RulesPageModel::now() const {
    if (services_.now) return services_.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- State ------------------------------------------------------------------------------------

const std::vector<AppProfile>& RulesPageModel::profiles() const {
    auto state = appState_.lock();
    return state ? state->config.profiles : noProfiles();
}

// Checks the range on each call, so a stale or negative index gives null and not an invalid
// access. With 3 profiles, 0 to 2 are accepted and 3 or -1 gives null. The negative test precedes
// the cast, which would turn -1 into a huge number.
const AppProfile* RulesPageModel::selectedProfile() const {
    const auto& all = profiles();
    if (selectedProfileIndex_ < 0 || static_cast<std::size_t>(selectedProfileIndex_) >= all.size()) return nullptr;
    return &all[static_cast<std::size_t>(selectedProfileIndex_)];
}

const AppProfile* RulesPageModel::selectedAppProfile() const {
    const auto* profile = selectedProfile();
    return profile && !profile->isGlobal() ? profile : nullptr;
}

const AppProfile* RulesPageModel::selectedProfileOrFirst() const {
    if (const auto* profile = selectedProfile()) return profile;
    const auto& all = profiles();
    return all.empty() ? nullptr : &all.front();
}

const AppProfile* RulesPageModel::globalProfile() const {
    for (const auto& profile : profiles()) {
        if (profile.isGlobal()) return &profile;
    }
    return nullptr;
}

// Reads through AppState's current configuration and not the in-memory copy that profiles() uses.
// The right mouse button is the answer when the state is gone.
TriggerButtonType RulesPageModel::triggerButton() const {
    auto state = appState_.lock();
    return state ? state->readCurrentConfiguration().general.triggerButton : TriggerButtonType::rightMouse;
}

std::string RulesPageModel::usageText(const GestureRule& rule) const { return RuleCardContent::usageText(rule, recommendations_, usage_); }

// The comparison partner may be null when the configuration holds no global profile; it is passed
// on as it is. Without a selected profile there is nothing to compare, and the result is none.
AppRuleGlobalDiffKind RulesPageModel::globalDiff(const GestureRule& rule) const {
    const auto* profile = selectedProfile();
    if (!profile) return AppRuleGlobalDiffKind::none();
    return RuleCardContent::globalDiffKind(rule, *profile, globalProfile());
}

// ---- Reload and profiles ---------------------------------------------------------------------

void RulesPageModel::reload() {
    const auto* profile = selectedProfile();
    if (!profile) {
        filteredRules_.clear();
        selectedRuleIDs_.clear();
        profileHasListableRules_ = false;
        changed();
        return;
    }
    auto listable = RuleListFilter::listableRules(*profile);
    std::vector<UUID> ids;
    std::vector<GestureRule> rules;
    // The IDs and rules are copied out before filtering, because listable is moved into the filter
    // further down. Usage and advice thus cover the profile's whole listable set, not just the
    // rows that pass the current search.
    for (const auto& row : listable) {
        ids.push_back(row.rule.id);
        rules.push_back(row.rule);
    }
    const double at = now();
    usage_ = services_.usageSummaries ? services_.usageSummaries(ids, at) : RuleUsageMap{};
    recommendations_ = GestureUsageOptimizer::analyze(rules, usage_, 5, at);
    behaviorInsight_.reset();
    // An insight is a fallback for when there is no clean-up advice, which is also the order
    // showOptimizer follows. It further needs an event source, the behavior journal switched on
    // and AI ready. The reset above makes sure that an insight from an earlier profile does not
    // linger when one of these fails.
    if (recommendations_.empty() && services_.recentBehaviorEvents) {
        const auto state = appState_.lock();
        if (state && state->config.general.enableBehaviorJournal && isAIReady()) {
            // Patterns of enabled rules, in upper case so that the set does not depend on how a
            // rule spelled them: "dr" and "DR" give one entry. Disabled rules do not occupy their
            // pattern.
            std::set<std::string> occupied;
            for (const auto& rule : rules)
                if (rule.isEnabled) occupied.insert(UnicodeText::uppercased(rule.pattern));
            const auto brief = BehaviorBriefCompiler::compile(services_.recentBehaviorEvents(30, at, 500), occupied, at, 30);
            behaviorInsight_ = BehaviorBriefCompiler::primaryInsight(brief);
        }
    }
    std::unordered_set<UUID> recommended;
    for (const auto& r : recommendations_) recommended.insert(r.rule.id);
    // Must be read before the next line moves listable away. emptyState uses it to tell a profile
    // without rules from one whose rules are hidden by the filters.
    profileHasListableRules_ = !listable.empty();
    filteredRules_ = RuleListFilter::apply(std::move(listable), filters_, usage_, recommended);
    std::unordered_set<UUID> shown;
    for (const auto& row : filteredRules_) shown.insert(row.rule.id);
    // Rows that are no longer shown lose their tick, so a batch command does not act on rules the
    // user can't see. If a search leaves 2 of 5 ticked rows visible, the other 3 drop out of the
    // selection and stay out when the search is cleared.
    std::erase_if(selectedRuleIDs_, [&](const UUID& id) { return !shown.contains(id); });
    changed();
}

// Brings index and ID back into agreement after the profile list may have changed. With true the
// ID decides: a profile that moved from position 2 to 3 stays selected, and one that vanished
// gives way to index 0. With false, or without a remembered ID, the index decides and is reset to
// 0 just when it is out of range.
void RulesPageModel::refreshProfiles(bool preservingSelection) {
    const auto wanted = preservingSelection ? selectedProfileID_ : std::nullopt;
    const auto& all = profiles();
    const int count = static_cast<int>(all.size());
    if (wanted) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const AppProfile& p) { return p.id == *wanted; });
        selectedProfileIndex_ = found == all.end() ? 0 : static_cast<int>(found - all.begin());
    } else if (selectedProfileIndex_ < 0 || selectedProfileIndex_ >= count) {
        selectedProfileIndex_ = 0;
    }
    // For an empty list the index is 0, which selectedProfile still rejects, so the ID becomes
    // empty and reload shows an empty page.
    const auto* profile = selectedProfile();
    selectedProfileID_ = profile ? std::optional(profile->id) : std::nullopt;
}

// Copies the two parts that rule edits touch, the profiles and the suppressed default patterns,
// and leaves the rest of the in-memory configuration as it is. Since the profiles are replaced,
// pointers obtained earlier from selectedProfile must not be used after this call.
void RulesPageModel::refreshFromStoredConfiguration() {
    if (auto state = appState_.lock()) {
        const auto stored = state->readCurrentConfiguration();
        state->config.profiles = stored.profiles;
        state->config.general.suppressedDefaultPatterns = stored.general.suppressedDefaultPatterns;
    }
    refreshProfiles(true);
    reload();
}

void RulesPageModel::refreshConflicts() {
    conflicts_ = services_.detectConflicts ? services_.detectConflicts() : std::vector<ConflictingApplication>{};
    changed();
}

// The index is stored unchecked; selectedProfile turns a bad one into null, and reload then
// empties the page. The pack filter and the ticks belong to the profile being left and are
// dropped, while the search text and the other filters carry over.
void RulesPageModel::selectProfile(int index) {
    selectedProfileIndex_ = index;
    const auto* profile = selectedProfile();
    selectedProfileID_ = profile ? std::optional(profile->id) : std::nullopt;
    filters_.scenePackID.reset();
    selectedRuleIDs_.clear();
    reload();
}

// Searches for the global profile and does not assume its position. If there is none, the present
// selection stays and no reload takes place.
void RulesPageModel::selectGlobalProfile() {
    const auto& all = profiles();
    const auto found = std::find_if(all.begin(), all.end(), [](const AppProfile& p) { return p.isGlobal(); });
    if (found == all.end()) return;
    selectedProfileIndex_ = static_cast<int>(found - all.begin());
    selectedProfileID_ = found->id;
    reload();
}

// Looks for the rule in the named profile first and falls back to the first profile that holds it,
// so an outdated profileID still leads to the rule. If no profile holds it, the selection stays
// where it was.
void RulesPageModel::revealRule(const UUID& ruleID, std::optional<UUID> profileID) {
    const auto& all = profiles();
    const auto holds = [&](const AppProfile& p) {
        return std::any_of(p.rules.begin(), p.rules.end(), [&](const GestureRule& r) { return r.id == ruleID; });
    };
    std::optional<std::size_t> target;
    for (std::size_t i = 0; profileID && i < all.size(); ++i) {
        if (all[i].id == *profileID && holds(all[i])) target = i;
    }
    for (std::size_t i = 0; !target && i < all.size(); ++i) {
        if (holds(all[i])) target = i;
    }
    if (target) {
        selectedProfileIndex_ = static_cast<int>(*target);
        selectedProfileID_ = all[*target].id;
    }
    // The search text, category and learning filters could hide the rule that is to be revealed,
    // so they are cleared before the list is rebuilt.
    filters_.searchQuery.clear();
    filters_.category = 0;
    filters_.learning = 0;
    reload();
    // A reveal is requested just when the rule made it into the rows, so the view isn't told to
    // scroll to a row that does not exist. The second changed() is needed because reload announced
    // its change before pendingReveal_ was set.
    if (std::any_of(filteredRules_.begin(), filteredRules_.end(), [&](const RuleRow& row) { return row.rule.id == ruleID; })) {
        pendingReveal_ = ruleID;
        changed();
    }
}

// ---- Filters ----------------------------------------------------------------------------------

void RulesPageModel::setCategoryFilter(int category) {
    if (category != 0) filters_.scenePackID.reset();
    filters_.category = category;
    reload();
}

void RulesPageModel::setLearningFilter(int learning) {
    filters_.learning = learning;
    reload();
}

void RulesPageModel::setSearchQuery(std::string query) {
    filters_.searchQuery = std::move(query);
    reload();
}

// Works as a switch. Turning a pack on resets the other filters first, so its rules are not hidden
// by an old search; turning the same pack off removes just the pack filter. With pack A active,
// choosing B switches straight to B.
void RulesPageModel::toggleScenePackFilter(const std::string& packID) {
    if (filters_.scenePackID == packID) {
        filters_.scenePackID.reset();
    } else {
        filters_ = RuleListFilters{};
        filters_.scenePackID = packID;
    }
    reload();
}

void RulesPageModel::clearScenePackFilter() {
    filters_.scenePackID.reset();
    reload();
}

// ---- Commits ------------------------------------------------------------------------------------

void RulesPageModel::submit(Describe description, Transform transform, std::function<void(bool)> done) {
    if (!session_) {
        if (done) done(false);
        return;
    }
    SettingsChange change;
    // The counter makes each key unique within this model, so two edits submitted in a row get
    // keys ending in .1 and .2. The same key is later used to find this edit's own entry among the
    // session's failures.
    change.id = fmt::format("{}.{}", sessionKey, ++changeCounter_);
    change.token = UUID::random();
    change.value = SettingValue(std::in_place_type<std::string>, description());
    change.describe = std::move(description);
    change.apply = [transform](AppConfig& config, bool) { return transform(config); };
    // The edit checks what it relies on itself when it is built; once stored it holds.
    change.matches = [](const AppConfig&) { return true; };
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    const std::string key = change.id;
    session_->submit({{key, std::move(change)}}, false, [weak, done, key](bool saved) {
        if (auto self = weak.lock()) {
            // Cleared on each result, then filled if the save failed and the session has a message
            // for this key. This comes before done, because addMenuBatchRules reads lastFailure_
            // in its callback.
            self->lastFailure_.reset();
            if (!saved && self->session_) {
                const auto& failures = self->session_->failures();
                if (const auto found = failures.find(key); found != failures.end()) self->lastFailure_ = found->second;
            }
            // Runs after failures as well as successes, and before done. Callbacks can therefore
            // look up profiles and rules and find the stored state, not the one from before the
            // edit.
            self->refreshFromStoredConfiguration();
        }
        // Outside the weak check on purpose of order: the caller gets its answer even when the
        // model is gone, so a waiting window is not left hanging.
        if (done) done(saved);
    });
}

// style carries an AlertPresenter::Style as an int. If the state or its alert presenter is
// missing, the call returns without running completion, so nothing may depend on completion being
// called.
void RulesPageModel::alert(int style, const std::string& message, const std::string& informative, std::vector<std::string> buttons,
                           std::function<void(int)> completion) const {
    auto state = appState_.lock();
    if (!state || !state->windows().alerts) return;
    AlertPresenter::Alert box{static_cast<Style>(style), message, informative, std::move(buttons)};
    // The page's warnings that ask (delete, replace, overwrite, reset) end with Cancel: Return
    // answers Cancel, and the destructive answer is reached only on purpose.
    box.cancelIsDefault = box.style == Style::warning && box.buttons.size() >= 2;
    state->windows().alerts->present(box, true, [completion](int response) {
        if (completion) completion(response);
    });
}

void RulesPageModel::info(const std::string& message, const std::string& informative) const {
    alert(static_cast<int>(Style::informational), message, informative, {L10n::tr("common.confirm")}, {});
}

void RulesPageModel::showUnavailable() const {
    alert(static_cast<int>(Style::informational), L10n::tr("gestures.entry.unavailable"), {}, {L10n::tr("action.ok")}, {});
}

// ---- Rules ---------------------------------------------------------------------------------------

void RulesPageModel::setRuleEnabled(const UUID& ruleID, bool enabled) {
    const auto* profile = selectedProfile();
    if (!profile) return;
    const UUID profileID = profile->id;
    std::optional<GestureRule> named;
    for (const auto& rule : profile->rules) {
        if (rule.id == ruleID) named = rule;
    }
    submit([enabled, named] {
               return L10n::tr(enabled ? "settings.save.enabled" : "settings.save.disabled") + " · " + (named ? named->localizedName() : "");
           },
           [=](AppConfig& config) { return ConfigurationRuleEdits::setRulesEnabled(enabled, profileID, {ruleID}, std::nullopt, config); });
}

// Copies the rule and its profile's ID before asking, since the profiles may be replaced while the
// alert is open. The answer then applies to the profile that was selected when the question was
// put, even if another one is selected by then.
void RulesPageModel::confirmDeleteRule(const UUID& ruleID) {
    const auto* profile = selectedProfile();
    if (!profile) return;
    const auto found = std::find_if(profile->rules.begin(), profile->rules.end(), [&](const GestureRule& r) { return r.id == ruleID; });
    if (found == profile->rules.end()) return;
    const UUID profileID = profile->id;
    const GestureRule rule = *found;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    alert(static_cast<int>(Style::warning), L10n::tr("gestures.delete.confirm.title"),
          L10n::tr("gestures.delete.confirm.message", rule.localizedName()),
          {L10n::tr("gestures.delete.confirm.delete"), L10n::tr("gestures.modal.cancel")}, [weak, profileID, rule](int response) {
              auto self = weak.lock();
              if (self && response == firstButton) self->commitRuleDeletion(profileID, {rule});
          });
}

// Shared by single and batch deletion. The description carries a rule name for a single rule and
// stays general for several. The rules are passed on as the copies the user was shown, and their
// ticks are removed after a successful save.
void RulesPageModel::commitRuleDeletion(const UUID& profileID, const std::vector<GestureRule>& rules) {
    const auto description = [rules] {
        std::string text = L10n::tr("gestures.delete");
        if (rules.size() == 1) text += " · " + rules.front().localizedName();
        return text;
    };
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    submit(
        description, [profileID, rules](AppConfig& config) { return ConfigurationRuleEdits::deleteRules(profileID, rules, config); },
        [weak, rules](bool saved) {
            auto self = weak.lock();
            if (!self || !saved) return;
            for (const auto& rule : rules) self->selectedRuleIDs_.erase(rule.id);
            self->changed();
        });
}

// Sorts the copy into four outcomes before anything is written: refused, already there, a conflict
// that needs confirmation, or a plain write. Menu commands bound to one application are refused
// first, before their stroke is looked at.
void RulesPageModel::copyRuleToGlobal(const GestureRule& rule) {
    if (isMenuBoundToApplication(rule)) {
        info(L10n::tr("gestures.copy_to_global.skip_menu_only_title"), L10n::tr("gestures.copy_to_global.skip_menu_only_msg"));
        return;
    }
    const auto* global = globalProfile();
    if (!global) return;
    const std::string stroke = GesturePattern::normalized(rule.pattern);
    const std::string arrows = GesturePattern::displayArrows(stroke);
    // Only valid mouse strokes can be merged; saying "merged" for a rule that was passed over
    // would report a success that did not happen.
    if (!rule.gestureType.isMouseStroke() || !GesturePattern::isValid(stroke)) {
        alert(static_cast<int>(Style::warning), L10n::tr("config.save.failed"), ConfigurationEditError::invalidPattern.localizedMessage(),
              {L10n::tr("action.ok")}, {});
        return;
    }
    // Strokes are compared in normalized form, so two spellings of one stroke count as the same.
    // The pointer refers into the live profiles and is used just within this call; write captures
    // copies instead.
    const GestureRule* existing = nullptr;
    for (const auto& r : global->rules) {
        if (r.gestureType.isMouseStroke() && GesturePattern::normalized(r.pattern) == stroke) {
            existing = &r;
            break;
        }
    }
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    // Shared by the direct path and the confirmed replacement. It holds the model weakly twice
    // over, once until the user answers and once more until the save returns, because the page can
    // close during either wait.
    const auto write = [weak, rule, arrows] {
        auto self = weak.lock();
        if (!self) return;
        self->submit(
            [rule] { return L10n::tr("gestures.context.copy_to_global") + " · " + rule.localizedName(); },
            [rule](AppConfig& config) { return ConfigurationRuleEdits::copyRuleToProfile({rule}, true, config).error; },
            [weak, rule, arrows](bool saved) {
                auto again = weak.lock();
                if (again && saved) {
                    again->info(L10n::tr("gestures.merge.success_title"), L10n::tr("gestures.merge.success_message", rule.localizedName(), arrows));
                }
            });
    };
    // Equality of the action is what counts: a global rule with the same stroke and action but
    // another name is reported as already there, and nothing is written.
    if (existing && existing->action == rule.action) {
        info(L10n::tr("gestures.modal.duplicate_pattern_title"), L10n::tr("gestures.merge.already_exists", rule.localizedName(), arrows));
        return;
    }
    if (existing) {
        alert(static_cast<int>(Style::warning), L10n::tr("gestures.merge.conflict_title"),
              L10n::tr("gestures.merge.conflict_message", arrows, existing->localizedName(), rule.localizedName()),
              {L10n::tr("gestures.merge.replace"), L10n::tr("gestures.modal.cancel")}, [write](int response) {
                  if (response == firstButton) write();
              });
        return;
    }
    write();
}

// An empty rule opens the editor for a new one. The profile is passed by reference from the live
// configuration.
void RulesPageModel::editRule(std::optional<GestureRule> rule) {
    const auto* profile = selectedProfile();
    if (!profile) return;
    if (!services_.openRuleEditor) return showUnavailable();
    services_.openRuleEditor(std::move(rule), *profile);
}

void RulesPageModel::openPractice(std::optional<GestureRule> rule) {
    const auto* profile = selectedProfile();
    if (!profile) return;
    if (!services_.openPractice) return showUnavailable();
    auto state = appState_.lock();
    if (!state) return;
    // An empty optional stands for the global profile when resolving active rules. For an
    // application the view borrows the profile's own string, so it must be used before the
    // profiles can change, as the next statement does.
    const std::optional<std::string_view> bundle =
        profile->isGlobal() ? std::nullopt : std::optional<std::string_view>(profile->bundleIdentifier);
    auto active = GestureRuleResolver::activeRules(bundle, state->config.profiles, &state->config.ai);
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    services_.openPractice(
        std::move(rule), std::move(active), profile->displayName(),
        [weak] {
            if (auto self = weak.lock()) self->editRule(std::nullopt);
        },
        [weak] {
            if (auto self = weak.lock()) self->selectGlobalProfile();
        });
}

// A supplied service overrides the check. Otherwise AI must be enabled, the user must have
// acknowledged the data transfer, and the preflight must report no error; a missing state counts
// as not ready.
bool RulesPageModel::isAIReady() const {
    if (services_.isAIReady) return services_.isAIReady();
    auto state = appState_.lock();
    if (!state) return false;
    const auto ai = state->readCurrentConfiguration().ai;
    return ai.isEnabled && ai.hasAcknowledgedDataTransfer && !AIService::preflightError(ai);
}

void RulesPageModel::addGesture() {
    // Read once and captured by the answer handler, because it decides both the button order and
    // the meaning of an answer. Asking again after the alert could give another result and send
    // the user down the wrong road.
    const bool aiReady = isAIReady();
    std::vector<std::string> buttons;
    if (aiReady) {
        buttons = {L10n::tr("gestures.create.ai_guided"), L10n::tr("gestures.create.manual")};
    } else {
        buttons = {L10n::tr("gestures.create.manual"), L10n::tr("gestures.create.ai_guided")};
    }
    buttons.push_back(L10n::tr("gestures.create.from_click"));
    buttons.push_back(L10n::tr("gestures.modal.cancel"));
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    auto road = [weak, aiReady](int response) {
        auto self = weak.lock();
        if (!self) return;
        const bool first = response == firstButton;
        const bool second = response == firstButton + 1;
        // The AI road is the first button when AI is ready and the second when it is not. With
        // aiReady false, firstButton + 1 opens the wizard and firstButton opens the editor.
        // Teaching by click is the third in both orders, and Cancel, the fourth, matches no
        // branch.
        if ((first && aiReady) || (second && !aiReady)) {
            const auto* profile = self->selectedProfile();
            if (!profile) return;
            if (!self->services_.openAIWizard) return self->showUnavailable();
            self->services_.openAIWizard(*profile);
        } else if (first || second) {
            self->editRule(std::nullopt);
        } else if (response == firstButton + 2) {
            if (!self->services_.startClickTeach) return self->showUnavailable();
            self->services_.startClickTeach();
        }
    };
    // An installed chooser replaces the alert but receives the same buttons and handler, so it has
    // to answer with the same numbering from firstButton.
    if (presentCreateChooser) return presentCreateChooser(L10n::tr("gestures.create.title"), L10n::tr("gestures.create.info"), buttons, road);
    alert(static_cast<int>(Style::informational), L10n::tr("gestures.create.title"), L10n::tr("gestures.create.info"), buttons, road);
}

// ---- Batch mode ---------------------------------------------------------------------------------

void RulesPageModel::setBatchMode(bool on) {
    batchMode_ = on;
    changed();
}

// Leaving batch mode discards the ticks before the change is announced, so entering it again
// starts empty. setBatchMode alone does not touch the selection.
void RulesPageModel::toggleBatchMode() {
    if (batchMode_) selectedRuleIDs_.clear();
    setBatchMode(!batchMode_);
}

void RulesPageModel::setRuleSelected(const UUID& ruleID, bool selected) {
    if (selected) {
        selectedRuleIDs_.insert(ruleID);
    } else {
        selectedRuleIDs_.erase(ruleID);
    }
    changed();
}

// Ticks the rows that pass the current filters, not the whole profile, and adds them to ticks
// already present.
void RulesPageModel::selectAll() {
    for (const auto& row : filteredRules_) selectedRuleIDs_.insert(row.rule.id);
    changed();
}

void RulesPageModel::deselectAll() {
    selectedRuleIDs_.clear();
    changed();
}

// Collects copies of the ticked rules from the profile before asking. The later deletion works on
// that list, so ticks changed while the alert is open have no influence on it.
void RulesPageModel::performBatchDelete() {
    const auto* profile = selectedProfile();
    if (!profile || selectedRuleIDs_.empty()) return;
    std::vector<GestureRule> rules;
    for (const auto& rule : profile->rules) {
        if (selectedRuleIDs_.contains(rule.id)) rules.push_back(rule);
    }
    const UUID profileID = profile->id;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    alert(static_cast<int>(Style::warning), L10n::tr("gestures.batch.delete_confirm_title"),
          L10n::tr("gestures.batch.delete_confirm_message", selectedRuleIDs_.size()),
          {L10n::tr("gestures.delete.confirm.delete"), L10n::tr("gestures.modal.cancel")}, [weak, profileID, rules](int response) {
              auto self = weak.lock();
              if (self && response == firstButton) self->commitRuleDeletion(profileID, rules);
          });
}

void RulesPageModel::batchCopyToGlobal() {
    const auto* profile = selectedProfile();
    // Index 0 is refused along with an empty selection, so the copy starts from a profile further
    // down the list.
    if (selectedProfileIndex_ < 1 || !profile || selectedRuleIDs_.empty()) return;
    std::vector<GestureRule> toMerge;
    std::size_t menuBound = 0;
    // The selection is split in two stages so that the report can give a reason for what was left
    // out. With 2 bound menu commands, 1 swipe and 2 valid strokes ticked, menuBound becomes 2 and
    // toMerge 3; the stroke check then makes notStrokes 1 and leaves 2 to copy.
    for (const auto& rule : profile->rules) {
        if (!selectedRuleIDs_.contains(rule.id)) continue;
        if (isMenuBoundToApplication(rule)) {
            ++menuBound;
        } else {
            toMerge.push_back(rule);
        }
    }
    if (toMerge.empty() && menuBound == 0) return;
    // Reached when menu commands were the sole thing ticked, hence the specific message. A mix of
    // menu commands and swipes gets past this point and ends in the general "nothing" message
    // below.
    if (toMerge.empty()) {
        info(L10n::tr("gestures.copy_to_global.skip_menu_only_title"), L10n::tr("gestures.copy_to_global.skip_menu_only_msg"));
        return;
    }
    // The global profile takes mouse strokes only: a touchpad swipe or a chord is never copied, so
    // it is neither counted nor promised.
    const auto notStrokes = static_cast<std::size_t>(std::erase_if(toMerge, [](const GestureRule& rule) {
        return !rule.gestureType.isMouseStroke() || !GesturePattern::isValid(GesturePattern::normalized(rule.pattern));
    }));
    if (toMerge.empty()) {
        info(L10n::tr("gestures.merge.nothing_title"), L10n::tr("gestures.merge.nothing_msg"));
        return;
    }
    std::size_t overwrites = 0;
    if (auto state = appState_.lock()) {
        // The number shown in the question comes from the stored configuration, not the page's
        // copy, as that is what the edit will meet. It is a forecast; the success text uses the
        // count reported by the edit itself.
        const auto stored = state->readCurrentConfiguration();
        const AppProfile* global = nullptr;
        for (const auto& p : stored.profiles) {
            if (p.isGlobal()) {
                global = &p;
                break;
            }
        }
        for (const auto& rule : toMerge) {
            const auto n = GesturePattern::normalized(rule.pattern);
            if (global && std::any_of(global->rules.begin(), global->rules.end(),
                                      [&](const GestureRule& g) { return GesturePattern::normalized(g.pattern) == n; })) {
                ++overwrites;
            }
        }
    }
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    // Takes a plain yes or no, so the custom confirmation and the alert can share it. A refusal
    // ends here without a submit.
    auto proceed = [weak, toMerge, menuBound, notStrokes](bool go) {
        auto self = weak.lock();
        if (!self || !go) return;
        // What the stored edit copied, not what was handed to it.
        auto copied = std::make_shared<std::size_t>(0);
        self->submit(
            [] { return L10n::tr("gestures.batch.copy_to_global"); },
            [toMerge, copied](AppConfig& config) {
                // The count is assigned, not added, so running the transform again would not
                // double it. The shared pointer carries it to the callback, since transform and
                // callback are separate closures.
                const auto result = ConfigurationRuleEdits::copyRuleToProfile(toMerge, true, config);
                *copied = result.copied;
                return result.error;
            },
            [weak, copied, menuBound, notStrokes](bool saved) {
                auto again = weak.lock();
                if (!again || !saved) return;
                if (*copied == 0) return again->info(L10n::tr("gestures.merge.nothing_title"), L10n::tr("gestures.merge.nothing_msg"));
                std::string text = L10n::tr("gestures.merge.batch_success", *copied);
                if (menuBound > 0) text += L10n::tr("gestures.copy_to_global.skipped_menus_suffix_fmt", menuBound);
                if (notStrokes > 0) text += L10n::tr("gestures.merge.skipped_not_strokes_suffix_fmt", notStrokes);
                again->info(L10n::tr("gestures.merge.success_title"), text);
            });
    };
    // An installed confirmation takes over from the alert and receives the number of rules to
    // copy, the expected overwrites and the continuation.
    if (confirmBatchCopyToGlobal) return confirmBatchCopyToGlobal(toMerge.size(), overwrites, proceed);
    const bool overwriting = overwrites > 0;
    // Overwriting turns the question into a warning, which makes Cancel the default button in
    // alert. A copy that replaces nothing stays informational and keeps the normal default.
    alert(static_cast<int>(overwriting ? Style::warning : Style::informational), L10n::tr("gestures.batch.copy_confirm_title"),
          overwriting ? L10n::tr("gestures.batch.copy_confirm_overwrite_message", toMerge.size(), overwrites)
                      : L10n::tr("gestures.batch.copy_confirm_message", toMerge.size()),
          {L10n::tr("gestures.batch.copy_confirm_button"), L10n::tr("gestures.modal.cancel")},
          [proceed](int response) { proceed(response == firstButton); });
}

// ---- Starter packs ----------------------------------------------------------------------------

void RulesPageModel::enableStarterPack(const std::string& packID) {
    const auto* pack = StarterScenePack::find(packID);
    const auto* profile = selectedProfile();
    if (!pack || !profile) return;
    const auto factory = AppConfig::makeFactoryDefault();
    const auto appDefaults = profile->isGlobal() ? std::vector<GestureRule>{} : StarterScenePack::factoryAppRules(factory, profile->bundleIdentifier);
    const auto globalDefaults = StarterScenePack::factoryGlobalRules(factory);
    const UUID profileID = profile->id;
    const StarterScenePack chosen = *pack;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    submit(
        [chosen] { return L10n::tr("gestures.packs.btn_enable") + " · " + L10n::tr(chosen.titleKey); },
        [chosen, profileID, appDefaults, globalDefaults](AppConfig& config) {
            return chosen.apply(profileID, appDefaults, globalDefaults, config);
        },
        [weak, packID](bool saved) {
            auto self = weak.lock();
            if (!self || !saved) return;
            // After the save the list is narrowed to the pack just enabled. The other filters are
            // reset as in toggleScenePackFilter, but here without the switching off: enabling the
            // same pack twice keeps it shown.
            self->filters_ = RuleListFilters{};
            self->filters_.scenePackID = packID;
            self->reload();
        });
}

// Uses the pack's own practice rule if the profile offers one, else the first visible row. With
// neither, practice opens without a particular rule.
void RulesPageModel::practiceStarterPack(const std::string& packID) {
    const auto* pack = StarterScenePack::find(packID);
    const auto* profile = selectedProfile();
    if (!pack || !profile) return;
    auto rule = pack->practiceRule(*profile);
    if (!rule && !filteredRules_.empty()) rule = filteredRules_.front().rule;
    openPractice(rule);
}

// ---- Profiles -----------------------------------------------------------------------------------

void RulesPageModel::addProfile(const std::string& bundleIdentifier, const std::string& appName) {
    const auto selection = ApplicationSelection::validated(bundleIdentifier, appName);
    if (!selection) {
        alert(static_cast<int>(Style::warning), ConfigurationEditError::invalidApplication.localizedMessage(), {}, {L10n::tr("action.ok")}, {});
        return;
    }
    const auto& all = profiles();
    // Has to be determined before the edit, since after the save the profile exists either way. It
    // decides whether the menu wizard is offered at the end.
    const bool existed = std::any_of(all.begin(), all.end(),
                                     [&](const AppProfile& p) { return equalIgnoringCase(p.bundleIdentifier, selection->bundleIdentifier); });
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    const ApplicationSelection chosen = *selection;
    submit(
        [chosen] { return L10n::tr("gestures.profile.add.title") + " · " + chosen.name; },
        [chosen](AppConfig& config) { return ConfigurationRuleEdits::ensureAppProfile(chosen.bundleIdentifier, chosen.name, config); },
        [weak, chosen, existed](bool saved) {
            auto self = weak.lock();
            if (!self || !saved) return;
            const auto& now = self->profiles();
            for (std::size_t i = 0; i < now.size(); ++i) {
                if (now[i].bundleIdentifier == chosen.bundleIdentifier) {
                    self->selectedProfileIndex_ = static_cast<int>(i);
                    self->selectedProfileID_ = now[i].id;
                }
            }
            self->refreshProfiles(true);
            self->reload();
            if (existed) return;
            // The wizard opens for a newly added application profile that has no rules yet. Adding
            // an application that was already listed does not trigger it.
            if (const auto* added = self->selectedAppProfile(); added && added->rules.empty()) self->openMenuBatchWizard();
        });
}

// The global profile can't be deleted and gets an explanation instead. For the others a full copy
// of the profile is kept from the moment of the question, and the edit receives that copy and not
// the profile selected when the answer arrives.
void RulesPageModel::removeSelectedProfile() {
    const auto* profile = selectedProfile();
    if (!profile) return;
    if (profile->isGlobal()) {
        alert(static_cast<int>(Style::informational), L10n::tr("gestures.profile.delete.global"), {}, {L10n::tr("action.ok")}, {});
        return;
    }
    const AppProfile seen = *profile;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    alert(static_cast<int>(Style::warning), L10n::tr("gestures.profile.delete.title"),
          L10n::tr("gestures.profile.delete.message", seen.displayName()),
          {L10n::tr("gestures.delete.confirm.delete"), L10n::tr("gestures.modal.cancel")}, [weak, seen](int response) {
              auto self = weak.lock();
              if (!self || response != firstButton) return;
              self->submit(
                  [seen] { return L10n::tr("gestures.profile.delete.title") + " · " + seen.displayName(); },
                  [seen](AppConfig& config) { return ConfigurationRuleEdits::deleteProfile(seen, config); },
                  [weak](bool saved) {
                      auto again = weak.lock();
                      if (!again || !saved) return;
                      again->selectedProfileIndex_ = 0;
                      // With false the index set above decides and the ID is taken from it, so the
                      // page moves to the first profile of the list.
                      again->refreshProfiles(false);
                      again->reload();
                  });
          });
}

// ---- Templates and maintenance ------------------------------------------------------------------

bool RulesPageModel::hasTemplatesForSelectedProfile() const {
    const auto* profile = selectedProfile();
    if (!profile) {
        AppProfile global;
        global.bundleIdentifier = "*";
        return !TemplateImport::templatesFor(global).empty();
    }
    return !TemplateImport::templatesFor(*profile).empty();
}

// Undo is offered while the import's target is selected and its rules still equal the ones
// recorded after the import. One later edit to a rule of that profile is enough to withdraw it.
bool RulesPageModel::canUndoLastTemplateImport() const {
    const auto* profile = selectedAppProfile();
    return lastImport_ && profile && profile->id == lastImport_->profileID && profile->rules == lastImport_->after;
}

std::vector<TemplateImportRow> RulesPageModel::templateRows() const {
    const auto* profile = selectedProfile();
    if (!profile) return {};
    return TemplateImport::analyze(TemplateImport::templatesFor(*profile), *profile, profiles());
}

// seenRules are the rules the caller had in view; they go to the edit and later form the "before"
// side of the undo record. done may be empty, and is called with false at once when there is no
// profile or nothing to import.
void RulesPageModel::importTemplates(const std::vector<GestureRule>& templates, const std::vector<GestureRule>& seenRules,
                                     std::function<void(bool)> done) {
    const auto* profile = selectedProfile();
    if (!profile || templates.empty()) {
        if (done) done(false);
        return;
    }
    const UUID profileID = profile->id;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    submit(
        [named = *profile] { return L10n::tr("gestures.template.import") + " · " + named.displayName(); },
        [templates, profileID, seenRules](AppConfig& config) { return ConfigurationRuleEdits::importRules(templates, profileID, seenRules, config); },
        [weak, profileID, seenRules, done](bool saved) {
            if (auto self = weak.lock(); self && saved) {
                if (auto state = self->appState_.lock()) {
                    // The "after" side is read from the stored configuration, so it reflects what
                    // was really saved. If no record comes back, an earlier one is kept.
                    if (auto record = TemplateImport::recordAfterImport(profileID, seenRules, state->readCurrentConfiguration())) {
                        self->lastImport_ = std::move(record);
                    }
                }
                self->changed();
            }
            if (done) done(saved);
        });
}

// Works on a profile given by ID, which need not be the selected one, and checks it against the
// stored configuration. done must hold a function here, as it is called without a test. An empty
// rule list counts as saved and submits nothing, while a missing or global target is rejected.
void RulesPageModel::addMenuBatchRules(const UUID& profileID, const std::vector<GestureRule>& rules,
                                       std::function<void(ConfigurationCommitResult)> done) {
    auto state = appState_.lock();
    if (!state) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
    const AppConfig stored = state->readCurrentConfiguration();
    const auto profile = std::find_if(stored.profiles.begin(), stored.profiles.end(), [&](const AppProfile& p) { return p.id == profileID; });
    if (profile == stored.profiles.end() || profile->isGlobal()) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
    if (rules.empty()) return done(ConfigurationCommitResult::saved());
    // Copied because profile points into the local stored configuration, which ends with this
    // call, long before the save is reported.
    const std::vector<GestureRule> seen = profile->rules;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    submit(
        [named = *profile] { return L10n::tr("menu_wizard.menu_item") + " · " + named.displayName(); },
        [rules, profileID, seen](AppConfig& config) { return ConfigurationRuleEdits::importRules(rules, profileID, seen, config); },
        [weak, profileID, seen, done](bool saved) {
            auto self = weak.lock();
            if (!self) return done(saved ? ConfigurationCommitResult::saved() : ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
            if (!saved) {
                // Passes on the session's own message for this edit, which submit has just
                // recorded, and falls back to the general persistence error if there was none.
                const std::string message = self->lastFailure_.value_or(ConfigurationEditError::persistenceFailed.localizedMessage());
                return done(ConfigurationCommitResult::rejected(ConfigurationEditError::prerequisiteFailed(message)));
            }
            if (auto state = self->appState_.lock()) {
                if (auto record = TemplateImport::recordAfterImport(profileID, seen, state->readCurrentConfiguration())) self->lastImport_ = std::move(record);
            }
            self->changed();
            done(ConfigurationCommitResult::saved());
        });
}

// Requires that the recorded profile is the selected one. A copy of the record goes into the edit,
// and lastImport_ is cleared after a successful save, so a failed undo can be tried again.
void RulesPageModel::undoLastBatchImport(std::function<void(bool)> done) {
    const auto* profile = selectedProfile();
    if (!lastImport_ || !profile || profile->id != lastImport_->profileID) {
        if (done) done(false);
        return;
    }
    const BatchImportRecord record = *lastImport_;
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    submit(
        [] { return L10n::tr("menu_wizard.menu_undo"); }, [record](AppConfig& config) { return TemplateImport::undo(record, config); },
        [weak, done](bool saved) {
            if (auto self = weak.lock(); self && saved) {
                self->lastImport_.reset();
                self->changed();
            }
            if (done) done(saved);
        });
}

void RulesPageModel::disableRecommendedRules() {
    std::unordered_set<UUID> all;
    for (const auto& r : recommendations_) all.insert(r.rule.id);
    disableRecommendedRules(all);
}

// Acts on the overlap of the chosen IDs and the current advice. With A, B and X chosen and A, B
// and C recommended, A and B are disabled: X is no longer advised and C was not ticked. The
// recommended rules go along as the version the advice was based on.
void RulesPageModel::disableRecommendedRules(const std::unordered_set<UUID>& chosen) {
    const auto* profile = selectedProfile();
    if (recommendations_.empty() || !profile) return;
    const UUID profileID = profile->id;
    std::unordered_set<UUID> ids;
    std::vector<GestureRule> seen;
    for (const auto& r : recommendations_) {
        if (!chosen.contains(r.rule.id)) continue;
        ids.insert(r.rule.id);
        seen.push_back(r.rule);
    }
    if (ids.empty()) return;
    submit([count = ids.size()] { return L10n::tr("optimizer.modal.disable_selected", count); }, [profileID, ids, seen](AppConfig& config) {
        return ConfigurationRuleEdits::setRulesEnabled(false, profileID, ids, seen, config);
    });
}

void RulesPageModel::openShortcutAssistant(const std::string& query) {
    const auto* profile = selectedProfile();
    if (!profile) return;
    if (!services_.openShortcutAssistant) return showUnavailable();
    services_.openShortcutAssistant(query, *profile);
}

// Offers the clean-up advice if there is some; otherwise an insight, if present, opens the
// shortcut assistant with its query. With neither, nothing happens.
void RulesPageModel::showOptimizer() {
    if (recommendations_.empty()) {
        if (behaviorInsight_) openShortcutAssistant(behaviorInsight_->query);
        return;
    }
    // Filled in the same order as recommendations_, one text per entry, because both the custom
    // view and the list below pair them by position.
    std::vector<std::string> reasons;
    for (const auto& r : recommendations_) reasons.push_back(RuleCardContent::usageText(r.rule, recommendations_, usage_));
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    if (presentOptimizer) {
        presentOptimizer(recommendations_, reasons, [weak](const std::unordered_set<UUID>& ticked) {
            if (auto self = weak.lock()) self->disableRecommendedRules(ticked);
        });
        return;
    }
    std::string list;
    for (std::size_t i = 0; i < recommendations_.size(); ++i) {
        const auto& rule = recommendations_[i].rule;
        list += "• " + GesturePattern::displayArrows(rule.pattern) + "  " + rule.localizedName() + " (" + reasons[i] + ")\n";
    }
    alert(static_cast<int>(Style::informational), L10n::tr("optimizer.modal.title"), L10n::tr("optimizer.modal.info") + "\n\n" + list,
          {L10n::tr("optimizer.modal.disable_selected", recommendations_.size()), L10n::tr("optimizer.modal.dismiss")}, [weak](int response) {
              auto self = weak.lock();
              if (self && response == firstButton) self->disableRecommendedRules();
          });
}

void RulesPageModel::resetDefaults() {
    std::weak_ptr<RulesPageModel> weak = weak_from_this();
    alert(static_cast<int>(Style::warning), L10n::tr("gestures.reset.confirm.title"), L10n::tr("gestures.reset.confirm.message"),
          {L10n::tr("gestures.reset.confirm.reset"), L10n::tr("gestures.modal.cancel")}, [weak](int response) {
              auto self = weak.lock();
              if (!self || response != firstButton) return;
              // The key is loaded when the stored AI settings hold neither a credential reference
              // nor a key of their own. In the other cases it stays empty, and resetToDefaults is
              // told so. Loading happens after the confirmation, so cancelling does not touch it.
              std::optional<std::string> key;
              if (auto state = self->appState_.lock(); state && state->configuration().loadAPIKey) {
                  const auto stored = state->readCurrentConfiguration();
                  if (!stored.ai.credentialReference && stored.ai.apiKey.empty()) key = state->configuration().loadAPIKey();
              }
              self->submit(
                  [] { return L10n::tr("gestures.btn.reset"); },
                  [key](AppConfig& config) {
                      ConfigurationRuleEdits::resetToDefaults(config, key);
                      return std::optional<ConfigurationEditError>{};
                  },
                  [weak](bool saved) {
                      auto again = weak.lock();
                      if (!again || !saved) return;
                      again->refreshProfiles(false);
                      again->reload();
                  });
          });
}

// Needs an application profile; for the global profile it returns without a message, which is why
// the menu entry is disabled there.
void RulesPageModel::openMenuBatchWizard() {
    const auto* profile = selectedAppProfile();
    if (!profile) return;
    if (!services_.openMenuBatchWizard) return showUnavailable();
    services_.openMenuBatchWizard(*profile);
}

// ---- Menus and empty state -------------------------------------------------------------------

std::vector<RulesPageModel::MenuItem> RulesPageModel::moreActionsMenu() const {
    using A = MenuItem::Action;
    std::vector<MenuItem> items;
    items.push_back({A::batch, batchMode_ ? "gestures.batch.exit" : "gestures.batch.manage", "checklist", true});
    // Menus belong to one application: the global profile has none to pick from.
    const bool hasApp = selectedAppProfile() != nullptr;
    items.push_back({A::menuWizard, "menu_wizard.menu_item", "list.bullet.rectangle", hasApp, hasApp ? "" : "menu_wizard.menu_item.needs_app"});
    items.push_back({A::importTemplate, "gestures.template.import", "square.and.arrow.down", hasTemplatesForSelectedProfile()});
    const auto* exportable = selectedProfileOrFirst();
    items.push_back({A::exportPack, "gestures.fenropack.export_menu", "square.and.arrow.up", exportable && !exportable->rules.empty()});
    // Unlike the other entries, which stay in the menu greyed out, undo is left out entirely while
    // it does not apply.
    if (canUndoLastTemplateImport()) items.push_back({A::undoImport, "menu_wizard.menu_undo", "arrow.uturn.backward", true});
    items.push_back({A::separator, {}, {}, true});
    items.push_back({A::resetDefaults, "gestures.btn.reset", "arrow.counterclockwise", true});
    return items;
}

// Stays invisible when no profile is selected or rows are shown. An empty list is then explained
// in one of two ways: filters hid the rules, or the profile has none. Just the second offers ways
// to add one.
RulesPageModel::EmptyState RulesPageModel::emptyState() const {
    EmptyState state;
    if (!selectedProfile() || !filteredRules_.empty()) return state;
    state.visible = true;
    if (profileHasListableRules_) {
        state.titleKey = "gestures.empty.no_results";
        state.subtitleKey = "gestures.empty.no_results.subtitle";
        return state;
    }
    state.titleKey = "gestures.empty.title";
    state.subtitleKey = "gestures.empty.subtitle";
    state.showAdd = true;
    // The menu wizard and the hint at the global rules make sense for an application profile, so
    // both depend on the same condition.
    state.showMenuWizard = state.showGlobal = selectedAppProfile() != nullptr;
    return state;
}

} // namespace morvane::app
