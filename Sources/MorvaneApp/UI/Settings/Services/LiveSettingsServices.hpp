#pragma once

#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "MorvaneApp/AppState/SettingsServices/ConfigurationTransferSession.hpp"
#include "MorvaneApp/AppState/SettingsServices/DesktopApplications.hpp"
#include "MorvaneApp/AppState/SettingsServices/HostWindow.hpp"

#include <QDialog>

#include <functional>
#include <vector>

class QListWidget;

namespace morvane::app {

class GlassTextField;
class ModernGlassButton;

// The program's windows as the settings services name them: a number handed out for a window and
// resolved again only among the windows that still exist.
namespace HostWindows {
HostWindowID id(const QWidget* window);
// None when no top-level window of the program has that number (it was closed and destroyed).
QWidget* widget(HostWindowID id);
} // namespace HostWindows

// The desktop's applications to choose from, with a search field: window-modal on its parent.
class ApplicationPickerDialog : public QDialog {
public:
    ApplicationPickerDialog(std::vector<DesktopApplications::Entry> entries, const QString& title, QWidget* parent = nullptr);
    // The highlighted entry (none when the list is empty or filtered away).
    const DesktopApplications::Entry* chosenEntry() const;
    void filter(const QString& text);
    QListWidget* list() const { return list_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyAppearanceColours();
    std::vector<DesktopApplications::Entry> entries_;
    GlassTextField* search_ = nullptr;
    QListWidget* list_ = nullptr;
    ModernGlassButton* choose_ = nullptr;
};

// The panels, the alert and the sync-folder fix over Qt, with the file and sync operations of
// ConfigurationTransferIO::liveWithoutPanels(). The settings fix chooses the sync folder again
// (no folder, or a folder gone) or shows the folder in the file manager (no access).
ConfigurationTransferIO liveConfigurationTransferIO();
// The chooser over the desktop entries of the XDG data folders.
ApplicationPickerClient liveApplicationPickerClient();

} // namespace morvane::app
