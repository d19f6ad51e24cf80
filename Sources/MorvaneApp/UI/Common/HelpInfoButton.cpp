/*
 * Shows a small help button whose popover opens by hover after a delay, or pinned by a click or
 * key. Hovering goes through scheduleOpen to presentPopover(false), while clicks and keys go
 * through activate to presentPopover(true); closing goes through dismissPopover, which resets the
 * state. Two pointer flags and the lock decide whether a hover popover may close, and one
 * application-wide owner pointer keeps a second popover from staying open. The content view
 * measures its own height and reports the pointer back to the button. Two layout helpers at the
 * end place such a button after a title.
 */
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"

#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitFocusRing.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

// Holds the button without owning it: the QPointer turns null once that button is gone, so readers
// must allow for null.
QPointer<HelpInfoButton>& activeOwner() {
    static QPointer<HelpInfoButton> owner;
    return owner;
}

QString localized(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// The popover's window: rounded, bordered, following the button's appearance; no grab.
class HelpPopoverWindow : public QWidget {
public:
    // It has no parent widget, so the button that makes it must delete it, and neither hiding the
    // button nor changing its appearance reaches it by itself.
    HelpPopoverWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
        // The button's window has to stay active while the popover appears: HelpInfoButton::event
        // closes the popover on WindowDeactivate.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName("helpInfo.popover");
    }

    // Without a compositor nothing blends the clear corners with what lies below: they would show
    // black. The window is then shaped to its rounded body, so the corners are not part of it.
    void shapeToBody() {
        // Does nothing while the window is hidden, so presentPopover calls it again after show();
        // resizeEvent covers a size change while it is open.
        if (!isVisible() || !OverlayWindow::isX11() || OverlayWindow::compositorActive()) return;
        QPainterPath body;
        body.addRoundedRect(QRectF(rect()), radius, radius);
        OverlayWindow::setBoundingShape(this, QRegion(body.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = ModernTheme::isDark(this);
        p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.11f), 1));
        p.setBrush(dark ? QColor::fromRgbF(0.16f, 0.165f, 0.18f, 0.98f) : QColor::fromRgbF(0.99f, 0.99f, 0.995f, 0.99f));
        // A pen 1 wide is centred on its path; the inset of 0.5 keeps the whole stroke inside the
        // window instead of cutting its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        shapeToBody();
    }

private:
    static constexpr double radius = 10;
};

} // namespace

// ---- Content ----------------------------------------------------------------------------------

HelpPopoverContentView::HelpPopoverContentView(const QString& title, const QString& body, HelpInfoButton* owner, double width, QWidget* parent)
    : QWidget(parent), owner_(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
    title_ = ModernUI::makeWrappingLabel(title, 12.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    title_->setObjectName("helpInfo.title");
    body_ = ModernUI::makeWrappingLabel(body, 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    body_->setObjectName("helpInfo.body");
    // The same 3 goes into the height measurement in layoutForWidth; change both together, or the
    // measured height no longer fits the drawn lines.
    body_->setLineSpacing(3);
    // The height of 72 is only provisional: layoutForWidth ends by setting the height that the
    // texts need.
    resize(int(width), 72);
    layoutForWidth(width);
}

// Replaces the texts only; layoutForWidth must follow, as in updateContent, or the frames still
// fit the old texts.
void HelpPopoverContentView::setContent(const QString& title, const QString& body) {
    title_->setText(title);
    body_->setText(body);
}

// Stacks title and body with margins of 12 and sets the view's height from the result. For W = 284
// the column C is 260; a title 16 high puts the body at y = 12 + 16 + 5 = 33, and a body 48 high
// makes the view 48 + 12 + 33 = 93 high. With an empty title the body starts at 12, with no gap
// left for the title.
void HelpPopoverContentView::layoutForWidth(double W) {
    const auto& m = TextMeasurer::qt();
    const double C = std::max(W - 24, 160.0);
    double y = 12;
    if (!title_->text().isEmpty()) {
        const double T = ModernUI::measuredWrappedHeight(m, title_->text(), title_->font(), C);
        title_->setGeometry(QRectF(12, 12, C, T).toRect());
        title_->show();
        y = 12 + T + 5;
    } else {
        title_->setGeometry(0, 0, 0, 0);
        title_->hide();
    }
    // Measured at the width the label lays its lines at (2 in from each side): a narrower measure
    // can break one line more than is drawn and leave an empty line at the popover's foot.
    const double textHeight = std::ceil(m.wrappedHeight(body_->text(), body_->font(), C - 4, 3));
    // The lower bound is one line's height, so an empty or very short body still gets a full line.
    const double B = std::max(textHeight + 3, ModernUI::cjkSafeSingleLineHeight(m, body_->font()));
    body_->setGeometry(QRectF(12, y, C, B).toRect());
    resize(int(W), int(std::ceil(B + 12 + y)));
}

void HelpPopoverContentView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The owner is null in a preview and after the button is gone; hovering then has no effect.
    if (owner_) owner_->popoverPointerEntered();
}

void HelpPopoverContentView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (owner_) owner_->popoverPointerExited();
}

