/*
 * Builds the list of learned shortcuts from click records, observed keyboard use and manual
 * recordings, and turns an entry into a gesture candidate. rebuild is the main path: it makes an
 * entry per record, counts them, applies the filters and, for the combined view, merges entries
 * that share a shortcut. Each entry carries its source record in its origin, from which
 * makeCandidate later takes the evidence. manualGestureCandidate skips the entries and works from
 * a shortcut directly. The functions keep no state between calls, but candidate identifiers are
 * random and differ each time.
 */
#include "MorvaneApp/AppState/Learning/LearnedShortcutEntries.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <unordered_map>

namespace morvane::app::LearnedShortcutEntries {

namespace {

constexpr std::string_view separator = " · ";

// The scope, title and breadcrumb that click and learning entries share. An empty scope means that
// none was stored and none could be inferred.
struct Resolved {
    std::optional<CloseTargetScope> scope;
    std::string title;
    std::optional<std::string> breadcrumb;
};

// A stored scope wins; one is inferred only when there is none and a shortcut is known. The raw
// title is replaced only if a scope is known and the title is a bare or ambiguous close title, so
// that a specific title stays as recorded.
Resolved resolveTitle(std::optional<CloseTargetScope> stored, const std::optional<ShortcutAction>& shortcut,
                      const std::optional<std::string>& bundle, const std::vector<std::string>& menuPath, const std::string& rawTitle) {
    Resolved out;
    out.scope = stored;
    if (!out.scope && shortcut)
        out.scope = CloseScopeUI::inferScope(*shortcut, bundle ? std::optional<std::string_view>(*bundle) : std::nullopt, menuPath, rawTitle);
    out.title = rawTitle;
    if (out.scope) {
        // The trimmed lowercase form serves the comparison alone; a title that is kept retains its
        // own spelling.
        const auto folded = UnicodeText::lowercased(UnicodeText::trimmed(rawTitle));
        if (CloseScopeUI::isBareCloseTitle(folded) || CloseScopeUI::isAmbiguousCloseRuleName(folded))
            out.title = CloseScopeUI::displayInfo(*out.scope, bundle ? std::optional<std::string_view>(*bundle) : std::nullopt).contextTitle;
    }
    // This must follow the title choice, since the breadcrumb is worked out against the title that
    // will be shown.
    out.breadcrumb = CloseScopeUI::visibleMenuBreadcrumb(menuPath, out.title);
    return out;
}

// An empty or "*" identifier names no single application, so the application's name is used to
// look for one; the result may still be empty.
std::optional<std::string> lookupBundle(std::string_view preferred, std::string_view appName) {
    auto bundle = UnicodeText::trimmed(preferred);
    if (bundle.empty() || bundle == "*") return CloseScopeUI::fallbackBundleId(appName);
    return bundle;
}

// Splits at the separator, trims each piece and drops empty ones, so an empty text gives an empty
// list. Positions and separator.size() both count bytes, which keeps the step past the multi-byte
// dot correct.
std::vector<std::string> parts(std::string_view joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto at = joined.find(separator, start);
        auto part = UnicodeText::trimmed(joined.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (!part.empty()) out.push_back(std::move(part));
        if (at == std::string_view::npos) break;
        start = at + separator.size();
    }
    return out;
}

// Adds a part only if no existing part equals it: "A · B" with "B" stays "A · B", and with "C"
// becomes "A · B · C".
std::string joinedWith(std::string_view existing, const std::string& added) {
    auto list = parts(existing);
    if (std::find(list.begin(), list.end(), added) == list.end()) list.push_back(added);
    std::string out;
    for (const auto& part : list) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

} // namespace

// The records collected by mergeEntriesByShortcut are not compared, so entries that differ only in
// those are equal. A new field that should count as a change has to be added here.
bool DisplayEntry::operator==(const DisplayEntry& o) const {
    return id == o.id && appBundleId == o.appBundleId && appName == o.appName && title == o.title && shortcutDisplay == o.shortcutDisplay &&
           shortcutAction == o.shortcutAction && isUnmappedClick == o.isUnmappedClick && closeScope == o.closeScope &&
           menuBreadcrumb == o.menuBreadcrumb && menuPath == o.menuPath && sourceTag == o.sourceTag && evidenceDetail == o.evidenceDetail &&
           origin == o.origin;
}

// Prefers the trimmed name, then the global label for an empty or "*" identifier, then the last
// non-empty piece of the identifier: "com.example.Editor" gives "Editor", and "com.example." gives
// "example".
std::string displayAppName(std::string_view appName, std::string_view bundleId) {
    auto name = UnicodeText::trimmed(appName);
    if (!name.empty()) return name;
    const auto bundle = UnicodeText::trimmed(bundleId);
    if (bundle.empty() || bundle == "*") return L10n::tr("gestures.profile.global");
    std::string last;
    std::size_t start = 0;
    while (start <= bundle.size()) {
        const auto dot = bundle.find('.', start);
        const auto piece = bundle.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) last = piece;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Only an identifier made of nothing but dots leaves no piece; it is then shown whole.
    return last.empty() ? bundle : last;
}

// The canonical bundle identifier is preferred, with the recorded one as fallback. The identifier
// found through lookupBundle serves only to resolve the title; the entry keeps the recorded value,
// even if that is empty.
DisplayEntry makeClickEntry(const ShortcutMiningRecord& r) {
    const auto bundle = lookupBundle(r.canonicalBundleId.empty() ? r.bundleId : r.canonicalBundleId, r.appName);
    const auto shortcut = r.resolvedShortcutAction();
    const auto resolved = resolveTitle(r.actionScope, shortcut, bundle, r.menuPath, r.title);
    DisplayEntry e;
    // The prefix keeps the sources apart, as makeLearningEntry uses "kbd" and "manual" in the same
    // place.
    e.id = "click|" + r.identityKey;
    e.appBundleId = r.canonicalBundleId.empty() ? r.bundleId : r.canonicalBundleId;
    e.appName = presentedApplicationName(e.appBundleId, displayAppName(r.appName, r.bundleId));
    e.title = resolved.title;
    // A recorded description is written the way its source wrote it (a menu's glyphs); the keys
    // themselves read as this desktop writes shortcuts.
    if (r.hasShortcut()) e.shortcutDisplay = shortcut ? shortcut->desktopText() : UnicodeText::trimmed(r.shortcutDesc);
    e.shortcutAction = shortcut;
    // This follows hasShortcut, not the resolved action: a record can have a shortcut description
    // and still no usable action. Merging therefore tests both fields.
    e.isUnmappedClick = !r.hasShortcut();
    e.closeScope = resolved.scope;
    e.menuBreadcrumb = resolved.breadcrumb;
    e.menuPath = r.menuPath;
    e.sourceTag = L10n::tr("shortcut_learning.source.click");
    e.evidenceDetail = L10n::tr(L10n::countKey("ai.suggestions.meta.click_format", r.clickCount), r.clickCount);
    e.origin = {Origin::ClickDiscovery{r}};
    return e;
}

// Learning aggregates pass no stored scope, so theirs is inferred from the shortcut and title. The
// suffix is used for keyboard entries only.
DisplayEntry makeLearningEntry(const ShortcutLearningAggregate& a, bool isKeyboard, std::string_view evidenceSuffix) {
    const auto bundle = lookupBundle(a.appId, a.appName);
    const auto shortcut = a.shortcutAction();
    const auto resolved = resolveTitle(std::nullopt, shortcut, bundle, a.menuPath, a.title);
    DisplayEntry e;
    // With the source in front, one command that was both observed and recorded by hand yields two
    // distinct identifiers.
    e.id = std::string(isKeyboard ? "kbd" : "manual") + "|" + a.appId + "|" + a.commandId;
    e.appBundleId = a.appId;
    e.appName = presentedApplicationName(a.appId, displayAppName(a.appName, a.appId));
    e.title = resolved.title;
    e.shortcutDisplay = shortcut ? shortcut->desktopText() : a.shortcutDisplay;
    e.shortcutAction = shortcut;
    e.closeScope = resolved.scope;
    e.menuBreadcrumb = resolved.breadcrumb;
    e.menuPath = a.menuPath;
    if (isKeyboard) {
        e.sourceTag = L10n::tr("shortcut_learning.source.keyboard");
        e.evidenceDetail = L10n::tr(L10n::countKey("ai.suggestions.meta.keyboard_format", a.observedCount), a.observedCount) + std::string(evidenceSuffix);
        e.origin = {Origin::KeyboardObserved{a}};
    } else {
        e.sourceTag = L10n::tr("shortcut_learning.source.manual");
        e.evidenceDetail = L10n::tr("ai.suggestions.meta.manual");
        e.origin = {Origin::ManualRecorded{a}};
    }
    return e;
}

// The first entry for a shortcut keeps its place, identifier, title and origin; later ones add
// their tags and records to it. Input order therefore decides which source leads, and rebuild
// passes clicks, then keyboard, then manual. Entries should arrive unmerged, because only their
// origin is carried over, not records already gathered in them.
std::vector<DisplayEntry> mergeEntriesByShortcut(const std::vector<DisplayEntry>& entries) {
    std::vector<DisplayEntry> result;
    std::unordered_map<std::string, std::size_t> positions;
    for (const auto& entry : entries) {
        // Without a usable shortcut there is nothing to match on, so such entries pass through one
        // by one, even when they look alike.
        if (entry.isUnmappedClick || !entry.shortcutAction) {
            result.push_back(entry);
            continue;
        }
        // Lowercasing lets identifiers that differ only in case meet. If there is no canonical
        // form, the entry's own identifier takes its place.
        auto host = UnicodeText::lowercased(ProcessRelationship::canonicalBundleId(entry.appBundleId));
        if (host.empty()) host = UnicodeText::lowercased(entry.appBundleId);
        const auto key = ShortcutSuggestionEngine::canonicalFeedbackKey(host, CanonicalShortcutKey(*entry.shortcutAction), entry.closeScope);
        // The stored value is the index the entry gets if it is pushed next. Indices stay valid
        // when the vector reallocates, where pointers would not. For shortcuts A, A, B the map
        // holds A at 0 and B at 1, and the second A is folded into position 0.
        const auto [it, inserted] = positions.emplace(key, result.size());
        if (inserted) {
            result.push_back(entry);
            continue;
        }
        auto& kept = result[it->second];
        kept.sourceTag = joinedWith(kept.sourceTag, entry.sourceTag);
        kept.evidenceDetail = joinedWith(kept.evidenceDetail, entry.evidenceDetail);
        // Later entries fill only what is still blank; a value the leading entry already has is
        // not overwritten.
        if (!kept.closeScope) kept.closeScope = entry.closeScope;
        if (!kept.menuBreadcrumb) kept.menuBreadcrumb = entry.menuBreadcrumb;
        if (kept.menuPath.empty()) kept.menuPath = entry.menuPath;
        if (const auto* click = std::get_if<Origin::ClickDiscovery>(&entry.origin.value)) kept.mergedClickRecords.push_back(click->record);
        else if (const auto* keyboard = std::get_if<Origin::KeyboardObserved>(&entry.origin.value))
            kept.mergedLearningAggregates.push_back(keyboard->aggregate);
        else if (const auto* manual = std::get_if<Origin::ManualRecorded>(&entry.origin.value))
            kept.mergedLearningAggregates.push_back(manual->aggregate);
    }
    return result;
}

// Entries are made for every source whatever the filter, because the combined counts need them
// all. The counts do not depend on clickFilter, so they stay put while the user switches between
// mapped and unmapped.
Rebuilt rebuild(const std::vector<ShortcutMiningRecord>& clickRecords, const std::vector<ShortcutLearningAggregate>& keyboard,
                const std::vector<ShortcutLearningAggregate>& manual, const GeneralSettings& general, SourceFilter source,
                ClickMappingFilter clickFilter) {
    std::vector<DisplayEntry> mappedClicks, unmappedClicks, allClicks, keyboardEntries, manualEntries;
    for (const auto& record : clickRecords) {
        auto entry = makeClickEntry(record);
        (record.hasShortcut() ? mappedClicks : unmappedClicks).push_back(entry);
        // The bucket above took a copy, so the entry can be moved only here, after it. This list
        // keeps mapped and unmapped clicks in their recorded order.
        allClicks.push_back(std::move(entry));
    }
    // The suffix starts with the separator, so it reads as one more part of the evidence text.
    const auto excludedSuffix = std::string(separator) + L10n::tr("shortcut_learning.badge.excluded");
    for (const auto& aggregate : keyboard)
        keyboardEntries.push_back(
            makeLearningEntry(aggregate, true, general.isBundleIgnoredForShortcutLearning(aggregate.appId) ? excludedSuffix : std::string()));
    for (const auto& aggregate : manual) manualEntries.push_back(makeLearningEntry(aggregate, false, {}));

    Rebuilt out;
    if (source == SourceFilter::all) {
        // Merging before counting makes the number match the rows shown: three mapped clicks and
        // two keyboard entries with one shortcut in common count as 4. Unmapped clicks are never
        // merged, so they are counted directly and added; with two of them the total is 6.
        auto mapped = mappedClicks;
        mapped.insert(mapped.end(), keyboardEntries.begin(), keyboardEntries.end());
        mapped.insert(mapped.end(), manualEntries.begin(), manualEntries.end());
        out.counts.mapped = int(mergeEntriesByShortcut(mapped).size());
        out.counts.unmapped = int(unmappedClicks.size());
        out.counts.all = out.counts.mapped + out.counts.unmapped;
    } else {
        // For a single source the counts describe the click records, even when the list shows
        // keyboard or manual entries.
        out.counts = {int(clickRecords.size()), int(mappedClicks.size()), int(unmappedClicks.size())};
    }
    std::vector<DisplayEntry> list;
    if (source == SourceFilter::all || source == SourceFilter::clickDiscovery) {
        const auto& clicks = clickFilter == ClickMappingFilter::mapped     ? mappedClicks
                             : clickFilter == ClickMappingFilter::unmapped ? unmappedClicks
                                                                           : allClicks;
        list.insert(list.end(), clicks.begin(), clicks.end());
    }
    // Keyboard and manual entries are not unmapped clicks, so that filter hides them in the
    // combined view. When their own source is selected, the click filter has no effect on them.
    const bool learned = source == SourceFilter::all && clickFilter != ClickMappingFilter::unmapped;
    if (source == SourceFilter::keyboardObserved || learned) list.insert(list.end(), keyboardEntries.begin(), keyboardEntries.end());
    if (source == SourceFilter::manualRecorded || learned) list.insert(list.end(), manualEntries.begin(), manualEntries.end());
    // Only the combined view merges; a single source lists its entries as they were made.
    out.entries = source == SourceFilter::all ? mergeEntriesByShortcut(list) : std::move(list);
    return out;
}

// Takes the shortcut as a separate argument because the entry's own one is optional; the caller
// must have one to pass.
ShortcutGestureCandidate makeCandidate(const DisplayEntry& e, const ShortcutAction& shortcut, const AppConfig& config) {
    const auto allocation = SmartStrokeAllocator::allocate(e.appBundleId, config, {});
    const auto host = ProcessRelationship::canonicalBundleId(e.appBundleId);
    ShortcutGestureCandidate c;
    // A new random identifier on each call, so two candidates from one entry differ in it.
    // feedbackKey is what repeats for the same application, keys and scope.
    c.candidateID = "record_" + UUID::random().uuidString().substr(0, 8);
    // Without a canonical host the key is spelled out from the raw identifier, key code and
    // modifiers: modifiers a and b end it with "[a,b]", none with "[]".
    if (!host.empty()) {
        c.feedbackKey = ShortcutSuggestionEngine::canonicalFeedbackKey(host, CanonicalShortcutKey(shortcut), e.closeScope);
    } else {
        std::string modifiers;
        for (const auto modifier : shortcut.modifiers) {
            if (!modifiers.empty()) modifiers += ",";
            modifiers += toString(modifier);
        }
        c.feedbackKey = "record|" + e.appBundleId + "|" + std::to_string(shortcut.keyCode) + "|[" + modifiers + "]";
    }
    c.appBundleId = e.appBundleId;
    c.canonicalHostBundleId = host;
    c.appName = e.appName;
    c.commandTitle = e.title;
    // An empty path is replaced by the title alone, so the candidate's path has at least one
    // element.
    c.menuPath = e.menuPath.empty() ? std::vector<std::string>{e.title} : e.menuPath;
    c.shortcut = shortcut;
    c.canonicalKey = CanonicalShortcutKey(shortcut);
    // The evidence comes from the entry's own origin. For a merged entry that is the leading
    // source, and the counts of the records folded into it are not added.
    if (const auto* click = std::get_if<Origin::ClickDiscovery>(&e.origin.value))
        c.evidence = ShortcutCandidateEvidence::clickDiscovery(click->record.clickCount, click->record.lastClickedAt);
    else if (const auto* keyboard = std::get_if<Origin::KeyboardObserved>(&e.origin.value))
        c.evidence = ShortcutCandidateEvidence::keyboardObserved(keyboard->aggregate.observedCount, keyboard->aggregate.activeDays,
                                                                 keyboard->aggregate.lastSeenDay);
    else if (const auto* manual = std::get_if<Origin::ManualRecorded>(&e.origin.value))
        c.evidence = ShortcutCandidateEvidence::manualRecorded(manual->aggregate.lastSeenDay);
    c.actionScope = e.closeScope;
    // If no stroke can be allocated, the candidate still gets a fixed pattern, while alternatives
    // and conflict rule keep their defaults.
    c.recommendedPattern = allocation ? allocation->primaryPattern : "DR";
    if (allocation) {
        c.alternativePatterns = allocation->alternatives;
        c.globalConflictRule = allocation->globalConflictRule;
    }
    c.rationale = e.evidenceDetail;
    return c;
}

// Builds a candidate for a shortcut that has no list entry. The title stands in for the menu path,
// and the given time becomes the evidence.
ShortcutGestureCandidate manualGestureCandidate(const AppConfig& config, const std::string& appBundleId, const std::string& appName,
                                                const std::string& commandTitle, const ShortcutAction& shortcut, double now) {
    const auto allocation = SmartStrokeAllocator::allocate(appBundleId, config, {});
    ShortcutGestureCandidate c;
    c.candidateID = "record_" + UUID::random().uuidString().substr(0, 8);
    std::string modifiers;
    for (const auto modifier : shortcut.modifiers) {
        if (!modifiers.empty()) modifiers += ",";
        modifiers += toString(modifier);
    }
    // This form is used even when a canonical host exists, unlike in makeCandidate, so the two
    // functions give different keys for the same shortcut.
    c.feedbackKey = "manual|" + appBundleId + "|" + std::to_string(shortcut.keyCode) + "|[" + modifiers + "]";
    c.appBundleId = appBundleId;
    c.appName = appName;
    c.commandTitle = commandTitle;
    c.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(appBundleId);
    c.menuPath = {commandTitle};
    c.shortcut = shortcut;
    c.canonicalKey = CanonicalShortcutKey(shortcut);
    c.evidence = ShortcutCandidateEvidence::manualRecorded(now);
    // The menu path is passed empty here, so the scope rests on the shortcut, the application and
    // the title.
    c.actionScope = CloseScopeUI::inferScope(shortcut, appBundleId, {}, commandTitle);
    c.recommendedPattern = allocation ? allocation->primaryPattern : "DR";
    if (allocation) {
        c.alternativePatterns = allocation->alternatives;
        c.globalConflictRule = allocation->globalConflictRule;
    }
    c.rationale = L10n::tr("shortcut_suggest.rationale.manual", commandTitle);
    return c;
}

} // namespace morvane::app::LearnedShortcutEntries
