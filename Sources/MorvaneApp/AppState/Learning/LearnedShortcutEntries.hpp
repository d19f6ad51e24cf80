#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::app {

// The rows of the learned-shortcut manager: buttons the user clicked, shortcuts seen on the
// keyboard and shortcuts entered by hand, built from the stores' records, filtered, and folded
// into one row per shortcut. Pure.
namespace LearnedShortcutEntries {

enum class SourceFilter { all = 0, clickDiscovery = 1, keyboardObserved = 2, manualRecorded = 3 };
enum class ClickMappingFilter { all = 0, mapped = 1, unmapped = 2 };

struct Origin {
    struct ClickDiscovery {
        ShortcutMiningRecord record;
        bool operator==(const ClickDiscovery&) const = default;
    };
    struct KeyboardObserved {
        ShortcutLearningAggregate aggregate;
        bool operator==(const KeyboardObserved&) const = default;
    };
    struct ManualRecorded {
        ShortcutLearningAggregate aggregate;
        bool operator==(const ManualRecorded&) const = default;
    };
    std::variant<ClickDiscovery, KeyboardObserved, ManualRecorded> value;
    bool operator==(const Origin&) const = default;
};

struct DisplayEntry {
    std::string id;
    std::string appBundleId;
    std::string appName;
    std::string title;
    std::string shortcutDisplay;
    std::optional<ShortcutAction> shortcutAction;
    bool isUnmappedClick = false;
    std::optional<CloseTargetScope> closeScope;
    std::optional<std::string> menuBreadcrumb;
    std::vector<std::string> menuPath;
    std::string sourceTag;
    std::string evidenceDetail;
    Origin origin;
    // Every further record folded into this row; deleting the row removes them too.
    std::vector<ShortcutMiningRecord> mergedClickRecords;
    std::vector<ShortcutLearningAggregate> mergedLearningAggregates;

    // The merged lists take no part.
    bool operator==(const DisplayEntry& other) const;
};

struct Counts {
    int all = 0;
    int mapped = 0;
    int unmapped = 0;
    bool operator==(const Counts&) const = default;
};

struct Rebuilt {
    std::vector<DisplayEntry> entries;
    Counts counts;
};

std::string displayAppName(std::string_view appName, std::string_view bundleId);
DisplayEntry makeClickEntry(const ShortcutMiningRecord& record);
DisplayEntry makeLearningEntry(const ShortcutLearningAggregate& aggregate, bool isKeyboard, std::string_view evidenceSuffix);
std::vector<DisplayEntry> mergeEntriesByShortcut(const std::vector<DisplayEntry>& entries);

// `clickRecords` most clicked first; the aggregates most observed first, as the stores answer.
Rebuilt rebuild(const std::vector<ShortcutMiningRecord>& clickRecords, const std::vector<ShortcutLearningAggregate>& keyboard,
                const std::vector<ShortcutLearningAggregate>& manual, const GeneralSettings& general, SourceFilter source,
                ClickMappingFilter clickFilter);

// The card's proposal for a row: the shortcut, the stroke the allocator found (or "DR").
ShortcutGestureCandidate makeCandidate(const DisplayEntry& entry, const ShortcutAction& shortcut, const AppConfig& config);
// The candidate the General page's learned-shortcut manager makes of a shortcut the person chose
// to make a gesture of (`now`: seconds since 1970): a free stroke for that application, the
// command title as its menu path and the rationale that says the person added it.
ShortcutGestureCandidate manualGestureCandidate(const AppConfig& config, const std::string& appBundleId, const std::string& appName,
                                                const std::string& commandTitle, const ShortcutAction& shortcut, double now);

} // namespace LearnedShortcutEntries
} // namespace morvane::app
