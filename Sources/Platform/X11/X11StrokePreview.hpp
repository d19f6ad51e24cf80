#pragma once

#include "Platform/Geometry.hpp"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::platform::x11 {

// A stroke's line drawn by the X server as its points come, from the thread that reads them: each
// call sends the new stretch as straight antialiased segments (RENDER triangles, round joins),
// grows the window's bounding shape by small squares along them and fills those squares with the
// window's own background first, all without waiting for an answer. It is a fast preview of the
// line the window's owner draws itself: the owner's frames are the truth, put over it less often,
// and the owner says how far it drew so the stretch after that is sent again. The connection is
// its own, opened once (its requests never queue behind the toolkit's); the window is the owner's.
//
// Threads: begin(), end(), ownerDrew() and drewThisStroke() on the owner's thread; draw() on one
// other thread (the reader of the moves), which never blocks on the owner: a stroke handed over
// while it reads is taken at its next call.
class X11StrokePreview {
public:
    struct Stroke {
        xcb_window_t window = 0;
        std::uint8_t depth = 24;
        // The window's top left on the screen (points come in screen coordinates) and its size.
        int originX = 0, originY = 0;
        int width = 0, height = 0;
        double lineWidth = 4.5;
        // Straight (not premultiplied) 0xAARRGGBB.
        std::uint32_t lineColor = 0xFF0A84FF;
        std::uint32_t backgroundColor = 0xFF141A29;
        // Drawn only once the stroke has gone this far from where it began (nearer, the owner's
        // own frames show things around the start that this knows nothing of).
        Point start;
        double engageDistance = 0;
        // Run once on the reader's thread when the stroke first goes beyond the engage distance
        // (what the owner would only do near the start can be called off then, without waking
        // its thread): quick, and never blocking.
        std::shared_ptr<const std::function<void()>> engaged;
    };

    // Nothing when there is no server, no RENDER 0.10 or SHAPE, or no format for the line.
    static std::unique_ptr<X11StrokePreview> open(const std::string& display = {});
    ~X11StrokePreview();
    X11StrokePreview(const X11StrokePreview&) = delete;
    X11StrokePreview& operator=(const X11StrokePreview&) = delete;

    // The next stroke is drawn so (the first draw() after it binds it to that stroke); end() draws
    // nothing more until the next begin().
    void begin(const Stroke& stroke);
    void end();
    // The owner put its own frame of the first `points` points over the window: what this drew
    // after them may be covered, and is sent again with the next call.
    void ownerDrew(std::size_t points);
    // The label the owner lays beside the pointer (a picture the server keeps, on the owner's
    // connection), as its last frame laid it: between the owner's frames it is moved along with
    // the line, to the owner's place for it beside the newest point (`plateWidth` × `plateHeight`
    // to the right of it, or to the left near the right edge, 16 pixels inside the window), and
    // the place it leaves is given back to what the line draws there. No picture: none shows.
    struct Badge {
        std::uint32_t picture = 0;
        int pictureWidth = 0, pictureHeight = 0;
        double plateWidth = 0, plateHeight = 0;
        bool shown = false;
        xcb_rectangle_t shownPlate{};
    };
    void ownerLaidBadge(const Badge& badge);
    // The owner's thread: whether the stroke handed over is drawn here as it goes on from `newest`
    // (beyond the engage distance: from the move after one that reached it).
    bool drawsFrom(Point newest) const;
    // Whether anything was drawn since the last begin().
    bool drewThisStroke() const { return drew_.load(std::memory_order_acquire); }

    // The reading thread: the stroke `revision` so far (its whole list). Whether it is drawn here
    // (false: not engaged yet, another stroke, none handed over, or the connection broke).
    bool draw(std::uint64_t revision, std::span<const Point> points);

    // Tests: the writes to the server so far.
    std::uint64_t flushCount() const { return flushes_.load(std::memory_order_relaxed); }

