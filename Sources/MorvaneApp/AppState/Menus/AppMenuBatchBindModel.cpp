/*
 * Runs a sheet that binds many menu commands of one application to mouse strokes in one go. A
 * loaded catalog is ranked by a base score and personal use, the best harmless commands are ticked
 * once, each ticked command is given a free stroke, and a commit hands the resulting rules to the
 * owner. The tick order, the set of ticked identifiers, the chosen strokes and the assigned
 * strokes must agree, so a change to the ticks reallocates or clears the strokes before listeners
 * are told. Loading, launching and committing answer later through weak pointers, and a load
 * generation drops answers that a newer load has replaced.
 */
#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/Clock.hpp"

#include <algorithm>
#include <unordered_set>

namespace morvane::app {

namespace {

// The first profile whose identifier matches, ignoring case, is used. The pointer leads into
// `config`, so it must not be kept longer than that configuration.
const AppProfile* targetProfile(const AppConfig& config, const std::string& bundleId) {
    for (const auto& profile : config.profiles) {
        if (ExclusionText::equalsIgnoringCase(profile.bundleIdentifier, bundleId)) return &profile;
    }
    return nullptr;
}

// A close command is never ticked on its own, whatever it closes: an unexpected stroke that closes
// a window or a tab loses the person's work as surely as a delete.
bool closesSomething(const std::string& title) {
    // With cleaned titles, "close all", "force close" and "reopen closed tab" all match, while
    // "disclose" does not because no space precedes the word.
    const std::string c = AppMenuCommandCatalog::cleanMenuTitleForMatching(title);
    if (c == "close" || c.starts_with("close ") || c.find(" close") != std::string::npos) return true;
    // These words are looked for anywhere in the title, since such titles need not separate words
    // with spaces.
    for (std::string_view word : {"关闭", "關閉", "閉じる"}) {
        if (c.find(word) != std::string::npos) return true;
    }
    return false;
}

// A new key starts at 0 and a value only ever raises it: 90 followed by 60 stays 90. Repeated
// evidence for one command therefore does not add up.
void keepLarger(PersonalBoostMap& map, const std::string& key, std::int64_t value) {
    auto& slot = map[key];
    slot = std::max(slot, value);
}

} // namespace

// The last reserve for `reallocateStrokes`, tried after the allocator and its candidate pool have
// nothing free.
const std::array<std::string, 8>& AppMenuBatchBindModel::extendedFallbackPatterns() {
    static const std::array<std::string, 8> patterns = {"LRLR", "RLRL", "UDUD", "DUDU", "URDL", "ULDR", "DRUL", "DLUR"};
    return patterns;
}

// Key code 8 with mask 256 gives "sc|8|256". The "sc|" and "title|" prefixes let shortcuts and
// titles share one map without clashing.
std::string AppMenuBatchBindModel::shortcutBoostKey(const CanonicalShortcutKey& key) {
    return "sc|" + std::to_string(key.keyCode) + "|" + std::to_string(key.modifierMask);
}

std::string AppMenuBatchBindModel::titleBoostKey(const std::string& cleanedTitle) { return "title|" + cleanedTitle; }

// Learned shortcuts and recorded clicks feed the same map, and the stronger of the two wins for
// each key. An empty host gives an empty map, which leaves ranking to the base scores alone.
PersonalBoostMap AppMenuBatchBindModel::buildPersonalUsageBoostMap(const std::string& canonicalHost,
                                                                   const std::vector<ShortcutLearningAggregate>& aggregates,
                                                                   const std::vector<ShortcutMiningRecord>& clicks) {
    PersonalBoostMap map;
    if (canonicalHost.empty()) return map;
    const std::string host = ExclusionText::lowercased(canonicalHost);
    for (const auto& a : aggregates) {
        if (ExclusionText::lowercased(a.canonicalHostId) != host) continue;
        // One observation gives 18, raised to 25; ten give 180; seventeen give 306, cut to 300.
        const std::int64_t boost = std::clamp<std::int64_t>(a.observedCount * 18, 25, 300);
        keepLarger(map, shortcutBoostKey({a.keyCode, a.modifierMask}), boost);
        const std::string title = AppMenuCommandCatalog::cleanMenuTitleForMatching(a.title);
        // Without this test all untitled records would share the bare "title|" key and mix their
        // boosts.
        if (!title.empty()) keepLarger(map, titleBoostKey(title), boost);
    }
    std::size_t taken = 0;
    for (const auto& r : clicks) {
        // The count goes up before the host is compared, so records of other applications use up
        // the 200 places too.
        if (++taken > 200) break;
        if (ExclusionText::lowercased(r.canonicalBundleId) != host) continue;
        // One click gives 20, raised to 30; ten give 200; fifteen give 300, cut to 280. The
        // ceiling is a little below the 300 that learned shortcuts can reach.
        const std::int64_t boost = std::clamp<std::int64_t>(r.clickCount * 20, 30, 280);
        // Both halves of the shortcut are needed to form a key. A record lacking either still
        // counts through its title below.
        if (r.keyCode && r.modifierMask) {
            keepLarger(map, shortcutBoostKey({static_cast<std::uint16_t>(*r.keyCode), static_cast<std::uint32_t>(*r.modifierMask)}), boost);
        }
        const std::string title = AppMenuCommandCatalog::cleanMenuTitleForMatching(r.title);
        if (!title.empty()) keepLarger(map, titleBoostKey(title), boost);
    }
    return map;
}

PersonalBoostMap AppMenuBatchBindModel::loadPersonalUsageBoostMap(const std::string& canonicalHost) {
    if (canonicalHost.empty()) return {};
    const double now = platform::clock().wall();
    auto aggregates = ShortcutLearningStore::shared().fetchAggregates(30, std::nullopt, std::nullopt, now);
    // The 200 most clicked records that are not noise: rows kept from before the noise rule still
    // sit in the table and take no place.
    constexpr int clickLimit = 200;
    // The builder stops after 200 records on its own account, so raising `clickLimit` alone would
    // not bring more clicks into the map.
    return buildPersonalUsageBoostMap(canonicalHost, aggregates,
                                      ClickCoachStore::shared().getMiningRecords(MiningRecordFilter::all, false, clickLimit));
}

// Takes the larger of the shortcut's and the title's boost, not their sum: 180 by shortcut and 60
// by title give 180. An entry found under neither key gets 0.
std::int64_t AppMenuBatchBindModel::personalUsageBoost(const AppMenuItemEntry& entry, const PersonalBoostMap& map) {
    std::int64_t boost = 0;
    if (entry.shortcutKey) {
        if (const auto it = map.find(shortcutBoostKey(*entry.shortcutKey)); it != map.end() && it->second >= 1) boost = it->second;
    }
    const std::string title = AppMenuCommandCatalog::cleanMenuTitleForMatching(entry.title);
    if (!title.empty()) {
        if (const auto it = map.find(titleBoostKey(title)); it != map.end()) boost = std::max(boost, it->second);
    }
    return boost;
}

// Rules are tried in their stored order and the first match gives the trigger. A menu rule matches
// on its whole cleaned path, a shortcut rule on the canonical key, so a command counts as bound
// even when the rule presses its shortcut instead of choosing the menu item.
std::optional<std::string> AppMenuBatchBindModel::existingBoundTrigger(const AppMenuItemEntry& entry, const std::vector<GestureRule>& rules) {
    std::vector<std::string> path;
    for (const auto& c : entry.menuPath) path.push_back(AppMenuCommandCatalog::cleanMenuTitleForMatching(c));
    for (const auto& rule : rules) {
        if (const auto* menu = rule.action.as<ActionModel::MenuBarItem>()) {
            // An entry without a path can match only through its shortcut. Equal lengths also keep
            // the indexing below within both paths.
            if (path.empty() || menu->command.menuPath.size() != path.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < path.size() && same; ++i) {
                same = AppMenuCommandCatalog::cleanMenuTitleForMatching(menu->command.menuPath[i]) == path[i];
            }
            if (same) return rule.gestureType.compactTrigger();
        } else if (const auto* shortcut = rule.action.as<ActionModel::Shortcut>()) {
            if (entry.shortcutKey && CanonicalShortcutKey(shortcut->shortcut) == *entry.shortcutKey) return rule.gestureType.compactTrigger();
        }
    }
    return std::nullopt;
}

// Puts unbound commands before bound ones, then higher scores first, then catalog order.
std::vector<RankedMenuCandidate> AppMenuBatchBindModel::rankCandidates(const AppMenuFullCatalog& catalog, const std::vector<GestureRule>& rules,
                                                                       const PersonalBoostMap& boostMap) {
    struct Placed {
        RankedMenuCandidate candidate;
        std::size_t position;
    };
    std::vector<Placed> placed;
    placed.reserve(catalog.entries.size());
    for (std::size_t i = 0; i < catalog.entries.size(); ++i) {
        const auto& entry = catalog.entries[i];
        RankedMenuCandidate c;
        c.entry = entry;
        const std::int64_t boost = personalUsageBoost(entry, boostMap);
        const int base = AppMenuCommandCatalog::productivityBaseScore(entry);
        const bool destructive = AppMenuCommandCatalog::isDestructiveOrBlockedForAutoPreselect(entry.menuPath, entry.title);
        c.score = base + boost;
        c.isFrequentlyUsed = boost > 0;
        // The base score is tested, not the total. A command with base 0 and boost 300 ranks high
        // through use but is still left for the person to tick.
        c.isSafeForAutoPreselect = !destructive && !closesSomething(entry.title) && base > 0;
        c.existingBoundTrigger = existingBoundTrigger(entry, rules);
        placed.push_back({std::move(c), i});
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.candidate.isAlreadyBound() != b.candidate.isAlreadyBound()) return !a.candidate.isAlreadyBound();
        if (a.candidate.score != b.candidate.score) return a.candidate.score > b.candidate.score;
        // `std::sort` does not keep equal elements in order, so the catalog position settles ties
        // and repeated loads rank alike.
        return a.position < b.position;
    });
    std::vector<RankedMenuCandidate> out;
    out.reserve(placed.size());
    for (auto& p : placed) out.push_back(std::move(p.candidate));
    return out;
}

