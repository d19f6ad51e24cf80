#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>

#include <algorithm>

namespace morvane::app {

namespace DesktopPinLayout {

QSizeF imageWindowSize(QSizeF size) {
    return QSizeF(std::max(180.0, std::min(size.width(), 640.0)), std::max(120.0, std::min(size.height(), 480.0)));
}

QRectF visibleFrame(std::optional<QPointF> point, const HUDAnchorGeometry::ScreenLayout& layout) {
    if (point) {
        for (const auto& screen : layout.screens) {
            if (screen.frame.contains(*point)) return screen.visibleFrame;
        }
    }
    if (!layout.screens.empty()) return layout.screens.front().visibleFrame;
    return QRectF(0, 25, 1440, 875);
}

QRectF frame(QSizeF size, std::optional<QPointF> point, const HUDAnchorGeometry::ScreenLayout& layout) {
    const QRectF visible = visibleFrame(point, layout);
    QPointF origin = point ? *point : QPointF(visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2);
    origin.setX(std::max(visible.left() + 20, std::min(origin.x(), visible.right() - size.width() - 20)));
    origin.setY(std::max(visible.top() + 20, std::min(origin.y(), visible.bottom() - size.height() - 20)));
    return QRectF(origin, size);
}

} // namespace DesktopPinLayout

namespace {

class PinPanel final : public QWidget {
public:
    explicit PinPanel(DesktopPinWindow& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), KitAppearance::of(this).dark ? QColor::fromRgbF(0.13f, 0.13f, 0.14f) : QColor::fromRgbF(0.95f, 0.95f, 0.96f));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) return owner_.closePin();
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_.closePin();
    }
    bool event(QEvent* event) override {
        if (event->type() == KitAppearance::changeEventType()) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Text, ModernTheme::label().resolve(KitAppearance::of(this)));
            setPalette(palette);
            if (auto* text = findChild<QTextEdit*>(QStringLiteral("ai.pin.text")))
                text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }")
                                        .arg(ModernTheme::label().resolve(KitAppearance::of(this)).name()));
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override {
        if (auto* bar = findChild<QWidget*>(QStringLiteral("ai.pin.controls"))) bar->move(width() - 64, 6);
        if (auto* image = findChild<QLabel*>(QStringLiteral("ai.pin.image"))) image->setGeometry(rect());
        if (auto* text = findChild<QTextEdit*>(QStringLiteral("ai.pin.text"))) text->setGeometry(rect().adjusted(10, 10, -10, -10));
    }

private:
    DesktopPinWindow& owner_;
};

} // namespace

DesktopPinWindow& DesktopPinWindow::shared() {
    static auto* window = new DesktopPinWindow();
    return *window;
}

DesktopPinWindow::DesktopPinWindow() : window_(std::make_unique<PinPanel>(*this)) {
    window_->setObjectName(QStringLiteral("ai.pin"));
    window_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setMinimumSize(160, 120);
    window_->resize(320, 240);
    imageView_ = new QLabel(window_.get());
    imageView_->setObjectName(QStringLiteral("ai.pin.image"));
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->hide();
    textView_ = new QTextEdit(window_.get());
    textView_->setObjectName(QStringLiteral("ai.pin.text"));
    textView_->setReadOnly(true);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    textView_->setFont(SafeAttributedText::monospacedFont(12));
    textView_->hide();
    controlsBar_ = new QWidget(window_.get());
    controlsBar_->setObjectName(QStringLiteral("ai.pin.controls"));
    controlsBar_->setGeometry(320 - 64, 6, 58, 26);
    controlsBar_->setStyleSheet(QStringLiteral("#ai\\.pin\\.controls { background: rgba(0,0,0,115); border: 1px solid rgba(255,255,255,51); border-radius: 13px; }"));
    opacityButton_ = new HUDHeaderIconButton(QStringLiteral("circle.lefthalf.filled"), QString::fromStdString(L10n::tr("ai.pin.tooltip.opacity")), controlsBar_);
    copyButton_ = new HUDHeaderIconButton(QStringLiteral("doc.on.doc"), QString::fromStdString(L10n::tr("ai.pin.tooltip.copy")), controlsBar_);
    for (auto* button : {opacityButton_, copyButton_}) {
        button->setToolTip(QString());
        button->setSymbol(button->symbol(), KitColor::white(1));
    }
    opacityButton_->setObjectName(QStringLiteral("ai.pin.opacity"));
    copyButton_->setObjectName(QStringLiteral("ai.pin.copy"));
    opacityButton_->setGeometry(4, 3, 20, 20);
    copyButton_->setGeometry(30, 3, 20, 20);
    QObject::connect(opacityButton_, &QAbstractButton::clicked, [this] { toggleOpacity(); });
    QObject::connect(copyButton_, &QAbstractButton::clicked, [this] { copyContent(); });
}

DesktopPinWindow::~DesktopPinWindow() = default;

void DesktopPinWindow::show(QSizeF size, std::optional<QPointF> at) {
    const auto layout = screens ? *screens : HUDAnchorGeometry::liveLayout();
    const QRectF frame = HUDAnchorGeometry::toQtGlobal(DesktopPinLayout::frame(size, at, layout));
    window_->setGeometry(frame.toRect());
    window_->setWindowOpacity(opacityLevels_[std::size_t(currentOpacityIndex_)]);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void DesktopPinWindow::pinImage(const QImage& image, std::optional<QPointF> at) {
    currentImage_ = image;
    currentText_.reset();
    const QSizeF size = DesktopPinLayout::imageWindowSize(image.size());
    imageView_->setPixmap(QPixmap::fromImage(image.scaled(size.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    imageView_->show();
    textView_->hide();
    show(size, at);
}

void DesktopPinWindow::pinText(const std::string& text, const std::optional<std::string>&, std::optional<QPointF> at) {
    currentText_ = text;
    currentImage_.reset();
    textView_->setPlainText(QString::fromStdString(text));
    textView_->show();
    imageView_->hide();
    show(DesktopPinLayout::textWindowSize, at);
}

void DesktopPinWindow::toggleOpacity() {
    currentOpacityIndex_ = (currentOpacityIndex_ + 1) % int(opacityLevels_.size());
    window_->setWindowOpacity(opacityLevels_[std::size_t(currentOpacityIndex_)]);
}

void DesktopPinWindow::copyContent() {
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (currentImage_) {
        clipboard->setImage(*currentImage_);
    } else if (currentText_) {
        clipboard->setText(QString::fromStdString(*currentText_));
    }
    copyButton_->setSymbol(QStringLiteral("checkmark"), ModernTheme::accentCyan());
    std::weak_ptr<int> alive = lifetime_;
    platform::MainLoop::shared().after(1.2, [this, alive] {
        if (!alive.expired()) copyButton_->setSymbol(QStringLiteral("doc.on.doc"), KitColor::white(1));
    });
}

void DesktopPinWindow::closePin() { window_->hide(); }

} // namespace morvane::app
