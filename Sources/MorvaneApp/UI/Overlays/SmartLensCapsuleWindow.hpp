#pragma once

#include "MorvaneApp/AppState/AIAnswer/SmartLensRequests.hpp"
#include "MorvaneApp/UI/Overlays/AICapsuleChrome.hpp"
#include "MorvaneCore/AI/AIOcrEngine.hpp"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;

namespace morvane::app {

class HUDHeaderIconButton;
class HUDRoundedGlassContainerView;

// A capsule for acting on a captured screen region: action pills and a free-question field, each
// handing the request to the result bubble, the desktop pin or the answer panel. Reached only
// through circle search, which is not offered, so `present` never shows it.
class SmartLensCapsuleWindow {
public:
    static SmartLensCapsuleWindow& shared();
    SmartLensCapsuleWindow();
    ~SmartLensCapsuleWindow();

    // Asks whether circle search is available, and returns.
    void present(const std::optional<QImage>& region, const std::string& recognizedText, AIOcrDetectedIntent intent, const QRectF& nearRect,
                 const AIConfig& config);
    void pillClicked(QPushButton* pill);
    void inputSubmitted();
    void closeCapsule();

    QWidget& window() { return *window_; }
    QLineEdit& inputField() { return *inputField_; }
    const std::vector<std::pair<QPushButton*, bool>>& pillButtons() const { return pillButtons_; }
    const std::string& recognizedText() const { return recognizedText_; }
    AIOcrDetectedIntent detectedIntent() const { return detectedIntent_; }
    bool hasCapturedRegion() const { return capturedRegion_.has_value(); }
    const AIConfig& aiConfig() const { return aiConfig_; }
    // Carries a request out (the bubble, the pin, the answer panel).
    std::function<void(const SmartLensRequests::Request&, const std::optional<QImage>& image, QPointF capsuleOrigin)> route;

private:
    void applyTheme();
    SmartLensRequests::Context context() const;

    std::unique_ptr<CapsulePanelWidget> window_;
    CapsuleChrome chrome_;
    QLineEdit* inputField_ = nullptr;
    std::vector<std::pair<QPushButton*, bool>> pillButtons_;
    std::optional<QImage> capturedRegion_;
    std::string recognizedText_;
    AIOcrDetectedIntent detectedIntent_ = AIOcrDetectedIntent::generalText;
    QRectF anchorRect_;
    AIConfig aiConfig_;
};

} // namespace morvane::app
