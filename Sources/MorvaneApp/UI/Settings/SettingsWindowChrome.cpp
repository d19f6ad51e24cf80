/*
 * Paints the settings window's detail background, its sidebar rows and its search field by hand,
 * so that their colours follow each widget's appearance. A row holds a capsule, a symbol and a
 * title: configure() hands it text and state, SidebarRowLook::of picks the colours, and clicks and
 * keys leave through onClick and onArrow. The search field offers its navigation keys to onCommand
 * before the line editor sees them, except while an input method composes. An appearance change
 * arrives as an event: views that resolve colours while painting just repaint, and the search
 * field also rebuilds its palette.
 */
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
// KitAppearance has an event type of its own. The event() overrides below act on it and still hand
// it to the base class, so they do not swallow it.
bool isAppearanceChange(QEvent* event) { return event->type() == static_cast<QEvent::Type>(KitAppearance::changeEventType()); }
} // namespace

KitColor statusTintColor(StatusTint tint) {
    switch (tint) {
        case StatusTint::secondaryLabel: return ModernTheme::secondaryLabel();
        case StatusTint::green: return ModernTheme::accentGreen();
        case StatusTint::orange: return ModernTheme::accentOrange();
        case StatusTint::cyan: return ModernTheme::accentCyan();
    }
    // A value that matches no case ends here and gets green, since the function has to return some
    // colour.
    return ModernTheme::accentGreen();
}

SettingsContentCanvasView::SettingsContentCanvasView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("settings.detail")); }

void SettingsContentCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

bool SettingsContentCanvasView::event(QEvent* event) {
    if (isAppearanceChange(event)) update();
    return QWidget::event(event);
}

// The capsule covers nearly the whole row, so it lets the mouse through and leaves the click to
// the row.
SidebarSelectionCapsuleView::SidebarSelectionCapsuleView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void SidebarSelectionCapsuleView::setSelectedState(bool selected) {
    selected_ = selected;
    update();
}

QColor SidebarSelectionCapsuleView::fillColor() const {
    return selected_ ? ModernTheme::sidebarSelectionFill().resolve(KitAppearance::of(this)) : QColor(Qt::transparent);
}

double SidebarSelectionCapsuleView::borderWidth() const { return selected_ && KitAppearance::of(this).increasedContrast ? 0.5 : 0; }

void SidebarSelectionCapsuleView::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = borderWidth();
    // A pen is centred on its path, so the rectangle shrinks by half the border to keep the stroke
    // inside the widget: a border of 0.5 moves each side in by 0.25, and no border leaves the
    // rectangle as it is.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(fillColor());
    if (border > 0) {
        p.setPen(QPen(ModernTheme::sidebarSelectionBorder().resolve(KitAppearance::of(this)), border));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(r, 8, 8);
}

bool SidebarSelectionCapsuleView::event(QEvent* event) {
    if (isAppearanceChange(event)) update();
    return QWidget::event(event);
}

SidebarRowLook SidebarRowLook::of(bool selected, bool active) {
    // An inactive window dims both colours of an unselected row, but just the icon of a selected
    // one, whose title stays semibold in the label colour either way.
    if (selected) return {active ? ModernTheme::accentBlue() : ModernTheme::secondaryLabel(), ModernTheme::label(), true};
    return {active ? ModernTheme::secondaryLabel() : ModernTheme::tertiaryLabel(), active ? ModernTheme::label() : ModernTheme::secondaryLabel(),
            false};
}

SidebarPrimaryRowView::SidebarPrimaryRowView(QWidget* parent) : QWidget(parent) {
    // Made before the icon and the title, because later siblings are stacked above earlier ones.
    capsule_ = new SidebarSelectionCapsuleView(this);
    icon_ = new SymbolImageView(this);
    title_ = createCleanLabel(QString(), 13, FontWeight::regular, ModernTheme::label(), Qt::AlignLeft | Qt::AlignVCenter, this);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reachable with Tab; Return or Space chooses the row, the arrows move between rows.
    setFocusPolicy(Qt::TabFocus);
    resize(236, 38);
}

void SidebarPrimaryRowView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The key counts as handled even when no callback is set, so Return or Space does not
            // travel on to the window.
            if (onClick) onClick();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (onArrow) onArrow(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        // QWidget ignores keys it has no use for, Escape among them, and so they go up to the
        // parent widgets.
        default: QWidget::keyPressEvent(event);
    }
}

void SidebarPrimaryRowView::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ModernTheme::accentBlue().resolve(KitAppearance::of(this)), 2));
    p.setBrush(Qt::NoBrush);
    // The 2-point pen runs 1 point inside the capsule's edge, which keeps the focus ring within
    // the capsule's rectangle.
    p.drawRoundedRect(QRectF(capsule_->geometry()).adjusted(1, 1, -1, -1), 8, 8);
}

