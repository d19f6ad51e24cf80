#include "MorvaneApp/UI/Overlays/AICursorCapsuleWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace morvane::app {

namespace {

class CapsulePanel final : public QWidget {
public:
    explicit CapsulePanel(AICursorCapsuleWindow& owner) : owner_(owner) { setAttribute(Qt::WA_TranslucentBackground); }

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
    AICursorCapsuleWindow& owner_;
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

QString tr(const char* key) { return QString::fromStdString(L10n::tr(key)); }

} // namespace

AICursorCapsuleWindow& AICursorCapsuleWindow::shared() {
    static auto* capsule = new AICursorCapsuleWindow();
    return *capsule;
}

AICursorCapsuleWindow::AICursorCapsuleWindow() : window_(std::make_unique<CapsulePanel>(*this)) {
    const double W = 516;
    window_->setObjectName(QStringLiteral("ai.capsule"));
    OverlayWindow::prepare(window_.get(), OverlayWindowPolicy::keyPanel(HUDWindowLevel::interactive));
    window_->resize(int(W), 88);
    visualEffect_ = new HUDRoundedGlassContainerView(QRectF(0, 0, W, 88), 20, HUDRoundedGlassContainerView::Material::hudWindow, 0.5, 0.18,
                                                     0.10, false, window_.get());
    visualEffect_->setOnEffectiveAppearanceChanged([this] { applyTheme(); });
    auto* row = new QWidget;
    row->setGeometry(12, 88 - 48 - 28, int(W - 60), 28);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const auto& pill : CursorCapsuleRequests::pills()) {
        auto* button = new QPushButton(QStringLiteral(" ") + tr(pill.titleKey));
        button->setObjectName(QString::fromLatin1(pill.titleKey));
        button->setFlat(true);
        button->setFont(SafeAttributedText::systemFont(11.5, FontWeight::medium));
        button->setAccessibleName(tr(pill.titleKey));
        button->setProperty("prompt", tr(pill.promptKey));
        QObject::connect(button, &QPushButton::clicked, [this, button] { pillClicked(button); });
        layout->addWidget(button);
        pillButtons_.push_back(button);
    }
    visualEffect_->addContent(row);
    capsuleCloseButton_ = new HUDHeaderIconButton(QStringLiteral("xmark"), tr("ai.hud.btn.close"));
    capsuleCloseButton_->setObjectName(QStringLiteral("ai.capsule.close"));
    capsuleCloseButton_->setHoverTint(ModernTheme::accentRed());
    capsuleCloseButton_->setCircular(true);
    capsuleCloseButton_->setGeometry(int(W - 40), 88 - 48 - 28, 28, 28);
    QObject::connect(capsuleCloseButton_, &QAbstractButton::clicked, [this] { closeCapsule(); });
    visualEffect_->addContent(capsuleCloseButton_);
    inputContainer_ = new QWidget;
    inputContainer_->setObjectName(QStringLiteral("ai.capsule.well"));
    inputContainer_->setGeometry(12, 88 - 10 - 30, int(W - 24), 30);
    auto* icon = new SymbolImageView(inputContainer_);
    icon->setSymbol(QStringLiteral("sparkles"), 16);
    icon->setTint(ModernTheme::secondaryLabel());
    icon->setGeometry(9, 7, 16, 16);
    auto* field = new EscapeField(inputContainer_);
    field->onEscape = [this] { closeCapsule(); };
    inputField_ = field;
    inputField_->setObjectName(QStringLiteral("ai.capsule.input"));
    inputField_->setFrame(false);
    inputField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    inputField_->setPlaceholderText(tr("ai.capsule.input_placeholder"));
    inputField_->setAccessibleName(tr("ai.capsule.input_placeholder"));
    inputField_->setFont(SafeAttributedText::systemFont(12.5));
    inputField_->setGeometry(29, 4, int(W - 24 - 38), 22);
    QObject::connect(inputField_, &QLineEdit::returnPressed, [this] { inputSubmitted(); });
    visualEffect_->addContent(inputContainer_);
    static_cast<CapsulePanel*>(window_.get())->onAppearanceChanged = [this] { applyTheme(); };
    applyTheme();
}

AICursorCapsuleWindow::~AICursorCapsuleWindow() = default;

void AICursorCapsuleWindow::applyTheme() {
    const bool dark = KitAppearance::of(window_.get()).dark;
    inputContainer_->setStyleSheet(dark ? QStringLiteral("#ai\\.capsule\\.well { background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,31); border-radius: 15px; }")
                                        : QStringLiteral("#ai\\.capsule\\.well { background: rgba(0,0,0,13); border: 1px solid rgba(0,0,0,20); border-radius: 15px; }"));
    const QString pill = dark ? QStringLiteral("QPushButton { background: rgba(255,255,255,26); border: 1px solid rgba(255,255,255,31); border-radius: 14px; color: white; }")
                              : QStringLiteral("QPushButton { background: rgba(0,0,0,15); border: 1px solid rgba(0,0,0,20); border-radius: 14px; color: black; }");
    for (auto* button : pillButtons_) button->setStyleSheet(pill);
}

void AICursorCapsuleWindow::present(QPointF, const AIConfig&) { (void)isAvailable(AIActionType::cursorCapsule); }

void AICursorCapsuleWindow::pillClicked(QPushButton* pill) {
    const auto prompt = pill ? pill->property("prompt").toString().toStdString() : std::string();
    if (prompt.empty()) return;
    window_->hide();
    const auto request = CursorCapsuleRequests::forPill(prompt, pill->text().toStdString(), currentContext_, anchorPoint_, config_,
                                                        appConfig ? appConfig() : AppConfig{});
    if (sendRequest) sendRequest(request);
}

void AICursorCapsuleWindow::inputSubmitted() {
    const auto request = CursorCapsuleRequests::forInput(inputField_->text().toStdString(), currentContext_, anchorPoint_, config_);
    if (!request) return;
    window_->hide();
    if (sendRequest) sendRequest(*request);
}

void AICursorCapsuleWindow::closeCapsule() { window_->hide(); }

} // namespace morvane::app
