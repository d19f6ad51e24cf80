// The scroll feel preview's two canvases: a wheel's input over either becomes the preview's delta
// (a notch 14 points, a precise delta as it comes, both negated) and never scrolls the page; the
// waveform draws the live samples, or its mode's idle curve faintly while nothing moves.
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace morvane::app {
namespace {

using Waveform = ScrollFeelPreviewView::WaveformCanvasView;

// Both positions are fixed, since sendEvent hands the event straight to a canvas without looking
// for the widget under the pointer. The pixel delta is the precise one; the angle counts eighths
// of a degree, so 120 is one notch.
QWheelEvent wheel(QPoint pixels, QPoint angle) {
    return QWheelEvent(QPointF(20, 20), QPointF(20, 20), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

TEST(ScrollFeelPreview, AWheelOverACanvasIsThePreviewsDeltaAndNeverScrollsThePage) {
    // Where the pixel delta is zero the vertical angle gives the points: 15 / 120 × 14 = 1.75,
    // negated to -1.75. In the precise row the pixels win over the angle, which would have given
    // -9.8.
    const struct {
        const char* what;
        QPoint pixels, angle;
        std::optional<double> delta; // none: the preview is not told
    } rows[] = {
        {"a notch down", {}, {0, -120}, 14},
        {"a notch up", {}, {0, 120}, -14},
        {"two notches at once", {}, {0, -240}, 28},
        {"a high-resolution wheel's eighth of a notch", {}, {0, 15}, -1.75},
        {"a precise delta", {0, 7}, {0, 84}, -7},
        {"a sideways scroll", {}, {120, 0}, std::nullopt},
    };
    // The content is taller than the viewport so that the page could really scroll; with no range
    // the bar would stay at 0 whatever the canvases did.
    QScrollArea page;
    auto* content = new QWidget;
    content->resize(400, 2000);
    page.setWidget(content);
    page.resize(400, 300);
    // The canvases are children of the content but live on the stack. Declared after the page,
    // they are destroyed first and leave their parent, so the page does not delete them a second
    // time.
    ScrollFeelPreviewView::TrackCanvasView track(content);
    Waveform waveform(content);
    for (QWidget* canvas : {static_cast<QWidget*>(&track), static_cast<QWidget*>(&waveform)}) canvas->setGeometry(10, 10, 200, 80);
    page.show();
    for (const auto& row : rows) {
        std::vector<double> told;
        // The callbacks hold this row's vector by reference, so they are set anew for each row.
        // Both canvases report into it, hence the expected delta twice.
        track.onWheelDelta = waveform.onWheelDelta = [&](double d) { told.push_back(d); };
        for (QWidget* canvas : {static_cast<QWidget*>(&track), static_cast<QWidget*>(&waveform)}) {
            QWheelEvent event = wheel(row.pixels, row.angle);
            QApplication::sendEvent(canvas, &event);
            // Qt passes an ignored wheel event on to the parent, which would scroll the page, so
            // even the sideways scroll that reports nothing has to be accepted.
            EXPECT_TRUE(event.isAccepted()) << row.what;
        }
        const std::vector<double> expected = row.delta ? std::vector<double>{*row.delta, *row.delta} : std::vector<double>{};
        EXPECT_EQ(told, expected) << row.what;
        EXPECT_EQ(page.verticalScrollBar()->value(), 0) << row.what << ": the page scrolled";
    }
}

TEST(ScrollFeelPreview, TheWaveformDrawsTheLiveSamplesElseItsModesIdleCurve) {
    const std::vector<double> smoothIdle{0, 0.04, 0.14, 0.34, 0.62, 0.84, 0.92, 0.85, 0.72, 0.58, 0.45, 0.34, 0.25, 0.18, 0.12, 0.08, 0.04, 0.01, 0, 0};
    const std::vector<double> steppedIdle{0, 0, 0.86, 0.86, 0, 0, 0, 0, 0.78, 0.78, 0, 0, 0, 0, 0.82, 0.82, 0, 0, 0, 0};
    const struct {
        const char* what;
        std::vector<double> samples;
        bool smooth;
        std::optional<Waveform::Curve> drawn;
    } rows[] = {
        {"no samples, smooth", {}, true, Waveform::Curve{smoothIdle, false, 0.34}},
        {"no samples, stepped", {}, false, Waveform::Curve{steppedIdle, false, 0.34}},
        {"samples at rest", {0, 0.01, 0.005}, true, Waveform::Curve{smoothIdle, false, 0.34}},
        {"live samples", {0, 0.3, 0.6}, false, Waveform::Curve{{0, 0.3, 0.6}, true, 1.0}},
        {"one live sample: nothing to draw yet", {0.5}, true, std::nullopt},
    };
    // The rest row shows that samples up to 0.01 still count as no movement. The single sample of
    // 0.5 is movement but makes no line, so the result is empty rather than the idle curve.
    for (const auto& row : rows) EXPECT_EQ(Waveform::curveFor(row.samples, row.smooth), row.drawn) << row.what;
}

} // namespace
} // namespace morvane::app
