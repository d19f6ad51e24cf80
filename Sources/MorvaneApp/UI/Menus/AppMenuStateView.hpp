#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuLoading.hpp"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace morvane::app {

class KitLabel;
class ModernFilterSegmentBar;
class ModernGlassButton;
class SymbolImageView;
class TextMeasurer;

// The scope filter of the picker and the batch sheet (all, with a shortcut, direct only), telling
// the chosen scope.
ModernFilterSegmentBar* makeMenuScopeFilterBar(QWidget* parent, std::function<void(AppMenuFullCatalog::FilterScope)> onScope);

// The turning arc shown while a menu catalog loads; hidden while stopped.
class AppMenuLoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit AppMenuLoadingSpinner(QWidget* parent = nullptr);
    void setAnimating(bool on);
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

// The state area of the picker and the batch sheet (loading, not running, no menus, no access,
// no match): a centred block of spinner or symbol, title, explanation and up to two buttons.
class AppMenuStateView : public QWidget {
    Q_OBJECT
public:
    // The two windows centre the same block with slightly different figures.
    struct Metrics {
        double textMargin, minTextWidth, maxTextWidth, iconSize, iconBlock, minTop, symbolPoints;
        double primaryAloneMin, primaryPairMin, secondaryMin, pairGap;
        double titleSize, subtitleSize;
        static Metrics picker() { return {48, 160, 340, 28, 36, 12, 22, 124, 112, 76, 8, 13, 11.5}; }
        static Metrics sheet() { return {64, 180, 420, 30, 38, 16, 24, 132, 124, 80, 10, 13.5, 12}; }
    };
    AppMenuStateView(Metrics metrics, const QString& identifierPrefix, QWidget* parent = nullptr);

    void apply(const AppMenuStatePresentation& presentation, bool noMatch);
    void layoutContents();

    std::function<void()> onPrimary;
    std::function<void()> onSecondary;

    AppMenuLoadingSpinner* spinner() const { return spinner_; }
    SymbolImageView* iconView() const { return icon_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* subtitleLabel() const { return subtitle_; }
    ModernGlassButton* primaryButton() const { return primary_; }
    ModernGlassButton* secondaryButton() const { return secondary_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Metrics metrics_;
    AppMenuLoadingSpinner* spinner_;
    SymbolImageView* icon_;
    KitLabel* title_;
    KitLabel* subtitle_;
    ModernGlassButton* primary_;
    ModernGlassButton* secondary_;
};

} // namespace morvane::app
