/*
 * Draws a single-line text field as a faint rounded layer beneath a transparent QLineEdit and
 * handles its clipboard keys and Escape. The text colours live in the palette, which
 * applyGlassFieldStyle refills at construction, on show, on a parent change and on an appearance
 * change, while the layer and its border are worked out at each paint. Ctrl+V with text on the
 * clipboard goes through the virtual pasteString, which is where the secret variant trims. The
 * closing functions match a shortcut against the window hotkeys and build the warning text.
 */
#include "MorvaneApp/UI/Common/GlassTextField.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
bool onlyControl(Qt::KeyboardModifiers m) {
    // Ctrl stands where the other platform has Command; the keypad flag and locks do not count.
    const auto held = m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Equality rather than a bit test: Ctrl+Shift+V leaves two bits set and fails, so such
    // combinations go on to QLineEdit.
    return held == Qt::ControlModifier;
}
} // namespace

GlassTextField::GlassTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    applyGlassFieldStyle();
}

QColor GlassTextField::layerFill() const { return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.055f) : QColor::fromRgbF(0, 0, 0, 0.035f); }
QColor GlassTextField::layerBorder() const { return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.11f) : QColor::fromRgbF(0, 0, 0, 0.09f); }
QColor GlassTextField::placeholderColor() const {
    return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.46f) : QColor::fromRgbF(0, 0, 0, 0.42f);
}

// The line height is capped at the field's own height, and flooring puts the band on a whole
// point: a 16 point line in a 29 point field starts at 6, not 6.5. A field narrower than 20 gives
// width 0 instead of a negative one.
QRectF GlassTextField::textRect() const {
    const double L = ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), SafeAttributedText::systemFontSpec(13));
    const double h = std::min(L, double(height()));
    return QRectF(10, std::floor((height() - h) * 0.5), std::max(width() - 20.0, 0.0), h);
}

// The palette stores resolved colours, not theme references, so it goes stale when the appearance
// changes and this has to run again.
void GlassTextField::applyGlassFieldStyle() {
    setFont(SafeAttributedText::systemFont(13));
    QPalette pal = palette();
    const Appearance ap = KitAppearance::of(this);
    // A filled base would let QLineEdit paint over the layer that paintEvent has already drawn.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, ModernTheme::label().resolve(ap));
    pal.setColor(QPalette::PlaceholderText, placeholderColor());
    pal.setColor(QPalette::Highlight, ModernTheme::accentBlue().withAlpha(0.35).resolve(ap));
    pal.setColor(QPalette::HighlightedText, ModernTheme::label().resolve(ap));
    setPalette(pal);
    // QLineEdit keeps about 2 points of its own on each side.
    setTextMargins(8, 0, 8, 0);
}

bool GlassTextField::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) {
        applyGlassFieldStyle();
        update();
        return true;
    }
    // No return here: the base class must still see both events.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::ParentChange) applyGlassFieldStyle();
    // An Escape shortcut of the window waits while the field has text to clear.
    if (event->type() == QEvent::ShortcutOverride && takesEscape(*static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, so the
        // Escape arrives in keyPressEvent, which does the clearing.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

// The inner scope ends the painter before QLineEdit opens its own, as a widget takes one active
// painter at a time.
void GlassTextField::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = drawnBorderWidth();
        p.setPen(QPen(drawnBorderColor(), bw));
        p.setBrush(layerFill());
        // The stroke is centred on its path, so the rectangle shrinks by half the pen width (0.5
        // for a 1 point border) to keep the line from being cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 8, 8);
    }
    QLineEdit::paintEvent(event);
}

// The override width counts only while an override colour is set; clearing the colour brings back
// the hairline whatever width was passed.
double GlassTextField::drawnBorderWidth() const {
    return borderOverride_ ? borderOverrideWidth_ : ModernTheme::hairlineBorderWidth(KitAppearance::of(this));
}
QColor GlassTextField::drawnBorderColor() const { return borderOverride_.value_or(layerBorder()); }

void GlassTextField::pasteString(const QString& text) {
    if (!isEnabled() || isReadOnly()) return;
    insert(text);
}

// Asked by both event and keyPressEvent, so the field claims an Escape under the same conditions
// under which it clears. Shift+Escape is not taken.
bool GlassTextField::takesEscape(const QKeyEvent& event) const {
    return clearsOnEscape_ && event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !text().isEmpty() &&
           !isReadOnly();
}

void GlassTextField::keyPressEvent(QKeyEvent* event) {
    if (takesEscape(*event)) {
        clear();
        event->accept();
        return;
    }
    if (onlyControl(event->modifiers()) && !event->text().isNull()) {
        switch (event->key()) {
        case Qt::Key_V:
            if (!isReadOnly()) {
                const QString text = QApplication::clipboard()->text();
                // With no text on the clipboard the key falls through to QLineEdit's own handling.
                if (!text.isNull() && !text.isEmpty()) {
                    pasteString(text);
                    event->accept();
                    return;
                }
            }
            break;
        case Qt::Key_C: copy(); event->accept(); return;
        case Qt::Key_X:
            if (!isReadOnly()) {
                cut();
                event->accept();
                return;
            }
            break;
        case Qt::Key_A: selectAll(); event->accept(); return;
        default: break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

GlassSecureTextField::GlassSecureTextField(QWidget* parent) : GlassTextField(parent) { setEchoMode(QLineEdit::Password); }

// Only the ends are trimmed: "  ab cd" followed by a line break goes in as "ab cd".
void GlassSecureTextField::pasteString(const QString& text) {
    if (!isEnabled() || isReadOnly()) return;
    insert(text.trimmed());
}

void GlassSecureTextField::keyPressEvent(QKeyEvent* event) {
    if (onlyControl(event->modifiers()) && isEnabled() && !isReadOnly()) {
        if (event->key() == Qt::Key_V) {
            const QString text = QApplication::clipboard()->text();
            if (!text.isEmpty()) {
                pasteString(text);
                event->accept();
                return;
            }
        } else if (event->key() == Qt::Key_A) {
            selectAll();
            event->accept();
            return;
        } else if (event->key() == Qt::Key_C || event->key() == Qt::Key_X) {
            // A secret is never copied or cut.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// The configuration is fetched once, so the on/off switch and the preset come from the same
// snapshot. An empty result means either that window shortcuts are off or that no window action
// uses this shortcut.
std::optional<std::string> windowHotkeyConflictWarning(const ShortcutAction& shortcut, const std::function<AppConfig()>& configuration) {
    const AppConfig config = configuration();
    if (!config.general.enableWindowShortcuts) return std::nullopt;
    const auto action = WindowShortcutCatalog::action(shortcut, config.general.windowSnapPreset);
    if (!action) return std::nullopt;
    return L10n::tr("gestures.shortcut.window_hotkey_warning", displayName(*action));
}

std::optional<std::string> windowHotkeyConflictWarning(const ShortcutAction& shortcut) {
    return windowHotkeyConflictWarning(shortcut, [] { return ConfigManager::shared().config(); });
}

} // namespace morvane::app