void SidebarPrimaryRowView::configure(const QString& title, const QString& symbolName, bool isSelected, bool isEmphasized) {
    capsule_->setSelectedState(isSelected);
    const auto look = SidebarRowLook::of(isSelected, isEmphasized);
    icon_->setSymbol(symbolName, 14.5);
    icon_->setTint(look.iconTint);
    title_->setText(title);
    title_->setToolTip(title);
    setToolTip(title);
    title_->setFontSpec(SafeAttributedText::systemFontSpec(13, look.semiboldTitle ? FontWeight::semibold : FontWeight::regular));
    title_->setColor(look.titleColor);
    setAccessibleName(title);
}

void SidebarPrimaryRowView::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    // In a row of 236 by 38 the capsule is 212 by 34 at (12, 2), the icon spans x 22 to 42, and
    // the title starts at 50 and is 164 wide, ending 10 points before the capsule's right edge.
    // The maxima keep a very narrow row from getting negative sizes.
    capsule_->setGeometry(12, 2, std::max(w - 24, 0), std::max(h - 4, 0));
    icon_->setGeometry(22, (h - 20) / 2, 20, 20);
    const int x = 22 + 20 + 8;
    const int th = int(std::ceil(title_->sizeHint().height()));
    title_->setGeometry(x, (h - th) / 2, std::max(w - 12 - 10 - x, 0), th);
}

void SidebarPrimaryRowView::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release rather than on press, so moving off the row before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

SidebarSearchField::SidebarSearchField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFont(SafeAttributedText::systemFont(13));
    // The left margin of 28 clears the magnifier, which paintEvent draws from x 10 to 26.
    setTextMargins(30 - 2, 0, 26, 0);
    setClearButtonEnabled(true);
    applyAppearance();
}

QColor SidebarSearchField::fillColor() const {
    return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.04f);
}
QColor SidebarSearchField::borderColor() const {
    return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.09f) : QColor::fromRgbF(0, 0, 0, 0.08f);
}
double SidebarSearchField::borderWidth() const { return KitAppearance::of(this).increasedContrast ? 1.0 : 0.5; }

void SidebarSearchField::applyAppearance() {
    const bool dark = ModernTheme::isDark(this);
    QPalette pal = palette();
    // The editor's own base has to be transparent, or it would cover the rounded fill that
    // paintEvent draws first.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ModernTheme::label().resolve(KitAppearance::of(this)));
    pal.setColor(QPalette::PlaceholderText, dark ? QColor::fromRgbF(1, 1, 1, 0.45f) : QColor::fromRgbF(0, 0, 0, 0.42f));
    setPalette(pal);
    update();
}

void SidebarSearchField::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLineEdit::paintEvent opens its own, as a widget can
        // have one active painter at a time. The base class paints last, so the text and the
        // cursor land on top of the fill.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = borderWidth();
        const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setBrush(fillColor());
        p.setPen(QPen(borderColor(), bw));
        p.drawRoundedRect(r, 8, 8);
        // The magnifier in the search button's rectangle.
        const QRectF button(10, std::floor((height() - 16) / 2.0), 16, 16);
        const QColor tint = palette().color(QPalette::PlaceholderText);
        if (SymbolRegistry::contains(QStringLiteral("magnifyingglass"))) {
            SymbolRegistry::drawCentred(p, QStringLiteral("magnifyingglass"), 12, button, tint, devicePixelRatioF());
        } else {
            p.setPen(QPen(tint, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(button.x() + 2, button.y() + 2, 9, 9));
            p.drawLine(QPointF(button.x() + 10, button.y() + 10), QPointF(button.x() + 14, button.y() + 14));
        }
        if (hasFocus()) {
            p.setPen(QPen(ModernTheme::accentBlue().resolve(KitAppearance::of(this)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }
    QLineEdit::paintEvent(event);
}

void SidebarSearchField::keyPressEvent(QKeyEvent* event) {
    if (!isComposing() && onCommand) {
        std::optional<Command> command;
        switch (event->key()) {
            case Qt::Key_Down: command = Command::moveDown; break;
            case Qt::Key_Up: command = Command::moveUp; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: command = Command::insertNewline; break;
            case Qt::Key_Escape: command = Command::cancel; break;
            default: break;
        }
        // A command that is declined falls through to QLineEdit below and keeps its usual effect
        // there.
        if (command && onCommand(*command)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void SidebarSearchField::inputMethodEvent(QInputMethodEvent* event) {
    // Stored before the base class runs, so whatever it sets off already sees the right
    // isComposing(). An empty preedit string, as sent when text is committed, ends the composing
    // state.
    preedit_ = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

bool SidebarSearchField::event(QEvent* event) {
    // Setting the palette raises an event of a different type, so this does not call itself again.
    if (isAppearanceChange(event)) applyAppearance();
    return QLineEdit::event(event);
}

} // namespace morvane::app
