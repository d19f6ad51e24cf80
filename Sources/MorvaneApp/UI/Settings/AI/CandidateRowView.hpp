#pragma once

#include "MorvaneApp/AppState/AISettings/SuggestionRowText.hpp"

#include <QWidget>

#include <functional>

namespace morvane::app {

class BoundScopePillView;
class CloseScopePillView;
class KitLabel;
class ModernGlassButton;
class ModernStrokePill;
class QuietDismissButton;
class ShortcutKeycapStripView;
class TonalSubsurfaceView;

// One suggested shortcut in the suggestions card: its title with the stroke and keycaps (or the
// gesture it already has), the close scope and menu path, what it was seen doing, warnings, and
// "Set Gesture" / "Dismiss" (or "Watch Demo"). Made anew whenever the card's list changes; its
// texts never change. Laid out by hand from the top.
class CandidateRowView : public QWidget {
    Q_OBJECT
public:
    CandidateRowView(int index, const ShortcutGestureCandidate& candidate, bool isEnabled, std::function<void()> onAccept,
                     std::function<void()> onDismiss, QWidget* parent = nullptr);

    // The height at a width; frames are set only when `applyFrames` holds.
    double layoutRow(double width, bool applyFrames);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    const ShortcutGestureCandidate& candidate() const { return candidate_; }
    const SuggestionRowText& texts() const { return text_; }
    bool isBound() const { return text_.isBound; }
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* breadcrumbLabel() const { return breadcrumbLabel_; }
    KitLabel* metadataLabel() const { return metadataLabel_; }
    KitLabel* warningLabel() const { return warningLabel_; }
    ShortcutKeycapStripView* shortcutStrip() const { return shortcutStrip_; }
    BoundScopePillView* boundScopePill() const { return boundScopePill_; }
    ModernStrokePill* strokePill() const { return strokePill_; }
    CloseScopePillView* scopePill() const { return scopePill_; }
    ModernGlassButton* primaryActionButton() const { return primaryActionButton_; }
    QuietDismissButton* ignoreButton() const { return ignoreButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ShortcutGestureCandidate candidate_;
    SuggestionRowText text_;
    std::function<void()> onAccept_;
    std::function<void()> onDismiss_;
    TonalSubsurfaceView* cardLayerView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    ShortcutKeycapStripView* shortcutStrip_ = nullptr;
    BoundScopePillView* boundScopePill_ = nullptr;
    ModernStrokePill* strokePill_ = nullptr;
    CloseScopePillView* scopePill_ = nullptr;
    KitLabel* breadcrumbLabel_ = nullptr;
    KitLabel* metadataLabel_ = nullptr;
    KitLabel* warningLabel_ = nullptr;
    ModernGlassButton* primaryActionButton_ = nullptr;
    QuietDismissButton* ignoreButton_ = nullptr;
    bool hasContextLine_ = false;
    bool hasWarningLine_ = false;
    double scopePillWidth_ = 0;
};

} // namespace morvane::app
