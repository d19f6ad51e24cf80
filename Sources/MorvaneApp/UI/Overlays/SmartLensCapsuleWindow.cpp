/*
 * Turns a clicked pill or a typed question into a request and hands it to the route callback with
 * the captured image and a screen point. Both paths gather their input through context() and close
 * the capsule before routing. Closing only hides windows, so the captured state and the window's
 * geometry can still be read afterwards.
 */
#include "MorvaneApp/UI/Overlays/SmartLensCapsuleWindow.hpp"

#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace morvane::app {

SmartLensCapsuleWindow& SmartLensCapsuleWindow::shared() {
    static auto* capsule = new SmartLensCapsuleWindow();
    return *capsule;
}

// The field exists only once build() has returned. applyTheme() runs once directly for the first
// colours and again whenever the chrome calls back.
SmartLensCapsuleWindow::SmartLensCapsuleWindow() : window_(std::make_unique<CapsulePanelWidget>()) {
    chrome_ = CapsuleChrome::build(*window_, 560, QStringLiteral("ai.lens"), QString::fromStdString(L10n::tr("ai.lens.input_placeholder")));
    inputField_ = chrome_.field;
    chrome_.connect(*window_, [this] { closeCapsule(); }, [this] { inputSubmitted(); }, [this] { applyTheme(); });
    applyTheme();
}

SmartLensCapsuleWindow::~SmartLensCapsuleWindow() = default;

void SmartLensCapsuleWindow::applyTheme() {
    std::vector<QWidget*> pills;
    for (const auto& [button, highlighted] : pillButtons_) pills.push_back(button);
    chrome_.applyTheme(*window_, pills);
}

void SmartLensCapsuleWindow::present(const std::optional<QImage>&, const std::string&, AIOcrDetectedIntent, const QRectF&, const AIConfig&) {
    (void)isAvailable(AIActionType::circleToSearch);
}

// Encodes the image anew as JPEG in base64 on every call; without an image, hasImage is false and
// jpegBase64 is left untouched.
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

// The pill carries its action in a dynamic property. A null pill or an empty action returns with
// the capsule still open; any other closes it, even when the resulting request has no target and
// nothing is routed.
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
    // Without a request the capsule stays open and the typed text is kept.
    if (!request) return;
    closeCapsule();
    if (route) route(*request, capturedRegion_, window_->geometry().bottomLeft());
}

// The region outline goes together with the capsule. The captured image and text must not be
// cleared here, because pillClicked() builds its context after this call.
void SmartLensCapsuleWindow::closeCapsule() {
    window_->hide();
    ScreenSelectionPreviewHUD::shared().hide();
}

} // namespace morvane::app