// ---- Button -----------------------------------------------------------------------------------

HelpInfoButton::HelpInfoButton(const QString& infoTitle, const QString& infoBody, const std::optional<QString>& accessibilityLabel,
                               Edge preferredEdge, QWidget* parent)
    : QAbstractButton(parent), title_(infoTitle), body_(infoBody), edge_(preferredEdge) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    KitFocusRing::drawsOwnRing(this);
    setCursor(Qt::ArrowCursor);
    resize(24, 24);
    QString label = accessibilityLabel.value_or(QString());
    // An empty label counts like a missing one: the title is used next, then the general localized
    // text, which serves a button without a title.
    if (label.isEmpty()) label = !title_.isEmpty() ? title_ : localized("info_popover.a11y.more_info");
    setAccessibleName(label);
    setAccessibleDescription(title_);
    // Mouse clicks arrive here through clicked; keyPressEvent calls activate() directly, so keys
    // do not emit clicked.
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
}

HelpInfoButton* HelpInfoButton::topic(const QString& prefix, const std::optional<QString>& associatedTitle, Edge preferredEdge, QWidget* parent) {
    const QString title = QString::fromStdString(L10n::tr((prefix + ".title").toStdString()));
    const QString body = QString::fromStdString(L10n::tr((prefix + ".body").toStdString()));
    QString label = title;
    // With an associated title of "Sync" the label is "Sync — " and the localized text; otherwise
    // the topic's own title serves.
    if (associatedTitle && !associatedTitle->isEmpty()) label = *associatedTitle + QStringLiteral(" — ") + localized("info_popover.a11y.more_info");
    auto* button = new HelpInfoButton(title, body, label, preferredEdge, parent);
    button->setObjectName(QStringLiteral("helpInfo.") + prefix);
    return button;
}

// The flag is cleared first because timer callbacks hold their own share of it, which outlives the
// button. The popover has no parent and must be deleted here; its content goes with it as a child.
HelpInfoButton::~HelpInfoButton() {
    *alive_ = false;
    cancelPending();
    if (popover_) delete popover_.data();
    if (activeOwner() == this) activeOwner() = nullptr;
}

HelpInfoButton* HelpInfoButton::activePopoverOwner() { return activeOwner().data(); }

// A headless popover counts as shown although no window is visible, so activate() can toggle it;
// popoverWindow() answers null in that state.
bool HelpInfoButton::isPopoverShown() const { return headless_ || (popover_ && popover_->isVisible()); }
bool HelpInfoButton::isActive() const { return pointerInButton_ || isPopoverShown(); }
QWidget* HelpInfoButton::popoverWindow() const { return popover_ && popover_->isVisible() ? popover_.data() : nullptr; }

bool HelpInfoButton::isHiddenOrAncestorHidden() const {
    // A window not shown yet does not count: only views hidden inside it.
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden()) return true;
    return false;
}

