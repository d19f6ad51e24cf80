#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

std::optional<RelaunchError> AppState::relaunchForPermissions(const RelaunchDestination& destination, const std::string& reason) {
    auto& defaults = listening() ? listeningDefaults() : platform::UserDefaults::standard();
    (void)defaults.setDouble(lastPermissionRelaunchAttemptKey, platform::clock().wall());
    didRelaunchForPermissionsRecently = true;
    auto error = relauncher ? relauncher(destination, reason) : AppRelauncher::shared().relaunch(destination, reason);
    if (!error || error->kind == RelaunchError::Kind::alreadyRelaunching) return error;
    (void)defaults.remove(lastPermissionRelaunchAttemptKey);
    didRelaunchForPermissionsRecently = false;
    FenroLog::error("Lifecycle", "the restart for permissions (" + reason + ") could not start: " + error->description());
    if (onRelaunchError) {
        onRelaunchError(*error);
    } else if (windows_.alerts) {
        windows_.alerts->present({AlertPresenter::Style::warning, L10n::tr("permission.relaunch.failed_title"),
                                  L10n::tr("permission.relaunch.failed_message"), {L10n::tr("action.ok")}},
                                 false, nullptr);
    }
    return error;
}

void AppState::performOneClickPermissionRepair(std::function<bool()> confirm, RepairExecutor executor,
                                               std::function<void(bool)> completion) {
    auto finish = [completion](bool result) {
        if (completion) completion(result);
    };
    if (isRepairingPermissions_) return finish(false);
    if (confirm) {
        if (!confirm()) return finish(false);
        return runPermissionRepair(std::move(executor), std::move(completion));
    }
    AlertPresenter::Alert alert{AlertPresenter::Style::warning, L10n::tr("about.perm.reset_confirm.title"),
                                L10n::tr("about.perm.reset_confirm.message"), {L10n::tr("action.ok"), L10n::tr("action.cancel")}};
    alert.cancelIsDefault = true; // a reset: Return answers Cancel
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.alerts->present(alert, false, [weak, executor = std::move(executor), finish, completion](int response) mutable {
        auto state = weak.lock();
        if (!state || response != AlertPresenter::firstButton || state->isRepairingPermissions_) return finish(false);
        state->runPermissionRepair(std::move(executor), std::move(completion));
    });
}

void AppState::runPermissionRepair(RepairExecutor executor, std::function<void(bool)> completion) {
    isRepairingPermissions_ = true;
    std::weak_ptr<AppState> weak = weak_from_this();
    auto done = [weak, completion](bool succeeded) {
        auto state = weak.lock();
        if (state) {
            state->isRepairingPermissions_ = false;
            if (succeeded) {
                state->markResetTCCPermissions();
                state->checkPermissions();
                state->showCompletedToast(L10n::tr("about.perm.reset_done_relaunch_hint"));
            } else {
                FenroLog::warning("Permission", "resetGrant 权限重置未成功（可能受 MDM 管控或系统拒绝），已向用户报错并跳过误标记");
                if (state->onPermissionRepairError) state->onPermissionRepairError();
                state->windows_.alerts->present({AlertPresenter::Style::warning, L10n::tr("about.perm.reset_failed.title"),
                                                 L10n::tr("about.perm.reset_failed.message"), {L10n::tr("action.ok")}},
                                                false, nullptr);
            }
        }
        if (completion) completion(succeeded);
    };
    if (executor) {
        if (listening() && listening()->stopGestures) listening()->stopGestures();
        executor(std::move(done));
        return;
    }
    PermissionManager::shared().resetTCCPermissionsAndReauthorizeAsync(
        std::string(ApplicationIdentity::bundleIdentifier),
        [weak] {
            auto state = weak.lock();
            if (state && state->listening() && state->listening()->stopGestures) state->listening()->stopGestures();
        },
        {}, {}, std::move(done));
}

} // namespace morvane::app
