#pragma once

#include "MorvaneCore/Foundation/MainThread/MainThreadMirror.hpp"
#include "MorvaneCore/Windows/OwnWindowHitTest.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"
#include "Platform/Workspace.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvane {

// A running process as the main thread last saw it.
struct CachedProcessSnapshot {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    // The last path component of its executable.
    std::optional<std::string> executableName;
    platform::ActivationPolicy activationPolicy = platform::ActivationPolicy::regular;
    // Seconds since 1970: the launch date, else 1.0 for a live process; empty once terminated.
    std::optional<double> launchTimeInterval;
    bool isTerminated = false;
    bool operator==(const CachedProcessSnapshot&) const = default;

    // None for a pid below 1.
    static std::optional<CachedProcessSnapshot> of(const platform::RunningApplication& application);
};

// A display as the main thread last saw it.
struct CachedDisplaySnapshot {
    platform::DisplayID displayID = 0;
    std::string localizedName;
    platform::Rect appKitFrame;
    // The visible frame less the safe-area insets.
    platform::Rect appKitVisibleFrame;
    platform::Rect quartzFrame;
    platform::Rect quartzVisibleFrame;
    bool operator==(const CachedDisplaySnapshot&) const = default;
};

// A launch time in whole milliseconds (halves away from zero); none for a missing, non-positive
// or non-finite time. Tells two processes with the same pid apart.
std::optional<std::int64_t> launchToken(std::optional<double> launchTimeInterval);

// The main thread's view of interface state, mirrored for the threads that must never touch it
// (the event-tap thread above all): the program's own windows, the displays, the front
// application and every running process. Gathered on the main thread, published under one lock;
// every reader copies under that lock and returns.
class MainThreadUISnapshotCache final : public MainThreadMirror {
public:
    struct FrontApp {
        std::optional<std::string> bundleId;
        std::optional<std::string> processName;
        std::optional<std::string> executableName;
        std::int32_t pid = 0;
        bool operator==(const FrontApp&) const = default;
    };

    // Which window the window server routes a click to at a point over an own window.
    struct RecipientSample {
        platform::Point point;
        OwnWindowHitTest::Recipient recipient;
        double time = 0;
        // The window numbers of the input-window snapshot's surfaces at the point, front to back.
        std::optional<std::vector<std::uint32_t>> windowStack;
        bool operator==(const RecipientSample&) const = default;

        std::optional<OwnWindowHitTest::Recipient> recipientIfStillValid(platform::Point at, double now,
                                                                         const CachedInputWindows* snapshot) const;
    };

    struct DisplaysAndIgnored {
        std::vector<platform::Rect> displays;
        std::unordered_set<std::uint32_t> ignored;
    };

    // The displays and the own windows that ignore the mouse as the last refresh found them,
    // published whole and replaced at each change of them: a reader on the tap thread reads them
    // in place, with no lock round and no copy.
    struct Geometry {
        // The displays' frames, and their (frame, visible frame) pairs, in window-server coordinates.
        std::vector<platform::Rect> displayRects;
        std::vector<DisplayFramePair> displayFrames;
        // Ordered, as a window-list read takes them.
        std::set<std::uint32_t> ignored;
        bool operator==(const Geometry&) const = default;
    };

    // The own-window notifications the interface posts on the default centre, and the scroll ones.
    static const std::vector<std::string>& windowChangeNotificationNames();
    static const std::vector<std::string>& scrollNotificationNames();
    static constexpr std::string_view windowWillCloseNotification = "NSWindowWillCloseNotification";
    static constexpr std::string_view switcherHUDIdentifier = "WindowSwitcherHUD";

    static MainThreadUISnapshotCache& shared();

