#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPageLayout.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPermissionState.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace morvane::app {

class AppState;
class KitLabel;
class ModernCardBox;
class ModernCategoryBadge;
class ModernGlassButton;

// The settings window's About page: version, guide, permission state, diagnostics and feedback,
// each in a card of the page's centred column, placed by the layout pass on every resize.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        std::function<void(const std::string&)> openURL;
        // Opens a web link through the link router and answers the text it copied instead when
        // nothing on the desktop takes the link (none: openURL, without that answer).
        std::function<std::optional<std::string>(const std::string&)> openLinkOrCopy;
        std::function<void(const std::string&)> copyText;
        std::function<std::optional<std::filesystem::path>()> exportDiagnostics;
        std::function<std::filesystem::path()> logDirectory;
        std::function<void(const std::filesystem::path&)> revealFile;
        std::function<void(const std::filesystem::path&)> openFolder;
        // The user guide installed beside the program (none in a build folder), whether this
        // machine can reach no network, handing a web link to the desktop's opener only where
        // something takes it and answering, on the main thread, whether the opener said it
        // succeeded (false at once, the clipboard untouched, where nothing takes it; an opener
        // that stays answers when it ends, or never), and showing the guide in Fenro's own
        // window (false when the file cannot be read).
        std::function<std::optional<std::filesystem::path>()> installedUserGuide;
        std::function<bool()> isOffline;
        std::function<void(const std::string&, std::function<void(bool opened)>)> openLinkIfHandled;
        std::function<bool(const std::filesystem::path&)> showUserGuide;
        // Starts the relaunch; false when it could not start (the button is given back).
        std::function<bool()> relaunch;
        std::function<std::string()> lprojName;
        std::function<std::string()> version;
        std::function<std::string()> architecture;
        // The self-updater: a check the user asks for, and what it is doing now. Without a check
        // the page shows no update button and the changelog takes its place.
        std::function<void()> checkForUpdates;
        std::function<bool()> isCheckingForUpdates;
        std::function<bool()> isUpdating;
        // Where the updater announces a change of what it is doing (none: nothing is observed).
        platform::NotificationCenter* updateNotifications = nullptr;
        // With a state, a restart goes through it (its time kept, a failure told).
        static Environment live(std::weak_ptr<AppState> state = {});
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };
    AboutPage(std::weak_ptr<AppState> state, Environment environment, QWidget* parent = nullptr);
    ~AboutPage() override;

    // Re-reads the permission state, the rule count and the texts, then lays the page out again.
    void refresh();
    AboutPermissionPresentation permissionPresentation() const { return permission_; }
    const AboutPageLayout& lastLayout() const { return layout_; }
    QWidget* element(AboutElement e) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // The manual on the web; offline, or where the desktop's opener fails, the guide installed
    // with the program, in Fenro's own window.
    void openUserManual();
    // The installed guide in Fenro's window, or, when it cannot be read, where it is (copied).
    void showInstalledGuide(const std::filesystem::path& guide);
    void layOut();
    void openLink(const std::string& url);
    // Copies the text and says so, on the page and where the person looks.
    void sayCopied(const std::string& text, const std::string& said);
    void showStatus(const QString& text, bool success);
    void exportDiagnostics();
    void refreshUpdateButton();

    std::weak_ptr<AppState> state_;
    Environment env_;
    QScrollArea* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    std::map<AboutElement, QWidget*> views_;
    std::map<AboutElement, QWidget*> cardOf_;
    AboutPermissionPresentation permission_;
    QString versionText_;
    AboutPageLayout layout_;
    platform::NotificationCenter::Token updateObserver_;
    // The listening state, the program's activation and the stored configuration: the permission
    // pill and the rule count follow them while the page is kept.
    void installObservers();
    platform::NotificationCenter* stateCenter_ = nullptr;
    std::vector<platform::NotificationCenter::Token> stateObservers_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configObserver_;
};

} // namespace morvane::app
