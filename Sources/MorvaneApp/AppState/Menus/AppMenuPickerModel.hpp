#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuLoading.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// The app-menu picker without its views: the offered applications, the load of the chosen one's
// menu catalog (a newer load always wins over an older one that reports late), the search and
// scope filter, the keyboard selection and the commit of one entry. Main thread only; every
// callback it hands out holds it weakly.
class AppMenuPickerModel : public std::enable_shared_from_this<AppMenuPickerModel> {
public:
    struct AppOption {
        std::string bundleIdentifier;
        std::string appName;
        bool isRunning = false;
        bool operator==(const AppOption&) const = default;
    };

    struct ViewState {
        AppMenuLoadKind kind = AppMenuLoadKind::idle;
        std::string bundleId;
        std::string appName;
        std::optional<AppMenuFullCatalog> catalog;
        bool isOfflineSnapshot = false;
        bool operator==(const ViewState&) const = default;
    };

    // What the application list is built from; every member has a live default.
    struct DiscoveryEnvironment {
        std::function<std::vector<platform::RunningApplication>()> runningApplications;
        std::string ownBundleIdentifier;
        // The program's own process: never offered, whatever identifier the desktop gives it.
        platform::ProcessID ownProcessID = 0;
        // The owners of the windows on screen, the front one first: the running applications are
        // offered in this order (the one a person just used first), the rest after them by name.
        std::function<std::vector<platform::ProcessID>()> frontToBack;
        std::function<bool(const std::string& bundleId)> isSystemShell;
        std::function<bool(const std::string& bundleId)> isInstalled;
        std::function<bool(const std::string& bundleId)> hasSnapshot;
        static DiscoveryEnvironment live();
    };

    struct Options {
        std::optional<AppOption> lockedTargetApp;
        std::optional<AppOption> preselectedApp;
        std::vector<AppProfile> configuredProfiles;
        AppMenuDesktopOperations operations; // empty members take their live defaults
        std::function<std::vector<AppOption>()> runningAppsProvider;
    };

    static std::shared_ptr<AppMenuPickerModel> create(Options options);

    // The running regular applications (not this program, not the desktop shell; one per
    // identifier, sorted by name), then the configured profiles' applications that are installed
    // or have a saved snapshot (sorted by name).
    static std::vector<AppOption> discoverAvailableApps(const std::vector<AppProfile>& configuredProfiles,
                                                        const DiscoveryEnvironment& environment = DiscoveryEnvironment::live());

    // ---- State ---------------------------------------------------------------------------------
    const std::optional<AppOption>& lockedTargetApp() const { return options_.lockedTargetApp; }
    const std::vector<AppOption>& appOptions() const { return appOptions_; }
    const std::optional<AppOption>& selectedApp() const { return selectedApp_; }
    // The pop-up item to select: the selected application's index, else 0 with options, else -1.
    int selectedAppIndex() const;
    const ViewState& viewState() const { return viewState_; }
    const std::vector<AppMenuItemEntry>& filteredEntries() const { return filteredEntries_; }
    AppMenuFullCatalog::FilterScope currentScope() const { return currentScope_; }
    const std::string& searchQuery() const { return searchQuery_; }
    std::uint64_t loadGeneration() const { return loadGeneration_; }
    int selectedRow() const { return selectedRow_; }
    // Whether the list shows (a loaded catalog with matches); otherwise the state area does.
    bool showsList() const { return viewState_.kind == AppMenuLoadKind::loaded && !filteredEntries_.empty(); }
    bool showsOfflineBanner() const { return viewState_.kind == AppMenuLoadKind::loaded && viewState_.isOfflineSnapshot; }
    AppMenuStatePresentation statePresentation() const;

    // Called after every change of what the picker shows; `onSelectEntry` with the committed
    // entry; `onClose` when the popover is to close.
    std::function<void()> onChange;
    std::function<void(const AppMenuItemEntry&)> onSelectEntry;
    std::function<void()> onClose;

    // ---- Actions -------------------------------------------------------------------------------
    // The first appearance loads (without force) while nothing was loaded.
    void viewDidAppear();
    void reloadMenuCatalog(bool forceRefresh);
    // The pop-up chose the option at `index` (out of range: nothing).
    void selectAppOption(int index);
    // The application chooser answered with an application.
    void handleApplicationChoice(const std::string& bundleIdentifier, const std::string& name, bool isRunning);
    void statePrimaryClicked();
    void refreshClicked() { reloadMenuCatalog(true); }
    void setSearchQuery(const std::string& query);
    void selectFilterScope(AppMenuFullCatalog::FilterScope scope);
    void selectRow(int row);

    // The search field's editing commands; true when the picker handled it.
    enum class EditCommand { moveDown, moveUp, insertNewline, other };
    bool handleEditCommand(EditCommand command, bool composing);
    // Hands the entry at `index` to `onSelectEntry` and closes; outside the list: nothing.
    bool commitEntrySelection(int index);

private:
    explicit AppMenuPickerModel(Options options);
    void applyViewState(ViewState state);
    void applyFilter();
    void changed();

    Options options_;
    std::vector<AppOption> appOptions_;
    std::optional<AppOption> selectedApp_;
    ViewState viewState_;
    std::vector<AppMenuItemEntry> filteredEntries_;
    AppMenuFullCatalog::FilterScope currentScope_ = AppMenuFullCatalog::FilterScope::all;
    std::string searchQuery_;
    std::uint64_t loadGeneration_ = 0;
    int selectedRow_ = -1;
};

} // namespace morvane::app