    // ---- Main thread ----------------------------------------------------------------------------
    void startObserving();
    void startObserving(std::uint64_t sessionToken);
    void stopObserving();
    bool stopObserving(std::uint64_t sessionToken);
    void refreshNow();
    void refresh() { refreshNow(); }
    void refreshProcessTableNow();
    // The window numbered `excludingWindow` is treated as gone.
    void refreshGeometryAndFrontmostNow(std::optional<std::uint32_t> excludingWindow = std::nullopt);
    void refreshLocalPracticeRectsNow(std::optional<std::uint32_t> excludingWindow = std::nullopt);
    std::optional<std::int32_t> syncFrontmostAppOnMainThread();
    std::optional<CachedProcessSnapshot> syncProcessSnapshotOnMainThread(std::int32_t pid);
    void setPracticeRectsProvider(std::function<std::vector<platform::Rect>()> provider);
    void setPracticeRectsExcludingWindowProvider(std::function<std::vector<platform::Rect>(std::optional<std::uint32_t>)> provider);
    // The switcher's panel by its window-server number (none: no panel). A toolkit's window carries
    // no interface name in the window list, so the panel names its number here and the next
    // refresh takes its frame as the switcher's: a press there is the panel's, not one outside it.
    void setSwitcherHUDWindowNumber(std::optional<std::uint32_t> number);

    // ---- Any thread -----------------------------------------------------------------------------
    void claimSessionToken(std::uint64_t sessionToken);
    void setShortcutRecorderActive(bool active);
    void setPracticePanelActiveCount(int count);
    void updateLocalPracticeRects(std::vector<platform::Rect> rects);
    void invalidateMouseDownRecipient();

    bool isInitialized() const;
    bool hasInitializedSnapshot() const override { return isInitialized(); }
    FrontApp snapshotFrontApp() const;
    // The front application with its revision: a number that grows at every change of it and is
    // never given again, so that a reader can keep what it worked out from one front application
    // and tell by `frontAppRevision()` alone, without copying names, whether it still holds.
    FrontApp snapshotFrontApp(std::uint64_t& revision) const;
    // The first name the front application has, of its identifier, executable and process name:
    // one copied instead of all three.
    std::optional<std::string> snapshotFrontName() const;
    // The first name of the front application's process record, of its identifier, executable
    // and process name: the process table's record when it has the front pid, else the front
    // application's own names (none when no application is in front). A miss asks for a table
    // refresh as snapshotProcess does.
    std::optional<std::string> snapshotFrontProcessName();
    std::uint64_t frontAppRevision() const { return frontAppRevision_.load(std::memory_order_acquire); }
    // The front application's pid alone (0 when none): no copy of its names, no lock.
    std::int32_t snapshotFrontPID() const { return frontPID_.load(std::memory_order_acquire); }
    std::optional<FocusRecoveryProcess> snapshotFrontRecoveryProcess() const;
    std::vector<CachedProcessSnapshot> snapshotAllProcesses() const;
    std::unordered_map<std::int32_t, CachedProcessSnapshot> processesByPID() const;
    // The pids of the processes whose record `match` accepts, each read in place under the lock
    // (no copy of the table): `match` must be quick and must not call back into the cache.
    std::vector<std::int32_t> processIDsWhere(const std::function<bool(const CachedProcessSnapshot&)>& match) const;
    // A miss off the main thread asks for one table refresh (misses are coalesced and the pid is
    // remembered as unknown until the next refresh) and answers at once.
    std::optional<CachedProcessSnapshot> snapshotProcess(std::int32_t pid);
    // The same record held, not copied: the cache keeps every record immutable and replaces it
    // whole, so a holder reads it in place for as long as it likes. Null on a miss.
    std::shared_ptr<const CachedProcessSnapshot> heldProcess(std::int32_t pid);
    // The same, for a reader that wants a part of the process and no copy of it: `read` is called
    // when the cache has the process, on the record held.
    template <typename Read>
    bool readProcess(std::int32_t pid, Read&& read) {
        const auto held = heldProcess(pid);
        if (!held) return false;
        std::forward<Read>(read)(std::as_const(*held));
        return true;
    }
    std::optional<std::string> bundleIdentifierOf(std::int32_t pid) override;
    std::vector<CachedDisplaySnapshot> snapshotDisplays() const;
    std::vector<CachedDisplaySnapshot> displaySnapshots() const { return snapshotDisplays(); }
    DisplaysAndIgnored snapshotDisplaysAndIgnored() const;
    // Never null: empty before the first refresh and after reset().
    std::shared_ptr<const Geometry> geometry() const { return geometry_.load(); }
    std::optional<double> snapshotMainDisplayTopInAppKit() const;
    std::optional<double> mainDisplayTop() const override { return snapshotMainDisplayTopInAppKit(); }
    std::unordered_set<std::int32_t> snapshotDisplayOverlayPIDs() const;
    std::unordered_set<std::int32_t> snapshotPassThroughOverlayPIDs() const;
    bool isShortcutRecorderActive() const;
    bool isPracticePanelActive() const;
    bool containsSwitcherHUDWindow(platform::Point quartzPoint) const;
    // The program's windows that take clicks and that no window list names as its own: the tray
    // icon (inside the tray host's panel) and the card's pop-up (which bypasses the window
    // manager). Set on the main thread.
    void setOwnUnlistedWindowFrames(std::vector<platform::Rect> quartzFrames);
    bool containsOwnUnlistedWindow(platform::Point quartzPoint) const;
    bool containsPracticeSurface(platform::Point quartzPoint) const;

