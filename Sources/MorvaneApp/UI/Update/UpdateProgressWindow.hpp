#pragma once

#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace morvane::app {

class KitLabel;
class ModernGlassButton;
class SymbolImageView;

// The bar of the progress window: determinate (a filled share) or indeterminate (a moving
// segment), drawn in the theme's colours.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget* parent = nullptr);
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return indeterminate_; }
    void setValue(double value);
    double value() const { return value_; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool indeterminate_ = true;
    double value_ = 0;
    double phase_ = 0.3;
    QTimer* timer_ = nullptr;
};

// The small floating window of one automatic update: the stages as they come, and after a
// failure Retry Update, Manual Download and Close. It decides nothing: presses and close requests
// go to the four callbacks.
class UpdateProgressWindowController : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressWindowController(const std::string& version, QWidget* parent = nullptr);

    void apply(const AppUpdateInstallStage& stage);
    void showManualDownloadOpenFailed();
    const AppUpdateInstallStage& currentStage() const { return currentStage_; }
    bool isProgrammaticClose = false;
    std::function<void()> onCancel, onRetry, onManualDownload, onDismiss;

    // The detail text of a failure.
    static QString errorMessage(const AppUpdateInstallError& error);
    // "Downloading new version… 50% (5 MB / 10 MB)": the percent rounded half away from zero.
    static QString downloadingText(double progress, std::int64_t received, std::int64_t total);
    static QString byteCount(std::int64_t bytes);

    void handleCancel();
    void handleRetry();
    void handleManual();
    void handleClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The window moves when its background is dragged.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildLayout();
    void layoutButtons();
    void layoutContent();
    void setBadge(const QString& symbol, KitColor tint);
    void showProgressButtons(bool cancelEnabled);
    void showFailureButtons();
    void setDetail(const QString& text);

    std::string version_;
    AppUpdateInstallStage currentStage_;
    QWidget* iconView_ = nullptr;
    SymbolImageView* badgeIconView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* detailLabel_ = nullptr;
    UpdateProgressBar* progressIndicator_ = nullptr;
    QWidget* separator_ = nullptr;
    ModernGlassButton *cancelButton_ = nullptr, *retryButton_ = nullptr, *manualButton_ = nullptr, *closeButton_ = nullptr;
    bool closeEnabled_ = true;
};

// The window as the coordinator drives it.
class QtUpdateProgressView final : public UpdateProgressView {
public:
    explicit QtUpdateProgressView(const std::string& version);
    ~QtUpdateProgressView() override;
    void apply(const AppUpdateInstallStage& stage) override;
    void showManualDownloadOpenFailed() override;
    void present() override;
    void closeProgrammatically() override;
    UpdateProgressWindowController* window() const { return window_; }

private:
    QPointer<UpdateProgressWindowController> window_;
};

} // namespace morvane::app
