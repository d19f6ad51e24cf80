#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace morvane::app {

class CloseScopePillView;
class HUDRoundedGlassContainerView;
class ModernGlassButton;

// The click coach toast's size and place, in window-server coordinates (origin top left, y
// down); frames inside the toast are from its top left too.
namespace ClickCoachLayout {
enum class Kind { hint, discovery, prompt };
inline constexpr double height = 42;
struct Input {
    Kind kind = Kind::hint;
    double textWidth = 0;      // the message on one line, padded by 6
    double primaryWidth = 0;   // 0 without the primary button
    double secondaryWidth = 0; // 0 without the secondary button
    double gap = 0;            // between the buttons when both show
    double pillWidth = 0;      // 0 without a scope
    double labelHeight = 17;
    QRectF visible;            // the work area of the pointer's screen
    QPointF pointer;
};
struct Layout {
    QRectF panel;
    std::optional<QRectF> pill, primary, secondary;
    QRectF label;
    // The lines the message takes: a prompt too long for one line at its widest takes two.
    int lines = 1;
};
Layout layout(const Input& input);
// How long each presentation stays before it fades.
double hintDuration(bool withButtons);
inline constexpr double discoveryDuration = 4.5;
double promptDuration(double asked);
} // namespace ClickCoachLayout

// The one click coach toast of the application, just below and right of the pointer. A hint
// without buttons lets clicks through to the windows beneath; with buttons, and for the other
// two kinds, it takes clicks but never the focus. Each presentation replaces the last; a fade
// that a newer presentation overtook hides nothing.
class QtClickCoachToast final : public ClickCoachHUD {
public:
    static constexpr double fadeDuration = 0.2;

    explicit QtClickCoachToast(std::shared_ptr<PresentationLog> log);
    ~QtClickCoachToast() override;

    void present(const std::string& pattern, const std::string& actionName, platform::Point near, std::optional<CloseTargetScope> scope,
                 std::function<void()> onDemonstrate, std::function<void()> onMute) override;
    void presentDiscovery(const ClickDiscoverySuggestion& suggestion, platform::Point near, std::optional<CloseTargetScope> scope,
                          std::function<void()> onAdopt, std::function<void()> onMute) override;
    void presentActionPrompt(const std::string& message, const std::string& primaryTitle, const std::string& dismissTitle, platform::Point near,
                             double duration, std::function<void()> onPrimary, std::function<void()> onDismiss) override;
    void hide() override;
    bool isPresenting() const override { return orderedIn_; }

    static std::string formattedHint(const std::string& pattern, const std::string& actionName);
    static std::string formattedDiscoveryHint(const std::string& title, const ShortcutAction& shortcut, const std::string& recommendedPattern);

    QWidget& view() { return *view_; }
    bool isOrderedIn() const { return orderedIn_; }
    bool takesClicks() const { return takesClicks_; }
    double scheduledDuration() const { return scheduledDuration_; }
    QString message() const;
    // The screens as (frame, visible frame) pairs, the main one first (the live ones when empty).
    std::vector<std::pair<QRectF, QRectF>> screens;

private:
    struct Setup {
        ClickCoachLayout::Kind kind;
        QString message;
        std::optional<CloseTargetScope> scope;
        std::optional<QString> primaryTitle, primaryTooltip, secondaryTitle, secondaryTooltip;
        double primaryMin = 0, primaryPadding = 0, secondaryMin = 0, secondaryPadding = 0, gap = 0;
        bool takesClicks = true;
        double duration = 0;
    };
    void presentWith(const Setup& setup, platform::Point near, std::function<void()> primary, std::function<void()> secondary);
    void scheduleDismiss(double seconds);
    void pressed(bool primary);

    std::unique_ptr<QWidget> view_;
    HUDRoundedGlassContainerView* container_ = nullptr;
    CloseScopePillView* pill_ = nullptr;
    QLabel* label_ = nullptr;
    ModernGlassButton* primary_ = nullptr;
    ModernGlassButton* secondary_ = nullptr;
    std::function<void()> onPrimary_, onSecondary_;
    QString fullMessage_;
    platform::TimerHandle dismissTimer_, fadeEnd_;
    QPointer<QPropertyAnimation> fade_;
    std::uint64_t generation_ = 0;
    bool orderedIn_ = false;
    bool takesClicks_ = false;
    bool prepared_ = false;
    double scheduledDuration_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