    // Moves that come faster than `sendInterval` apart are written to the server together: a
    // draw() that comes sooner after the last write keeps its points, to be drawn and written
    // with the first draw after the interval, or, when no move comes by twice the interval after
    // the last write (the pointer stopped), when the reading thread finds them due before it
    // waits for the next event (heldUntil(), then sendHeld()): while the moves go on, the write
    // comes with a move, never with a wake-up of its own. Just under a frame at 60 Hz: every frame
    // the display shows has the line up to a move at most that old, newer than the frame before.
    // A write costs this thread far more than the moves it carries (the server is woken for it),
    // so writing twice a frame would double the line's price for a line a frame shows once. What
    // is still kept when the stroke is handed back is left to the owner's frames.
    static constexpr auto sendInterval = std::chrono::microseconds(16000);
    // When what a preview holds back is to be written, if one does (any thread).
    static std::optional<std::chrono::steady_clock::time_point> heldUntil();
    // Writes what is held back (the reading thread).
    static void sendHeld();

private:
    X11StrokePreview() = default;
    void takeStroke();
    void bindWindow();
    // A write's requests: the kept points after those already drawn, and (`withBadge`) the label
    // moved beside the newest point, with what it leaves drawn again.
    void encodeWrite(bool withBadge);
    void takeBadge();
    // The boxes of the runs of segments, for those added since the last call.
    void boundSegments();
    // The squares and triangles of segment i (window pixels) into the scratch lists; the square at
    // its first point only when `startSquare` (the segment before did not already give it).
    void addSegment(std::span<const Point> points, std::size_t i, bool squares, bool startJoin, bool startSquare);
    // Writes the buffer now, or holds it back until `sendInterval` after the last write.
    void send(std::chrono::steady_clock::time_point now);
    void flush();
    void release();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t format24_ = 0, format32_ = 0, formatA8_ = 0;

    // Handed over by the owner: `generation_` counts begin()/end(); the stroke is copied under
    // the lock, which the reader only tries.
    std::mutex handoverLock_;
    Stroke handedOver_;
    bool handedOverActive_ = false;
    std::atomic<std::uint64_t> generation_{0};
    Badge handedOverBadge_;
    std::atomic<std::uint64_t> badgeGeneration_{0};
    std::atomic<std::uint64_t> ownerDrewSequence_{0};
    std::atomic<std::size_t> ownerDrewPoints_{0};
    std::atomic<bool> drew_{false};
    std::atomic<std::uint64_t> flushes_{0};

    // The reader's own.
    Stroke stroke_;
    bool active_ = false;
    std::uint64_t seenGeneration_ = 0;
    std::uint64_t seenOwnerSequence_ = 0;
    bool bound_ = false;
    std::uint64_t revision_ = 0;
    bool engaged_ = false;
    std::size_t drawnPoints_ = 0;
    // The stroke's points as the last draw() had them.
    std::vector<Point> points_;
    xcb_window_t pictureWindow_ = 0;
    std::uint32_t picture_ = 0;
    std::uint32_t fill_ = 0, fillColor_ = 0;
    std::vector<xcb_rectangle_t> squares_;
    std::vector<xcb_render_triangle_t> triangles_;
    Badge badge_;
    std::uint64_t seenBadgeGeneration_ = 0;
    std::chrono::steady_clock::time_point lastSend_{};
    bool held_ = false;
    // Where this shows the label, and the places of it still to give back.
    bool badgeHere_ = false;
    xcb_rectangle_t badgePlate_{};
    std::vector<xcb_rectangle_t> badgeLeft_;
    std::vector<xcb_rectangle_t> uncovered_;
    // Per segment, for a write: 2 cleared and drawn, 1 drawn.
    std::vector<std::uint8_t> marks_;
    // The boxes (window pixels) of the stroke's runs of segments, where the label's places are
    // looked for first: a stroke has thousands of segments, a place meets a few.
    static constexpr std::size_t segmentsPerRun = 32;
    struct Bounds {
        double x0, y0, x1, y1;
    };
    std::vector<Bounds> runBounds_;
    std::size_t boundedSegments_ = 0;
};

} // namespace morvane::platform::x11
