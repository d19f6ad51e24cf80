#pragma once

#include "MorvaneApp/UI/Common/GlassTextField.hpp"

#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace morvane::app {

// A shortcut as the desktop shows it: "Ctrl+Shift+K" (the stored Command is Ctrl, Option is Alt,
// Control is Super), in the order Ctrl, Alt, Super, Shift.
QString desktopShortcutText(const ShortcutAction& shortcut);
// The stored chord a Qt key event stands for (the engine's key codes); none for a lone modifier
// key or a key without a name.
std::optional<ShortcutAction> shortcutForKeyEvent(const QKeyEvent& event);

// The field in which a keyboard shortcut is recorded by pressing it. While it records, the engine
// lets every key through: the snapshot cache's recorder flag is set and the tap's bypass hook
// answers true. The flag is cleared when the field loses the focus, when its window or the
// application is no longer active, and when it leaves its window, so the engine's hotkeys never
// stay bypassed after a switch away.
class ShortcutRecorderField : public QWidget {
    Q_OBJECT
public:
    // What the field tells the engine; live() reaches the engine's singletons.
    struct Engine {
        std::function<void(bool)> setRecorderActive;
        std::function<bool()> isRecorderActive;
        std::function<void(std::function<bool()>)> installBypass;
        static Engine live();
    };
    explicit ShortcutRecorderField(QWidget* parent = nullptr, Engine engine = Engine::live());
    ~ShortcutRecorderField() override;

    std::optional<ShortcutAction> recordedShortcut() const { return recorded_; }
    void setRecordedShortcut(std::optional<ShortcutAction> shortcut);
    void clearRecordedShortcut() { setRecordedShortcut(std::nullopt); }
    void setConflictValidator(std::function<std::optional<QString>(const ShortcutAction&)> validator);
    std::optional<QString> conflictMessage() const { return conflict_; }
    void refreshConflictWarning();
    QString placeholderString() const { return placeholder_; }
    void setPlaceholderString(const QString& text);
    QString stringValue() const;
    void setStringValue(const QString& text);
    bool isRecording() const;
    // The hook the tap thread asks (main-thread answer here; the tap thread reads the flag).
    bool bypassAnswerOnMainThread() const;

    std::function<void(const ShortcutAction&)> onShortcutRecorded;
    std::function<void(const std::optional<ShortcutAction>&)> onShortcutChanged;
    std::function<void(const std::optional<QString>&)> onConflictChanged;

    GlassTextField* displayField() const { return display_; }
    QWidget* conflictIcon() const { return icon_; }
    QColor borderColor() const;
    double borderWidth() const;
    QSize sizeHint() const override { return QSize(200, 30); }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether the key handling of a recording field takes the event.
    bool handleKey(const QKeyEvent& event);
    bool isHiddenOrAncestorHidden() const;
    void beginRecording();
    void endRecording();
    void refreshLook();
    void refreshTooltip();
    void layoutChildren();

    Engine engine_;
    GlassTextField* display_;
    QWidget* icon_;
    QString placeholder_;
    std::optional<ShortcutAction> recorded_;
    std::function<std::optional<QString>(const ShortcutAction&)> validator_;
    std::optional<QString> conflict_;
    QMetaObject::Connection appStateConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morvane::app
