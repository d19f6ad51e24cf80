#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>

#include <random>
#include <unistd.h>

namespace morvane::app {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

fs::path AppUpdateInstaller::stageOnTargetVolume(const fs::path& stagedTree, const fs::path& target, const std::optional<std::string>& requiredTeamID,
                                                 const std::optional<std::string>& publicKey) {
    std::random_device random;
    const std::string suffix = fmt::format("{:06X}", random() & 0xFFFFFF);
    const fs::path destination = target.parent_path() / fmt::format(".fenro.new.{}.{}", ::getpid(), suffix);
    std::error_code ignored;
    fs::remove_all(destination, ignored);
    std::error_code error;
    fs::copy(stagedTree, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(destination, ignored);
        throw AppUpdateInstallFailure(Kind::installFailed);
    }
    try {
        const auto key = publicKey ? parseEd25519PublicKey(*publicKey) : std::nullopt;
        if (!key) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
        ReleaseTree::verifyTreeSignature(destination, *key, sanitizedTeamIdentifier(requiredTeamID));
        ReleaseTree::applyListedModes(destination);
    } catch (const AppUpdateInstallFailure&) {
        fs::remove_all(destination, ignored);
        throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    }
    return destination;
}

std::optional<unsigned long long> AppUpdateInstaller::processStartTime(int pid) {
    // In clock ticks after boot, as the kernel records it: the script compares it with the same field.
    const auto stat = platform::SystemInfo::processStat(static_cast<pid_t>(pid));
    return stat ? std::optional<unsigned long long>(stat->startTicks) : std::nullopt;
}

std::string AppUpdateInstaller::makeReplacementScript() {
    return R"SCRIPT(#!/usr/bin/env bash
# Replaces an installed Fenro tree with a verified new one once Fenro has quit, rolls back on any
# failure and starts whichever tree is in place. Every path comes in as an argument.
set -euo pipefail
trap '' HUP

LOCK_FILE="$1"
PARENT_PID="$2"
PARENT_START="$3"
STAGED_APP="$4"
TARGET_APP="$5"
STAGING_ROOT="$6"
LOG_FILE="$7"
NEW_EXECUTABLE="$8"
OLD_EXECUTABLE="$9"
DESKTOP_FILE="${10}"

mkdir -p "$(dirname "$LOG_FILE")" 2>/dev/null || true
exec >>"$LOG_FILE" 2>&1
log() { echo "[$(date '+%Y-%m-%d %H:%M:%S')] $*"; }
log "Fenro updater helper started (parent=$PARENT_PID target=$TARGET_APP)"

relaunch_app() {
    local app_path="$1"
    local executable="$2"
    if [ "${FENRO_UPDATER_NO_OPEN:-0}" = "1" ]; then
        return 0
    fi
    [ -x "$app_path/$executable" ] || return 1
    setsid "$app_path/$executable" </dev/null >/dev/null 2>&1 &
}

# The parent is still the process that started this helper: same pid, same start time. A process
# that later took the pid is never waited for nor signalled.
parent_alive() {
    local stat rest
    stat="$(cat "/proc/$PARENT_PID/stat" 2>/dev/null)" || return 1
    rest="${stat##*) }"
    set -- $rest
    [ "${20:-}" = "$PARENT_START" ]
}

refresh_desktop_entry() {
    local template="$TARGET_APP/share/applications/fenro.desktop"
    [ -n "$DESKTOP_FILE" ] && [ -f "$template" ] || return 0
    local content
    content="$(cat "$template")"
    content="${content//@FENRO_EXECUTABLE@/$TARGET_APP/$NEW_EXECUTABLE}"
    mkdir -p "$(dirname "$DESKTOP_FILE")"
    printf '%s\n' "$content" > "$DESKTOP_FILE.tmp.$$" && mv -f "$DESKTOP_FILE.tmp.$$" "$DESKTOP_FILE"
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$(dirname "$DESKTOP_FILE")" 2>/dev/null || true
    fi
}

TARGET_DIR="$(dirname "$TARGET_APP")"
TARGET_NAME="$(basename "$TARGET_APP")"
NEW_APP="${TARGET_DIR}/.fenro.new.$$"
RECOVERY_DIR=$(mktemp -d "${TARGET_DIR}/.Fenro-Recovery.XXXXXX")
BACKUP_APP="${RECOVERY_DIR}/${TARGET_NAME}"
SWAP_COMMITTED=0
RELAUNCH_ATTEMPTED=0

cleanup_staging() {
    set +e
    if [ "$SWAP_COMMITTED" != "1" ] && [ ! -d "$TARGET_APP" ] && [ -d "$BACKUP_APP" ]; then
        log "Restoring backup bundle during cleanup"
        mv "$BACKUP_APP" "$TARGET_APP" 2>/dev/null || true
    fi
    if [ "$SWAP_COMMITTED" = "1" ] && [ -d "$TARGET_APP" ] && [ -d "$BACKUP_APP" ]; then
        log "Purging previous recovery backup bundle"
        rm -rf "$BACKUP_APP" 2>/dev/null || true
    fi
    if [ "$(dirname "$STAGED_APP")" = "$TARGET_DIR" ]; then
        case "$(basename "$STAGED_APP")" in
            .fenro.new.*)
                rm -rf "$STAGED_APP" 2>/dev/null || true
                ;;
        esac
    fi
    rm -rf "$NEW_APP" "$STAGING_ROOT" 2>/dev/null || true
    rmdir "$RECOVERY_DIR" 2>/dev/null || true
    if [ "$SWAP_COMMITTED" != "1" ] && [ "$RELAUNCH_ATTEMPTED" != "1" ] && [ -d "$TARGET_APP" ]; then
        RELAUNCH_ATTEMPTED=1
        log "Update did not commit; relaunching previous app bundle"
        relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
    fi
}
trap cleanup_staging EXIT

# The verified copy beside the installed tree is moved into its temporary place (same folder,
# so instantly); anything else is copied.
rm -rf "$NEW_APP" "$BACKUP_APP"
if [ "$(dirname "$STAGED_APP")" = "$TARGET_DIR" ] && [ "$STAGED_APP" != "$TARGET_APP" ]; then
    case "$(basename "$STAGED_APP")" in
        .fenro.new.*)
            mv "$STAGED_APP" "$NEW_APP"
            ;;
        *)
            cp -R "$STAGED_APP" "$NEW_APP"
            ;;
    esac
