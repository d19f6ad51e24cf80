#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>

namespace morvane::app {

// The kit's single-line field: borderless on a faint rounded layer, text 10 points in from each
// side and centred vertically, a muted placeholder, its own Ctrl+V / C / X / A.
class GlassTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit GlassTextField(QWidget* parent = nullptr);
    // Puts a text into the field as a paste would; a subclass changes what a paste becomes.
    virtual void pasteString(const QString& text);
    QColor layerFill() const;
    QColor layerBorder() const;
    QColor placeholderColor() const;
    // The band the text is drawn and edited in.
    QRectF textRect() const;
    // A border drawn instead of the layer's own (the shortcut recorder's focus border).
    void setBorderOverride(std::optional<QColor> color, double width) {
        borderOverride_ = color;
        borderOverrideWidth_ = width;
        update();
    }
    double drawnBorderWidth() const;
    QColor drawnBorderColor() const;
    // A search or filter field: Escape empties it while it holds text and the window stays open;
    // in an empty field Escape is the window's (it closes).
    void setClearsOnEscape(bool clears) { clearsOnEscape_ = clears; }
    bool clearsOnEscape() const { return clearsOnEscape_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void applyGlassFieldStyle();

private:
    bool takesEscape(const QKeyEvent& event) const;
    std::optional<QColor> borderOverride_;
    double borderOverrideWidth_ = 0;
    bool clearsOnEscape_ = false;
};

// The secret variant: never copies or cuts its content; a pasted text loses its surrounding
// white space.
class GlassSecureTextField : public GlassTextField {
    Q_OBJECT
public:
    explicit GlassSecureTextField(QWidget* parent = nullptr);
    void pasteString(const QString& text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The warning shown when a recorded shortcut is also one of the program's window hotkeys for the
// configured preset (only while window shortcuts are on).
std::optional<std::string> windowHotkeyConflictWarning(const ShortcutAction& shortcut, const std::function<AppConfig()>& configuration);
std::optional<std::string> windowHotkeyConflictWarning(const ShortcutAction& shortcut);

} // namespace morvane::app
