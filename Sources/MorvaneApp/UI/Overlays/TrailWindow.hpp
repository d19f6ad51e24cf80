#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QPropertyAnimation>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform::x11 {
class X11WindowSurface;
class X11StrokePreview;
} // namespace morvane::platform::x11

namespace morvane {
class GestureTrailSink;
}

namespace morvane::app {

// A colour from hexadecimal text: "#1E90FF", "1e90ff80" (with alpha); white space around and any
// "#" are ignored; six or eight characters, else none. Reading stops at the first character that
// is not a hexadecimal digit while the count covers the whole text, so "12345G" reads 0x12345.
std::optional<QColor> colorFromHexString(std::string_view text);

// The stroke trail: a click-through window above everything over the screen where the stroke
// began, with one canvas. The window's own work is timing and state: when the coach bubble and
// the cheat sheet are revealed and hidden again, which result text ends the gesture, and the
// delayed, fading hide; a generation counter drops delayed work of an earlier presentation.
// Timers run on the main loop's clock. Main thread only.
class QtGestureTrailWindow final : public GestureTrailWindow {
public:
    static constexpr double coachRevealDelay = 0.2;
    static constexpr double cheatSheetRevealDelay = 0.6;
    static constexpr double revealRadius = 25;
    static constexpr double fadeDuration = 0.15;
    static constexpr double resultHideDelay = 0.6;
    static constexpr double resultWithSuggestionHideDelay = 1.2;
    static constexpr double cancelHideDelay = 0.45;

    explicit QtGestureTrailWindow(std::shared_ptr<PresentationLog> log);
    ~QtGestureTrailWindow() override;

    // Makes the window (without a compositor, maps it shaped to nothing, as a stroke leaves it),
    // its kept pixels and the badge's font, the first time: the first stroke's first frame is
    // then as quick as any other's.
    void prepareForStrokes() override;
    void show(const Presentation& presentation) override;
    void update(const std::vector<platform::Point>& points, const std::string& pattern, const std::optional<GestureRule>& candidate,
                const StrokeStyle& style) override;
    void complete(const std::string& pattern, const std::optional<GestureRule>& matched, const std::optional<GestureRule>& suggested,
                  bool showsActionBadge, bool instantDismiss) override;
    void cancel(bool showsActionBadge) override;
    void hideInstantly() override;
    void setStrokeVisible(bool visible) override;
    void hide(bool animated);
    bool coachWasShown() const override { return coachWasShown_; }
    bool cheatSheetWasShown() const override { return cheatSheetWasShown_; }

    // What the canvas draws, with a record kept for the next frame taken in first.
    const GestureCanvasData& canvasData();
    // How many records the canvas was given (kept ones replaced by a newer one are not).
    std::uint64_t appliedUpdateCount() const { return appliedUpdates_; }
    bool hasPendingUpdate() const { return hasPending_; }
    GestureCanvasView& canvas() { return *canvas_; }
    bool isOrderedIn() const { return orderedIn_; }
    std::int64_t presentationGeneration() const { return generation_; }
    bool hasPendingHide() const { return static_cast<bool>(delayedHide_); }
    // Whether the frames are drawn into the window's kept pixels and put on the X server directly
    // (on X11), rather than repainted through Qt.
    bool presentsDirectly() const { return surface_ != nullptr; }
    // How many presents the direct path sent (tests).
    std::uint64_t presentCount() const;

    // An expose of the window at `rect` (device pixels) that the trail's own frames draw: the
    // shape grew there and the frame that grew it paints and presents it, so Qt is not to present
    // it a second time. Another expose inside the window is asked to be repainted instead (drawn
    // directly: put again from the kept pixels).
    bool absorbsExpose(std::uint32_t window, const QRect& rect);

