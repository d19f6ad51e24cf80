/*
 * Answers whether two processes belong to one application, using the process table first and the
 * applications' bundle data second. isRelated climbs the parents of both processes through a
 * ProcessTable, then compares bundle identifiers folded by canonicalBundleId, then bundle paths.
 * Off the main thread, once the mirror has a snapshot, it decides the bundle part from that
 * snapshot and does not go on to the workspace. ProcessTable::live supplies the facts and
 * remembers them for the length of one question, while Family remembers finished answers.
 */
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include "MorvaneCore/Foundation/MainThread/MainThreadMirror.hpp"
#include "MorvaneCore/Foundation/Support/RecentAnswers.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvane::ProcessRelationship {
namespace {

// One process of this machine from /proc: parent, name, session leadership, login shell.
std::optional<ProcessFacts> systemProcessFacts(platform::ProcessID pid) {
    const auto stat = platform::SystemInfo::processStat(static_cast<pid_t>(pid));
    if (!stat) return std::nullopt;
    ProcessFacts facts;
    facts.name = stat->name;
    facts.parent = static_cast<platform::ProcessID>(stat->parent);
    facts.sessionLeader = stat->session == pid;
    // Only whether the first argument begins with "-": its first byte.
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    // A command line that cannot be opened, or that is empty, leaves loginShell false; "-bash" as
    // first argument makes it true.
    if (const int fd = ::open(cmdline.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char first = 0;
        facts.loginShell = ::read(fd, &first, 1) == 1 && first == '-';
        ::close(fd);
    }
    return facts;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bundle identifiers are ASCII; only ASCII letters change.
std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The dot after the family name keeps longer names out: "com.electron.lark.helper" belongs to
// "com.electron.lark", while "com.electron.larkspur" does not.
bool isOrStartsWithFamily(std::string_view id, std::string_view family) {
    return id == family || (id.size() > family.size() && startsWith(id, family) && id[family.size()] == '.');
}

} // namespace

namespace {

// The first rule that matches decides, so the named families come before the general helper
// endings at the bottom. For example "com.google.Chrome.app.abc" gives "com.google.Chrome" at the
// first loop, and an identifier no rule knows falls through to the last line unchanged.
std::string canonicalBundleIdOf(std::string_view id) {
    struct WebAppShim {
        std::string_view prefix;
        std::string_view parent;
    };
    static constexpr std::array<WebAppShim, 5> webAppShims{{
        {"com.google.Chrome.app.", "com.google.Chrome"},
        {"com.microsoft.edgemac.app.", "com.microsoft.edgemac"},
        {"com.brave.Browser.app.", "com.brave.Browser"},
        {"com.vivaldi.Vivaldi.app.", "com.vivaldi.Vivaldi"},
        {"org.chromium.Chromium.app.", "org.chromium.Chromium"},
    }};
    for (const WebAppShim& shim : webAppShims) {
        if (startsWith(id, shim.prefix)) return std::string(shim.parent);
    }
    if (startsWith(id, "com.apple.Safari.WebApp")) return "com.apple.Safari";
    // Only a dot or a hyphen may follow the name, so "com.tencent.qqmusic" is not folded into this
    // family.
    if (id == "com.tencent.qq" || startsWith(id, "com.tencent.qq.") || startsWith(id, "com.tencent.qq-")) return "com.tencent.qq";
    if ((startsWith(id, "com.tencent.") && (contains(id, "WeChat") || contains(id, "flue"))) || id == "com.tencent.WeApp" ||
        startsWith(id, "com.tencent.WeApp.")) {
        return "com.tencent.xinWeChat";
    }
    for (const std::string_view family : {std::string_view("com.electron.lark"), std::string_view("com.bytedance.lark"),
                                          std::string_view("com.bytedance.feishu")}) {
        if (isOrStartsWithFamily(id, family)) return std::string(family);
    }
    // Letter case is ignored for the next two families only; the other rules compare the
    // identifier as it was given.
    const std::string lower = asciiLowercased(id);
    if (isOrStartsWithFamily(lower, "com.google.antigravity-ide")) return "com.google.antigravity-ide";
    // The family test wants a dot after the name, so "antigravity2" needs a test of its own, and
    // an "-ide" identifier could not match here.
    if (isOrStartsWithFamily(lower, "com.google.antigravity") || isOrStartsWithFamily(lower, "com.google.antigravity2")) {
        return "com.google.antigravity";
    }
    // A bare prefix without a dot, so that variants such as "com.microsoft.VSCodeInsiders" fold
    // too.
    if (startsWith(id, "com.microsoft.VSCode") || id == "com.visualstudio.code.oss") return "com.microsoft.VSCode";
    for (const std::string_view marker : {std::string_view(".helper."), std::string_view(".Helper.")}) {
        const std::size_t at = id.find(marker);
        // Everything from the marker on is dropped: "com.example.app.helper.Renderer" gives
        // "com.example.app". A marker at the very start is passed over, since cutting there would
        // leave an empty identifier.
        if (at != std::string_view::npos && at > 0) return std::string(id.substr(0, at));
    }
    for (const std::string_view ending : {std::string_view(".helper"), std::string_view(".Helper"), std::string_view(".iron")}) {
        if (id.size() > ending.size() && id.ends_with(ending)) {
            const std::string_view head = id.substr(0, id.size() - ending.size());
            // What remains must still contain a dot: "com.example.helper" becomes "com.example",
            // but "com.helper" is kept whole, because "com" alone would relate unrelated programs.
            if (contains(head, ".")) return std::string(head);
        }
    }
    return std::string(id);
}

} // namespace

// Each thread keeps its own answers, so no lock is needed.
std::string canonicalBundleId(std::string_view id) {
    // Asked several times for the same few identifiers at every press and hand-back; the answer
    // depends on the identifier alone.
    thread_local RecentAnswers<std::string, std::string> kept;
    if (id.empty()) return canonicalBundleIdOf(id);
    if (const std::string* canonical = kept.find(id)) return *canonical;
    std::string canonical = canonicalBundleIdOf(id);
    kept.remember(std::string(id), canonical);
    return canonical;
}

// Folding takes off one ending at a time, which is why a folded side is also compared with the
// other side as given: "x.y.iron.iron" folds to "x.y.iron", while "x.y.iron" itself folds to
// "x.y", so only the second comparison relates them. Two empty identifiers count as equal.
bool isBundleRelated(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const std::string ca = canonicalBundleId(a), cb = canonicalBundleId(b);
    return ca == cb || ca == b || cb == a;
}

// Compares the paths as text, without looking at the file system. Closing the outer path with a
// slash keeps siblings apart: "/opt/app2" starts with "/opt/app" but not with "/opt/app/". Empty
// paths are refused first, as the helper reads the last character.
bool isBundlePathNestedOrEqual(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const auto slashed = [](std::string_view path) {
        std::string out(path);
        if (out.back() != '/') out += '/';
        return out;
    };
    return std::string_view(a).starts_with(slashed(b)) || std::string_view(b).starts_with(slashed(a));
}

bool isSessionRoot(platform::ProcessID pid, const ProcessFacts& facts) {
    static constexpr std::array<std::string_view, 16> roots{
        "systemd", "init", "login", "sshd", "gdm", "gdm3", "gdm-session-worker", "gdm-x-session", "gdm-wayland-session",
        "lightdm", "sddm", "sddm-helper", "xdm", "lxdm", "slim", "xinit"};
    return pid <= 1 || facts.sessionLeader || facts.loginShell || std::ranges::find(roots, facts.name) != roots.end();
}

// A parent of 0 stands for no parent and is reported as none.
std::optional<platform::ProcessID> parentPID(platform::ProcessID pid, const ProcessTable& table) {
    if (pid <= 0 || !table.facts) return std::nullopt;
    const auto facts = table.facts(pid);
    if (!facts || facts->parent == 0) return std::nullopt;
    return facts->parent;
}

// Climbs from `pid` one parent at a time, comparing at most maxGenerations parents with
// `ancestor`. A process is not its own descendant, and a process the table does not know ends the
// climb with false.
bool isProcessDescendant(platform::ProcessID pid, platform::ProcessID ancestor, const ProcessTable& table) {
    if (pid <= 0 || ancestor <= 0 || pid == ancestor || !table.facts) return false;
    // Each process of the line is looked up once: a parent's facts are the next step's own.
    auto facts = table.facts(pid);
    for (int generation = 0; generation < maxGenerations; ++generation) {
        // Process 1 adopts processes whose parent has ended, so having it as parent says nothing
        // about who started them.
        if (!facts || facts->parent == 0 || facts->parent == 1) return false;
        const platform::ProcessID parent = facts->parent;
        auto parentFacts = table.facts(parent);
        // Everything of a session descends from its roots: reaching one proves nothing.
        if (!parentFacts || isSessionRoot(parent, *parentFacts)) return false;
        if (parent == ancestor) return true;
        facts = std::move(parentFacts);
    }
    return false;
}

ProcessTable ProcessTable::live() {
    ProcessTable table;
    const auto services = platform::services();
    std::shared_ptr<platform::Workspace> workspace = services ? services->workspace : nullptr;
    table.ownPid = workspace ? workspace->currentProcessID() : static_cast<platform::ProcessID>(::getpid());
    // The system's process table describes this machine's processes only; a virtual desktop's pids
    // are its own and are never looked up there.
    const bool realProcesses = table.ownPid == static_cast<platform::ProcessID>(::getpid());
    // A table answers one question (both lines of ancestors of two processes, which mostly share
    // their upper part): each process is read once for it. Made anew for each question, so it
    // never holds a process that has since gone; one thread uses it.
    auto known = std::make_shared<std::unordered_map<platform::ProcessID, std::optional<ProcessFacts>>>();
    // The map is held through a shared pointer, so copies of this function go on sharing what has
    // been read.
    table.facts = [workspace, realProcesses, known](platform::ProcessID pid) -> std::optional<ProcessFacts> {
        // Failed lookups are kept as well, so an unknown pid is not searched for twice.
        if (const auto found = known->find(pid); found != known->end()) return found->second;
        std::optional<ProcessFacts> facts = realProcesses ? systemProcessFacts(pid) : std::nullopt;
        if (!facts && workspace) {
            if (const auto application = workspace->application(pid)) {
                // The workspace fallback sets only the parent and perhaps the name; the two
                // session flags stay false, so such a process counts as a session root only by its
                // pid or name.
                facts = ProcessFacts{.parent = application->parentPid};
                if (application->executablePath) facts->name = std::filesystem::path(*application->executablePath).filename().string();
            }
        }
        known->emplace(pid, facts);
        return facts;
    };
    return table;
}

bool isRelated(platform::ProcessID a, platform::ProcessID b) { return isRelated(a, b, ProcessTable::live()); }

// The entry goes in with a placeholder and receives the real answer right after, which saves a
// second lookup in the map. A pid seen before returns its kept answer, even if that process has
// changed since.
bool Family::operator()(platform::ProcessID other) {
    if (other == pid_) return true;
    const auto [it, inserted] = known_.try_emplace(other, false);
    if (inserted) it->second = isRelated(other, pid_);
    return it->second;
}

// The tests run from process descent to bundle identifiers to bundle paths, and the first that
// succeeds answers true. Zero and negative pids relate to nothing, not even to themselves.
bool isRelated(platform::ProcessID a, platform::ProcessID b, const ProcessTable& table) {
    if (a <= 0 || b <= 0) return false;
    if (a == b) return true;
    // Applications our own actions start descend from us; they are not us.
    const bool involvesUs = table.ownPid > 0 && (a == table.ownPid || b == table.ownPid);
    // Only descent is skipped when this program is one of the two; the bundle tests below still
    // apply, so its own child can be related by identifier or path.
    if (!involvesUs && (isProcessDescendant(a, b, table) || isProcessDescendant(b, a, table))) return true;

    auto* mirror = MainThreadMirror::installed();
    // The snapshot's answer is final here: a missing identifier on either side means not related,
    // and bundle paths are not consulted.
    if (!platform::MainLoop::isMainThread() && mirror && mirror->hasInitializedSnapshot()) {
        const auto ba = mirror->bundleIdentifierOf(a);
        const auto bb = mirror->bundleIdentifierOf(b);
        if (!ba || !bb) return false;
        return isBundleRelated(*ba, *bb);
    }
    const auto services = platform::services();
    if (!services || !services->workspace) return false;
    const auto appA = services->workspace->application(a);
    if (!appA) return false;
    const auto appB = services->workspace->application(b);
    if (appB && appA->bundleIdentifier && appB->bundleIdentifier && isBundleRelated(*appA->bundleIdentifier, *appB->bundleIdentifier))
        return true;
    // Reached when the identifiers are missing or differ; without a bundle path on both sides
    // nothing is left to relate the two.
    if (!appA->bundlePath || !appB || !appB->bundlePath) return false;
    return isBundlePathNestedOrEqual(*appA->bundlePath, *appB->bundlePath);
}

} // namespace morvane::ProcessRelationship