// Expects the list best first, since it takes commands from the front until the limit is reached.
// The result's order becomes the tick order, and with it the order in which strokes are handed
// out.
std::vector<std::string> AppMenuBatchBindModel::recommendedEntryIDs(const std::vector<RankedMenuCandidate>& ranked) {
    std::vector<std::string> ids;
    std::unordered_set<CanonicalShortcutKey> keys;
    std::unordered_set<std::string> titles;
    for (const auto& c : ranked) {
        if (ids.size() >= maxAutoPreselectCount) break;
        if (c.isAlreadyBound() || !c.isSafeForAutoPreselect) continue;
        // Of several commands with the same shortcut only the best ranked is taken. Commands
        // without a shortcut pass on to the title test.
        if (c.entry.shortcutKey && !keys.insert(*c.entry.shortcutKey).second) continue;
        const std::string title = AppMenuCommandCatalog::cleanMenuTitleForMatching(c.entry.title);
        // The same title in two menus is recommended once, and a title that cleans to nothing is
        // not recommended.
        if (title.empty() || !titles.insert(title).second) continue;
        ids.push_back(c.entry.entryID);
    }
    return ids;
}

// ---- The sheet's state ------------------------------------------------------------------------

std::shared_ptr<AppMenuBatchBindModel> AppMenuBatchBindModel::create(Options options) {
    // The model must be owned by a shared pointer: the load, launch and commit callbacks use
    // `weak_from_this`, which would otherwise be empty and make them return without doing
    // anything.
    return std::shared_ptr<AppMenuBatchBindModel>(new AppMenuBatchBindModel(std::move(options)));
}

