#pragma once

#include "MorvaneApp/AppState/SettingsServices/BackupCardController.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>


namespace morvane::app {

class ActivitySpinner;
class HelpInfoButton;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;

// The General page's backup card: export, import, push to and restore from the sync folder, the
// status line, the progress and recovery row and the last-sync line, over a BackupCardController.
// The page places it and hands it the rebuild it runs after a committed configuration.
class BackupCardView : public QWidget {
public:
    // With the live panels and the live sync folder.
    BackupCardView(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    BackupCardView(BackupCardConfiguration configuration, ConfigurationTransferIO io, QWidget* parent = nullptr);
    ~BackupCardView() override;

    // Runs after an imported or restored configuration is committed (the page shows it again).
    std::function<void()> onConfigurationReplaced;

    BackupCardController& controller() const { return *controller_; }
    // Shows the controller's state again.
    void refresh();
    // Places the card's controls for a width; answers the card's height there.
    double layoutForWidth(double width);
    // Runs when what the card shows changed, and with it perhaps its height (the page stacks its
    // cards again).
    std::function<void()> onHeightMayChange;
    HelpInfoButton* infoButton() const { return info_; }

    ModernGlassButton* exportButton() const { return export_; }
    ModernGlassButton* importButton() const { return import_; }
    ModernGlassButton* syncButton() const { return sync_; }
    ModernGlassButton* restoreButton() const { return restore_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    BackupCardHost host();

    std::shared_ptr<BackupCardController> controller_;
    std::function<void()> closeHandler_;
    QPointer<QWidget> observedWindow_;
    ModernCardBox* card_ = nullptr;
    KitLabel* title_ = nullptr;
    HelpInfoButton* info_ = nullptr;
    double laidOutWidth_ = 0;
    KitLabel* subtitle_ = nullptr;
    ModernGlassButton* export_ = nullptr;
    ModernGlassButton* import_ = nullptr;
    ModernGlassButton* sync_ = nullptr;
    ModernGlassButton* restore_ = nullptr;
    KitLabel* status_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    ModernGlassButton* cancel_ = nullptr;
    ModernGlassButton* retry_ = nullptr;
    ModernGlassButton* settings_ = nullptr;
    KitLabel* meta_ = nullptr;
};

} // namespace morvane::app
