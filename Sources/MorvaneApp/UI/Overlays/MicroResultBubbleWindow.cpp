/*
 * Draws an answer bubble with Qt and passes what the user does in it to a MicroResultBubble.
 * make() builds the view, moves it into the bubble and then gives the view a plain pointer back.
 * Clicks, Escape and window closing go through that pointer, and text, title and button states
 * come in through the setters. Until the pointer is set, those inputs do nothing. present()
 * converts from Qt's global coordinates to y-up ones to choose a place, then converts back before
 * showing the window.
 */
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

namespace morvane::app {

namespace MicroResultBubbleLayout {

// With y up, QRectF's top() is the lower edge and bottom() the upper one, so "below" subtracts
// from top(). For a 400 by 220 bubble and an anchor at (500, 300) sized 100 by 20, below starts at
// x 550 - 200 = 350, y 300 - 14 - 220 = 66. With the anchor at y 100 that would be -134, so in a
// visible frame starting at 0 the place above is tried, at 120 + 14 = 134.
QRectF frame(QSizeF size, const QRectF& anchor, const QRectF& visible) {
    const QSizeF s(std::min(size.width(), visible.width() - 24), std::min(size.height(), visible.height() - 24));
    const QRectF below(anchor.center().x() - s.width() / 2, anchor.top() - 14 - s.height(), s.width(), s.height());
    const QRectF above(anchor.center().x() - s.width() / 2, anchor.bottom() + 14, s.width(), s.height());
    const QRectF centred(visible.center().x() - s.width() / 2, visible.center().y() - s.height() / 2, s.width(), s.height());
    // A candidate must fit whole, sideways too: an anchor close to a side edge can rule out both
    // places and leave the bubble centred.
    for (const QRectF& candidate : {below, above}) {
        if (visible.contains(candidate)) return candidate;
    }
    return centred;
}

// Tied to the positions in layout(): the title starts at 102 and the pin button at the width less
// 72, so the title ends 12 before the button. A width of 400 gives 214.
double titleWidth(double headerWidth) { return std::max(headerWidth - 102 - 8 - 64 - 12, 40.0); }

} // namespace MicroResultBubbleLayout

// The top-level widget. It holds no state of its own and reaches the bubble through its owner,
// checking the pointer each time because the panel exists before a bubble is attached.
class MicroBubblePanel final : public QWidget {
public:
    explicit MicroBubblePanel(QtMicroResultBubbleWindow& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The text view has a transparent background, so this fill is also what shows behind the
        // answer.
        p.fillRect(rect(), KitAppearance::of(this).dark ? QColor::fromRgbF(0.13f, 0.13f, 0.14f) : QColor::fromRgbF(0.95f, 0.95f, 0.96f));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && owner_.bubble) return owner_.bubble->closeBubble();
        QWidget::keyPressEvent(event);
    }
    // The event is ignored so that Qt does not close the window itself; the bubble decides what
    // closing involves.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (owner_.bubble) owner_.bubble->closeBubble();
    }
    void resizeEvent(QResizeEvent*) override { owner_.layout(); }
    // On an appearance change, the palette recolours the labels and buttons, while the text view
    // gets its colour through its style sheet. The view is looked up by object name, so the name
    // here and in the constructor must stay the same. The event still goes on to QWidget
    // afterwards.
    bool event(QEvent* event) override {
        if (event->type() == KitAppearance::changeEventType()) {
            const auto appearance = KitAppearance::of(this);
            QPalette palette = this->palette();
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, ModernTheme::label().resolve(appearance));
            setPalette(palette);
            if (auto* text = findChild<QTextEdit*>(QStringLiteral("ai.bubble.text")))
                text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(ModernTheme::label().resolve(appearance).name()));
        }
        return QWidget::event(event);
    }

private:
    QtMicroResultBubbleWindow& owner_;
};

namespace {

QPushButton* footButton(const char* key, QWidget* parent, double fontSize, FontWeight weight) {
    auto* button = new QPushButton(QStringLiteral(" ") + QString::fromStdString(L10n::tr(key)), parent);
    button->setFlat(true);
    button->setFont(SafeAttributedText::systemFont(fontSize, weight));
    return button;
}

} // namespace

