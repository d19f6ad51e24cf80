#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace morvane::app {

class KitLabel;
class ModernKeycapBadge;

// The small views of the shortcut-suggestions card and its rows. Each draws its colours for its
// own appearance at every paint, so light and dark follow at once; border widths (1 with
// increased contrast, 0.5 otherwise) are fixed when the view is made.

// A faintly tinted box with curved corners: behind every suggestion row and the empty state.
class TonalSubsurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit TonalSubsurfaceView(double radius, QWidget* parent = nullptr);
    double radius() const { return radius_; }
    double borderWidth() const { return borderWidth_; }
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    double borderWidth_;
};

// The tinted background of the card's status banner.
class SemanticStatusBannerView : public QWidget {
    Q_OBJECT
public:
    enum class Tone { neutral, success, error };
    explicit SemanticStatusBannerView(QWidget* parent = nullptr);
    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_ = Tone::neutral;
    double borderWidth_;
};

// A keyboard shortcut as a row of keycaps: the modifiers in their stored order, then the key.
class ShortcutKeycapStripView : public QWidget {
    Q_OBJECT
public:
    static constexpr double gap = 3;
    explicit ShortcutKeycapStripView(const ShortcutAction& shortcut, QWidget* parent = nullptr);
    // The keycap texts, in order.
    static std::vector<QString> symbols(const ShortcutAction& shortcut);
    double naturalWidth() const;
    double keycapWidth(const ModernKeycapBadge* badge) const;
    const std::vector<ModernKeycapBadge*>& badges() const { return badges_; }
    // Places the keycaps for the current size (also on every resize).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<ModernKeycapBadge*> badges_;
};

// A green capsule with a check mark and a short text, on rows that already have a gesture.
class BoundScopePillView : public QWidget {
    Q_OBJECT
public:
    explicit BoundScopePillView(const QString& text, QWidget* parent = nullptr);
    double intrinsicWidth() const { return intrinsicWidth_; }
    KitLabel* textLabel() const { return textLabel_; }
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KitLabel* textLabel_;
    double textWidth_ = 0;
    double intrinsicWidth_ = 0;
    double borderWidth_;
};

// A borderless text button with a cross whose fill and border show only under the pointer.
class QuietDismissButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuietDismissButton(const QString& title, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    double naturalWidth() const;
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hovered_ = false;
    double borderWidth_;
};

} // namespace morvane::app
