#pragma once

#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane {

// An immutable list several snapshots share: a read at another point, while the window server
// tells of no change, keeps the rows the previous read parsed instead of copying or rebuilding
// them. Reads like a const vector.
template <typename T> class SharedList {
public:
    SharedList() = default;
    explicit SharedList(std::vector<T> items) : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
    explicit SharedList(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}
    const std::vector<T>& get() const {
        static const std::vector<T> none;
        return items_ ? *items_ : none;
    }
    operator const std::vector<T>&() const { return get(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const T& operator[](std::size_t i) const { return get()[i]; }
    const T& front() const { return get().front(); }
    const T& back() const { return get().back(); }
    bool operator==(const SharedList& other) const { return items_ == other.items_ || get() == other.get(); }

private:
    std::shared_ptr<const std::vector<T>> items_;
};

// One window-list snapshot for the tap side. Immutable once built: readers share it.
// Geometry is in window-server coordinates (origin top-left of the main display, y down).
struct CachedInputWindows {
    // A window under a point with its window-server layer.
    struct Surface {
        WindowServerWindow window;
        std::optional<int> layer;
        bool operator==(const Surface&) const = default;
    };

    // The on-screen rows front to back, minus the own click-through windows.
    SharedList<platform::WindowRow> rows;
    std::vector<platform::Rect> displays;
    // Where the snapshot was read.
    platform::Point point;
    // The real window under `point` when the front surface there had to be looked through.
    std::optional<PointerWindowIdentity> pointerHit;
    std::set<platform::ProcessID> knownPassThroughOverlayPIDs;
    std::set<platform::WindowID> confirmedPassThroughWindowIDs;

    // The rows that parse, in row order, with their layer: built once by `make`, so queries on
    // the tap thread never parse dictionaries.
    using Parsed = ParsedWindowRow;
    SharedList<Parsed> parsed;

    // A row with a numeric layer, with its bounds when they read as a rectangle.
    struct LayeredRow {
        double layer = 0;
        std::optional<platform::Rect> bounds;
        bool operator==(const LayeredRow&) const = default;
    };
    // Every row with a numeric layer, in row order: built once by `make` for the pop-up-menu
    // questions of a press, which also count rows `parsed` leaves out (no number or owner, out of
    // range alpha, tiny or negative frames).
    SharedList<LayeredRow> layered;

    // What a snapshot holds that does not depend on the point it was read at: the rows, parsed.
    // Several snapshots read while nothing changed on screen share one.
    struct Rows {
        SharedList<platform::WindowRow> rows;
        SharedList<Parsed> parsed;
        SharedList<LayeredRow> layered;
    };
    static Rows parse(std::vector<platform::WindowRow> rows);
    // A snapshot at `point` over rows parsed before.
    static CachedInputWindows sharing(const Rows& rows, std::vector<platform::Rect> displays, platform::Point point,
                                   std::optional<PointerWindowIdentity> pointerHit = std::nullopt,
                                   std::set<platform::ProcessID> knownPassThroughOverlayPIDs = {},
                                   std::set<platform::WindowID> confirmedPassThroughWindowIDs = {});
    static CachedInputWindows make(std::vector<platform::WindowRow> rows, std::vector<platform::Rect> displays,
                                   platform::Point point, std::optional<PointerWindowIdentity> pointerHit = std::nullopt,
                                   std::set<platform::ProcessID> knownPassThroughOverlayPIDs = {},
                                   std::set<platform::WindowID> confirmedPassThroughWindowIDs = {});

    // The windows whose frame grown by 2 pt contains the point, front to back (own windows too).
    std::vector<Surface> surfaces(platform::Point p) const;
    // The same without the confirmed look-through windows.
    std::vector<Surface> surfacesExcludingPassThrough(platform::Point p) const;
    // The surfaces from the front down to and including the first surface of the window; none
    // when the window is not under the point.
    std::optional<std::vector<Surface>> surfacesThrough(platform::WindowID window, platform::Point p) const;

    // The window hit at the point among the candidate rows the pointer identity ranks there (told
    // whether the point lies within 56 pt of where this snapshot was read); none when the ranking
    // yields nothing (an unconfirmed overlay covers the point).
    std::optional<WindowHitResult> rankedHit(platform::Point p, const FocusRecoveryProcess& front) const;

    // Whether a screenshot tool's window is the front one at the point: the front unmanaged
    // window there (those lie above every managed one), else the snapshot's front surface when it
    // sits above the normal level (a tool's full-screen selection is kept above everything). The
    // program's own windows never count; without a snapshot only the unmanaged windows tell.
    static bool screenshotToolAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged,
                                 platform::Point p, platform::ProcessID ownPid,
                                 const std::function<std::optional<std::string>(platform::ProcessID)>& bundleOf);

    // Whether a pop-up menu is open: a row at the pop-up menu level in the snapshot, or among the
    // windows that bypass the window manager (a toolkit's context and drop-down menus are such
    // windows, so no manager's list holds them). Without a snapshot only the unmanaged windows tell.
    static bool popUpMenuOpen(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, int level);
    // Whether an open pop-up menu's bounds, grown by `margin`, hold the point (never for a point
    // that is not finite).
    static bool popUpMenuAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, int level,
                            platform::Point p, double margin);

    // Whether one of the pop-up menus no manager lists (at the pop-up menu `level`) that belongs to
    // `ownPid` holds the point (never for a point that is not finite). The program's other windows
    // that bypass the manager are overlays that let clicks through (the stroke trail covers the
    // screen), so only its menus count.
    static bool ownUnmanagedMenuAt(const std::vector<platform::WindowRow>& unmanaged, platform::ProcessID ownPid, int level, platform::Point p);

    // Whether a pop-up surface, grown by `margin`, holds the point: one of the snapshot's, or one of
    // the windows no manager lists (a toolkit's menus), judged the same way (without a snapshot,
    // without the rule on covering most of a display).
    static bool popUpSurfaceAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, platform::Point p,
                               double margin);

    std::optional<platform::Rect> windowFrame(platform::WindowID window) const;
    // The trimmed owner name of the first row with that number; none when missing or blank.
    std::optional<std::string> ownerName(platform::WindowID window) const;
    // The trimmed title of the window hit at the point (or, in pid mode, of the front process's
    // first standard window); none when untitled.
    std::optional<std::string> windowTitle(platform::Point p, bool pidMode, platform::ProcessID frontPid,
                                           double frontLaunched) const;

    using BundleLookup = std::function<std::optional<std::string>(platform::ProcessID)>;
    // A pop-up-menu level row that is not an overlay, input method, shell surface or capture tool
    // and does not cover most of a display.
    std::optional<WindowServerWindow> popUpSurface(const platform::WindowRow& row) const;
    std::optional<WindowServerWindow> popUpSurface(const platform::WindowRow& row, const BundleLookup& bundleOf) const;
    bool hasPopUpSurface() const;
    // Whether any row sits at the level.
    bool hasRowAtLayer(int level) const;
    // Whether a row at the level has bounds that, grown by `margin`, contain the point.
    bool rowAtLayerContains(int level, platform::Point p, double margin) const;
    // Whether a pop-up surface grown by `margin` contains the point.
    bool containsWindow(platform::Point p, double margin) const;
    bool containsWindow(platform::Point p, double margin, const BundleLookup& bundleOf) const;

    // The captured window is still what lies under the captured point (receiver: the current
    // snapshot).
    bool isCapturedSurfaceCurrent(const CachedInputWindows& captured, platform::WindowID window, platform::Point p,
                                  bool pidMode, platform::ProcessID frontPid, double frontLaunched) const;
    // The target application's window family is still in front and unoccluded at the point.
    bool isTargetFamilyFront(const CachedInputWindows& captured, platform::WindowID window,
                             std::optional<platform::ProcessID> targetPid, platform::Point p, bool pidMode,
                             platform::ProcessID frontPid, double frontLaunched) const;
    // The names the target checks of input delivery use.
    bool isWindowFamilyVisible(const CachedInputWindows& captured, platform::WindowID window,
                               std::optional<platform::ProcessID> targetPid, platform::Point p,
                               platform::ProcessID frontPid, double frontLaunched) const {
        return isTargetFamilyFront(captured, window, targetPid, p, false, frontPid, frontLaunched);
    }

    bool operator==(const CachedInputWindows&) const = default;

private:
    // Calls `stop` with each pop-up surface front to back until it answers true; whether it did.
    bool forEachPopUpSurface(const BundleLookup& bundleOf, const std::function<bool(const WindowServerWindow&)>& stop) const;
};

// A layer-0 family window of the target (or a related process) whose frame grown by 2 pt
// contains the point; false in pid mode or when the window was already found.
bool familyBaseWindowContains(bool alreadyFound, platform::Point p, bool pidMode,
                              const std::vector<CachedInputWindows::Surface>& family, platform::ProcessID targetPid);

} // namespace morvane
