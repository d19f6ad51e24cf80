#pragma once

#include "MorvaneApp/AppState/AIAnswer/CursorCapsuleRequests.hpp"
#include "MorvaneApp/UI/Overlays/AICapsuleChrome.hpp"
#include "MorvaneCore/Configuration/AIConfig.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace morvane::app {

class HUDHeaderIconButton;
class HUDRoundedGlassContainerView;

// A small capsule meant for the pointer: five preset pills above a one-line field, each handing a
// request to the answer panel. Its action kind is not offered, so `present` never shows it.
class AICursorCapsuleWindow {
public:
    static AICursorCapsuleWindow& shared();
    AICursorCapsuleWindow();
    ~AICursorCapsuleWindow();

    // Asks whether the cursor-capsule kind is available, and returns.
    void present(QPointF at, const AIConfig& config);
    void pillClicked(QPushButton* pill);
    void inputSubmitted();
    void closeCapsule();

    QWidget& window() { return *window_; }
    const std::vector<QPushButton*>& pillButtons() const { return pillButtons_; }
    QLineEdit& inputField() { return *inputField_; }
    const std::optional<ActiveContext>& currentContext() const { return currentContext_; }
    platform::Point anchorPoint() const { return anchorPoint_; }
    const AIConfig& config() const { return config_; }
    // Where the requests go (the application's answer panel); the configuration the shortcut pill
    // reads its profiles from.
    std::function<void(const CursorCapsuleRequests::Request&)> sendRequest;
    std::function<AppConfig()> appConfig;

private:
    void applyTheme();

    std::unique_ptr<CapsulePanelWidget> window_;
    CapsuleChrome chrome_;
    QLineEdit* inputField_ = nullptr;
    std::vector<QPushButton*> pillButtons_;
    std::optional<ActiveContext> currentContext_;
    platform::Point anchorPoint_{0, 0};
    AIConfig config_;
};

} // namespace morvane::app