void HelpInfoButton::cancelPending() {
    openItem_.cancel();
    closeItem_.cancel();
    openItem_ = {};
    closeItem_ = {};
}

// Restarts the delay. The conditions are tested again when it runs out, since the pointer may have
// left or the button may have been hidden in the meantime.
void HelpInfoButton::scheduleOpen() {
    openItem_.cancel();
    QPointer<HelpInfoButton> self(this);
    openItem_ = platform::MainLoop::shared().after(hoverOpenDelaySeconds, [self, alive = alive_] {
        if (!*alive || !self) return;
        if (self->pointerInButton_ && !self->isPopoverShown() && self->window() && !self->isHiddenOrAncestorHidden())
            self->presentPopover(false);
    });
}

// The grace time lets the pointer cross the gap of about 4 between button and popover. Entering
// either one cancels the timer, and the flags are checked again when it fires.
void HelpInfoButton::scheduleClose() {
    closeItem_.cancel();
    QPointer<HelpInfoButton> self(this);
    closeItem_ = platform::MainLoop::shared().after(hoverCloseGraceSeconds, [self, alive = alive_] {
        if (!*alive || !self) return;
        if (!self->locked_ && !self->pointerInButton_ && !self->pointerInPopover_) self->dismissPopover();
    });
}

void HelpInfoButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // A disabled or hidden button leaves pointerInButton_ false, so hovering neither tints it nor
    // opens anything.
    if (!isEnabled() || isHiddenOrAncestorHidden()) return;
    pointerInButton_ = true;
    // Coming back from the popover to the button must stop a close that is already counting down.
    closeItem_.cancel();
    update();
    if (!isPopoverShown()) scheduleOpen();
}

void HelpInfoButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    pointerInButton_ = false;
    openItem_.cancel();
    update();
    if (isPopoverShown() && !locked_ && !pointerInPopover_) scheduleClose();
}

void HelpInfoButton::popoverPointerEntered() {
    pointerInPopover_ = true;
    closeItem_.cancel();
}

void HelpInfoButton::popoverPointerExited() {
    pointerInPopover_ = false;
    if (isPopoverShown() && !locked_ && !pointerInButton_) scheduleClose();
}

void HelpInfoButton::activate() {
    // A pending hover timer must not act after the click, for example by closing the popover that
    // is being pinned.
    cancelPending();
    if (!isPopoverShown()) {
        presentPopover(true);
    } else if (locked_) {
        dismissPopover();
    } else {
        locked_ = true;
        // A popover opened by hover has no filter yet; pinning it in place needs one to notice
        // presses outside. Its window and content stay as they are.
        qApp->installEventFilter(this);
        update();
    }
}

void HelpInfoButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate();
        return;
    case Qt::Key_Escape:
        // Esc is consumed only while a popover is open; otherwise it goes on to the parent, so a
        // dialog can still react to it.
        if (isPopoverShown()) {
            dismissPopover();
            return;
        }
        break;
    default: break;
    }
    // Calls QWidget rather than QAbstractButton, so the button class's own key handling is
    // bypassed and unhandled keys pass to the parent.
    QWidget::keyPressEvent(event);
}