else
    cp -R "$STAGED_APP" "$NEW_APP"
fi
if [ ! -x "$NEW_APP/$NEW_EXECUTABLE" ]; then
    log "ERROR: staged tree has no executable, aborting"
    if [ -d "$TARGET_APP" ]; then
        RELAUNCH_ATTEMPTED=1
        relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
    fi
    exit 1
fi

# Wait for the running Fenro to quit: it holds its instance lock until it exits.
if [ -n "$LOCK_FILE" ] && [ -e "$LOCK_FILE" ] && command -v flock >/dev/null 2>&1; then
    flock -w 15 "$LOCK_FILE" true 2>/dev/null || true
fi
WAITED=0
while parent_alive && [ "$WAITED" -lt 75 ]; do
    sleep 0.2
    WAITED=$((WAITED + 1))
done
if parent_alive; then
    log "Parent process did not exit in time, sending SIGTERM"
    kill -TERM "$PARENT_PID" 2>/dev/null || true
    sleep 1.5
fi
if parent_alive; then
    log "Force killing stubborn parent process"
    kill -KILL "$PARENT_PID" 2>/dev/null || true
    sleep 0.3
fi

if [ -d "$TARGET_APP" ]; then
    mv "$TARGET_APP" "$BACKUP_APP"
fi

if [ "${FENRO_UPDATER_FAIL_SWAP:-0}" != "1" ] && mv "$NEW_APP" "$TARGET_APP"; then
    SWAP_COMMITTED=1
    refresh_desktop_entry || true
    log "Swap succeeded, launching updated Fenro"
    sleep 0.3
    if ! relaunch_app "$TARGET_APP" "$NEW_EXECUTABLE"; then
        SWAP_COMMITTED=0
        if [ -d "$BACKUP_APP" ]; then
            mv "$TARGET_APP" "$NEW_APP" 2>/dev/null || true
            mv "$BACKUP_APP" "$TARGET_APP" 2>/dev/null || true
            if [ -d "$TARGET_APP" ]; then
                RELAUNCH_ATTEMPTED=1
                relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
            fi
        fi
        exit 1
    fi
else
    log "ERROR: Atomic swap failed, rolling back"
    if [ -d "$BACKUP_APP" ]; then
        mv "$BACKUP_APP" "$TARGET_APP" 2>/dev/null || true
        if [ -d "$TARGET_APP" ]; then
            RELAUNCH_ATTEMPTED=1
            relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
        fi
    fi
    exit 1
fi)SCRIPT";
}

} // namespace morvane::app