AppMenuBatchBindModel::AppMenuBatchBindModel(Options options) : options_(std::move(options)) {
    // Trimming comes first because the name lookup and later comparisons with the identifier use
    // the trimmed text.
    options_.targetBundleId = UnicodeText::trimmed(options_.targetBundleId);
    options_.targetAppName = UnicodeText::trimmed(options_.targetAppName);
    // Named as the desktop shows the application, not by its identifier.
    options_.targetAppName = shownApplicationName(options_.targetBundleId, options_.targetAppName);
    options_.operations = options_.operations.withDefaults();
    // With both providers filled in here, the other methods call them without testing for an empty
    // function.
    if (!options_.personalBoostProvider) options_.personalBoostProvider = &AppMenuBatchBindModel::loadPersonalUsageBoostMap;
    if (!options_.currentConfigProvider) options_.currentConfigProvider = [] { return AppConfig{}; };
}

// The listener runs inside this call and may read the model at once, so callers finish their state
// changes first.
void AppMenuBatchBindModel::changed() {
    if (onChange) onChange();
}

AppMenuStatePresentation AppMenuBatchBindModel::statePresentation() const {
    // A loaded catalog needs a message only when the filter leaves no rows, hence the no-match
    // text.
    if (viewState_.kind == AppMenuLoadKind::loaded) return appMenuNoMatchPresentation();
    return appMenuStatePresentation(viewState_.kind, options_.targetAppName, true);
}

