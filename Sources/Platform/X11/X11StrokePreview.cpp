#include "Platform/X11/X11StrokePreview.hpp"

#include <xcb/shape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

namespace morvane::platform::x11 {

namespace {

// Sides of the polygon that stands for the round join at each point: the line is a few pixels
// wide, where ten sides are a circle once smoothed.
constexpr int joinSides = 10;

xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(std::floor(v * 65536.0 + 0.5)); }

// The unit circle's corners of the join polygon, worked out once.
struct JoinCorners {
    double cos[joinSides + 1], sin[joinSides + 1];
    JoinCorners() {
        for (int k = 0; k <= joinSides; ++k) {
            cos[k] = std::cos(2 * std::numbers::pi * k / joinSides);
            sin[k] = std::sin(2 * std::numbers::pi * k / joinSides);
        }
    }
};
const JoinCorners& joinCorners() {
    static const JoinCorners corners;
    return corners;
}

// A turn this small between two segments leaves no gap a smoothed edge shows: no join is drawn.
constexpr double joinlessTurnCosine = 0.97; // about 14 degrees
xcb_render_pointfix_t pointFix(double x, double y) { return {fixed(x), fixed(y)}; }

xcb_render_color_t premultiplied(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    const auto channel = [&](int shift) { return static_cast<std::uint16_t>(((argb >> shift) & 0xFF) * a * 0x101 / 0xFF); };
    return {channel(16), channel(8), channel(0), static_cast<std::uint16_t>(a * 0x101)};
}

// The preview whose requests wait in its buffer, and until when (nanoseconds of the steady
// clock; 0: none). One draws at a time: the reader of the moves.
std::mutex heldLock;
X11StrokePreview* heldPreview = nullptr;
std::atomic<std::int64_t> heldDue{0};

} // namespace

std::optional<std::chrono::steady_clock::time_point> X11StrokePreview::heldUntil() {
    const std::int64_t due = heldDue.load(std::memory_order_acquire);
    if (due == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
}

void X11StrokePreview::flush() {
    // Errors of requests sent before (a window gone with its picture) come back as events: they
    // are dropped without reading the socket again, once a write rather than once a move.
    while (auto* event = xcb_poll_for_queued_event(connection_)) std::free(event);
    xcb_flush(connection_);
    flushes_.fetch_add(1, std::memory_order_relaxed);
}

void X11StrokePreview::sendHeld() {
    std::lock_guard guard(heldLock);
    heldDue.store(0, std::memory_order_release);
    auto* preview = std::exchange(heldPreview, nullptr);
    if (!preview) return;
    preview->held_ = false;
    preview->lastSend_ = std::chrono::steady_clock::now();
    if (xcb_connection_has_error(preview->connection_)) return;
    // The moves not yet put into requests, unless the stroke was handed back meanwhile (its
    // owner's frames draw all of it then). The label stays where the last move's write laid it
    // until the owner's next frame: taken from where it is, it would expose what lies beneath
    // once more for nothing.
    if (preview->generation_.load(std::memory_order_acquire) == preview->seenGeneration_) preview->encodeWrite(false);
    preview->flush();
}

void X11StrokePreview::release() {
    if (!held_) return;
    held_ = false;
    std::lock_guard guard(heldLock);
    if (heldPreview != this) return;
    heldPreview = nullptr;
    heldDue.store(0, std::memory_order_release);
}

void X11StrokePreview::send(std::chrono::steady_clock::time_point now) {
    if (now - lastSend_ >= sendInterval) {
        release();
        lastSend_ = now;
        flush();
        return;
    }
    if (held_) return;
    held_ = true;
    std::lock_guard guard(heldLock);
    heldPreview = this;
    heldDue.store(std::chrono::duration_cast<std::chrono::nanoseconds>((lastSend_ + 2 * sendInterval).time_since_epoch()).count(),
                  std::memory_order_release);
}

std::unique_ptr<X11StrokePreview> X11StrokePreview::open(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11StrokePreview> preview(new X11StrokePreview());
    preview->connection_ = c;
    const auto* render = xcb_get_extension_data(c, &xcb_render_id);
    const auto* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!render || !render->present || !shape || !shape->present) return nullptr;
    const auto versionCookie = xcb_render_query_version(c, 0, 11);
    const auto formatsCookie = xcb_render_query_pict_formats(c);
    auto* version = xcb_render_query_version_reply(c, versionCookie, nullptr);
    auto* formats = xcb_render_query_pict_formats_reply(c, formatsCookie, nullptr);
    // Solid fills came with 0.10.
    const bool recent = version && (version->major_version > 0 || version->minor_version >= 10);
    std::free(version);
    if (formats) {
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f)) {
            const auto& d = f.data->direct;
            if (f.data->type != XCB_RENDER_PICT_TYPE_DIRECT) continue;
            const bool rgb = d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0 &&
                             d.blue_mask == 0xFF;
            if (f.data->depth == 24 && rgb && d.alpha_mask == 0 && !preview->format24_) preview->format24_ = f.data->id;
            if (f.data->depth == 32 && rgb && d.alpha_shift == 24 && d.alpha_mask == 0xFF && !preview->format32_) preview->format32_ = f.data->id;
            if (f.data->depth == 8 && d.alpha_shift == 0 && d.alpha_mask == 0xFF && d.red_mask == 0 && !preview->formatA8_)
                preview->formatA8_ = f.data->id;
        }
        std::free(formats);
    }
    if (!recent || !preview->formatA8_ || (!preview->format24_ && !preview->format32_)) return nullptr;
    return preview;
}

