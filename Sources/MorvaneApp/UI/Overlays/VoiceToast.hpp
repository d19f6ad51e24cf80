#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace morvane::app {

class HUDRoundedGlassContainerView;

// The voice toast's size and place, in window-server coordinates (origin top left, y down).
namespace VoiceToastLayout {
struct Layout {
    QRectF panel;
    QRectF title; // in the panel
    QRectF icon;  // in the panel
};
// The screen whose frame (grown by 2) holds the pointer, else the main (first) one; its visible
// frame is the work area; 1440 × 900 at the origin without any screen.
QRectF workArea(QPointF pointer, const std::vector<std::pair<QRectF, QRectF>>& framesAndVisibleFrames);
// `lineWidth`: the title on one line; `wrappedHeight(width)`: its height wrapped at a width.
Layout layout(const QRectF& workArea, double lineWidth, const std::function<double(double)>& wrappedHeight);
// How long an error stays: a second for every 12 characters, 2.5 to 8 s.
double errorDuration(const std::string& message);
// How long a confirmation stays: as long as an error of its length, so a path or an address in it
// can be read.
double confirmationDuration(const std::string& message);
} // namespace VoiceToastLayout

// One small click-through panel near the top of the screen under the pointer with a glyph and a
// short message; each notice replaces the one shown and restarts its timer, then it fades away.
// Voice control's feedback and the brief confirmations and refusals of other windows go here.
class QtVoiceFeedbackToast final : public ToastWindow {
public:
    static constexpr double listeningDuration = 15;
    static constexpr double executingDuration = 1.6;
    static constexpr double noticeDuration = 2.5;
    static constexpr double fadeInDuration = 0.15;
    static constexpr double fadeOutDuration = 0.25;

    explicit QtVoiceFeedbackToast(std::shared_ptr<PresentationLog> log);
    ~QtVoiceFeedbackToast() override;

    void showListening(const std::string& text) override;
    void showExecuting(const std::string& description) override;
    void showResult(const std::string& description, bool verified) override;
    void showIgnored(const std::string& message) override;
    void showError(const std::string& message) override;
    void dismiss() override;
    // A plain confirmation (a copy, an export): a check mark, for as long as its text takes to read.
    void showCompleted(const std::string& text) override;
    // Replaces the title of the notice shown, keeping its glyph and timer.
    void setTitle(const std::string& text) override;

    QWidget& view() { return *view_; }
    bool isOrderedIn() const { return orderedIn_; }
    QString glyph() const;
    QString title() const;
    // The pointer the panel is placed under (the live one when unset).
    std::function<QPointF()> pointer;
    std::vector<std::pair<QRectF, QRectF>> screens;

private:
    void show(const QString& glyph, const QString& title, double duration);
    void layoutAndPlace();
    void presentAnimated();
    void scheduleDismiss(double seconds);

    std::unique_ptr<QWidget> view_;
    HUDRoundedGlassContainerView* container_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QPointer<QPropertyAnimation> fade_;
    platform::TimerHandle dismissTimer_;
    platform::TimerHandle fadeEnd_;
    std::int64_t generation_ = 0;
    bool orderedIn_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
