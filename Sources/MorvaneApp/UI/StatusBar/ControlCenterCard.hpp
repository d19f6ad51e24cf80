#pragma once

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterLayout.hpp"
#include "MorvaneApp/UI/StatusBar/WeeklyMetrics.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::app {

class KitLabel;
class ModernAccentSwitch;
class ModernIconChipView;
class SymbolImageView;

// What each control of the card asks the controller to do.
struct ControlCenterActions {
    std::function<void()> headerStatusButtonClicked;
    std::function<void()> masterSwitchToggled;
    std::function<void()> shareReportFromCard;
    std::function<void()> conflictStripClicked;
    std::function<void()> openGesturesFromCard;
    std::function<void()> teachFromCard;
    std::function<void()> openPanelFromCard;
    std::function<void()> openGuideFromCard;
    std::function<void()> exportLogsFromCard;
    std::function<void()> checkUpdatesFromCard;
    std::function<void()> quitFromCard;
};

struct ControlCenterCardInput {
    QString brandTitle;
    QString headerTitle;
    KitColor statusDotColor = ModernTheme::secondaryLabel();
    bool isWarning = false;
    bool showsActionPill = false;
    bool isListeningEnabled = true;
    // The switch's tooltip names voice control only while it is on.
    bool isVoiceOn = false;
    QString actionTitle;
    ModernGlassButtonKind actionKind = ModernGlassButtonKind::secondary;
    WeeklyMetrics weeklyMetrics;
    std::optional<QString> conflictText;
    bool isTeachArmed = false;
    bool isUpdateBusy = false;
    QString updateTitle;
};

// A surface with curved corners and a one-point border whose colours depend on light or dark;
// they are resolved at each paint, so an appearance change re-colours it at once.
class CardPlate : public QWidget {
    Q_OBJECT
public:
    CardPlate(double radius, QWidget* parent);
    struct Colors {
        KitColor fill, border;
        double borderWidth = 1;
    };
    void setColors(Colors light, Colors dark);
    Colors current() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Colors light_, dark_;
};

// An invisible button over a tile or the warning strip: it carries the click, the tooltip and the
// accessibility label.
class HitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HitButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// A large hoverable tile of the card: a chip, a title, a subtitle.
class BentoActionTileView : public QWidget {
    Q_OBJECT
public:
    BentoActionTileView(const QString& iconName, KitColor tint, const QString& title, const QString& subtitle, const QString& identifier,
                        std::function<void()> action, QWidget* parent);
    bool isHovered() const { return hovered_; }
    bool isArmedHighlight() const { return armed_; }
    void setArmedHighlight(bool armed);
    bool isTileEnabled() const { return enabled_; }
    void setTileEnabled(bool enabled);
    HitButton* hitButton() const { return hit_; }
    // The title's one-line width in its font.
    double titleNaturalWidth() const;
    // The surface's colours now (for tests and the render checks).
    CardPlate::Colors surfaceColors() const { return surface_->current(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshColors();
    CardPlate* surface_;
    ModernIconChipView* chip_;
    KitLabel* title_;
    KitLabel* subtitle_;
    HitButton* hit_;
    bool hovered_ = false;
    bool armed_ = false;
    bool enabled_ = true;
};

// The control-centre card: built afresh with the state of the moment on every rebuild (only its
// week's figures are set again in place), it holds nothing of its own and forwards every click to
// the controller.
class StatusBarControlCenterView : public QWidget {
    Q_OBJECT
public:
    StatusBarControlCenterView(ControlCenterCardInput input, ControlCenterActions actions, QWidget* parent = nullptr);
    ~StatusBarControlCenterView() override;
    const ControlCenterLayout& layout() const { return layout_; }
    const ControlCenterCardInput& input() const { return input_; }
    bool cachedWarningState() const { return input_.isWarning; }
    bool cachedHasConflict() const { return hasConflict_; }
    CardPlate::Colors statsCardColors() const;
    // The week's figures shown again in place (the card keeps its frames): false when the card
    // must be built again for them instead, as the first use turns the hint into figures.
    bool showWeeklyMetrics(const WeeklyMetrics& metrics);

private:
    struct Parts;
    void buildHeaderRow(Parts& p);
    void buildStatsCard(Parts& p);
    void buildConflictStrip(Parts& p);
    void buildTiles(Parts& p);
    void buildFooter(Parts& p);
    void placeParts(Parts& p);
    void nameFigures();
    ControlCenterCardInput input_;
    ControlCenterActions actions_;
    bool hasConflict_ = false;
    // The card's parts (children of it), kept for showWeeklyMetrics().
    std::unique_ptr<Parts> parts_;
    ControlCenterLayout layout_;
};

} // namespace morvane::app
