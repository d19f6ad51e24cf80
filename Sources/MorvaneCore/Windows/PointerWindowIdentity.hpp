#pragma once

#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace morvane {

// Which real window lies under the pointer. The window list alone names the front surface; this
// service orders the rows to hit-test at a point so that confirmed look-through overlays do not
// hide the window beneath.
//
// The input side's candidate rows are the rows under the point in window-list order, minus the
// confirmed look-through windows; the input-window read looks through the window on top with the
// live hit source when it may let the pointer pass, and keeps what that source said.
struct PointerFrontSurface;
struct PointerHitReport;

// A row of a window list that reads as a window, with its place in the list and its layer: a
// list parsed once answers every later question without reading its rows' keys again.
struct ParsedWindowRow {
    std::size_t row = 0;
    WindowServerWindow window;
    std::optional<int> layer;
    bool operator==(const ParsedWindowRow&) const = default;
};
// The rows of `rows` that read as a window, in row order.
std::vector<ParsedWindowRow> parseWindowRows(const std::vector<platform::WindowRow>& rows);

struct PointerWindowIdentity {
    platform::WindowID windowID = 0;
    platform::ProcessID pid = 0;
    bool operator==(const PointerWindowIdentity&) const = default;

    // A window number and a pid above 0.
    bool isUsable() const { return windowID != 0 && pid > 0; }

    // Where the identity of the window really under the point comes from; asked at most once per
    // resolveHit, and only when the top window at the point may be looked through.
    using HitSource = std::function<std::optional<PointerWindowIdentity>()>;

    // The interactive on-screen rows, front to back: without the window server's own windows,
    // windows under 4 points wide or high, and display-wide windows of display overlay
    // applications and of the dock. With a point, the program's own `excludedOwnWindowIDs` are
    // left out and the pass-through windows at the point are looked through with the live hit
    // test. None when the list cannot be read or holds more than 10,000 rows.
    static std::optional<std::vector<platform::WindowRow>> onScreenRows(std::optional<platform::Point> point,
                                                                        const std::set<platform::WindowID>& excludedOwnWindowIDs);
    static std::optional<std::vector<platform::WindowRow>> onScreenRows() { return onScreenRows(std::nullopt, {}); }

    // The rows without the windows the pointer passes through at the point (order kept); none when
    // a display-wide overlay that cannot be looked through is the window under the point.
    static std::optional<std::vector<platform::WindowRow>> resolveHit(const std::vector<platform::WindowRow>& rows,
                                                                      const std::vector<platform::Rect>& displays,
                                                                      const std::set<platform::ProcessID>& knownPassThroughOverlayPIDs,
                                                                      const std::set<platform::WindowID>& confirmedPassThroughWindowIDs,
                                                                      platform::Point point, const HitSource& hitSource);
    // The window a lookup at the point finds among interactive rows already read and parsed (the
    // kept rows of InputWindowCache, the own left-out windows gone): the windows the pointer
    // passes through there are looked through as onScreenRows(point) does, then the first window
    // whose frame holds the point, else the first within 2 pt. Only the windows under the point
    // are looked at.
    static std::optional<WindowServerWindow> windowUnderPoint(const std::vector<platform::WindowRow>& rows,
                                                              const std::vector<ParsedWindowRow>& parsed, platform::Point point);
    // The row's layer when it is a number (not a Boolean) above 0 and below `bound`.
    static std::optional<double> overlayLayer(std::size_t index, const std::vector<platform::WindowRow>& rows, double bound);
    // Some valid display, grown by 2 points, contains the point and the frame covers at least 95 %
    // of it.
    static bool coversDisplayAtPoint(const std::vector<platform::Rect>& displays, const platform::Rect& frame,
                                     platform::Point point);
    // The live hit source: the main thread's window-server hit test when its cached answer is
    // fresh (0.25 s) and near (24 pt) and differs from the list's top window; otherwise a new
    // main-thread hit test is requested (never waited for) and the accessibility hit test answers.
    static std::optional<PointerWindowIdentity> liveHit(const std::vector<platform::WindowRow>& rows, platform::Point point);
    // Schedules one main-thread hit test at the point unless a fresh (0.03 s) near (4 pt) answer
    // exists; the latest requested point wins.
    static void requestAppKitHitTest(platform::Point point);
    // Main thread: performs the pending hit test.
    static void performPendingAppKitHitTest();
    // The cached answer as an identity, when fresh, near, and not the list's own top window.
    struct AppKitHit {
        platform::Point point;
        std::int64_t windowNumber = 0;
        double uptime = 0;
        bool empty = true;
    };
    static AppKitHit appKitHitCache();
    static std::optional<PointerWindowIdentity> appKitHitFromCache(const AppKitHit& hit, const std::vector<platform::WindowRow>& rows,
                                                                  platform::Point point, double now);
    // The window of the accessibility element at the point.
    static std::optional<PointerWindowIdentity> accessibilityHit(platform::Point point);