    // What draws the line from the thread that reads the moves, between this window's own frames
    // (on X11 without a compositor; none elsewhere): the engine is handed it once.
    std::shared_ptr<GestureTrailSink> trailSink() const;
    // Whether the current stroke is offered to it (tests).
    bool offersStrokeToSink() const { return previewOffered_; }

private:
    class ExposeFilter;
    void write(GestureCanvasData data);
    void apply(const std::vector<platform::Point>& points, const std::string& pattern, const std::optional<GestureRule>& candidate,
               const StrokeStyle& style);
    void flushPendingUpdate();
    void dropPendingUpdate();
    void updateShape();
    // The window's kept pixels on X11, made again when the window or its size changed.
    void ensureSurface();
    void dropSurface();
    void presentFrame(const GestureCanvasView::Frame& frame);
    // Lays the badge over the window again when `put` covered it or it changed; whether it did.
    bool layBadge(const QRegion& put, bool changed);
    void put(const QRegion& region);
    void clearTimers();
    // Hands the stroke to the sink once this window draws it directly and shaped (again when its
    // look changes), and takes it back; a stroke it drew is put whole by the next frame.
    void offerStrokeToSink(bool showsStroke, QRgb color, double width);
    void takeStrokeFromSink();
    // After a frame put while the sink draws: how far it drew, and where it laid the badge.
    void tellSinkOfFrame(bool badgeLaid);
    void cancelDelayedHide();
    void scheduleHide(double delay);
    void orderOut();
    void stopFade();
    const std::string& ruleName(const GestureRule& rule) const;
    // The candidate's shown name, worked out again only when the rule, the application under
    // the stroke or the interface language changes: every update of a stroke asks for it, and
    // the next stroke most often names the same rule again.
    struct NamedRule {
        GestureRule rule;
        std::optional<std::string> bundle;
        std::optional<std::string> app;
        std::uint64_t language = 0;
        std::string name;
    };
    mutable std::optional<NamedRule> lastNamed_;
    // The cheat sheet header's icon of the last application a stroke was drawn over.
    struct HeaderIcon {
        std::string bundle;
        std::string name;
        double scale = 1;
        QImage image;
    };
    std::optional<HeaderIcon> headerIcon_;

    std::unique_ptr<GestureCanvasView> canvas_;
    std::optional<platform::Rect> currentScreen_;
    platform::TimerHandle coachTimer_;
    platform::TimerHandle cheatSheetTimer_;
    platform::TimerHandle delayedHide_;
    platform::TimerHandle fadeEnd_;
    QPointer<QPropertyAnimation> fade_;
    std::int64_t generation_ = 0;
    bool coachWasShown_ = false;
    bool cheatSheetWasShown_ = false;
    bool orderedIn_ = false;
    bool composited_ = false;
    // Between strokes without a compositor the window stays mapped, shaped to nothing.
    bool keptMappedShaped_ = false;
    // Whether the stroke itself is drawn (the "show trail" setting); every canvas state built
    // afresh, for each stroke and when the window goes, takes it.
    bool strokeVisible_ = true;
    // The bounding shape last given to the window (without a compositor).
    std::optional<QRegion> shape_;
    // What the shape gained lately (device-independent), with when: the exposes it brings.
    QRegion recentlyAdded_;
    double addedAt_ = -1e9;
    std::unique_ptr<ExposeFilter> exposeFilter_;
    // Drawn directly: the window's pixels kept here, and the image the canvas draws into over
    // them. The shape was set whole once this stroke (after that it only grows and shrinks).
    std::unique_ptr<platform::x11::X11WindowSurface> surface_;
    QImage surfaceImage_;
    bool shapeSent_ = false;
    // The badge the canvas shows (laid over the window by the server), the picture the server
    // holds for it, and the plate where the server shows it now.
    std::optional<GestureCanvasView::Badge> lastBadge_;
    std::uint64_t overlayPicture_ = 0;
    std::optional<QRect> shownBadge_;
    // The newest record that came before its frame was due (see update()).
    struct PendingUpdate {
        std::vector<platform::Point> points;
        std::string pattern;
        std::optional<GestureRule> candidate;
        StrokeStyle style;
    };
    PendingUpdate pending_;
    // The record before the canvas's current one, whose storage the next move's record is copied
    // into (a stroke's record holds all its points so far).
    GestureCanvasData spareRecord_;
    bool strokeLeftStartOnServer() const;
    bool hasPending_ = false;
    // Set by show(): the next record is drawn without waiting for its frame.
    bool drawsNextRecordAtOnce_ = false;
    bool preparedForStrokes_ = false;
    platform::TimerHandle pendingTimer_;
    std::uint64_t appliedUpdates_ = 0;
    // The line drawn by the server as the moves come (see trailSink()), and what it was last
    // handed: where the stroke began, its colour and width.
    class LineSink;
    std::shared_ptr<LineSink> lineSink_;
    platform::Point strokeStart_;
    bool previewOffered_ = false;
    // From show() to the stroke's result: after that its last frames are this window's alone.
    bool strokeHeld_ = false;
    QRgb offeredColor_ = 0;
    double offeredWidth_ = 0;
    // Timers hold this weakly: they do nothing once the window is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
