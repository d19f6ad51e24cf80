#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace morvane::app {

// Overlays the application state holds from the start but that most sessions never show: each is
// built the first time something is presented on it, so that building it (its views, its texts
// measured in their fonts) does not come before the program listens.

class ClickCoachHUDOnDemand final : public ClickCoachHUD {
public:
    using Make = std::function<std::shared_ptr<ClickCoachHUD>()>;
    ClickCoachHUDOnDemand(std::shared_ptr<PresentationLog> log, Make make) : ClickCoachHUD(std::move(log)), make_(std::move(make)) {}

    void present(const std::string& pattern, const std::string& actionName, platform::Point near, std::optional<CloseTargetScope> scope,
                 std::function<void()> onDemonstrate, std::function<void()> onMute) override {
        made().present(pattern, actionName, near, std::move(scope), std::move(onDemonstrate), std::move(onMute));
    }
    void presentDiscovery(const ClickDiscoverySuggestion& suggestion, platform::Point near, std::optional<CloseTargetScope> scope,
                          std::function<void()> onAdopt, std::function<void()> onMute) override {
        made().presentDiscovery(suggestion, near, std::move(scope), std::move(onAdopt), std::move(onMute));
    }
    void presentActionPrompt(const std::string& message, const std::string& primaryTitle, const std::string& dismissTitle, platform::Point near,
                             double duration, std::function<void()> onPrimary, std::function<void()> onDismiss) override {
        made().presentActionPrompt(message, primaryTitle, dismissTitle, near, duration, std::move(onPrimary), std::move(onDismiss));
    }
    // Nothing shown yet is nothing to hide.
    void hide() override {
        if (hud_) hud_->hide();
    }
    bool isPresenting() const override { return hud_ && hud_->isPresenting(); }
    // The overlay once something was presented; none before.
    ClickCoachHUD* built() const { return hud_.get(); }

private:
    ClickCoachHUD& made() {
        if (!hud_) hud_ = make_();
        return *hud_;
    }
    Make make_;
    std::shared_ptr<ClickCoachHUD> hud_;
};

class AIResponsePanelOnDemand final : public AIResponsePanel {
public:
    using Make = std::function<std::shared_ptr<AIResponsePanel>()>;
    AIResponsePanelOnDemand(std::shared_ptr<PresentationLog> log, Make make) : AIResponsePanel(std::move(log)), make_(std::move(make)) {}

    void presentExistingResponse(const AIExistingResponse& response) override { made().presentExistingResponse(response); }
    void presentShortcutAssistant(const AIShortcutAssistantRequest& request) override { made().presentShortcutAssistant(request); }
    void present(const AIRequestPresentation& request) override { made().present(request); }
    // The panel once something was presented; none before.
    AIResponsePanel* built() const { return panel_.get(); }

private:
    AIResponsePanel& made() {
        if (!panel_) panel_ = make_();
        return *panel_;
    }
    Make make_;
    std::shared_ptr<AIResponsePanel> panel_;
};

class ClickTeachPanelOnDemand final : public ClickTeachPanel {
public:
    using Make = std::function<std::shared_ptr<ClickTeachPanel>()>;
    ClickTeachPanelOnDemand(std::shared_ptr<PresentationLog> log, Make make) : ClickTeachPanel(std::move(log)), make_(std::move(make)) {}

    // Kept until the panel is built, and handed to it then.
    void configure(std::function<AppConfig()> readConfiguration, platform::NotificationCenter* center) override {
        readConfiguration_ = std::move(readConfiguration);
        center_ = center;
        if (panel_) panel_->configure(readConfiguration_, center_);
    }
    void showWaiting() override { made().showWaiting(); }
    void presentBind(const CapturedClickAction& action, platform::Point near) override { made().presentBind(action, near); }
    void dismiss(bool notify) override {
        if (panel_) panel_->dismiss(notify);
    }
    bool isPresenting() const override { return panel_ && panel_->isPresenting(); }
    // The panel once it was shown; none before.
    ClickTeachPanel* built() const { return panel_.get(); }

private:
    ClickTeachPanel& made() {
        if (panel_) return *panel_;
        panel_ = make_();
        // The state sets these on the panel it holds: the built one reaches them through it.
        panel_->onSave = [this](const TeachingRequest& request) {
            return onSave ? onSave(request) : ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
        };
        panel_->onDismiss = [this] {
            if (onDismiss) onDismiss();
        };
        if (readConfiguration_) panel_->configure(readConfiguration_, center_);
        return *panel_;
    }
    Make make_;
    std::shared_ptr<ClickTeachPanel> panel_;
    std::function<AppConfig()> readConfiguration_;
    platform::NotificationCenter* center_ = nullptr;
};

// The overlay itself, built the first time something is shown on it and kept.
template <typename Overlay>
class BuiltOnFirstUse {
public:
    using Make = std::function<std::shared_ptr<Overlay>()>;
    explicit BuiltOnFirstUse(Make make) : make_(std::move(make)) {}
    Overlay& made() {
        if (!overlay_) overlay_ = make_();
        return *overlay_;
    }
    // None before the first use.
    Overlay* built() const { return overlay_.get(); }

private:
    Make make_;
    std::shared_ptr<Overlay> overlay_;
};

// The snap zone's rectangle, the resize badge and the toast: each holds a window of its own on
// the X server, made before the trigger's grab when they were built with the state.
template <typename Preview, typename... Shown>
class PreviewOnDemand final : public Preview {
public:
    PreviewOnDemand(std::shared_ptr<PresentationLog> log, typename BuiltOnFirstUse<Preview>::Make make)
        : Preview(std::move(log)), overlay_(std::move(make)) {}
    void show(Shown... shown) override { overlay_.made().show(shown...); }
    // Nothing shown yet is nothing to hide.
    void hide() override {
        if (auto* built = overlay_.built()) built->hide();
    }
    Preview* built() const { return overlay_.built(); }

private:
    BuiltOnFirstUse<Preview> overlay_;
};
using SnapPreviewOnDemand = PreviewOnDemand<SnapPreviewWindow, platform::Rect>;
using ResizePreviewOnDemand = PreviewOnDemand<ResizePreviewWindow, platform::Rect, WindowResizeAnchor>;

class ToastOnDemand final : public ToastWindow {
public:
    ToastOnDemand(std::shared_ptr<PresentationLog> log, BuiltOnFirstUse<ToastWindow>::Make make)
        : ToastWindow(std::move(log)), overlay_(std::move(make)) {}
    void showExecuting(const std::string& description) override { overlay_.made().showExecuting(description); }
    void showCompleted(const std::string& text) override { overlay_.made().showCompleted(text); }
    void showError(const std::string& text) override { overlay_.made().showError(text); }
    void setTitle(const std::string& text) override { overlay_.made().setTitle(text); }
    void showListening(const std::string& text) override { overlay_.made().showListening(text); }
    void showResult(const std::string& description, bool verified) override { overlay_.made().showResult(description, verified); }
    void showIgnored(const std::string& message) override { overlay_.made().showIgnored(message); }
    void dismiss() override {
        if (auto* built = overlay_.built()) built->dismiss();
    }
    ToastWindow* built() const { return overlay_.built(); }

private:
    BuiltOnFirstUse<ToastWindow> overlay_;
};

} // namespace morvane::app