// The child widgets belong to window_ through Qt's parent link, so the members pointing at them
// are plain pointers and must not be deleted separately.
QtMicroResultBubbleWindow::QtMicroResultBubbleWindow() : window_(std::make_unique<MicroBubblePanel>(*this)) {
    window_->setObjectName(QStringLiteral("ai.bubble"));
    window_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setMinimumSize(320, 140);
    window_->setMaximumSize(600, 420);
    // Qt holds back the resize event of a hidden widget until it is shown. The window must
    // therefore stay hidden until all children exist, since layout() uses each of them without a
    // null check.
    window_->resize(400, 220);
    icon_ = new SymbolImageView(window_.get());
    icon_->setSymbol(QStringLiteral("sparkles"), 18);
    icon_->setTint(ModernTheme::accentBlue());
    title_ = new QLabel(QString::fromStdString(L10n::tr("ai.bubble.title")), window_.get());
    title_->setObjectName(QStringLiteral("ai.bubble.title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(SafeAttributedText::systemFont(12.5, FontWeight::semibold));
    pinButton_ = new HUDHeaderIconButton(QStringLiteral("pin"), QString::fromStdString(L10n::tr("ai.bubble.btn.pin")), window_.get());
    expandButton_ = new HUDHeaderIconButton(QStringLiteral("plus.message"), QString::fromStdString(L10n::tr("ai.bubble.btn.expand_hud")), window_.get());
    for (auto* b : {pinButton_, expandButton_}) b->setCircular(true);
    text_ = new QTextEdit(window_.get());
    text_->setObjectName(QStringLiteral("ai.bubble.text"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    copyButton_ = footButton("ai.hud.btn.copy", window_.get(), 11.5, FontWeight::medium);
    replaceButton_ = footButton("ai.bubble.btn.replace", window_.get(), 11.5, FontWeight::medium);
    replaceButton_->setObjectName(QStringLiteral("ai.replace"));
    expandFullButton_ = footButton("ai.bubble.btn.expand_hud", window_.get(), 11, FontWeight::regular);
    // Capturing this is sound because the buttons die with window_, which this object owns.
    QObject::connect(pinButton_, &QAbstractButton::clicked, [this] {
        if (bubble) bubble->pinToDesktop();
    });
    for (auto* b : {static_cast<QAbstractButton*>(expandButton_), static_cast<QAbstractButton*>(expandFullButton_)}) {
        QObject::connect(b, &QAbstractButton::clicked, [this] {
            if (bubble) bubble->expandToFullHUD();
        });
    }
    QObject::connect(copyButton_, &QAbstractButton::clicked, [this] {
        if (bubble) bubble->copyResult();
    });
    QObject::connect(replaceButton_, &QAbstractButton::clicked, [this] {
        if (bubble) bubble->replaceInPlace();
    });
    // No resize event has arrived yet, so the first placement is done by hand.
    layout();
}

QtMicroResultBubbleWindow::~QtMicroResultBubbleWindow() = default;

std::shared_ptr<MicroResultBubble> QtMicroResultBubbleWindow::make(AIAnswerEnvironment environment,
                                                                   std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel) {
    auto view = std::make_unique<QtMicroResultBubbleWindow>();
    // Taken before the move below, which leaves view empty.
    auto* window = view.get();
    MicroResultBubble::Pin pin;
    pin.image = [](const std::string& jpegBase64, platform::Point at) {
        QImage image;
        image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(jpegBase64)));
        // The conversion works on rectangles, so the point travels as one of zero size, whose
        // corners all coincide whichever way y runs.
        DesktopPinWindow::shared().pinImage(image, HUDAnchorGeometry::fromQtGlobal(QRectF(at.x, at.y, 0, 0)).topLeft());
    };
    pin.text = [](const std::string& text, const std::string& title, platform::Point at) {
        DesktopPinWindow::shared().pinText(text, title, HUDAnchorGeometry::fromQtGlobal(QRectF(at.x, at.y, 0, 0)).topLeft());
    };
    auto bubble = MicroResultBubble::make(std::move(environment), std::move(view), std::move(pin), std::move(answerPanel));
    // This pointer does not keep the bubble alive; the returned shared pointer does.
    window->bubble = bubble.get();
    return bubble;
}

// Header and foot each take 40, and the text gets what remains: a 400 by 220 window leaves it 376
// by 140. Buttons on the right are placed from the width, so they follow the edge as the window is
// resized.
void QtMicroResultBubbleWindow::layout() {
    const double W = window_->width(), H = window_->height();
    icon_->setGeometry(78, 10, 18, 18);
    title_->setGeometry(102, 9, int(MicroResultBubbleLayout::titleWidth(W)), 20);
    expandButton_->setGeometry(int(W - 40), 5, 28, 28);
    pinButton_->setGeometry(int(W - 72), 5, 28, 28);
    text_->setGeometry(12, 40, int(W - 24), int(H - 40 - 40));
    copyButton_->setGeometry(10, int(H - 33), 84, 26);
    replaceButton_->setGeometry(102, int(H - 33), 110, 26);
    expandFullButton_->setGeometry(int(W - 124), int(H - 33), 114, 26);
}

void QtMicroResultBubbleWindow::setTitle(const std::string& title) { title_->setText(PlainText::cut(title, PlainText::lineLength)); }
void QtMicroResultBubbleWindow::setIcon(const std::string& symbol) { icon_->setSymbol(QString::fromStdString(symbol), 18); }
// Set as plain text, so markup in an answer appears literally instead of being rendered.
void QtMicroResultBubbleWindow::setText(const std::string& text) { text_->setPlainText(QString::fromStdString(text)); }
// The maximum depends on the text currently held, so call this after setText().
void QtMicroResultBubbleWindow::scrollToEnd() { text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum()); }

void QtMicroResultBubbleWindow::setButtons(bool copy, bool replace, bool pin) {
    copyButton_->setEnabled(copy);
    replaceButton_->setEnabled(replace);
    pinButton_->setEnabled(pin);
}

// The label stays as set until the next call; nothing here turns it back. The leading space
// matches the one footButton() adds.
void QtMicroResultBubbleWindow::showCopyConfirmation(bool confirmed) {
    copyButton_->setText(QStringLiteral(" ") + QString::fromStdString(L10n::tr(confirmed ? "ai.hud.btn.copied" : "ai.hud.btn.copy")));
}

// Uses the window's current size, so a size the user has dragged it to carries over to the next
// showing. The screens hook, when set, replaces the live screen layout.
void QtMicroResultBubbleWindow::present(const platform::Rect& nearRect) {
    const auto layout = screens ? screens() : HUDAnchorGeometry::liveLayout();
    const QRectF anchor = HUDAnchorGeometry::normalizedAnchorRect(
        HUDAnchorGeometry::fromQtGlobal(QRectF(nearRect.origin.x, nearRect.origin.y, nearRect.size.width, nearRect.size.height)), layout);
    const QRectF visible = HUDAnchorGeometry::visibleFrame(anchor, layout);
    window_->setGeometry(HUDAnchorGeometry::toQtGlobal(MicroResultBubbleLayout::frame(window_->size(), anchor, visible)).toRect());
    window_->show();
    window_->raise();
    // Activation lets the panel receive key presses, which Escape depends on.
    window_->activateWindow();
}

void QtMicroResultBubbleWindow::orderOut() { window_->hide(); }
std::string QtMicroResultBubbleWindow::titleText() const { return title_->text().toStdString(); }
// QRect's bottom() is the last row inside the rectangle, hence the 1 added: a window at y 100 with
// height 220 has bottom() 319 and gives 320.
platform::Point QtMicroResultBubbleWindow::origin() const {
    const QRect g = window_->geometry();
    // The bottom-left corner, where a pinned item's window starts.
    return {double(g.left()), double(g.bottom() + 1)};
}

} // namespace morvane::app