void AppMenuBatchBindModel::presented() {
    // Only the first presentation starts a load; showing the sheet again keeps what has been
    // loaded and ticked.
    if (viewState_.kind == AppMenuLoadKind::idle) reloadMenuCatalog(false);
}

void AppMenuBatchBindModel::reloadMenuCatalog(bool forceRefresh) {
    // A blank or "*" target is shown as an empty menu without asking the loader.
    if (options_.targetBundleId.empty() || options_.targetBundleId == "*") {
        applyViewState({AppMenuLoadKind::emptyMenu, std::nullopt, false});
        return;
    }
    // If loads 1 and 2 are both under way and the answer to 1 arrives last, it finds generation 2
    // and is dropped instead of overwriting the newer catalog.
    const std::uint64_t generation = ++loadGeneration_;
    errorText_.clear();
    applyViewState({AppMenuLoadKind::loading, std::nullopt, false});
    std::weak_ptr<AppMenuBatchBindModel> weak = weak_from_this();
    options_.operations.menuLoader(options_.targetBundleId, options_.targetAppName, forceRefresh, [weak, generation](FullMenuLoadOutcome outcome) {
        // The weak pointer is locked inside this block and not in the loader's callback, so the
        // model is touched only where `perform` runs the work.
        MainActorSafety::perform([weak, generation, outcome = std::move(outcome)] {
            auto self = weak.lock();
            if (!self || self->loadGeneration_ != generation) return;
            using K = FullMenuLoadOutcome::Kind;
            switch (outcome.kind) {
                case K::live:
                case K::offlineSnapshot:
                    // A live or offline outcome may still come without a catalog; it is then shown
                    // as an empty menu.
                    if (outcome.catalog) {
                        self->applyLoadedCatalog(*outcome.catalog, outcome.kind == K::offlineSnapshot);
                    } else {
                        self->applyViewState({AppMenuLoadKind::emptyMenu, std::nullopt, false});
                    }
                    break;
                case K::appNotRunning: self->applyViewState({AppMenuLoadKind::appNotRunning, std::nullopt, false}); break;
                case K::empty: self->applyViewState({AppMenuLoadKind::emptyMenu, std::nullopt, false}); break;
                case K::permissionDenied: self->applyViewState({AppMenuLoadKind::permissionDenied, std::nullopt, false}); break;
            }
        });
    });
}

// The order matters: rank first, prune the ticks against the new ranking, allocate strokes for
// what remains, and change the view state last, because that step filters the ranked rows and
// notifies the listener.
void AppMenuBatchBindModel::applyLoadedCatalog(const AppMenuFullCatalog& catalog, bool isOfflineSnapshot) {
    const AppConfig config = options_.currentConfigProvider();
    std::vector<GestureRule> rules;
    if (const auto* profile = targetProfile(config, options_.targetBundleId)) rules = profile->rules;
    // Usage is looked up under the catalog's canonical host, while the rules come from the
    // target's own profile; the two identifiers can differ.
    const PersonalBoostMap boosts = options_.personalBoostProvider(catalog.canonicalHostBundleId);
    entriesByID_.clear();
    for (const auto& entry : catalog.entries) entriesByID_[entry.entryID] = entry;
    allRankedCandidates_ = rankCandidates(catalog, rules, boosts);
    // What was ticked before stays ticked while its command exists and is still unbound.
    std::set<std::string> available;
    for (const auto& c : allRankedCandidates_) {
        if (!c.isAlreadyBound()) available.insert(c.entry.entryID);
    }
    std::erase_if(selectedOrderedIDs_, [&](const std::string& id) { return !available.contains(id); });
    selectedIDSet_ = {selectedOrderedIDs_.begin(), selectedOrderedIDs_.end()};
    // A stroke chosen by hand goes with its tick, so a command that returns in a later catalog
    // starts without it.
    std::erase_if(customAssignedPatterns_, [&](const auto& kv) { return !selectedIDSet_.contains(kv.first); });
    // The flag is set even when ticks already exist, so recommendations are considered once for
    // the model. A later reload does not tick again what the person has cleared.
    if (!hasAppliedInitialPreselection_) {
        hasAppliedInitialPreselection_ = true;
        if (selectedOrderedIDs_.empty()) {
            selectedOrderedIDs_ = recommendedEntryIDs(allRankedCandidates_);
            selectedIDSet_ = {selectedOrderedIDs_.begin(), selectedOrderedIDs_.end()};
        }
    }
    reallocateStrokes();
    applyViewState({AppMenuLoadKind::loaded, catalog, isOfflineSnapshot});
}

