/*
 * Decides whether an identifier, a window level or a point belongs to the desktop's shell, and
 * writes points as log text. Identifiers are normalised, then looked up in an exact set and a
 * prefix list. The point tests pick one display and compare the point with that display's visible
 * frame, in y-down coordinates. The dock test joins the two: geometry first, then the owners of
 * the surfaces floating above the dock level. Apart from the constant lists, the state kept
 * between calls is a per-thread store of recent identifier answers and the time of the last
 * overlay log line.
 */
#include "MorvaneCore/Windows/SystemShellChrome.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RecentAnswers.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A NaN size fails the > 0 tests, and an infinite or NaN edge fails the finite ones, so later
// comparisons work on real numbers.
bool usable(const Rect& r) {
    return r.size.width > 0 && r.size.height > 0 && std::isfinite(r.minX()) && std::isfinite(r.maxX()) &&
           std::isfinite(r.minY()) && std::isfinite(r.maxY());
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that merely share an edge do not overlap.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Appends the shortest text that reads back as `value`, with ".0" on a finite value written
// without a point or an exponent.
void appendNumber(std::string& text, double value) {
    // A point of the pointer is whole on X11: its digits without the search for the shortest
    // form, which every press and hand-back would pay for its log line (the same text: "400.0").
    if (value == std::trunc(value) && std::abs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        // The bound of 1e15 in the condition keeps this cast in range. Negative zero is kept out
        // because an integer would lose its sign; it takes the slower path and reads "-0.0".
        const auto whole = static_cast<long long>(value);
        auto magnitude = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
        // At most 15 digits, a sign and ".0" are written, 18 characters in all.
        char digits[24];
        char* const end = digits + sizeof digits;
        char* first = end;
        *--first = '0';
        *--first = '.';
        // Digits are written from the end backwards, and the loop runs at least once so that 0
        // still gets a digit: -12 is laid down as 0, point, 2, 1, minus and reads "-12.0".
        do {
            *--first = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (whole < 0) *--first = '-';
        text.append(first, end);
        return;
    }
    // The search below starts here, so a point or an "e" already in the text, such as that of an x
    // coordinate, is not taken for this number's own.
    const auto start = text.size();
    fmt::format_to(std::back_inserter(text), "{}", value);
    if (std::isfinite(value) && text.find_first_of(".e", start) == std::string::npos) text += ".0";
}

} // namespace

namespace SystemShellChrome {

const std::set<std::string, std::less<>>& bundleIdentifiers() {
    // Looked up with the normalised identifier, so an entry must be in the form
    // ConflictText::normalized returns or it can never match.
    static const std::set<std::string, std::less<>> ids{
        // The shells, panels, docks and notification daemons of the Linux desktops.
        "gnome-shell", "org.gnome.shell", "plasmashell", "org.kde.plasmashell", "cinnamon", "budgie-panel",
        "xfce4-panel", "xfce4-notifyd", "mate-panel", "mate-notification-daemon", "lxpanel", "lxqt-panel",
        "lxqt-notificationd", "tint2", "polybar", "waybar", "plank", "cairo-dock", "latte-dock", "dunst",
        "notify-osd", "xfce4-panel-wrapper", "wrapper-2.0",
        // The other system's own surfaces, under the identifiers a configuration may carry.
        "com.apple.dock",          "com.apple.dock.helper",    "com.apple.windowmanager",
        "com.apple.controlcenter", "com.apple.systemuiserver", "com.apple.notificationcenterui",
        "com.apple.spotlight",     "com.apple.wallpaper.agent"};
    return ids;
}

const std::vector<std::string>& bundlePrefixes() {
    // The trailing dot limits a match to dotted children: "com.apple.dock.extra" matches,
    // "com.apple.dockyard" does not. The bare names are in the set above.
    static const std::vector<std::string> prefixes{"com.apple.dock.", "com.apple.controlcenter.",
                                                   "com.apple.notificationcenterui.", "com.apple.spotlight."};
    return prefixes;
}

namespace {

bool isShellChromeIdentifier(std::string_view bundleIdentifier) {
    const std::string id = ConflictText::normalized(bundleIdentifier);
    if (id.empty()) return false;
    if (bundleIdentifiers().contains(id)) return true;
    for (const auto& prefix : bundlePrefixes()) {
        if (id.starts_with(prefix)) return true;
    }
    return false;
}

} // namespace

bool isSystemShellChrome(std::optional<std::string_view> bundleIdentifier) {
    if (!bundleIdentifier) return false;
    // Asked at every press and hand-back, nearly always of the one or two applications the last
    // asks were of: each thread keeps its last few identifiers, as given, with their answers (the
    // lists never change).
    thread_local RecentAnswers<std::string, bool> kept;
    // A null pointer means not asked recently, while a kept false is still an answer. The key is
    // the identifier before normalisation, so two spellings of one identifier are kept separately.
    if (const bool* answer = kept.find(*bundleIdentifier)) return *answer;
    const bool answer = isShellChromeIdentifier(*bundleIdentifier);
    kept.remember(std::string(*bundleIdentifier), answer);
    return answer;
}

// Forwards a view of the caller's string that is needed only during the call; the kept answers
// hold their own copy.
bool isSystemShellChrome(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    return isSystemShellChrome(std::optional<std::string_view>(*bundleIdentifier));
}

bool isShellSurfaceLevel(std::optional<int> layer) {
    if (!layer) return false;
    const auto services = platform::services();
    // Without a window server there are no levels to compare with, and the answer is false.
    if (!services || !services->windowServer) return false;
    return *layer == services->windowServer->windowLevel(platform::WindowLevelKey::dock) ||
           *layer == services->windowServer->windowLevel(platform::WindowLevelKey::status);
}

bool isPointInVisibleDockStrip(Point point, const std::vector<DisplayFramePair>& displays) {
    if (!finite(point)) return false;
    // The first usable display holding the point, else the first holding it within 2 pt: two
    // passes over the list, no list of the usable ones (every press and hover asks).
    const auto first = [&](auto&& holds) -> const DisplayFramePair* {
        for (const auto& d : displays) {
            if (usable(d.frame) && usable(d.visibleFrame) && holds(d.frame)) return &d;
        }
        return nullptr;
    };
    // Exact containment goes first so that a point near a shared edge gets its own display. With
    // displays spanning 0 to 1920 and 1920 to 3840, x = 1921 also lies in the first one's grown
    // frame, yet the second is chosen.
    const DisplayFramePair* chosen = first([&](const Rect& frame) { return frame.contains(point); });
    if (chosen == nullptr) chosen = first([&](const Rect& frame) { return frame.grown(2).contains(point); });
    if (chosen == nullptr) return false;
    // Clipped to the display, so a visible frame reaching past it cannot move the strip outside.
    const auto visible = intersection(chosen->frame, chosen->visibleFrame);
    if (!visible) return false;
    const Rect& frame = chosen->frame;
    // Anything above the visible top belongs to the top panel, even at the far left or right.
    if (point.y < visible->minY()) return false;
    // A side counts as a strip only if more than half a point is reserved there, which absorbs
    // rounding. For a frame ending at y = 1080 and a visible frame ending at 1032, y = 1032 is in
    // the strip and y = 1031 is not.
    if (visible->minX() > frame.minX() + 0.5 && point.x < visible->minX()) return true;
    if (visible->maxX() < frame.maxX() - 0.5 && point.x >= visible->maxX()) return true;
    if (visible->maxY() < frame.maxY() - 0.5 && point.y >= visible->maxY()) return true;
    return false;
}

} // namespace SystemShellChrome

bool isPointOnVisibleDock(Point point, const std::vector<DisplayFramePair>& displays,
                          const std::vector<CachedInputWindows::Surface>& surfaces) {
    // Uses the live process lookup; the other overload lets the caller supply one.
    return isPointOnVisibleDock(point, displays, surfaces,
                                [](platform::ProcessID pid) { return bundleIdentifierOfProcess(pid); });
}

bool isPointOnVisibleDock(Point point, const std::vector<DisplayFramePair>& displays,
                          const std::vector<CachedInputWindows::Surface>& surfaces,
                          const std::function<std::optional<std::string>(platform::ProcessID)>& bundleOf) {
    // Geometry comes first, so a point off the strip costs no window level or process lookup.
    if (!SystemShellChrome::isPointInVisibleDockStrip(point, displays)) return false;
    // With no surfaces listed at the point, the geometry alone decides.
    if (surfaces.empty()) return true;
    const auto services = platform::services();
    const int dockLevel = services->windowServer ? services->windowServer->windowLevel(platform::WindowLevelKey::dock) : 20;
    for (const auto& surface : surfaces) {
        // A surface at or below the dock level, or without a known layer, does not count as
        // covering the dock: with a dock level of 20, layer 20 is skipped and layer 25 is checked.
        if (!surface.layer || *surface.layer <= dockLevel) continue;
        const auto bundle = bundleOf ? bundleOf(surface.window.pid) : std::nullopt;
        // A process that cannot be identified is treated as foreign. One such surface settles the
        // answer, while a shell surface lets the search go on.
        if (!bundle || ConflictText::trimmed(*bundle).empty()) return false;
        if (!SystemShellChrome::isSystemShellChrome(bundle)) return false;
    }
    return true;
}

bool isPointInMenuBarBand(Point point, const std::vector<Rect>& frames) {
    if (!finite(point)) return false;
    for (const auto& frame : frames) {
        // The first display that holds the point decides alone. For a display whose top is at y =
        // -1080, the band ends at -1042.
        if (frame.grown(2).contains(point)) return point.y <= frame.minY() + 38;
    }
    return point.y >= 0 && point.y <= 38;
}

bool isPointInMenuBarStrip(Point point, const std::vector<DisplayFramePair>& displays) {
    if (!finite(point)) return false;
    for (const auto& d : displays) {
        if (!usable(d.frame) || !d.frame.grown(2).contains(point)) continue;
        // Answers for this display without trying the next one: no usable visible frame, or at
        // most half a point reserved at the top, means no panel there.
        if (!usable(d.visibleFrame) || d.visibleFrame.minY() <= d.frame.minY() + 0.5) return false;
        // The visible frame's first row is already outside the strip: with its top at 32, y = 31.9
        // is in and y = 32 is not.
        return point.y < d.visibleFrame.minY();
    }
    return false;
}

std::string describePoint(Point point) {
    std::string text(1, '(');
    appendNumber(text, point.x);
    text += ", ";
    appendNumber(text, point.y);
    text += ')';
    return text;
}

void noteUnprovenOverlayPassThrough(Point point, const CachedInputWindows* snapshot) {
    static std::mutex lock;
    // Minus infinity makes the first call pass the interval test whatever the clock reads.
    static double last = -std::numeric_limits<double>::infinity();
    const double now = platform::clock().uptime();
    {
        // The lock covers just the check and the claim of the time slot, so simultaneous calls
        // produce one line, and the lookups and formatting below run without it.
        std::lock_guard guard(lock);
        // If the clock reads earlier than the last time, the line is written rather than held back
        // until the clock catches up.
        if (last <= now && now - last < 30.0) return;
        last = now;
    }
    std::optional<CachedInputWindows::Surface> top;
    std::optional<std::string> owner;
    if (snapshot != nullptr) {
        const auto surfaces = snapshot->surfaces(point);
        if (!surfaces.empty()) {
            top = surfaces.front();
            // The owner's name is read from the raw rows, matched to the top surface by window
            // number; without a match it is logged as "?".
            for (const auto& row : snapshot->rows) {
                if (WindowRowRead::windowNumber(row) != top->window.id) continue;
                owner = WindowRowRead::string(row, platform::WindowRowKey::ownerName);
                break;
            }
        }
    }
    FenroLog::info("InputCapture",
                   fmt::format("指针处被未证实可穿透的全屏浮层覆盖，本次按键原样放行 point={} top={} pid={} owner={} layer={}",
                               describePoint(point), top ? std::to_string(top->window.id) : "nil",
                               top ? std::to_string(top->window.pid) : "nil", owner.value_or("?"),
                               top && top->layer ? std::to_string(*top->layer) : "?"));
}

} // namespace morvane