    // Recipient sampling and the own-window hit test.
    void noteRecipientCandidate(platform::Point quartzPoint);
    OwnWindowHitTest::Result ownWindowHit(std::optional<std::uint32_t> eventWindow, platform::Point quartzPoint) const;
    bool containsOwnWindow(platform::Point quartzPoint) const { return ownWindowHit(std::nullopt, quartzPoint).isOwn; }
    // The point is on one of this program's own ordinary windows (the settings window, not a panel
    // or an overlay), as the own-window hit test finds it there.
    bool containsOwnStandardWindow(platform::Point quartzPoint) const;

    // The frontmost pid, trusted from the cache when it matches the expectation, else asked of the
    // main thread for at most `syncTimeout` seconds; the tap thread never waits.
    std::optional<std::int32_t> resolveFrontmostPID(std::optional<std::int32_t> matchingExpected, double syncTimeout,
                                                    std::function<bool()> isMainThread = nullptr,
                                                    std::function<std::optional<std::int32_t>(double)> reconcileOnMain = nullptr);
    std::optional<CachedProcessSnapshot> resolveProcessSnapshot(
        std::int32_t pid, std::optional<std::int64_t> expectedLaunchToken, double syncTimeout,
        std::function<bool()> isMainThread = nullptr,
        std::function<std::optional<CachedProcessSnapshot>(std::int32_t, double)> reconcileOnMain = nullptr);

    // Back to the state of a new cache (test isolation): observation ends, values are cleared.
    void reset();
    std::optional<RecipientSample> recipientSampleForTesting() const;
    std::uint64_t recipientRevisionForTesting() const;
    bool isObservingForTesting() const { return isObserving_; }
    // Whether the cache follows the workspace's and the windows' notices (main thread).
    bool isObserving() const { return isObserving_; }
    std::unordered_map<std::uint32_t, platform::Rect> ownInteractiveWindowFramesForTesting() const;
    std::unordered_set<std::uint32_t> elevatedWindowIDsForTesting() const;
    std::unordered_set<std::uint32_t> ignoredOwnWindowIDsForTesting() const;
    std::vector<platform::Rect> localPracticeRectsForTesting() const;
    // Table refreshes scheduled by process misses (coalescing).
    std::uint64_t scheduledProcessRefreshCountForTesting() const;

private:
    MainThreadUISnapshotCache() : geometry_(std::make_shared<const Geometry>()) { install(this); }