void AppMenuBatchBindModel::applyViewState(ViewState state) {
    viewState_ = std::move(state);
    if (viewState_.kind != AppMenuLoadKind::loaded) {
        // Only the visible rows are emptied. The ranked list, ticks and strokes stay, which lets a
        // reload carry the ticks over.
        filteredCandidates_.clear();
        changed();
        return;
    }
    // `applyFilter` notifies the listener itself, so no second call is needed here.
    applyFilter();
}

void AppMenuBatchBindModel::applyFilter() {
    // While nothing is loaded, a new query or scope is merely stored; it takes effect when the
    // catalog arrives.
    if (viewState_.kind != AppMenuLoadKind::loaded || !viewState_.catalog) return;
    std::unordered_set<std::string> matching;
    // The catalog's filter decides only which entries match. The rows keep the ranked order of
    // `allRankedCandidates_`.
    for (const auto& entry : viewState_.catalog->filter(searchQuery_, currentScope_)) matching.insert(entry.entryID);
    filteredCandidates_.clear();
    for (const auto& c : allRankedCandidates_) {
        if (matching.contains(c.entry.entryID)) filteredCandidates_.push_back(c);
    }
    changed();
}

void AppMenuBatchBindModel::statePrimaryClicked() {
    if (viewState_.kind == AppMenuLoadKind::permissionDenied) {
        if (options_.operations.openAccessibilitySettings) options_.operations.openAccessibilitySettings();
        return;
    }
    if (viewState_.kind != AppMenuLoadKind::appNotRunning) return;
    // Leaving the not-running state before the launch also makes a second click return at the test
    // above, so the application is not launched twice.
    applyViewState({AppMenuLoadKind::loading, std::nullopt, false});
    std::weak_ptr<AppMenuBatchBindModel> weak = weak_from_this();
    options_.operations.appLauncher(options_.targetBundleId, [weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        if (ok) {
            // The refresh is forced after a successful launch, asking the loader for a fresh read
            // of the application that has just started.
            self->reloadMenuCatalog(true);
        } else {
            self->applyViewState({AppMenuLoadKind::appNotRunning, std::nullopt, false});
        }
    });
}

void AppMenuBatchBindModel::setSearchQuery(const std::string& query) {
    searchQuery_ = query;
    applyFilter();
}

void AppMenuBatchBindModel::selectFilterScope(AppMenuFullCatalog::FilterScope scope) {
    currentScope_ = scope;
    applyFilter();
}

// Counts ticked commands that hold a stroke. With five ticked and strokes free for only four, the
// summary and the commit button show 4.
std::size_t AppMenuBatchBindModel::readyCount() const {
    return std::size_t(std::count_if(selectedOrderedIDs_.begin(), selectedOrderedIDs_.end(),
                                     [&](const std::string& id) { return assignedPatterns_.contains(id); }));
}

std::string AppMenuBatchBindModel::summaryText() const {
    const std::size_t n = readyCount();
    return n > 0 ? L10n::tr("menu_wizard.summary.selected_fmt", int(n)) : L10n::tr("menu_wizard.summary.none_selected");
}

std::string AppMenuBatchBindModel::commitTitle() const { return L10n::tr("menu_wizard.btn.commit_fmt", int(readyCount())); }

// The pointer leads into `allRankedCandidates_` and is no longer valid once another catalog is
// applied.
const RankedMenuCandidate* AppMenuBatchBindModel::candidate(const std::string& entryID) const {
    for (const auto& c : allRankedCandidates_) {
        if (c.entry.entryID == entryID) return &c;
    }
    return nullptr;
}

