#pragma once

#include "MorvaneApp/UI/Overlays/CheatSheet.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// What the trail canvas draws, as one value: the trail window writes a whole new record at every
// step and the canvas only draws what it is given. Points are in the canvas's own coordinates
// (origin at the top left of the covered screen, y down). The active rules and the cheat sheet are
// made once per stroke and shared, never changed, by every record of it: a record copied for the
// next step copies two pointers, not as many rules as the application has.
struct GestureCanvasData {
    std::vector<QPointF> points;
    std::string pattern;
    std::optional<std::string> candidateActionName;
    QColor strokeColor = systemBlue();
    double strokeWidth = 4.5;
    // The stroke itself (the trail setting); the plates show either way.
    bool showsStroke = true;
    bool showsActionBadge = true;
    std::optional<QPointF> coachOrigin;
    std::vector<GestureCoachSuggestion> coachSuggestions;
    bool coachVisible = false;
    bool cheatSheetVisible = false;
    std::shared_ptr<const std::vector<GestureRule>> activeRules;
    std::optional<std::string> activeAppName;
    std::optional<std::string> activeAppBundleId;
    std::shared_ptr<const GestureCheatSheetSnapshot> cheatSheetSnapshot;
    std::optional<std::string> completionMessage;
    bool completionSucceeded = false;

    // The active rules (none when none are given).
    const std::vector<GestureRule>& rules() const;

    static QColor systemBlue() { return QColor(10, 132, 255); }
    static QColor systemRed() { return QColor(255, 69, 58); }
};

// Where and what the canvas draws for a record: pure, so the dirty region and the visible shape
// of an uncomposited window follow what is drawn, and the rules are tested as tables.
namespace GestureCanvasLayout {
// The control points of the cubic from point i to i + 1: a uniform Catmull-Rom spline through
// every point (the first and the last point stand in for their missing neighbours).
std::pair<QPointF, QPointF> segmentControls(const std::vector<QPointF>& points, std::size_t i);
// The smoothed trail through every point (a straight line for two).
QPainterPath strokePath(const std::vector<QPointF>& points, std::size_t fromSegment = 0,
                        std::size_t toSegment = std::numeric_limits<std::size_t>::max());
// The same, added to `path` (a kept path cleared first keeps its storage).
void appendStrokePath(QPainterPath& path, const std::vector<QPointF>& points, std::size_t fromSegment, std::size_t toSegment);
// What segment i paints, grown by half the halo's width (`halo` false: the core line alone).
QRect strokeSegmentBounds(const std::vector<QPointF>& points, std::size_t i, double width, bool halo = true);
// What segment i paints as small squares along its curve: the shape of a window without a
// compositor hugs the line instead of taking each segment's whole box (a diagonal stroke then
// drew a staircase of the window's own background).
QRegion strokeSegmentShape(const std::vector<QPointF>& points, std::size_t i, double width, bool halo = true);

inline constexpr double coachRingRadius = 135;
inline constexpr double coachInnerRadius = 48;
// The coach's centre: the origin kept 190 points from the sides and 150 from the top and bottom
// (the lower limits win on a small canvas).
QPointF coachCenter(QPointF origin, QSizeF canvas);
// The angle of a direction in the flipped view (clockwise positive); 0 for anything unknown.
double coachAngle(std::string_view direction);
// The arrow a chip shows for a direction ("•" for anything unknown).
QString chipArrow(std::string_view direction);
// A chip of 158 × 34 centred on the ring at `angle`, kept 12 points inside the canvas.
QRectF chipRect(QPointF center, double angle, QSizeF canvas);
// The chip is lit while the pattern so far leads to or past its suggestion.
bool chipHighlighted(const std::string& pattern, const GestureCoachSuggestion& suggestion);
// The symbol of an action's kind in a chip, if it has one.
std::optional<std::string> actionGlyph(const ActionModel& action);
// The name with the symbol its first keyword calls for ("◧ Left Half"), else the name.
std::string keywordGlyphLabel(const std::string& name);
// What a chip says of its suggestion: symbol and name, from its action or the active rule it names.
std::string suggestionLabel(const GestureCoachSuggestion& suggestion, const std::vector<GestureRule>& activeRules);
// The two lines in the coach's centre.
std::pair<QString, QString> coachLines(const GestureCanvasData& data);
// Everything the coach paints: the ring and its chips.
QRect coachBounds(const GestureCanvasData& data, QSizeF canvas);

// The badge's text: "[arrows]  action" (or the unrecognized text).
QString badgeText(const GestureCanvasData& data);
// The badge plate beside the last point: right of it, or left when it would pass the right
// edge; 16 points inside the canvas. None when the badge does not show.
std::optional<QRectF> badgeRect(const GestureCanvasData& data, QSizeF textSize, QSizeF canvas);
// The completion box at the last point (else the coach origin, else the centre), placed as the
// badge and also pulled back from the right edge after the flip.
std::optional<QRectF> completionRect(const GestureCanvasData& data, QSizeF textSize, QSizeF canvas);
} // namespace GestureCanvasLayout

