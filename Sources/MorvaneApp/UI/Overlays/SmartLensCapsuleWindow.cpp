#include "MorvaneApp/UI/Overlays/SmartLensCapsuleWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace morvane::app {

namespace {

class LensPanel final : public QWidget {
public:
    explicit LensPanel(SmartLensCapsuleWindow& owner) : owner_(owner) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) return owner_.closeCapsule();
        QWidget::keyPressEvent(event);
    }
    bool event(QEvent* event) override {
        if (event->type() == KitAppearance::changeEventType() && onAppearanceChanged) onAppearanceChanged();
        return QWidget::event(event);
    }

public:
    std::function<void()> onAppearanceChanged;

private:
    SmartLensCapsuleWindow& owner_;
};

class EscapeField final : public QLineEdit {
public:
    std::function<void()> onEscape;
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) return onEscape();
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

SmartLensCapsuleWindow& SmartLensCapsuleWindow::shared() {
    static auto* capsule = new SmartLensCapsuleWindow();
    return *capsule;
}

SmartLensCapsuleWindow::SmartLensCapsuleWindow() : window_(std::make_unique<LensPanel>(*this)) {
    const double W = 560;
    window_->setObjectName(QStringLiteral("ai.lens"));
    OverlayWindow::prepare(window_.get(), OverlayWindowPolicy::keyPanel(HUDWindowLevel::interactive));
    window_->resize(int(W), 88);
    visualEffect_ = new HUDRoundedGlassContainerView(QRectF(0, 0, W, 88), 20, HUDRoundedGlassContainerView::Material::hudWindow, 0.5, 0.18,
                                                     0.10, false, window_.get());
    visualEffect_->setOnEffectiveAppearanceChanged([this] { applyTheme(); });
    pillsStack_ = new QWidget;
    pillsStack_->setGeometry(12, 88 - 48 - 28, int(W - 60), 28);
    auto* row = new QHBoxLayout(pillsStack_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    visualEffect_->addContent(pillsStack_);
    closeButton_ = new HUDHeaderIconButton(QStringLiteral("xmark"), QString::fromStdString(L10n::tr("ai.hud.btn.close")));
    closeButton_->setObjectName(QStringLiteral("ai.lens.close"));
    closeButton_->setHoverTint(ModernTheme::accentRed());
    closeButton_->setCircular(true);
    closeButton_->setGeometry(int(W - 40), 88 - 48 - 28, 28, 28);
    QObject::connect(closeButton_, &QAbstractButton::clicked, [this] { closeCapsule(); });
    visualEffect_->addContent(closeButton_);
    inputContainer_ = new QWidget;
    inputContainer_->setObjectName(QStringLiteral("ai.lens.well"));
    inputContainer_->setGeometry(12, 88 - 10 - 30, int(W - 24), 30);
    auto* icon = new SymbolImageView(inputContainer_);
    icon->setSymbol(QStringLiteral("sparkles"), 16);
    icon->setTint(ModernTheme::secondaryLabel());
    icon->setGeometry(9, 7, 16, 16);
    auto* field = new EscapeField(inputContainer_);
    field->onEscape = [this] { closeCapsule(); };
    inputField_ = field;
    inputField_->setObjectName(QStringLiteral("ai.lens.input"));
    inputField_->setFrame(false);
    inputField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    inputField_->setPlaceholderText(QString::fromStdString(L10n::tr("ai.lens.input_placeholder")));
    inputField_->setFont(SafeAttributedText::systemFont(12.5));
    inputField_->setGeometry(29, 4, int(W - 24 - 38), 22);
    QObject::connect(inputField_, &QLineEdit::returnPressed, [this] { inputSubmitted(); });
    visualEffect_->addContent(inputContainer_);
    static_cast<LensPanel*>(window_.get())->onAppearanceChanged = [this] { applyTheme(); };
    applyTheme();
}

SmartLensCapsuleWindow::~SmartLensCapsuleWindow() = default;

void SmartLensCapsuleWindow::applyTheme() {
    const bool dark = KitAppearance::of(window_.get()).dark;
    inputContainer_->setStyleSheet(dark ? QStringLiteral("#ai\\.lens\\.well { background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,31); border-radius: 15px; }")
                                        : QStringLiteral("#ai\\.lens\\.well { background: rgba(0,0,0,13); border: 1px solid rgba(0,0,0,20); border-radius: 15px; }"));
    for (auto& [button, highlighted] : pillButtons_) {
        (void)highlighted;
        button->setStyleSheet(dark ? QStringLiteral("QPushButton { background: rgba(255,255,255,26); border-radius: 14px; color: white; }")
                                   : QStringLiteral("QPushButton { background: rgba(0,0,0,15); border-radius: 14px; color: black; }"));
    }
}

void SmartLensCapsuleWindow::present(const std::optional<QImage>&, const std::string&, AIOcrDetectedIntent, const QRectF&, const AIConfig&) {
    (void)isAvailable(AIActionType::circleToSearch);
}

SmartLensRequests::Context SmartLensCapsuleWindow::context() const {
    SmartLensRequests::Context c;
    c.recognizedText = recognizedText_;
    c.hasImage = capturedRegion_.has_value();
    if (capturedRegion_) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        capturedRegion_->save(&buffer, "JPG");
        c.jpegBase64 = jpeg.toBase64().toStdString();
    }
    c.anchorRect = {{anchorRect_.x(), anchorRect_.y()}, {anchorRect_.width(), anchorRect_.height()}};
    c.config = aiConfig_;
    return c;
}

void SmartLensCapsuleWindow::pillClicked(QPushButton* pill) {
    const auto identifier = pill ? pill->property("action").toString().toStdString() : std::string();
    if (identifier.empty()) return;
    const QPointF origin = window_->geometry().bottomLeft();
    closeCapsule();
    const auto request = SmartLensRequests::forAction(identifier, context());
    if (request.target != SmartLensRequests::Target::nothing && route) route(request, capturedRegion_, origin);
}

void SmartLensCapsuleWindow::inputSubmitted() {
    const auto request = SmartLensRequests::forQuestion(inputField_->text().toStdString(), context());
    if (!request) return;
    closeCapsule();
    if (route) route(*request, capturedRegion_, window_->geometry().bottomLeft());
}

void SmartLensCapsuleWindow::closeCapsule() {
    window_->hide();
    ScreenSelectionPreviewHUD::shared().hide();
}

} // namespace morvane::app