std::set<std::string> AppMenuBatchBindModel::occupiedPatterns(const AppConfig& config) const {
    std::set<std::string> occupied;
    if (const auto* profile = targetProfile(config, options_.targetBundleId)) {
        for (const auto& rule : profile->rules) {
            // Other kinds of gesture do not compete for stroke patterns. Patterns are normalized
            // because the candidates compared with them are normalized too.
            if (rule.gestureType.isMouseStroke()) occupied.insert(GesturePattern::normalized(rule.pattern));
        }
    }
    return occupied;
}

// Rebuilds all assignments from nothing in two passes. Strokes chosen by hand are placed first, so
// an automatic one cannot take them; the rest are then filled in tick order. An automatic stroke
// may therefore change when another command is ticked, unticked or given a stroke.
void AppMenuBatchBindModel::reallocateStrokes() {
    const AppConfig config = options_.currentConfigProvider();
    const auto occupied = occupiedPatterns(config);
    std::map<std::string, std::string> result;
    std::set<std::string> used;
    auto isFree = [&](const std::string& p) { return !occupied.contains(p) && !used.contains(p); };
    for (const auto& id : selectedOrderedIDs_) {
        const auto custom = customAssignedPatterns_.find(id);
        if (custom == customAssignedPatterns_.end()) continue;
        if (isFree(custom->second)) {
            result[id] = custom->second;
            used.insert(custom->second);
        } else {
            // A chosen stroke that a rule or an earlier ticked command already holds is forgotten,
            // and the second pass gives this command an automatic one.
            customAssignedPatterns_.erase(custom);
        }
    }
    for (const auto& id : selectedOrderedIDs_) {
        if (result.contains(id)) continue;
        std::optional<std::string> chosen;
        // `used` grows with each assignment, so the allocator is told of strokes handed out in
        // this run that the configuration does not contain yet.
        if (const auto allocated = SmartStrokeAllocator::allocate(options_.targetBundleId, config, used)) {
            const std::string p = GesturePattern::normalized(allocated->primaryPattern);
            // The suggestion is checked again in normalized form, as that is the form the occupied
            // and used sets hold.
            if (isFree(p)) chosen = p;
        }
        if (!chosen) {
            for (const auto& p : SmartStrokeAllocator::candidatePool()) {
                if (isFree(p)) {
                    chosen = p;
                    break;
                }
            }
        }
        if (!chosen) {
            for (const auto& p : extendedFallbackPatterns()) {
                if (isFree(p)) {
                    chosen = p;
                    break;
                }
            }
        }
        // With every source exhausted the command stays ticked but has no stroke. `readyCount` and
        // `buildSelectedRules` both pass over it.
        if (!chosen) continue;
        result[id] = *chosen;
        used.insert(*chosen);
    }
    assignedPatterns_ = std::move(result);
}

void AppMenuBatchBindModel::applyAutomaticPreselection() {
    // Replaces the whole selection with the recommendations, including ticks and strokes the
    // person set by hand.
    selectedOrderedIDs_ = recommendedEntryIDs(allRankedCandidates_);
    selectedIDSet_ = {selectedOrderedIDs_.begin(), selectedOrderedIDs_.end()};
    customAssignedPatterns_.clear();
    reallocateStrokes();
    changed();
}

void AppMenuBatchBindModel::clearSelection() {
    selectedOrderedIDs_.clear();
    selectedIDSet_.clear();
    assignedPatterns_.clear();
    customAssignedPatterns_.clear();
    errorText_.clear();
    changed();
}

void AppMenuBatchBindModel::setEntrySelected(bool selected, const std::string& entryID) {
    if (!entriesByID_.contains(entryID)) return;
    // A bound command cannot be ticked here, which keeps it from getting a second stroke.
    if (const auto* c = candidate(entryID); c && c->isAlreadyBound()) return;
    if (selected) {
        // The set's answer guards the ordered list against duplicates when a ticked command is
        // ticked again.
        if (selectedIDSet_.insert(entryID).second) selectedOrderedIDs_.push_back(entryID);
    } else {
        selectedIDSet_.erase(entryID);
        std::erase(selectedOrderedIDs_, entryID);
        // Ticking the command again later puts it at the end of the order with an automatic
        // stroke.
        customAssignedPatterns_.erase(entryID);
    }
    errorText_.clear();
    reallocateStrokes();
    changed();
}