X11StrokePreview::~X11StrokePreview() {
    {
        std::lock_guard guard(heldLock);
        if (heldPreview == this) {
            heldPreview = nullptr;
            heldDue.store(0, std::memory_order_release);
        }
    }
    if (!connection_) return;
    if (!xcb_connection_has_error(connection_)) {
        if (picture_) xcb_render_free_picture(connection_, picture_);
        if (fill_) xcb_render_free_picture(connection_, fill_);
        xcb_flush(connection_);
    }
    xcb_disconnect(connection_);
}

void X11StrokePreview::begin(const Stroke& stroke) {
    std::lock_guard guard(handoverLock_);
    handedOver_ = stroke;
    handedOverActive_ = true;
    drew_.store(false, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void X11StrokePreview::end() {
    {
        std::lock_guard guard(handoverLock_);
        if (!handedOverActive_) return;
        handedOverActive_ = false;
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    // What the reader sent (or left in the buffer) reaches the server before the owner's last
    // frames of the stroke, which it would otherwise draw over: once a stroke, on the owner's
    // thread, and only after a stroke this drew.
    if (!drew_.load(std::memory_order_acquire) || xcb_connection_has_error(connection_)) return;
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool X11StrokePreview::drawsFrom(Point newest) const {
    // Only the owner writes what it handed over: its own reads need no lock.
    return handedOverActive_ && std::hypot(newest.x - handedOver_.start.x, newest.y - handedOver_.start.y) >= handedOver_.engageDistance;
}

void X11StrokePreview::ownerDrew(std::size_t points) {
    ownerDrewPoints_.store(points, std::memory_order_relaxed);
    ownerDrewSequence_.fetch_add(1, std::memory_order_release);
}

void X11StrokePreview::takeStroke() {
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    if (generation == seenGeneration_) return;
    // The owner is handing over right now: taken at the next call instead of waiting.
    std::unique_lock guard(handoverLock_, std::try_to_lock);
    if (!guard.owns_lock()) return;
    seenGeneration_ = generation_.load(std::memory_order_acquire);
    stroke_ = handedOver_;
    active_ = handedOverActive_;
    bound_ = false;
    engaged_ = false;
    // What the last stroke kept and never drew stays undrawn: its owner's frames have it.
    points_.clear();
    drawnPoints_ = 0;
    boundedSegments_ = 0;
    // Another stroke: the label is the one its owner lays next.
    badge_ = {};
    badgeHere_ = false;
    badgeLeft_.clear();
}

void X11StrokePreview::bindWindow() {
    const std::uint32_t format = stroke_.depth == 32 ? format32_ : format24_;
    if (pictureWindow_ != stroke_.window) {
        if (picture_) xcb_render_free_picture(connection_, picture_);
        picture_ = 0;
        pictureWindow_ = stroke_.window;
        if (stroke_.window && format) {
            picture_ = xcb_generate_id(connection_);
            xcb_render_create_picture(connection_, picture_, stroke_.window, format, 0, nullptr);
        }
    }
    if (!fill_ || fillColor_ != stroke_.lineColor) {
        if (fill_) xcb_render_free_picture(connection_, fill_);
        fill_ = xcb_generate_id(connection_);
        xcb_render_create_solid_fill(connection_, fill_, premultiplied(stroke_.lineColor));
        fillColor_ = stroke_.lineColor;
    }
}

bool X11StrokePreview::draw(std::uint64_t revision, std::span<const Point> points) {
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    takeStroke();
    if (!active_ || stroke_.window == 0 || (stroke_.depth != 24 && stroke_.depth != 32)) return false;
    if (!bound_) {
        // The first stroke to come after the hand-over is the one it is for.
        bound_ = true;
        revision_ = revision;
        engaged_ = false;
        drawnPoints_ = 0;
        seenOwnerSequence_ = ownerDrewSequence_.load(std::memory_order_acquire);
    }
    if (revision != revision_ || points.empty()) return false;
    if (!engaged_) {
        const double dx = points.back().x - stroke_.start.x, dy = points.back().y - stroke_.start.y;
        if (std::hypot(dx, dy) <= stroke_.engageDistance) return false;
        engaged_ = true;
        if (stroke_.engaged && *stroke_.engaged) (*stroke_.engaged)();
        // Everything so far: the owner's last frame may have drawn less.
        drawnPoints_ = 0;
        bindWindow();
    }
    if (!picture_) return false;
    const std::uint64_t sequence = ownerDrewSequence_.load(std::memory_order_acquire);
    if (sequence != seenOwnerSequence_) {
        seenOwnerSequence_ = sequence;
        const std::size_t owner = ownerDrewPoints_.load(std::memory_order_relaxed);
        drawnPoints_ = std::min(drawnPoints_, owner >= 2 ? owner - 2 : 0);
    }
    // A list rewritten shorter than what was drawn is drawn again whole.
    if (points.size() < drawnPoints_) drawnPoints_ = 0;
    // Kept: the moves between two writes become requests together, when the write is due (the
    // segments before each batch that its cleared squares touch are drawn again once a batch,
    // not once a move). Only what is not drawn yet is copied again: the drawn part of the list
    // stays as it was (the line is never drawn again there), and a stroke's list grows by a few
    // points a draw while the whole of it reaches thousands.
    const std::size_t unchanged = std::min(points_.size(), drawnPoints_ == 0 ? std::size_t(0) : drawnPoints_ - 1);
    points_.resize(points.size());
    std::copy(points.begin() + static_cast<std::ptrdiff_t>(unchanged), points.end(), points_.begin() + static_cast<std::ptrdiff_t>(unchanged));
    // The boxes of the segments from the first one copied again are worked out afresh.
    boundedSegments_ = std::min(boundedSegments_, unchanged == 0 ? std::size_t(0) : unchanged - 1);
    const auto now = std::chrono::steady_clock::now();
    // The requests are made once a write, for the line and the label together (the label
    // follows the newest point, a move comes every few milliseconds), and at once after the owner
    // laid the label somewhere.
    if (now - lastSend_ >= sendInterval || badgeGeneration_.load(std::memory_order_acquire) != seenBadgeGeneration_) encodeWrite(true);
    send(now);
    return true;
}

void X11StrokePreview::addSegment(std::span<const Point> points, std::size_t i, bool withSquares, bool startJoin, bool startSquare) {
    const double line = std::max(stroke_.lineWidth, 1.0);
    const double half = line / 2.0;
    // The squares that make the window's shape hug the line: half a side is half the line and a
    // pixel for its smoothed edge; this far apart they still cover its full width between them,
    // whatever its direction.
    const double reach = half + 1.0;
    const double step = std::clamp(2.0 * std::numbers::sqrt2 * reach - line - 1.0, 1.0, reach);
    const double ox = stroke_.originX, oy = stroke_.originY;
    const JoinCorners& corners = joinCorners();
    const auto join = [&](double x, double y) {
        const auto centre = pointFix(x, y);
        for (int k = 0; k < joinSides; ++k) {
            triangles_.push_back({centre, pointFix(x + half * corners.cos[k], y + half * corners.sin[k]),
                                  pointFix(x + half * corners.cos[k + 1], y + half * corners.sin[k + 1])});
        }
    };
    // Whether the line turns at point j enough to need its round join (its ends always do).
    const auto turns = [&](std::size_t j) {
        if (j == 0 || j + 1 >= points.size()) return true;
        const double ux = points[j].x - points[j - 1].x, uy = points[j].y - points[j - 1].y;
        const double vx = points[j + 1].x - points[j].x, vy = points[j + 1].y - points[j].y;
        const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
        return lengths <= 1e-12 || (ux * vx + uy * vy) / lengths < joinlessTurnCosine;
    };
    const double ax = points[i].x - ox, ay = points[i].y - oy;
    const double bx = points[i + 1].x - ox, by = points[i + 1].y - oy;
    const double dx = bx - ax, dy = by - ay;
    const double length = std::hypot(dx, dy);
    if (withSquares) {
        const int samples = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = startSquare ? 0 : 1; k <= samples; ++k) {
            const double x = ax + dx * k / samples, y = ay + dy * k / samples;
            const double left = std::floor(x - reach), top = std::floor(y - reach);
            const double right = std::ceil(x + reach), bottom = std::ceil(y + reach);
            if (right <= 0 || bottom <= 0 || left >= stroke_.width || top >= stroke_.height) continue;
            squares_.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::uint16_t>(right - left),
                                static_cast<std::uint16_t>(bottom - top)});
        }
    }
    if (startJoin && turns(i)) join(ax, ay);
    if (length > 1e-6) {
        const double nx = -dy / length * half, ny = dx / length * half;
        const auto p0 = pointFix(ax + nx, ay + ny), p1 = pointFix(bx + nx, by + ny);
        const auto p2 = pointFix(bx - nx, by - ny), p3 = pointFix(ax - nx, ay - ny);
        triangles_.push_back({p0, p1, p2});
        triangles_.push_back({p0, p2, p3});
    }
    // The newest point is the line's end until the next comes: drawn round.
    if (turns(i + 1)) join(bx, by);
}

void X11StrokePreview::ownerLaidBadge(const Badge& badge) {
    std::lock_guard guard(handoverLock_);
    handedOverBadge_ = badge;
    badgeGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

void X11StrokePreview::takeBadge() {
    const std::uint64_t generation = badgeGeneration_.load(std::memory_order_acquire);
    if (generation == seenBadgeGeneration_) return;
    std::unique_lock guard(handoverLock_, std::try_to_lock);
    if (!guard.owns_lock()) return;
    seenBadgeGeneration_ = badgeGeneration_.load(std::memory_order_acquire);
    badge_ = handedOverBadge_;
    // The owner's frame laid the label at its own place: both that one and this one's go.
    if (badgeHere_) badgeLeft_.push_back(badgePlate_);
    badgeHere_ = false;
    if (badge_.shown) badgeLeft_.push_back(badge_.shownPlate);
}

namespace {
bool operator==(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
bool meets(const xcb_rectangle_t& r, double x0, double y0, double x1, double y1) {
    return x1 >= r.x && y1 >= r.y && x0 <= r.x + r.width && y0 <= r.y + r.height;
}
// What of `a` lies outside `b`, as up to four rectangles (the bands above and below, then the
// sides between them).
void appendOutside(const xcb_rectangle_t& a, const xcb_rectangle_t& b, std::vector<xcb_rectangle_t>& out) {
    const int ax0 = a.x, ay0 = a.y, ax1 = a.x + a.width, ay1 = a.y + a.height;
    const int bx0 = std::max<int>(b.x, ax0), by0 = std::max<int>(b.y, ay0);
    const int bx1 = std::min<int>(b.x + b.width, ax1), by1 = std::min<int>(b.y + b.height, ay1);
    if (bx0 >= bx1 || by0 >= by1) {
        if (a.width > 0 && a.height > 0) out.push_back(a);
        return;
    }
    const auto add = [&](int x0, int y0, int x1, int y1) {
        if (x1 > x0 && y1 > y0)
            out.push_back({static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::uint16_t>(x1 - x0),
                           static_cast<std::uint16_t>(y1 - y0)});
    };
    add(ax0, ay0, ax1, by0);
    add(ax0, by1, ax1, ay1);
    add(ax0, by0, bx0, by1);
    add(bx1, by0, ax1, by1);
}
} // namespace

void X11StrokePreview::boundSegments() {
    const std::size_t segments = points_.size() >= 2 ? points_.size() - 1 : 0;
    boundedSegments_ = std::min(boundedSegments_, segments);
    // The run that holds the first segment not bounded yet is bounded again whole.
    const std::size_t run = boundedSegments_ / segmentsPerRun;
    runBounds_.resize(run);
    const double ox = stroke_.originX, oy = stroke_.originY;
    for (std::size_t begin = run * segmentsPerRun; begin < segments; begin += segmentsPerRun) {
        const std::size_t end = std::min(begin + segmentsPerRun, segments);
        Bounds b{points_[begin].x - ox, points_[begin].y - oy, points_[begin].x - ox, points_[begin].y - oy};
        for (std::size_t i = begin + 1; i <= end; ++i) {
            b.x0 = std::min(b.x0, points_[i].x - ox);
            b.y0 = std::min(b.y0, points_[i].y - oy);
            b.x1 = std::max(b.x1, points_[i].x - ox);
            b.y1 = std::max(b.y1, points_[i].y - oy);
        }
        runBounds_.push_back(b);
    }
    boundedSegments_ = segments;
}

void X11StrokePreview::encodeWrite(bool withBadge) {
    if (withBadge) takeBadge();
    const std::span<const Point> points(points_);
    const std::size_t segments = points.size() >= 2 ? points.size() - 1 : 0;
    // Per segment: 2 its squares are cleared to the background and it is drawn, 1 it is drawn
    // (beside cleared squares that reach it). A segment marked for the line and for the label is
    // drawn once. The marks are all 0 between writes (each write clears the span it marked): a
    // stroke has thousands of segments, a write marks a few dozen.
    marks_.resize(segments, 0);
    std::size_t lowest = segments, highest = 0;
    const auto mark = [&](std::size_t i, std::uint8_t how) {
        marks_[i] = std::max(marks_[i], how);
        lowest = std::min(lowest, i);
        highest = std::max(highest, i);
    };
    // The line's new stretch, and the segments before it that its squares touch: back to one that
    // reaches beyond them (a move may repeat a point, so the one just before can be too short).
    if (segments > 0 && drawnPoints_ < points.size()) {
        const std::size_t first = drawnPoints_ == 0 ? 0 : drawnPoints_ - 1;
        const double reach = std::max(stroke_.lineWidth, 1.0) / 2.0 + 1.0;
        std::size_t from = first;
        while (from > 0 && std::hypot(points[from].x - points[first].x, points[from].y - points[first].y) <= 2 * reach) --from;
        for (std::size_t i = from; i < segments; ++i) mark(i, i >= first ? 2 : 1);
    }
    drawnPoints_ = points.size();

    // The label, where the owner's frame would place it for the newest point.
    const bool shows = badge_.picture && badge_.pictureWidth > 0 && badge_.pictureHeight > 0 && !points.empty();
    xcb_rectangle_t plate{};
    std::int16_t atX = 0, atY = 0;
    if (shows) {
        const double px = points.back().x - stroke_.originX, py = points.back().y - stroke_.originY;
        const double w = badge_.plateWidth, h = badge_.plateHeight;
        double x = px + 18;
        if (x + w > stroke_.width - 16) x = px - 18 - w;
        x = std::max(x, 16.0);
        double y = std::min(py - h / 2, stroke_.height - h - 16);
        y = std::max(y, 16.0);
        atX = static_cast<std::int16_t>(std::round(x - 0.5));
        atY = static_cast<std::int16_t>(std::round(y - 0.5));
        const double left = std::floor(x) - 1, top = std::floor(y) - 1;
        plate = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::uint16_t>(std::ceil(x + w) + 1 - left),
                 static_cast<std::uint16_t>(std::ceil(y + h) + 1 - top)};
    }
    const bool badgeMoves = withBadge && !(badgeHere_ && shows && badgePlate_ == plate && badgeLeft_.empty());
    if (badgeMoves) {
        if (badgeHere_) badgeLeft_.push_back(badgePlate_);
        badgeHere_ = false;
    }
    const bool badgeWork = badgeMoves && (shows || !badgeLeft_.empty());
    if (badgeWork && !badgeLeft_.empty()) {
        // The places left: out of the shape, and what the line draws there drawn again. Only what
        // the new place does not cover goes out: each request that takes part of the shape away
        // exposes the windows beneath there (the program's own among them, which would repaint it),
        // and the label moves a few pixels at a time.
        uncovered_.clear();
        for (const auto& left : badgeLeft_) {
            if (shows) {
                appendOutside(left, plate, uncovered_);
            } else {
                uncovered_.push_back(left);
            }
        }
        if (!uncovered_.empty())
            xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, stroke_.window, 0, 0,
                                 static_cast<std::uint32_t>(uncovered_.size()), uncovered_.data());
    }
    if (badgeWork && segments > 0) {
        // The segments that cross the places: their squares are cleared and drawn again, and so are
        // their neighbours as far as those squares reach (drawn, not cleared). Only the runs of
        // segments whose box meets a place are looked at segment by segment.
        const double reach = std::max(stroke_.lineWidth, 1.0) / 2.0 + 2.0;
        const auto near = [&](double x0, double y0, double x1, double y1) {
            bool meetsOne = shows && meets(plate, x0, y0, x1, y1);
            for (const auto& left : badgeLeft_) meetsOne = meetsOne || meets(left, x0, y0, x1, y1);
            return meetsOne;
        };
        const auto within = [&](std::size_t a, std::size_t b) {
            return std::hypot(points[a].x - points[b].x, points[a].y - points[b].y) <= 2 * reach;
        };
        boundSegments();
        for (std::size_t run = 0; run < runBounds_.size(); ++run) {
            const Bounds& b = runBounds_[run];
            if (!near(b.x0 - reach, b.y0 - reach, b.x1 + reach, b.y1 + reach)) continue;
            const std::size_t end = std::min((run + 1) * segmentsPerRun, segments);
            for (std::size_t i = run * segmentsPerRun; i < end; ++i) {
                const double ax = points[i].x - stroke_.originX, ay = points[i].y - stroke_.originY;
                const double bx = points[i + 1].x - stroke_.originX, by = points[i + 1].y - stroke_.originY;
                if (!near(std::min(ax, bx) - reach, std::min(ay, by) - reach, std::max(ax, bx) + reach, std::max(ay, by) + reach)) continue;
                mark(i, 2);
                for (std::size_t j = i; j > 0 && within(j, i); --j) mark(j - 1, 1);
                for (std::size_t j = i + 1; j < segments && within(j, i + 1); ++j) mark(j, 1);
            }
        }
    }
    if (badgeWork) badgeLeft_.clear();

    squares_.clear();
    triangles_.clear();
    for (std::size_t i = lowest; i <= highest && i < segments; ++i) {
        // A segment whose squares follow the one before's starts where that one's last square is.
        if (marks_[i]) addSegment(points, i, marks_[i] == 2, i == 0 || !marks_[i - 1], i == 0 || marks_[i - 1] != 2);
    }
    if (lowest <= highest) std::fill(marks_.begin() + static_cast<std::ptrdiff_t>(lowest), marks_.begin() + static_cast<std::ptrdiff_t>(highest + 1), 0);
    if (badgeWork && shows) squares_.push_back(plate);
    if (!squares_.empty()) {
        // The shape first: what the window does not show is not drawn. The line goes before the
        // label, which is laid over it.
        const auto count = static_cast<std::uint32_t>(squares_.size());
        xcb_shape_rectangles(connection_, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, stroke_.window, 0, 0, count,
                             squares_.data());
        xcb_render_set_picture_clip_rectangles(connection_, picture_, 0, 0, count, squares_.data());
        xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, picture_, premultiplied(stroke_.backgroundColor), count,
                                   squares_.data());
        if (!triangles_.empty())
            xcb_render_triangles(connection_, XCB_RENDER_PICT_OP_OVER, fill_, picture_, formatA8_, 0, 0,
                                 static_cast<std::uint32_t>(triangles_.size()), triangles_.data());
        drew_.store(true, std::memory_order_release);
    }
    if (!badgeWork || !shows) return;
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, badge_.picture, XCB_NONE, picture_, 0, 0, 0, 0, atX, atY,
                         static_cast<std::uint16_t>(badge_.pictureWidth), static_cast<std::uint16_t>(badge_.pictureHeight));
    badgeHere_ = true;
    badgePlate_ = plate;
}

} // namespace morvane::platform::x11