    void beginObserving();
    void endObserving();
    void applyWindowChange(std::optional<std::uint32_t> closingWindow, bool forceInputRefresh);
    void sampleMouseDownRecipient(std::uint64_t revision);
    // Caller holds lock_.
    void invalidateRecipientLocked();
    // Caller holds lock_.
    void setFrontAppLocked(FrontApp front);
    // Caller holds lock_.
    void setFrontRecoveryLocked(std::optional<FocusRecoveryProcess> recovery);
    // Caller holds lock_.
    void setInitializedLocked(bool initialized);
    // Caller holds lock_: puts the record in, unless an equal one is there.
    void storeProcessLocked(CachedProcessSnapshot snapshot);
    // Caller holds lock_: remembers a process the table lacks; whether to schedule a refresh.
    bool noteProcessMissLocked(std::int32_t pid);
    void scheduleProcessRefresh();

    mutable std::mutex lock_;
    std::unordered_map<std::uint32_t, platform::Rect> ownInteractiveWindowFrames_;
    std::unordered_set<std::uint32_t> ownElevatedOrNonActivatingWindowIDs_;
    std::optional<RecipientSample> mouseDownRecipient_;
    std::uint64_t recipientRevision_ = 0;
    std::optional<platform::Point> pendingRecipientPoint_;
    std::vector<platform::Rect> switcherHUDWindowRects_;
    std::vector<platform::Rect> ownUnlistedWindowFrames_;
    std::optional<std::uint32_t> switcherHUDWindowNumber_;
    std::unordered_set<std::uint32_t> ignoredOwnWindowIDs_;
    std::optional<double> mainDisplayTop_;
    std::vector<CachedDisplaySnapshot> displaySnapshots_;
    // Replaced under lock_ (so in step with displaySnapshots_ and ignoredOwnWindowIDs_), read without it.
    platform::PublishedPointer<const Geometry> geometry_;
    std::vector<platform::Rect> localPracticeQuartzRects_;
    bool shortcutRecorderActive_ = false;
    int practicePanelActiveCount_ = 0;
    FrontApp frontApp_;
    // Written under lock_, read without it.
    std::atomic<std::uint64_t> frontAppRevision_{0};
    // frontApp_.pid, written under lock_ with it, read without it.
    std::atomic<std::int32_t> frontPID_{0};
    std::optional<FocusRecoveryProcess> frontRecoveryProcess_;
    // Each record immutable once in: a change puts a new one in its place.
    std::unordered_map<std::int32_t, std::shared_ptr<const CachedProcessSnapshot>> processesByPID_;
    std::unordered_set<std::int32_t> displayOverlayPIDs_;
    std::unordered_set<std::int32_t> passThroughOverlayPIDs_;
    // Written under lock_, read without it by isInitialized().
    std::atomic<bool> hasInitializedSnapshot_{false};
    // Whether ownInteractiveWindowFrames_ holds any window: written under lock_, read without it,
    // so that a pointer note away from every own window takes no lock.
    std::atomic<bool> hasOwnInteractiveFrames_{false};
    // Grows at every change of the front recovery process or of the initialized flag (under
    // lock_), so a reader can keep the last answer per thread and ask again only after a change.
    std::atomic<std::uint64_t> frontRecoveryRevision_{0};
    std::optional<std::uint64_t> activeSessionToken_;
    std::uint64_t highestSeenSessionToken_ = 0;
    // Misses already asked about since the last table refresh, and whether a refresh is queued.
    static constexpr double missingProcessMemory = 1.0;
    std::unordered_map<std::int32_t, double> knownMissingPIDs_;
    bool processRefreshPending_ = false;
    std::uint64_t scheduledProcessRefreshes_ = 0;

    // Main thread only.
    std::function<std::vector<platform::Rect>()> practiceRectsProvider_;
    std::function<std::vector<platform::Rect>(std::optional<std::uint32_t>)> practiceRectsExcludingWindowProvider_;
    bool isObserving_ = false;
    std::vector<platform::NotificationCenter::Token> appCenterTokens_;
    std::vector<platform::ObserverID> workspaceTokens_;
    std::vector<platform::ObserverID> displayTokens_;
};

} // namespace morvane
