/*
 * Builds the widgets of a capsule panel, wires its keys and clicks to callbacks, and colours it. A
 * capsule calls build for its panel, fills the pill row itself, then hands its actions to connect
 * and its pill buttons to applyTheme. Escape runs the same close callback whether the field or the
 * panel receives the key. The well and the pills get their colours from applyTheme and not from
 * build, so a capsule calls it once after building and again from its restyle callback.
 */
#include "MorvaneApp/UI/Overlays/AICapsuleChrome.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace morvane::app {

// Returning without the base call leaves the key event accepted, as Qt delivers it, so Escape
// stops here and does not travel on to the parent widget. With no onEscape set the line edit
// treats the key as usual.
void EscapeLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onEscape) return onEscape();
    QLineEdit::keyPressEvent(event);
}

CapsulePanelWidget::CapsulePanelWidget() { setAttribute(Qt::WA_TranslucentBackground); }

void CapsulePanelWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onEscape) return onEscape();
    QWidget::keyPressEvent(event);
}

bool CapsulePanelWidget::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType() && onAppearanceChanged) onAppearanceChanged();
    return QWidget::event(event);
}

CapsuleChrome CapsuleChrome::build(CapsulePanelWidget& panel, double W, const QString& name, const QString& placeholder) {
    // Both rows are counted from the bottom of the 88-high panel: the well takes 48 to 78, with 10
    // left below it, and the pills take 12 to 40. For W 516 the pill row runs from 12 to 468 and
    // the close button from 476 to 504, level with the well's right edge.
    constexpr double H = 88;
    CapsuleChrome c;
    panel.setObjectName(name);
    OverlayWindow::prepare(&panel, OverlayWindowPolicy::keyPanel(HUDWindowLevel::interactive));
    panel.resize(int(W), int(H));
    c.container = new HUDRoundedGlassContainerView(QRectF(0, 0, W, H), 20, HUDRoundedGlassContainerView::Material::hudWindow, 0.5, 0.18, 0.10,
                                                   false, &panel);
    c.pillRow = new QWidget;
    c.pillRow->setGeometry(12, int(H - 48 - 28), int(W - 60), 28);
    c.pillLayout = new QHBoxLayout(c.pillRow);
    c.pillLayout->setContentsMargins(0, 0, 0, 0);
    c.pillLayout->setSpacing(6);
    c.container->addContent(c.pillRow);
    c.closeButton = new HUDHeaderIconButton(QStringLiteral("xmark"), QString::fromStdString(L10n::tr("ai.hud.btn.close")));
    c.closeButton->setObjectName(name + QStringLiteral(".close"));
    c.closeButton->setHoverTint(ModernTheme::accentRed());
    c.closeButton->setCircular(true);
    c.closeButton->setGeometry(int(W - 40), int(H - 48 - 28), 28, 28);
    c.container->addContent(c.closeButton);
    c.well = new QWidget;
    c.well->setObjectName(name + QStringLiteral(".well"));
    c.well->setGeometry(12, int(H - 10 - 30), int(W - 24), 30);
    auto* icon = new SymbolImageView(c.well);
    icon->setSymbol(QStringLiteral("sparkles"), 16);
    icon->setTint(ModernTheme::secondaryLabel());
    icon->setGeometry(9, 7, 16, 16);
    c.field = new EscapeLineEdit(c.well);
    c.field->setObjectName(name + QStringLiteral(".input"));
    c.field->setFrame(false);
    c.field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    c.field->setPlaceholderText(placeholder);
    c.field->setAccessibleName(placeholder);
    c.field->setFont(SafeAttributedText::systemFont(12.5));
    c.field->setGeometry(29, 4, int(W - 24 - 38), 22);
    c.container->addContent(c.well);
    return c;
}

// Call it once per chrome: a second call would replace the stored callbacks, but it would connect
// the two signals again, and each click or Return would then run both connections.
void CapsuleChrome::connect(CapsulePanelWidget& panel, std::function<void()> close, std::function<void()> submit,
                            std::function<void()> restyle) const {
    field->onEscape = close;
    panel.onEscape = close;
    panel.onAppearanceChanged = restyle;
    container->setOnEffectiveAppearanceChanged(restyle);
    QObject::connect(closeButton, &QAbstractButton::clicked, close);
    QObject::connect(field, &QLineEdit::returnPressed, submit);
}

void CapsuleChrome::applyTheme(const QWidget& panel, const std::vector<QWidget*>& pills) const {
    const bool dark = KitAppearance::of(&panel).dark;
    // A dot in a style sheet selector starts a class name, so the dots of the object name are
    // escaped: ai.capsule.well becomes #ai\.capsule\.well. Selecting by name keeps the well's
    // background and border off the icon and the field inside it.
    const QString selector = QStringLiteral("#") + QString(well->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\."));
    // The radius of 15 is half the well's height of 30, which makes its ends half circles.
    well->setStyleSheet(selector + (dark ? QStringLiteral(" { background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,31); border-radius: 15px; }")
                                         : QStringLiteral(" { background: rgba(0,0,0,13); border: 1px solid rgba(0,0,0,20); border-radius: 15px; }")));
    const QString pill = dark ? QStringLiteral("QPushButton { background: rgba(255,255,255,26); border: 1px solid rgba(255,255,255,31); border-radius: 14px; color: white; }")
                              : QStringLiteral("QPushButton { background: rgba(0,0,0,15); border: 1px solid rgba(0,0,0,20); border-radius: 14px; color: black; }");
    for (auto* button : pills) button->setStyleSheet(pill);
}

} // namespace morvane::app