// The trail canvas: a transparent widget that draws a record. setData() repaints only what
// changed: the new stretch of a growing stroke and the plates whose place or text moved.
class GestureCanvasView : public QWidget {
public:
    explicit GestureCanvasView(QWidget* parent = nullptr);
    ~GestureCanvasView() override;

    const GestureCanvasData& data() const { return data_; }
    void setData(GestureCanvasData data);
    // As setData(), and `data` is given back the record it replaces: a caller that makes each
    // record from the last one copies into storage kept from the record before, so a stroke's
    // frames allocate nothing for their records.
    void exchangeData(GestureCanvasData& data);
    // Without a compositor the window is opaque and shaped to what is drawn: no glow then, so
    // the shape can hug the line, and what shows of the window's own background inside the
    // shape is the plates' dark colour.
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }
    // The window's own background then.
    static QColor opaqueBackgroundColor();
    // Everything the current record draws (the stroke's segments and its plates).
    QRegion paintedRegion() const;
    // Repaints are asked of Qt at most once a frame (no display shows more): what the records in
    // between made dirty is gathered and drawn with the first record a frame after the last one
    // drawn, or, when none comes, a frame later still.
    static constexpr double frameInterval = 1.0 / 60;
    // A record this close to its frame's time is drawn at once: the engine sends one every 16 ms
    // at a steady pace, just short of a frame, and a timer for the rest would wake the main thread
    // a second time for every frame.
    static constexpr double frameSlack = 0.002;
    // Called as a gathered repaint is asked for, before it is drawn (the trail shapes its window
    // to what is drawn then).
    void setRepaintListener(std::function<void()> listener) { repaintListener_ = std::move(listener); }
    bool isRepaintPending() const { return repaintArmed_; }
    // How long until a frame after the last one drawn (zero or less: a repaint asked for now is
    // drawn at once).
    double untilNextFrame() const;
    // Draws what is gathered for the next frame now, if anything is.
    void drawPending();
    // The region the last setData() asked to repaint.
    QRegion lastDirtyRegion() const { return lastDirty_; }

    // The badge as a frame shows it, when whoever presents the frames lays it over the image
    // (BadgeLayer::byPresenter): its picture (the same one until its text or scale changes, told
    // by `picture`), where its top left goes in the image's pixels, and the plate it covers.
    struct Badge {
        const QImage* image = nullptr;
        std::uint64_t picture = 0;
        QPoint at;
        QRect plate;
        // The plate's own size (it sits beside the last point, as badgeRect() places it).
        QSizeF size;
    };
    // What one frame drawn into the kept image changed.
    struct Frame {
        // Drawn anew into the image: what to present.
        QRegion drawn;
        // For a window shaped to what is drawn (an opaque canvas): what its shape gained and lost
        // since the last frame, taken away first; or, with `shapeReset`, the whole shape is
        // paintedRegion() again (the stroke was replaced rather than grown).
        QRegion shapeAdded, shapeRemoved;
        bool shapeReset = false;
        // With the badge laid over by the presenter: the badge this frame shows (none when none
        // shows), and whether it moved, changed or went since the frame before. The image never
        // holds it, so where it was before is not in `drawn`.
        std::optional<Badge> badge;
        bool badgeChanged = false;
    };
    // Draws every frame into `image` itself, the window's pixels kept outside Qt's backing store,
    // instead of asking Qt to repaint: a frame clears and draws only what changed, on top of what
    // is drawn already, and then `onFrame` presents it (once a frame, and only when the frame
    // drew something). The image covers the canvas at its device pixel ratio and outlives the
    // call until drawInto(nullptr) takes it back; the whole canvas is drawn into it first, or, for
    // an image known to be all zero (`zeroed`: fresh memory), only what the record paints: zero
    // is transparent already, and an opaque canvas is shown only through its window's shape,
    // which every frame draws as it grows.
    // The badge follows the pointer at every frame: drawn into the image, each of its moves
    // clears and draws again the plate it leaves and the one it takes; laid over by the presenter
    // (`byPresenter`: an X server that blends a picture it keeps), the image never holds it and a
    // frame only tells where it is.
    enum class ImageContent { unknown, zeroed };
    enum class BadgeLayer { inImage, byPresenter };
    void drawInto(QImage* image, std::function<void(const Frame&)> onFrame, ImageContent content = ImageContent::unknown,
                  BadgeLayer badgeLayer = BadgeLayer::inImage);
    bool drawsIntoImage() const { return target_ != nullptr; }
    // Draws a sample badge (its plate, font and glyphs) and a few segments of the line off screen,
    // so that what a first frame sets up once is ready before the first stroke's frame.
    void warmFirstFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Plates {
        std::optional<QRect> badge, coach, completion, cheatSheet;
        std::optional<QRectF> badgeFrame, completionFrame;
        QString badgeText;
    };
    Plates platesFor(const GestureCanvasData& data) const;
    QSizeF badgeTextSize(const QString& text) const;
    QSizeF completionTextSize(const GestureCanvasData& data) const;

    // Brings the stroke's segment bounds up to date with data_; a growing stroke only works out
    // the segments its new points can reshape.
    void updateStrokeRegion(bool grows);
    void requestRepaint(const QRegion& dirty);
    void issueRepaint();
    // Draws `region` of the record onto the painter's device (clipped to it); the badge too unless
    // the presenter lays it over the kept image this draws into.
    void paint(QPainter& painter, const QRegion& region);
    // Clears `region` of the kept image to `background` in place, where its pixels are the
    // region's (false: the painter is to do it).
    bool clearInImage(const QRegion& region, const QColor& background);
    // The badge's picture at `scale`, made again only when its text, look or size changed (one of
    // the last few kept), and where paint() puts it (on whole device pixels).
    struct BadgeImage;
    const BadgeImage& badgePicture(double scale) const;
    QPointF badgeOrigin(double scale) const;
    bool badgeByPresenter() const { return target_ && badgeLayer_ == BadgeLayer::byPresenter; }
    // The shape a window shaped to the stroke gains and loses when the record goes from the
    // current one to `data` (an opaque canvas drawing into an image only).
    void noteShapeChange(const GestureCanvasData& data, const Plates& plates, const std::vector<QPointF>& oldPoints,
                         const std::vector<QPointF>& newPoints);

    GestureCanvasData data_;
    Plates plates_;
    QRegion lastDirty_;
    // The bounds of each drawn segment of data_'s stroke; the first stableSegments_ of them no
    // later point can reshape, and the first settledSegments_ are in settledStroke_ already.
    std::vector<QRect> segmentBounds_;
    std::size_t stableSegments_ = 0;
    mutable std::size_t settledSegments_ = 0;
    mutable QRegion settledStroke_;
    QRegion pendingDirty_;
    double lastRepaintAt_ = -1e9;
    bool repaintArmed_ = false;
    platform::TimerHandle repaintTimer_;
    std::function<void()> repaintListener_;
    bool opaque_ = false;
    QImage* target_ = nullptr;
    // Kept open on the image between frames: beginning a painter on it costs as much as drawing a
    // frame's few segments.
    std::unique_ptr<QPainter> targetPainter_;
    std::function<void(const Frame&)> onFrame_;
    // The shape's change gathered for the next frame.
    QRegion pendingShapeAdded_, pendingShapeRemoved_;
    bool pendingShapeReset_ = false;
    // The badge's text changes only with the candidate and the pattern, not with each move; a
    // stroke shows a few texts (the pattern alone, the rule it names, the result), and the next
    // stroke most often the same ones again: the last few are kept, the newest last (more
    // measures than pictures, which weigh a few dozen kilobytes each).
    static constexpr std::size_t keptBadgeMeasures = 8;
    static constexpr std::size_t keptBadges = 4;
    struct BadgeMeasure {
        QString text;
        QSizeF size;
    };
    mutable std::vector<BadgeMeasure> badgeMeasures_;
    struct BadgeTextOf {
        std::string pattern;
        std::optional<std::string> candidate;
        std::uint64_t language = 0;
        QString text;
    };
    mutable std::optional<BadgeTextOf> badgeTextOf_;
    struct BadgeImage {
        QString text;
        bool candidate = false;
        double scale = 1;
        QSizeF size;
        QImage image;
        // Which picture this is (the presenter puts a picture on the server once per id).
        std::uint64_t id = 0;
    };
    // In a list: a frame hands the presenter the picture by address, which the others' coming and
    // going leaves in place (the one in use is the newest, never the one dropped).
    mutable std::list<BadgeImage> badgeImages_;
    mutable std::uint64_t badgePictures_ = 0;
    BadgeLayer badgeLayer_ = BadgeLayer::inImage;
    // Laid over by the presenter: the badge moved, changed or went since the last frame.
    bool badgeChanged_ = false;
    // Kept from frame to frame: the path's storage, and the pens of the stroke's colour and width.
    mutable QPainterPath strokePathStorage_;
    struct StrokePens {
        QColor color;
        double width = 0;
        QPen halo, core;
    };
    mutable std::optional<StrokePens> strokePens_;
    // The sheet made from the record's rules when it brings no prepared one.
    mutable std::optional<GestureCheatSheetSnapshot> fallbackSnapshot_;
};

} // namespace morvane::app
