/*
 * Places a verified copy of the new version beside the installed one and supplies the bash script
 * that makes the two trade places once the program has quit. stageOnTargetVolume makes the copy
 * under a hidden name the script recognises, so the script can rename it instead of copying again.
 * processStartTime gives the value by which the script tells the quitting program from a later
 * process with the same pid. The script does its swap through a tool called with --exchange-paths,
 * and exchangePaths performs such a swap in one system call. The remaining functions run the steps
 * before quitting and adapt the desktop entry to the installed path.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvane::app {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

// The copy goes into the folder that holds `target` because a rename or exchange works only within
// one file system. It is verified again after copying, since the copy is what gets installed. On
// success the caller owns the returned folder; on a failed copy or check it is removed and
// AppUpdateInstallFailure is thrown.
fs::path AppUpdateInstaller::stageOnTargetVolume(const fs::path& stagedTree, const fs::path& target, const std::optional<std::string>& requiredTeamID,
                                                 const std::optional<std::string>& publicKey) {
    std::random_device random;
    // Keeps 24 random bits and pads them to six hex digits, so 0x1A2B gives "001A2B".
    const std::string suffix = fmt::format("{:06X}", random() & 0xFFFFFF);
    // The script matches the ".fenro.new." prefix to decide whether it may move the staged tree
    // and later delete it. With another prefix it would fall back to cp -R and leave this folder
    // behind. The leading dot keeps the folder out of ordinary listings.
    const fs::path destination = target.parent_path() / fmt::format(".fenro.new.{}.{}", ::getpid(), suffix);
    std::error_code ignored;
    // Anything left under this name goes first, or the copy would be mixed with old files and fail
    // verification. A missing folder is no error here.
    fs::remove_all(destination, ignored);
    std::error_code error;
    // Links are copied as links, not as the files they lead to, so the verification below meets
    // them and refuses the tree.
    fs::copy(stagedTree, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        // The partial copy is removed before the free room is measured below, so its own size does
        // not count against the room.
        fs::remove_all(destination, ignored);
        FenroLog::error("Update", fmt::format("Could not copy the new version beside {}: {}", target.string(), error.message()));
        // The library's copy does not always keep the system's error number: a tree larger than
        // the room left beside the installed one is a full disk whatever number came back.
        int code = error.value();
        std::uintmax_t needed = 0;
        for (auto it = fs::recursive_directory_iterator(stagedTree, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_regular_file(ignored)) needed += it->file_size(ignored);
        }
        struct statvfs room {};
        // f_bavail counts the blocks open to ordinary users, f_frsize is the size of one. With
        // 50,000 blocks of 4096 bytes there is room for 204,800,000 bytes, so a tree of
        // 300,000,000 is reported as ENOSPC. The cast comes before the product so that it is
        // computed in the wide type. If statvfs fails, the original code stands.
        if (::statvfs(target.parent_path().c_str(), &room) == 0 && static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize < needed) code = ENOSPC;
        throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(code, target.parent_path()));
    }
    try {
        // A missing key and one that does not parse both end in a refusal; having no key never
        // means skipping the check.
        const auto key = publicKey ? parseEd25519PublicKey(*publicKey) : std::nullopt;
        if (!key) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
        // Signature before modes: applyListedModes believes the list it finds, so the list has to
        // be proven first.
        ReleaseTree::verifyTreeSignature(destination, *key, sanitizedTeamIdentifier(requiredTeamID));
        ReleaseTree::applyListedModes(destination);
    } catch (const AppUpdateInstallFailure&) {
        fs::remove_all(destination, ignored);
        // Every install failure from this block leaves under one kind, even a chmod that failed
        // with installFailed.
        throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    }
    return destination;
}

// None when the process's record cannot be read. The pid alone would not do, as the system hands
// pids out again. In /proc/<pid>/stat the start time is field 22; the script cuts off the pid and
// the name in parentheses, which may hold spaces, and so reads it as word 20 of the rest.
std::optional<unsigned long long> AppUpdateInstaller::processStartTime(int pid) {
    // In clock ticks after boot, as the kernel records it: the script compares it with the same field.
    const auto stat = platform::SystemInfo::processStat(static_cast<pid_t>(pid));
    return stat ? std::optional<unsigned long long>(stat->startTicks) : std::nullopt;
}

namespace {

// The replacement helper's script, in the order it runs; each piece ends with its line break.

// The helper's arguments, the temporary tree beside the installed one, and the log.
constexpr std::string_view scriptArguments = R"SCRIPT(#!/usr/bin/env bash
# Replaces an installed Fenro tree with a verified new one once Fenro has quit and starts
# whichever tree is in place. The two trees trade places in one rename, so at every moment the
# install folder holds a whole tree: killed at any point, the helper leaves a Fenro that starts.
# Every path comes in as an argument.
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
EXCHANGE_TOOL="${11:-}"

TARGET_DIR="$(dirname "$TARGET_APP")"
NEW_APP="${TARGET_DIR}/.fenro.new.$$"
SWAP_COMMITTED=0
RELAUNCH_ATTEMPTED=0
GAVE_WAY=0

mkdir -p "$(dirname "$LOG_FILE")" 2>/dev/null || true
exec >>"$LOG_FILE" 2>&1
log() { echo "[$(date '+%Y-%m-%d %H:%M:%S')] $*"; }

# Who works in the staging folder (pid and start time): once this helper and the program that
# made the folder are both gone, the next start removes it at once.
own_start() {
    local stat rest
    stat="$(cat "/proc/$$/stat" 2>/dev/null)" || return 0
    rest="${stat##*) }"
    set -- $rest
    echo "${20:-}"
}
# Written beside and moved into place, so that whoever reads the mark (the next start's sweep)
# never finds it made but still empty.
{ echo "$$ $(own_start)" > "$STAGING_ROOT/helper.new" && mv -f "$STAGING_ROOT/helper.new" "$STAGING_ROOT/helper"; } 2>/dev/null || true

# A test ends the helper dead at one of its steps (FENRO_UPDATER_TEST_KILL_AT names it), as a
# crash or the end of the session would, with no clean-up of its own.
checkpoint() { [ "${FENRO_UPDATER_TEST_KILL_AT:-}" != "$1" ] || kill -KILL $$; }
checkpoint marked

)SCRIPT";

// Waiting for the quitting Fenro, and the instance lock a Fenro started meanwhile holds.
constexpr std::string_view scriptParentAndLock = R"SCRIPT(# The parent is still the process that started this helper: same pid, same start time. A process
# that later took the pid is never waited for nor signalled.
parent_alive() {
    local stat rest
    stat="$(cat "/proc/$PARENT_PID/stat" 2>/dev/null)" || return 1
    rest="${stat##*) }"
    set -- $rest
    [ "${20:-}" = "$PARENT_START" ]
}

# Waits for the quitting Fenro to end (by its pid and start time), ending it if it hangs.
PARENT_GONE=0
wait_for_parent() {
    [ "$PARENT_GONE" = "1" ] && return 0
    local waited=0
    while parent_alive && [ "$waited" -lt 75 ]; do
        sleep 0.2
        waited=$((waited + 1))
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
    PARENT_GONE=1
}

# Another Fenro holds the instance lock (one started while this helper waited).
instance_running() {
    [ -n "$LOCK_FILE" ] && [ -e "$LOCK_FILE" ] && command -v flock >/dev/null 2>&1 || return 1
    ! flock -n "$LOCK_FILE" true 2>/dev/null
}

release_lock() { exec 9>&- 2>/dev/null || true; }

)SCRIPT";

// Starting a tree, the desktop entry, the swap, and the clean-up on every exit.
constexpr std::string_view scriptTreeSteps = R"SCRIPT(# Starts a tree's program once the old process is gone (a start before that would hand over to
# the quitting instance and end), and never beside a Fenro that already runs.
relaunch_app() {
    local app_path="$1"
    local executable="$2"
    [ -x "$app_path/$executable" ] || return 1
    wait_for_parent
    release_lock
    checkpoint relaunching
    if instance_running; then
        log "Another Fenro is running; not starting a second one"
        return 0
    fi
    if [ "${FENRO_UPDATER_NO_OPEN:-0}" = "1" ]; then
        return 0
    fi
    setsid "$app_path/$executable" </dev/null >/dev/null 2>&1 &
}

# The entry the installer wrote for the new tree at its installed path: a temporary file made
# fresh (never an existing name or a link) beside the entry, then renamed over it.
refresh_desktop_entry() {
    local entry="$STAGING_ROOT/fenro.desktop"
    [ -n "$DESKTOP_FILE" ] && [ -f "$entry" ] || return 0
    local folder temporary
    folder="$(dirname "$DESKTOP_FILE")"
    mkdir -p "$folder"
    temporary="$(mktemp "$folder/.fenro.desktop.XXXXXX")" || return 1
    if cat "$entry" > "$temporary" && chmod 644 "$temporary" && mv -f "$temporary" "$DESKTOP_FILE"; then
        if command -v update-desktop-database >/dev/null 2>&1; then
            update-desktop-database -q "$folder" 2>/dev/null || true
        fi
    else
        rm -f "$temporary"
        return 1
    fi
}

# The two trees trade places in one step; without an installed tree the new one is renamed in.
swap_trees() {
    [ "${FENRO_UPDATER_FAIL_SWAP:-0}" != "1" ] || return 1
    if [ -e "$TARGET_APP" ]; then
        [ -n "$EXCHANGE_TOOL" ] && [ -x "$EXCHANGE_TOOL" ] || return 1
        "$EXCHANGE_TOOL" --exchange-paths "$NEW_APP" "$TARGET_APP"
    else
        mv -T "$NEW_APP" "$TARGET_APP"
    fi
}

cleanup_staging() {
    set +e
    release_lock
    if [ "$(dirname "$STAGED_APP")" = "$TARGET_DIR" ]; then
        case "$(basename "$STAGED_APP")" in
            .fenro.new.*)
                rm -rf "$STAGED_APP" 2>/dev/null || true
                ;;
        esac
    fi
    # After a committed swap this is the previous tree; before it, the unused new one.
    rm -rf "$NEW_APP" "$STAGING_ROOT" 2>/dev/null || true
    if [ "$SWAP_COMMITTED" != "1" ] && [ "$RELAUNCH_ATTEMPTED" != "1" ] && [ "$GAVE_WAY" != "1" ] && [ -d "$TARGET_APP" ]; then
        RELAUNCH_ATTEMPTED=1
        log "Update did not commit; relaunching previous app bundle"
        relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
    fi
}
trap cleanup_staging EXIT

)SCRIPT";

// The run: the new tree put in place beside the old, the wait, the swap, then the start or the rollback.
constexpr std::string_view scriptRun = R"SCRIPT(log "Fenro updater helper started (parent=$PARENT_PID target=$TARGET_APP)"

# The verified copy beside the installed tree is moved into its temporary place (same folder,
# so instantly); anything else is copied.
rm -rf "$NEW_APP"
if [ "$(dirname "$STAGED_APP")" = "$TARGET_DIR" ] && [ "$STAGED_APP" != "$TARGET_APP" ]; then
    case "$(basename "$STAGED_APP")" in
        .fenro.new.*)
            mv -T "$STAGED_APP" "$NEW_APP"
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
    RELAUNCH_ATTEMPTED=1
    relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
    exit 1
fi
checkpoint took-tree

# Wait for the running Fenro to quit: it holds its instance lock until it exits.
wait_for_parent

# A Fenro started during the wait runs from the installed tree: it is left alone, and so is its
# tree. Otherwise the lock is held through the swap, so none starts half way.
if [ -n "$LOCK_FILE" ] && [ -e "$LOCK_FILE" ] && command -v flock >/dev/null 2>&1; then
    exec 9<"$LOCK_FILE"
    if ! flock -n 9; then
        GAVE_WAY=1
        log "A Fenro started during the update is running; leaving the installed version in place"
        exit 0
    fi
fi
checkpoint program-gone

if swap_trees; then
    SWAP_COMMITTED=1
    checkpoint swapped
    release_lock
    refresh_desktop_entry || log "Could not refresh the desktop entry"
    checkpoint entry-refreshed
    log "Swap succeeded, launching updated Fenro"
    sleep 0.3
    if ! relaunch_app "$TARGET_APP" "$NEW_EXECUTABLE"; then
        log "ERROR: updated Fenro could not be started, rolling back"
        if [ -d "$NEW_APP" ] && "$EXCHANGE_TOOL" --exchange-paths "$NEW_APP" "$TARGET_APP"; then
            SWAP_COMMITTED=0
            RELAUNCH_ATTEMPTED=1
            relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
        fi
        exit 1
    fi
else
    log "ERROR: Atomic swap failed, rolling back"
    release_lock
    RELAUNCH_ATTEMPTED=1
    relaunch_app "$TARGET_APP" "$OLD_EXECUTABLE" || true
    exit 1
fi)SCRIPT";

} // namespace

// Returns the helper as one bash text; the paths are not pasted in but arrive as arguments when it
// is started. There are eleven positions: the first ten must be given because of set -u, and
// without the eleventh, the exchange tool, an existing tree cannot be swapped.
std::string AppUpdateInstaller::makeReplacementScript() {
    std::string script;
    // The order is needed: bash knows a function only once it has read it, and the EXIT trap has
    // to be armed before scriptRun takes its first step, so that each early exit still cleans up.
    // A parent that hangs gets 75 waits of 0.2 seconds, 15 in all, before SIGTERM, then 1.5
    // seconds more before SIGKILL.
    for (const std::string_view part : {scriptArguments, scriptParentAndLock, scriptTreeSteps, scriptRun}) script += part;
    // After a committed swap the script's temporary name holds the previous tree, before it the
    // new one. That is why the same clean-up line fits both outcomes, and why a rollback is just a
    // second exchange.
    return script;
}

// The steps run in this order, with `quit` last because the process may end inside it and nothing
// after it could be relied on. Each callback is tested since calling an empty std::function
// throws.
void AppUpdateInstaller::quitForUpdate(const std::function<void()>& stopEventTap, const std::function<void()>& restorePointerSpeedSynchronously,
                                       const std::function<void()>& quit) {
    if (stopEventTap) stopEventTap();
    if (restorePointerSpeedSynchronously) restorePointerSpeedSynchronously();
    if (quit) quit();
}

// Both paths must exist and lie on the same file system. The kernel swaps the names in one step,
// so no observer finds either name missing. False means nothing was moved, also where the kernel
// or file system does not know RENAME_EXCHANGE.
bool AppUpdateInstaller::exchangePaths(const fs::path& first, const fs::path& second) {
    return ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

// Rewrites the program word of each Exec= and TryExec= line and copies everything else through.
// For /opt/Fenro/bin/fenro, the line "Exec=/old/fenro %U" becomes "Exec=/opt/Fenro/bin/fenro %U":
// the arguments after the first word stay.
std::string AppUpdateInstaller::desktopEntryForInstalledTree(std::string_view entry, const fs::path& executable) {
    // The program as an Exec= word: quoted where it holds a character the entry's grammar
    // reserves, backslashes doubled once more for the entry's own escaping.
    std::string program = executable.string();
    // Most paths hold none of these characters and go in bare; a single space is enough to have
    // the whole path quoted.
    if (program.find_first_of(" \t\"`$\\'><~|&;*?#()") != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : program) {
            // A dollar sign comes out behind two backslashes. The entry's own escaping reduces
            // them to one, and the quoting rule then reads that one and the sign as a literal
            // dollar.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
            quoted += c;
        }
        program = quoted + "\"";
    }
    std::string result;
    std::size_t at = 0;
    while (at < entry.size()) {
        std::size_t end = entry.find('\n', at);
        // Remembers whether the text ended without a line break, so that none is added to the
        // result. For text that does end in one, the loop stops before an empty extra line.
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = entry.size();
        std::string_view line = entry.substr(at, end - at);
        // The key has to open the line, so "Exec=" does not match inside "TryExec=", nor inside a
        // comment line.
        for (const std::string_view key : {std::string_view("Exec="), std::string_view("TryExec=")}) {
            if (!line.starts_with(key)) continue;
            std::string_view value = line.substr(key.size());
            std::size_t wordEnd = 0;
            if (value.starts_with('"')) {
                // Starts behind the opening quote and takes a backslash together with the
                // character after it, so an escaped quote does not end the word. In "/a b/fenro"
                // with its quotes, the closing one is at index 11, wordEnd becomes 12 and the
                // arguments follow from there.
                wordEnd = 1;
                while (wordEnd < value.size() && value[wordEnd] != '"') wordEnd += value[wordEnd] == '\\' ? 2 : 1;
                // Without the bound, an unclosed quote or a final backslash would push wordEnd
                // past the end, and substr would throw.
                wordEnd = std::min(wordEnd + 1, value.size());
            } else {
                // With no space in the value find returns npos, the largest number, and min turns
                // it into the whole length: all of it is the program.
                wordEnd = std::min(value.find(' '), value.size());
            }
            result += std::string(key) + program + std::string(value.substr(wordEnd));
            // The line is already in the result; emptying it makes the append below add nothing,
            // while the line break is still kept.
            line = {};
            break;
        }
        result += line;
        if (!lastLine) result += '\n';
        // On the last line `end` is the size of the text, so `at` moves past it and the loop ends.
        at = end + 1;
    }
    return result;
}

} // namespace morvane::app
