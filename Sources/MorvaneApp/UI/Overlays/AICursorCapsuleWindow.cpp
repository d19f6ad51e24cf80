/*
 * Puts preset pill buttons and a text field on a capsule panel and turns a pill click or a
 * submitted line into a request for sendRequest. CapsuleChrome builds and wires the panel; the
 * constructor adds one button for each entry of CursorCapsuleRequests::pills(). Both ways of
 * asking hide the panel before they send, and both build the request from the same context, anchor
 * and configuration members.
 */
#include "MorvaneApp/UI/Overlays/AICursorCapsuleWindow.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace morvane::app {

namespace {

QString tr(const char* key) { return QString::fromStdString(L10n::tr(key)); }

} // namespace

AICursorCapsuleWindow& AICursorCapsuleWindow::shared() {
    // Created on first use and never deleted, so its widgets are not destroyed during static
    // teardown, when the application object may be gone. The first call needs a running
    // QApplication.
    static auto* capsule = new AICursorCapsuleWindow();
    return *capsule;
}

AICursorCapsuleWindow::AICursorCapsuleWindow() : window_(std::make_unique<CapsulePanelWidget>()) {
    chrome_ = CapsuleChrome::build(*window_, 516, QStringLiteral("ai.capsule"), tr("ai.capsule.input_placeholder"));
    for (const auto& pill : CursorCapsuleRequests::pills()) {
        auto* button = new QPushButton(QStringLiteral(" ") + tr(pill.titleKey));
        button->setObjectName(QString::fromLatin1(pill.titleKey));
        button->setFlat(true);
        button->setFont(SafeAttributedText::systemFont(11.5, FontWeight::medium));
        button->setAccessibleName(tr(pill.titleKey));
        // The prompt is translated once, here, and travels with the button; pillClicked reads it
        // back under the same property name.
        button->setProperty("prompt", tr(pill.promptKey));
        QObject::connect(button, &QPushButton::clicked, [this, button] { pillClicked(button); });
        chrome_.pillLayout->addWidget(button);
        pillButtons_.push_back(button);
    }
    inputField_ = chrome_.field;
    chrome_.connect(*window_, [this] { closeCapsule(); }, [this] { inputSubmitted(); }, [this] { applyTheme(); });
    applyTheme();
}

AICursorCapsuleWindow::~AICursorCapsuleWindow() = default;

void AICursorCapsuleWindow::applyTheme() { chrome_.applyTheme(*window_, {pillButtons_.begin(), pillButtons_.end()}); }

void AICursorCapsuleWindow::present(QPointF, const AIConfig&) { (void)isAvailable(AIActionType::cursorCapsule); }

void AICursorCapsuleWindow::pillClicked(QPushButton* pill) {
    const auto prompt = pill ? pill->property("prompt").toString().toStdString() : std::string();
    if (prompt.empty()) return;
    window_->hide();
    // appConfig is asked at each click, so the request follows the configuration of that moment;
    // with no callback set, a default one stands in.
    const auto request = CursorCapsuleRequests::forPill(prompt, pill->text().toStdString(), currentContext_, anchorPoint_, config_,
                                                        appConfig ? appConfig() : AppConfig{});
    if (sendRequest) sendRequest(request);
}

void AICursorCapsuleWindow::inputSubmitted() {
    const auto request = CursorCapsuleRequests::forInput(inputField_->text().toStdString(), currentContext_, anchorPoint_, config_);
    // Without a request the panel stays open and the text stays in the field.
    if (!request) return;
    window_->hide();
    if (sendRequest) sendRequest(*request);
}

void AICursorCapsuleWindow::closeCapsule() { window_->hide(); }

} // namespace morvane::app
