#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/SystemCommands/ReservedChords.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11KeyTable.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString localized(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// The keysym a Qt key stands for when the event carries none (synthetic events, tests).
std::optional<std::uint32_t> keysymForQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::uint32_t('a' + (key - Qt::Key_A));
    if (key >= 0x20 && key <= 0x7e) return std::uint32_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return std::uint32_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0xff09;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Help: return 0xff6a;
    default: return std::nullopt;
    }
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

constexpr Qt::KeyboardModifiers heldMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

std::optional<std::uint16_t> virtualKeyOf(const QKeyEvent& event) {
    if (event.nativeVirtualKey() != 0)
        if (auto code = platform::x11::virtualKeyForKeysym(event.nativeVirtualKey())) return code;
    if (auto sym = keysymForQtKey(event.key())) return platform::x11::virtualKeyForKeysym(*sym);
    return std::nullopt;
}

} // namespace

QString desktopShortcutText(const ShortcutAction& s) { return QString::fromStdString(s.desktopText()); }

std::optional<ShortcutAction> shortcutForKeyEvent(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    const auto code = virtualKeyOf(event);
    if (!code) return std::nullopt;
    const auto m = event.modifiers();
    // Fixed order; Ctrl is the stored Command, Super the stored Control. There is no fn key here.
    std::vector<KeyModifier> modifiers;
    if (m & Qt::ControlModifier) modifiers.push_back(KeyModifier::command);
    if (m & Qt::ShiftModifier) modifiers.push_back(KeyModifier::shift);
    if (m & Qt::AltModifier) modifiers.push_back(KeyModifier::option);
    if (m & Qt::MetaModifier) modifiers.push_back(KeyModifier::control);
    return ShortcutParser::shortcutAction(*code, std::move(modifiers));
}

ShortcutRecorderField::Engine ShortcutRecorderField::Engine::live() {
    Engine e;
    e.setRecorderActive = [](bool on) { MainThreadUISnapshotCache::shared().setShortcutRecorderActive(on); };
    e.isRecorderActive = [] { return MainThreadUISnapshotCache::shared().isShortcutRecorderActive(); };
    e.installBypass = [](std::function<bool()> hook) { EventTapManager::shared().setShouldBypassKeyboardHandling(std::move(hook)); };
    return e;
}

ShortcutRecorderField::ShortcutRecorderField(QWidget* parent, Engine engine) : QWidget(parent), engine_(std::move(engine)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("shortcutRecorder");
    display_ = new GlassTextField(this);
    display_->setReadOnly(true);
    display_->setFocusPolicy(Qt::NoFocus);
    display_->setAttribute(Qt::WA_TransparentForMouseEvents);
    display_->setObjectName("shortcutRecorder.display");
    icon_ = new QWidget(this);
    icon_->setObjectName("shortcutRecorder.warning");
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->hide();
    icon_->installEventFilter(this);
    placeholder_ = localized("gestures.modal.shortcut_recorder.placeholder");
    display_->setPlaceholderText(placeholder_);
    setAccessibleName(localized("gestures.cat.shortcut"));
    refreshTooltip();
    refreshLook();
    // Leaving the application ends recording for the engine at once.
    appStateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) engine_.setRecorderActive(false);
        else if (isRecording()) engine_.setRecorderActive(true);
    });
}

ShortcutRecorderField::~ShortcutRecorderField() {
    *alive_ = false;
    if (hasFocus() || (window() && window()->focusWidget() == this)) engine_.setRecorderActive(false);
}

bool ShortcutRecorderField::isHiddenOrAncestorHidden() const {
    // A window not shown yet does not count: only views hidden inside it.
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden()) return true;
    return false;
}

bool ShortcutRecorderField::isRecording() const {
    return isEnabled() && !isHiddenOrAncestorHidden() && window() && window()->focusWidget() == this && hasFocus();
}

bool ShortcutRecorderField::bypassAnswerOnMainThread() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive && window() && window()->isActiveWindow() && isRecording();
}

void ShortcutRecorderField::beginRecording() {
    engine_.setRecorderActive(true);
    QPointer<ShortcutRecorderField> self(this);
    auto engine = engine_;
    // Held weakly; on the tap thread only the snapshot cache's flag is read.
    engine_.installBypass([self, alive = alive_, engine]() -> bool {
        if (platform::MainLoop::isMainThread()) return *alive && self && self->bypassAnswerOnMainThread();
        return engine.isRecorderActive ? engine.isRecorderActive() : false;
    });
    placeholder_ = localized("gestures.modal.shortcut_recorder.recording");
    display_->setPlaceholderText(placeholder_);
    refreshLook();
    refreshTooltip();
    update();
}

void ShortcutRecorderField::endRecording() {
    engine_.setRecorderActive(false);
    placeholder_ = localized("gestures.modal.shortcut_recorder.placeholder");
    display_->setPlaceholderText(placeholder_);
    refreshLook();
    refreshTooltip();
    update();
}

void ShortcutRecorderField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!isEnabled() || isHiddenOrAncestorHidden()) return;
    beginRecording();
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Also when only the window lost the activation (switching to another program): the
    // engine's hotkeys must work again out there.
    endRecording();
}