void HelpInfoButton::presentPopover(bool locked) {
    cancelPending();
    // The previous owner closes before this button registers itself below; its popoverClosed()
    // clears the shared pointer.
    if (activeOwner() && activeOwner() != this) activeOwner()->dismissPopover();
    if (!popover_) popover_ = new HelpPopoverWindow();
    // The window is reused between openings, but the content is rebuilt from the current title and
    // body.
    if (content_) delete content_.data();
    auto* content = new HelpPopoverContentView(title_, body_, this, popoverWidth, popover_);
    content->move(0, 0);
    content_ = content;
    KitAppearance::setOverride(popover_, KitAppearance::of(this));
    popover_->resize(content->size());
    locked_ = locked;
    activeOwner() = this;
    // Installing a filter that is already installed only moves it to the front in Qt, so repeated
    // calls do not stack up.
    if (locked) qApp->installEventFilter(this);
    QWidget* win = window();
    if (win && win->isVisible() && width() > 0 && height() > 0) {
        headless_ = false;
        // Beside the button at the preferred edge (maxY: above it), on the button's screen.
        const QRect g(mapToGlobal(QPoint(0, 0)), size());
        const QSize s = popover_->size();
        QPoint at;
        // Example for maxY: a 24 × 24 button at (100, 200) and a 284 × 93 popover give x = 111 -
        // 142 = -31 and y = 200 - 4 - 93 = 103. On a screen starting at 0, the clamp below moves x
        // to 0.
        switch (edge_) {
        case Edge::maxY: at = QPoint(g.center().x() - s.width() / 2, g.top() - 4 - s.height()); break;
        case Edge::minY: at = QPoint(g.center().x() - s.width() / 2, g.bottom() + 4); break;
        case Edge::maxX: at = QPoint(g.right() + 4, g.center().y() - s.height() / 2); break;
        case Edge::minX: at = QPoint(g.left() - 4 - s.width(), g.center().y() - s.height() / 2); break;
        }
        if (QScreen* screen = win->screen()) {
            const QRect avail = screen->availableGeometry();
            // Only maxY changes sides: with the button at y = 40 the popover would start at -57,
            // so it goes below, at 63 + 4 = 67. The other edges are just clamped.
            if (edge_ == Edge::maxY && at.y() < avail.top()) at.setY(g.bottom() + 4);
            at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - s.width())));
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow; a popover taller than the screen starts at its top.
            at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - s.height())));
        }
        popover_->move(at);
        popover_->show();
        static_cast<HelpPopoverWindow*>(popover_.data())->shapeToBody();
    } else {
        // Nothing can be shown: open in logic, so that the toggle and the tint still work.
        headless_ = true;
    }
    update();
}

// Resets everything except pointerInButton_. If a click closes the popover while the pointer rests
// on the button, it stays closed, because only a new enterEvent starts the hover delay. The window
// is hidden, not deleted, for the next opening.
void HelpInfoButton::dismissPopover() {
    cancelPending();
    headless_ = false;
    locked_ = false;
    pointerInPopover_ = false;
    qApp->removeEventFilter(this);
    if (popover_) popover_->hide();
    popoverClosed();
}

void HelpInfoButton::popoverClosed() {
    // Clears the shared pointer only when it names this button, so closing here cannot unregister
    // another one's popover.
    if (activeOwner() == this) activeOwner() = nullptr;
    update();
}

void HelpInfoButton::updateContent(const QString& title, const QString& body, const std::optional<QString>& accessibilityLabel) {
    title_ = title;
    body_ = body;
    // Without a new label the old accessible name stays, even when the title changes.
    if (accessibilityLabel) setAccessibleName(*accessibilityLabel);
    setAccessibleDescription(title_);
    // The content outlives a dismissal, so a hidden popover is updated too. An open one is resized
    // but not placed anew.
    if (content_) {
        content_->setContent(title, body);
        content_->layoutForWidth(popoverWidth);
        if (popover_) popover_->resize(content_->size());
    }
}

QWidget* HelpInfoButton::makePopoverPreviewView(std::optional<Appearance> appearance, QWidget* parent) const {
    auto* frame = new HelpPopoverWindow();
    // Qt::Widget replaces the tooltip window flags, so the picture can sit inside the parent.
    // Without a parent the caller owns it.
    frame->setParent(parent, Qt::Widget);
    KitAppearance::setOverride(frame, appearance.value_or(KitAppearance::of(this)));
    auto* content = new HelpPopoverContentView(title_, body_, nullptr, popoverWidth, frame);
    frame->resize(content->size());
    return frame;
}