    // The live hit source of the input-window read: as liveHit, but the accessibility answer is
    // kept for 0.08 s within 24 points (the reads follow the pointer), and the report says that
    // it was asked and what it yielded.
    static std::optional<PointerWindowIdentity> liveHitReporting(const std::vector<platform::WindowRow>& rows, platform::Point point,
                                                                 PointerHitReport& report);
    using ReportingHitSource =
        std::function<std::optional<PointerWindowIdentity>(const std::vector<platform::WindowRow>&, platform::Point, PointerHitReport&)>;
    // What the input-window read finds at the point from a list parsed once: whether the window on
    // top there may let the pointer pass and so had to be looked through with the hit source (asked
    // at most once, lazily, as resolveHit asks), and the identity it gave.
    static PointerFrontSurface resolveFrontSurface(const std::vector<platform::WindowRow>& rows, const std::vector<ParsedWindowRow>& parsed,
                                                   const std::vector<platform::Rect>& displays,
                                                   const std::set<platform::ProcessID>& passThroughPIDs,
                                                   const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point,
                                                   const ReportingHitSource& hitSource = liveHitReporting);

    // The input side's candidate rows under the point (bounds grown by 2 pt) in order of preference, the own
    // process's rows left out; none when the point is not finite.
    static std::optional<std::vector<platform::WindowRow>> resolveHit(const std::vector<platform::WindowRow>& rows,
                                                                      const std::vector<platform::Rect>& displays,
                                                                      const std::set<platform::ProcessID>& passThroughPIDs,
                                                                      const std::set<platform::WindowID>& confirmedPassThrough,
                                                                      bool near, platform::Point point);

    // The rows to hit-test at a point, own rows included (the own-window test needs them), front
    // to back; none when the point is not finite.
    static std::optional<std::vector<platform::WindowRow>> interactiveRows(
        const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>& displays,
        const std::set<platform::ProcessID>& passThroughPIDs, const std::set<platform::WindowID>& confirmedPassThrough,
        std::optional<PointerWindowIdentity> pointerHit, bool near, platform::Point point);

    // The same two answers from a list parsed once (`parsed`: the rows of `rows` that read as a
    // window, in row order): only the rows under the point are looked at and copied.
    static std::optional<std::vector<platform::WindowRow>> resolveHit(const std::vector<platform::WindowRow>& rows,
                                                                      const std::vector<ParsedWindowRow>& parsed,
                                                                      const std::vector<platform::Rect>& displays,
                                                                      const std::set<platform::ProcessID>& passThroughPIDs,
                                                                      const std::set<platform::WindowID>& confirmedPassThrough,
                                                                      bool near, platform::Point point);
    static std::optional<std::vector<platform::WindowRow>> interactiveRows(
        const std::vector<platform::WindowRow>& rows, const std::vector<ParsedWindowRow>& parsed,
        const std::vector<platform::Rect>& displays, const std::set<platform::ProcessID>& passThroughPIDs,
        const std::set<platform::WindowID>& confirmedPassThrough, std::optional<PointerWindowIdentity> pointerHit, bool near,
        platform::Point point);
};

// What a hit source asked by the input-window read tells it: that it was asked, and what it said.
struct PointerHitReport {
    bool consulted = false;
    std::optional<PointerWindowIdentity> identity;
};

// What a read found at the pointer.
struct PointerFrontSurface {
    // The front surface at the point had to be looked through.
    bool lookedThrough = false;
    // The real window under the pointer when it was looked through and resolved.
    std::optional<PointerWindowIdentity> hit;
    bool operator==(const PointerFrontSurface&) const = default;
};

} // namespace morvane