void AppMenuBatchBindModel::setCustomPattern(const std::string& pattern, const std::string& entryID) {
    const std::string normalized = GesturePattern::normalized(pattern);
    if (!selectedIDSet_.contains(entryID) || !GesturePattern::isValid(normalized)) return;
    // The wish is stored without checking whether it is free; `reallocateStrokes` settles that. If
    // two ticked commands want the same stroke, the one ticked earlier keeps it, whichever asked
    // last.
    customAssignedPatterns_[entryID] = normalized;
    errorText_.clear();
    reallocateStrokes();
    changed();
}

std::vector<std::string> AppMenuBatchBindModel::availableStrokeChoices(const std::string& entryID) const {
    const auto occupied = occupiedPatterns(options_.currentConfigProvider());
    std::set<std::string> others;
    for (const auto& [id, p] : assignedPatterns_) {
        if (id != entryID) others.insert(p);
    }
    std::vector<std::string> list;
    // The command's present stroke leads the list and counts towards the limit. It can come from
    // the fallback patterns, so it need not be in the pool.
    if (const auto own = assignedPatterns_.find(entryID); own != assignedPatterns_.end()) list.push_back(own->second);
    for (const auto& p : SmartStrokeAllocator::candidatePool()) {
        if (list.size() >= maxStrokeChoices) break;
        if (occupied.contains(p) || others.contains(p) || std::find(list.begin(), list.end(), p) != list.end()) continue;
        list.push_back(p);
    }
    return list;
}

// Makes one rule for each ticked command that has a valid stroke, in tick order. Each rule gets a
// random identifier, so two calls give rules that differ in identity.
std::vector<GestureRule> AppMenuBatchBindModel::buildSelectedRules() const {
    std::vector<GestureRule> rules;
    for (const auto& id : selectedOrderedIDs_) {
        const auto entry = entriesByID_.find(id);
        const auto pattern = assignedPatterns_.find(id);
        if (entry == entriesByID_.end() || pattern == assignedPatterns_.end() || !GesturePattern::isValid(pattern->second)) continue;
        const AppMenuItemEntry& e = entry->second;
        ActionModel action = ActionModel::none();
        bool custom = false;
        // A shortcut that converts to an action is preferred; otherwise the rule chooses the
        // command by its menu path.
        if (const auto shortcut = e.shortcutKey ? e.shortcutKey->shortcutAction() : std::nullopt) {
            ShortcutAction s = *shortcut;
            s.keyDisplay = UnicodeText::uppercased(s.keyDisplay);
            action = ActionModel::shortcut(std::move(s));
            custom = true;
        } else {
            action = ActionModel::menuBarItem(MenuBarCommandAction::make(options_.targetBundleId, options_.targetAppName, e.menuPath));
        }
        rules.push_back(GestureRule::make(UUID::random(), AppMenuItemEntry::cleanDisplayTitle(e.title), pattern->second,
                                          GestureType::mouseStroke(pattern->second), std::move(action), true, custom));
    }
    return rules;
}

void AppMenuBatchBindModel::commit() {
    const auto rules = buildSelectedRules();
    // The in-flight flag makes a second click do nothing until the first commit has been answered.
    if (rules.empty() || commitInFlight_ || !options_.onCommitRules) return;
    // Set before the call because the owner may answer at once, inside `onCommitRules`; setting it
    // afterwards would leave it on for good.
    commitInFlight_ = true;
    std::weak_ptr<AppMenuBatchBindModel> weak = weak_from_this();
    options_.onCommitRules(rules, [weak](ConfigurationCommitResult result) {
        auto self = weak.lock();
        if (!self) return;
        self->commitInFlight_ = false;
        // A rejection keeps the sheet open with its ticks and strokes, so the person can change
        // them and commit again.
        if (result.rejection) {
            self->errorText_ = result.rejection->localizedMessage();
            self->changed();
            return;
        }
        self->errorText_.clear();
        self->dismiss();
    });
}

void AppMenuBatchBindModel::dismiss() {
    if (isDismissed_) return;
    // Set before the callbacks, so a dismissal started from within one of them returns at once and
    // `onDismiss` runs a single time.
    isDismissed_ = true;
    changed();
    if (options_.onDismiss) options_.onDismiss();
}

} // namespace morvane::app