bool HelpInfoButton::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) {
        if (popover_) KitAppearance::setOverride(popover_, KitAppearance::of(this));
        update();
        return true;
    }
    // Hiding an ancestor sends Hide here too; the popover, having no parent, would otherwise stay
    // on screen.
    if (event->type() == QEvent::Hide && isPopoverShown()) dismissPopover();
    // The popover is a window of its own above every other: once the person turns to another
    // application, it would float over that one, so it closes as the window gives up the focus.
    if (event->type() == QEvent::WindowDeactivate && isPopoverShown() && !headless_) dismissPopover();
    return QAbstractButton::event(event);
}

// Installed on the application only while pinned, so it sees events of other objects too. It does
// not consume them: the press that closes the popover still reaches its target.
bool HelpInfoButton::eventFilter(QObject* watched, QEvent* event) {
    // A pinned popover closes on a click outside it and outside the button.
    if (locked_ && event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The button counts as inside: if its press closed the popover, the click that follows
        // would find it closed and open it again.
        const bool inside = widget && (widget == this || (popover_ && (widget == popover_ || popover_->isAncestorOf(widget))));
        // Qt also delivers presses to objects that are not widgets, such as the native window;
        // these cannot be placed inside or outside and are skipped.
        if (widget && !inside) dismissPopover();
    }
    // Dragging the window by its frame is a press outside the popover too (the window manager
    // takes it, so only the move arrives); left open, the popover would stay behind in the air.
    if (locked_ && event->type() == QEvent::Move && watched == window()) dismissPopover();
    return QAbstractButton::eventFilter(watched, event);
}

void HelpInfoButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool active = isActive() || isDown();
    const KitColor tint = active ? ModernTheme::secondaryLabel() : ModernTheme::tertiaryLabel();
    const QSizeF s = SymbolRegistry::naturalSize("info.circle", 13);
    const QImage img = SymbolRegistry::image("info.circle", s, tint.resolve(KitAppearance::of(this)), devicePixelRatioF());
    // Rounding puts the symbol on whole coordinates: one 13 wide in a button 24 wide would
    // otherwise start at 5.5 and look blurred.
    p.drawImage(QPointF(roundHalfAway((width() - s.width()) / 2), roundHalfAway((height() - s.height()) / 2)), img);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(KitColor::named(KitColor::Name::keyboardFocusIndicator).withAlpha(0.6).resolve(KitAppearance::of(this)), 1.5));
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
}

namespace ModernUI {

// Wrapped text is taken to start at the label's top, so a label taller than its text has its text
// middle above its own centre. With top 100, height 60 and a text height of 32 the answer is 100 +
// 1 + 16 = 117, not 130. Labels that do not wrap or have no parent answer their centre.
double visualTextMidY(const KitLabel* label) {
    const QRectF g = label->geometry();
    if (!label->parentWidget()) return g.center().y();
    if (!label->wraps()) return g.center().y();
    const double textHeight = std::ceil(TextMeasurer::qt().wrappedHeight(label->text(), label->font(), std::max(g.width() - 4, 8.0)));
    const double h = std::min(textHeight, g.height());
    return g.top() + 1 + h / 2;
}

QRectF placeSingleLineTitleWithInfoButton(KitLabel* titleLabel, QWidget* infoButton, double x, double y, double maxWidth, double gap) {
    const auto& m = TextMeasurer::qt();
    const double L = std::ceil(cjkSafeSingleLineHeight(m, titleLabel->font()));
    // Reserves the button's 24 and the gap, but leaves the title at least 60. With maxWidth 200
    // and gap 6 it may take 170; a longer title is held to that, and the button spans 176 to 200.
    const double A = std::max(maxWidth - 24 - gap, 60.0);
    const double titleWidth = std::min(titleLabel->naturalWidth(0), A);
    titleLabel->setGeometry(QRectF(x, y, titleWidth, L).toRect());
    // Reads the label's geometry, so it must come after setGeometry above.
    const double mid = visualTextMidY(titleLabel);
    const QRectF button(x + titleWidth + gap, roundHalfAway(mid - 12), 24, 24);
    infoButton->setGeometry(button.toRect());
    return QRectF(x, y, titleWidth, L).united(button);
}

} // namespace ModernUI

} // namespace morvane::app
