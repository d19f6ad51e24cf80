/*
 * Keeps a single overlay widget framed around the control that has the keyboard focus. The
 * application's focus signal picks the target, and an event filter on that target re-places the
 * overlay whenever its geometry, visibility, parent or stacking changes. The overlay is a sibling
 * of the target under the same parent, so both share one coordinate system. Installing needs an
 * existing application object; until then no ring is reported.
 */
#include "MorvaneApp/UI/Common/KitFocusRing.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace morvane::app::KitFocusRing {
namespace {

constexpr int ringWidth = 3;
constexpr char ownRingProperty[] = "kitDrawsOwnFocusRing";

class RingView : public QWidget {
public:
    explicit RingView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("kit.focusRing"));
        // The ring is raised over the control it frames, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = KitColor::named(KitColor::Name::keyboardFocusIndicator).withAlpha(0.75).resolve(KitAppearance::of(this));
        p.setPen(QPen(colour, ringWidth - 0.5));
        p.setBrush(Qt::NoBrush);
        // With a width of 3 the pen is 2.5 wide and centred 1.5 inside the edge, so the stroke
        // covers 0.25 to 2.75 and nothing is cut off by the widget's bounds.
        const double inset = ringWidth / 2.0;
        const double radius = 6 + inset;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
};

class Tracker : public QObject {
public:
    Tracker() : QObject(qApp) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    }

    QWidget* ring() const { return ring_ && ring_->isVisible() ? ring_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::ParentChange:
                case QEvent::ZOrderChange: place(); break;
                default: break;
            }
        }
        // The filter only observes: the control must still receive each of these events.
        return false;
    }

private:
    void follow(QWidget* now) {
        // The filter sits on one widget at a time, so the old target is released before the new
        // one is chosen.
        if (target_) target_->removeEventFilter(this);
        target_ = wantsRing(now) ? now : nullptr;
        if (target_) target_->installEventFilter(this);
        place();
    }

    void place() {
        QWidget* parent = target_ ? target_->parentWidget() : nullptr;
        if (!target_ || !parent || !target_->isVisible() || !target_->hasFocus()) {
            if (ring_) ring_->hide();
            return;
        }
        // The ring belongs to the target's parent and is deleted with it; the guarded pointer then
        // reads null and a new ring is made here. Reparenting hides a widget, which is why show()
        // follows below.
        if (!ring_) ring_ = new RingView(parent);
        else if (ring_->parentWidget() != parent) ring_->setParent(parent);
        ring_->setGeometry(ringFrame(target_->geometry(), parent->rect()));
        ring_->raise();
        ring_->show();
        ring_->update();
    }

    QPointer<QWidget> target_;
    QPointer<RingView> ring_;
};

Tracker*& tracker() {
    static Tracker* instance = nullptr;
    return instance;
}

} // namespace

void install() {
    if (!qApp || tracker()) return;
    tracker() = new Tracker;
}

void drawsOwnRing(QWidget* control) {
    if (control) control->setProperty(ownRingProperty, true);
}

bool wantsRing(const QWidget* control) {
    if (!control || !control->parentWidget() || control->isWindow()) return false;
    if (!(control->focusPolicy() & Qt::TabFocus)) return false;
    if (control->property(ownRingProperty).toBool()) return false;
    // Menus and pop-up lists show their current row themselves; other pop-ups (the tray card) are
    // windows like any other.
    const Qt::WindowType kind = control->window()->windowType();
    if (kind == Qt::ToolTip) return false;
    if (kind == Qt::Popup && (qobject_cast<const QMenu*>(control->window()) || qobject_cast<const QAbstractItemView*>(control))) return false;
    // A list or text area's viewport is framed by its scroll area, which takes the ring.
    if (qobject_cast<const QAbstractScrollArea*>(control->parentWidget()) &&
        static_cast<const QAbstractScrollArea*>(control->parentWidget())->viewport() == control) {
        return false;
    }
    return true;
}

QRect ringFrame(const QRect& controlFrame, const QRect& room) {
    const QRect grown = controlFrame.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth);
    // A 100x20 control filling its parent grows to 106x26 at (-3, -3) and is cut back to 100x20 at
    // (0, 0). A control wholly outside its parent leaves nothing to keep, so the uncut frame is
    // returned.
    const QRect kept = grown.intersected(room);
    return kept.isEmpty() ? grown : kept;
}

QWidget* currentRing() { return tracker() ? tracker()->ring() : nullptr; }

} // namespace morvane::app::KitFocusRing
