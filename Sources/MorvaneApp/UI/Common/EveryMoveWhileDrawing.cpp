#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace morvane::app {

namespace {
// Strokes in progress over all watched canvases, and whether the toolkit merged moves before the first.
int strokesHeld = 0;
bool mergingBefore = true;
} // namespace

void EveryMoveWhileDrawing::watch(QWidget* canvas) { canvas->installEventFilter(new EveryMoveWhileDrawing(canvas)); }

EveryMoveWhileDrawing::EveryMoveWhileDrawing(QWidget* canvas) : QObject(canvas) {}

EveryMoveWhileDrawing::~EveryMoveWhileDrawing() { release(); }

bool EveryMoveWhileDrawing::isHolding() { return strokesHeld > 0; }

bool EveryMoveWhileDrawing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: hold(); break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) release();
        break;
    case QEvent::Hide: release(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void EveryMoveWhileDrawing::hold() {
    if (holding_) return;
    holding_ = true;
    if (strokesHeld++ == 0) {
        mergingBefore = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    }
}

void EveryMoveWhileDrawing::release() {
    if (!holding_) return;
    holding_ = false;
    if (--strokesHeld == 0) QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, mergingBefore);
}

} // namespace morvane::app