void ShortcutRecorderField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshConflictWarning();
    if (hasFocus()) clearFocus();
    engine_.setRecorderActive(false);
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event) {
    if (isEnabled() && !isHiddenOrAncestorHidden()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool ShortcutRecorderField::handleKey(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return false;
    const auto m = event.modifiers() & heldMask;
    const bool isTab = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
    if (m != Qt::NoModifier) {
        if (isTab && m == Qt::ShiftModifier) return false;
    } else {
        if (isTab || event.key() == Qt::Key_Escape) return false;
        if (event.key() == Qt::Key_Backspace) {
            setRecordedShortcut(std::nullopt);
            return true;
        }
    }
    const auto shortcut = shortcutForKeyEvent(event);
    if (!shortcut) return false;
    setRecordedShortcut(*shortcut);
    if (onShortcutRecorded) onShortcutRecorded(*shortcut);
    return true;
}

bool ShortcutRecorderField::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) {
        refreshLook();
        update();
        return true;
    }
    // Keys the field records are kept from the application's shortcuts and from the focus
    // chain's Tab handling (Ctrl+Tab, Alt+Tab are recorded).
    if (event->type() == QEvent::ShortcutOverride && isRecording()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto m = key->modifiers() & heldMask;
        const bool isTab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!isModifierKey(key->key()) && !(isTab && (m == Qt::NoModifier || m == Qt::ShiftModifier)) &&
            !(key->key() == Qt::Key_Escape && m == Qt::NoModifier)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && isRecording()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(*key)) {
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier) && key->key() != Qt::Key_Backtab);
            return true;
        }
        // Esc and the rest go on to the window around the field.
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void ShortcutRecorderField::setRecordedShortcut(std::optional<ShortcutAction> shortcut) {
    recorded_ = std::move(shortcut);
    const QString text = recorded_ ? desktopShortcutText(*recorded_) : QString();
    display_->setText(text);
    setAccessibleDescription(text);
    refreshConflictWarning();
    if (onShortcutChanged) onShortcutChanged(recorded_);
}

void ShortcutRecorderField::setConflictValidator(std::function<std::optional<QString>(const ShortcutAction&)> validator) {
    validator_ = std::move(validator);
    refreshConflictWarning();
}

void ShortcutRecorderField::refreshConflictWarning() {
    std::optional<QString> message;
    if (!isHiddenOrAncestorHidden() && recorded_) {
        // A chord the server or the consoles take for themselves is worth a word before anything
        // else: a rule posting it would end the session or leave the desktop.
        if (const auto reserved = ReservedChords::warning(*recorded_)) message = QString::fromStdString(*reserved);
        else if (validator_) message = validator_(*recorded_);
    }
    const bool changed = message != conflict_;
    conflict_ = message;
    icon_->setVisible(conflict_.has_value());
    icon_->setToolTip(conflict_.value_or(QString()));
    refreshTooltip();
    layoutChildren();
    if (changed && onConflictChanged) onConflictChanged(conflict_);
}

void ShortcutRecorderField::refreshTooltip() {
    QString tip = localized("gestures.modal.shortcut_recorder.help");
    if (conflict_) tip += QStringLiteral("\n\n") + *conflict_;
    setToolTip(tip);
}

void ShortcutRecorderField::setPlaceholderString(const QString& text) {
    placeholder_ = text;
    display_->setPlaceholderText(text);
    refreshLook();
}

QString ShortcutRecorderField::stringValue() const { return display_->text(); }
void ShortcutRecorderField::setStringValue(const QString& text) {
    display_->setText(text);
    setAccessibleDescription(text);
}

QColor ShortcutRecorderField::borderColor() const {
    if (isRecording()) return KitColor::named(KitColor::Name::keyboardFocusIndicator).resolve(KitAppearance::of(this));
    return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, 0.11f) : QColor::fromRgbF(0, 0, 0, 0.09f);
}

double ShortcutRecorderField::borderWidth() const {
    if (isRecording()) return 1.5;
    return ModernTheme::hairlineBorderWidth(KitAppearance::of(this));
}

void ShortcutRecorderField::refreshLook() {
    QPalette pal = display_->palette();
    const Appearance ap = KitAppearance::of(this);
    pal.setColor(QPalette::PlaceholderText, isRecording() ? ModernTheme::accentBlueText().resolve(ap) : display_->placeholderColor());
    display_->setPalette(pal);
    display_->setBorderOverride(borderColor(), borderWidth());
    update();
}

void ShortcutRecorderField::layoutChildren() {
    const double W = width();
    const double H = height();
    const double r = icon_->isVisibleTo(this) || conflict_ ? 24 : 0;
    display_->setGeometry(QRectF(0, 0, std::max(W - r, 0.0), H).toRect());
    const double s = std::min({H, W, 16.0});
    icon_->setGeometry(QRectF(std::max(W - std::max(2 + s, 20.0), 0.0), roundHalfAway((H - s) / 2), s, s).toRect());
}

void ShortcutRecorderField::resizeEvent(QResizeEvent*) { refreshConflictWarning(); }

void ShortcutRecorderField::paintEvent(QPaintEvent*) {
    // The display draws the glass layer and the border; the warning triangle is drawn here.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (conflict_) {
        const QRectF g = icon_->geometry();
        p.drawImage(g.topLeft(), SymbolRegistry::image("exclamationmark.triangle.fill", g.size(), ModernTheme::accentOrangeText().resolve(KitAppearance::of(this)),
                                                       devicePixelRatioF()));
    }
}

} // namespace morvane::app
