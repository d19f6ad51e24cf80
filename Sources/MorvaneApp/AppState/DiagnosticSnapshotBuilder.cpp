/*
 * Collects facts about the program, its input tap and its surroundings into key=value text for
 * problem reports. The live sources are mostly callables, so their values are read while the
 * snapshot is being built, and other sources can be passed in their place. The builder captures
 * the tap list once, derives the lines that depend on it, and joins everything. Redaction runs
 * last over the whole text, so it also covers names that came in through tool summaries or failure
 * reasons. The conflict hint and the install location are computed from their arguments alone.
 */
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"

#include "MorvaneApp/AppState/ListeningSupervisor.hpp"
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Diagnostics/DiagnosticsExportEnvironment.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Displays.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace morvane::app {

namespace {

constexpr std::string_view boolText(bool value) { return value ? "true" : "false"; }
// Keeps "cannot tell" apart from a definite false.
constexpr std::string_view optionalBoolText(std::optional<bool> value) { return value ? boolText(*value) : "unknown"; }

// Decided at compile time, so it names the architecture the program was built for, not the one of
// the machine's processor.
constexpr std::string_view buildArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

// Every character but ASCII letters and digits is quoted, so the name matches only itself.
std::string escapedForPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters, and a backslash between them
        // would break the character. Letters and digits stay bare because a backslash would give
        // some of them a special meaning, as in \d. Example: "ann.b" becomes "ann\.b".
        if (c < 0x80 && !std::isalnum(c)) out.push_back('\\');
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Replaces every match of `pattern` (case-insensitive); a pattern that does not compile leaves the
// text as it was.
std::string replacingMatches(const std::string& text, const std::string& pattern, const std::string& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the input in place: it must outlive the matcher.
    const auto input = icu::UnicodeString::fromUTF8(text);
    const auto regex = icu::UnicodeString::fromUTF8(pattern);
    auto matcher = std::make_unique<icu::RegexMatcher>(regex, input, UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status)) return text;
    const auto result = matcher->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    result.toUTF8String(out);
    return out;
}

// Works byte by byte and keeps the length, so an offset that holds in the lowered copy also holds
// in the original. The unsigned char parameter matters: tolower is undefined for negative values.
std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// `key` is searched for in lowered text and must be lower case itself; `label` is what the hint
// prints.
struct ToolKey {
    std::string_view key;
    std::string_view label;
};

// A match here marks an overlap on the mouse buttons. Two keys may share one label, since the hint
// removes repeated labels.
constexpr std::array<ToolKey, 12> mouseUtilities{{
    {"steermouse", "SteerMouse"},
    {"bettertouchtool", "BetterTouchTool"},
    {"logi options", "LogiOptions+"},
    {"logioptions", "LogiOptions+"},
    {"linearmouse", "LinearMouse"},
    {"mac mouse fix", "MacMouseFix"},
    {"scrollreverser", "ScrollReverser"},
    {"karabiner", "Karabiner"},
    {"smooze", "Smooze"},
    {"usb overdrive", "USBOverdrive"},
    {"mos", "Mos"},
    {"vorssaint", "Vorssaint"},
}};

// A match here marks an overlap on the right-click menu. One tool stands in both tables, so it
// marks both overlaps but is printed once.
constexpr std::array<ToolKey, 6> menuUtilities{{
    {"irightmouse", "iRightMouse"},
    {"popclip", "PopClip"},
    {"falconmenu", "FalconMenu"},
    {"xtrafinder", "XtraFinder"},
    {"menudrop", "MenuDrop"},
    {"vorssaint", "Vorssaint"},
}};

// Whole tokens, split at every character that is neither a letter nor a digit.
bool hasToken(std::string_view lowered, std::string_view token) {
    std::size_t start = 0;
    // The last pass may start exactly at the end, where substr still gives an empty piece; one
    // step further it would throw. For token "abc" in "xabc,abc", the pieces are "xabc" (0 to 4)
    // and "abc" (5 to 8), and only the second matches.
    while (start <= lowered.size()) {
        std::size_t end = start;
        while (end < lowered.size() && std::isalnum(static_cast<unsigned char>(lowered[end]))) ++end;
        if (lowered.substr(start, end - start) == token) return true;
        start = end + 1;
    }
    return false;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        // The separator is added only once there is text before it, so empty parts at the front
        // leave no stray separator.
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

} // namespace

// The architecture is fixed when this is called; the other members are callables that run later,
// when the builder asks for them.
DiagnosticSnapshotSources DiagnosticSnapshotSources::live() {
    const auto export_ = DiagnosticsExportEnvironment::live();
    return {
        .shortVersion = [] { return LogIdentity::version(); },
        .buildNumber = [] { return LogIdentity::buildNumber(); },
        .architecture = std::string(buildArchitecture()),
        .osVersion = [] { return platform::SystemInfo::osVersion(); },
        .kernelRelease = [] { return platform::SystemInfo::kernelRelease(); },
        .displayCount =
            [] {
                const auto services = platform::services();
                // Without a display service the count is 0.
                return services->displays ? static_cast<int>(services->displays->screens().size()) : 0;
            },
        .installLocation =
            [] {
                // A tree counts as this program's own only if its identity can be read and carries
                // the expected identifier.
                const auto ownTree = [](const std::filesystem::path& tree) {
                    const auto identity = ReleaseTree::readIdentity(tree);
                    return identity && identity->id == AppUpdateInstaller::expectedBundleIdentifier();
                };
                const auto exists = [](const std::filesystem::path& p) {
                    // With an error code the check does not throw: a folder that cannot be looked
                    // into counts as not having the file.
                    std::error_code ignored;
                    return std::filesystem::exists(p, ignored);
                };
                return DiagnosticSnapshotBuilder::installLocation(platform::SystemInfo::executablePath(), ownTree, exists);
            },
        .accessibilityBus =
            [] {
                const auto services = platform::services();
                if (!services->accessibility) return std::string("unknown");
                const auto why = services->accessibility->unavailableReason();
                // The service gives a reason only when the bus cannot be used, so no reason means
                // "on".
                return why ? "off: " + *why : std::string("on");
            },
        .inputSource =
            [] {
                const auto services = platform::services();
                if (!services->inputEvents) return std::string("unknown");
                return std::string(services->inputEvents->isSourceLost() ? "lost" : "xinput2");
            },
        // No desktop here tells when a password prompt holds the keyboard.
        .passwordPromptGrab = [] { return std::optional<bool>(); },
        .tapActive = [] { return EventTapManager::shared().isReceivingEvents(); },
        .tapRecoveries = [] { return EventTapManager::shared().recoveryState().recoveryCount; },
        .trackpad =
            [] {
                const auto& bridge = MultitouchBridge::shared();
                // Running is checked first; a reason is asked for only when the bridge is not
                // running, and "off" means it is stopped without one.
                if (bridge.isRunning()) return std::string("running");
                const auto reason = bridge.unavailableReason();
                return reason ? "unavailable: " + *reason : std::string("off");
            },
        .activePopUpMenu = [] { return EventTapManager::shared().popUpMenuActive(); },
        .liveTaps = [] { return GestureConflictDetector::captureLiveEventTapSnapshot(true); },
        .eventTapHolders =
            [](const std::vector<LiveEventTapDescriptor>& taps) {
                return CompatibilityDiagnosticRadar::activeEventTapHoldersSummary(
                    taps, 12, std::nullopt, static_cast<std::int32_t>(platform::SystemInfo::processIdentifier()));
            },
        .coResidentTools =
            [](const std::vector<LiveEventTapDescriptor>& taps) {
                return CompatibilityDiagnosticRadar::coResidentUtilitiesSummary(
                    taps, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    static_cast<std::int32_t>(platform::SystemInfo::processIdentifier()));
            },
        .userName = export_.loginName,
        .homeDirectory = [home = export_.homeDirectory] { return home().string(); },
    };
}

std::string DiagnosticSnapshotBuilder::buildSanitizedSnapshot(const ListeningSupervisor& state, const AppConfig& config,
                                                              const ActivationLatencyTracker& latencyTracker,
                                                              const std::function<std::string()>& coResidentSummaryProvider) {
    // The lambda holds the tracker by reference, which is enough because the other overload calls
    // it before returning.
    return buildSanitizedSnapshot(
        state, config, [&latencyTracker](int maxApplications) { return latencyTracker.diagnosticSummary(maxApplications); },
        coResidentSummaryProvider, DiagnosticSnapshotSources::live());
}

// Version, build number, OS version, display count, install location, tap state, recoveries and
// pop-up state are called without a check, so an empty one throws std::bad_function_call. The
// remaining callables may be empty and then fall back to "unknown", "none" or an empty value.
std::string DiagnosticSnapshotBuilder::buildSanitizedSnapshot(const ListeningSupervisor& state, const AppConfig& config,
                                                              const std::function<std::string(int)>& latencySummary,
                                                              const std::function<std::string()>& coResidentSummaryProvider,
                                                              const DiagnosticSnapshotSources& s) {
    const auto taps = s.liveTaps ? s.liveTaps() : LiveEventTapSnapshot{};
    // A given provider wins over the source. The result is used twice, as its own line and as
    // input to the conflict hint, so the two lines agree.
    const auto coResident =
        coResidentSummaryProvider ? coResidentSummaryProvider() : (s.coResidentTools ? s.coResidentTools(taps.taps) : "none");
    // Stricter than tap_active, which only reports whether events arrive: a tap that receives
    // events while the supervisor is recovering shows tap_active=true and tap_live=false.
    const bool tapLive = state.isEnabled && state.isGestureTapRunning && !state.isSystemSuspended && !state.isGestureTapRecovering;
    const std::vector<std::string> lines{
        "[Fenro Diagnostic Snapshot]",
        fmt::format("app=v{} ({}) arch={}", s.shortVersion(), s.buildNumber(), s.architecture),
        fmt::format("os={} kernel={} displays={}", s.osVersion(), s.kernelRelease ? s.kernelRelease() : "unknown", s.displayCount()),
        fmt::format("install_location={}", s.installLocation()),
        fmt::format("accessibility_bus={} input_source={} perm_stale={} password_prompt_grab={}",
                    s.accessibilityBus ? s.accessibilityBus() : "unknown", s.inputSource ? s.inputSource() : "unknown",
                    boolText(state.isPermissionStale()), optionalBoolText(s.passwordPromptGrab ? s.passwordPromptGrab() : std::nullopt)),
        fmt::format("tap_active={} tap_live={} tap_recoveries={} system_taps={} active_popup_menu={}", boolText(s.tapActive()),
                    boolText(tapLive), s.tapRecoveries(), taps.totalCount, boolText(s.activePopUpMenu())),
        fmt::format("trackpad={}", s.trackpad ? s.trackpad() : "unknown"),
        fmt::format("event_tap_holders={}", s.eventTapHolders ? s.eventTapHolders(taps.taps) : "none"),
        fmt::format("co_resident_tools={}", coResident),
        fmt::format("mouse_tool_conflict_hint={}", mouseToolConflictHint(coResident, config.general)),
        fmt::format("switcher_activation_latency={}", latencySummary ? latencySummary(8) : "none"),
        fmt::format("status_transitions={}", state.diagnosticStatusTransitionsSummary(8)),
        fmt::format("builtin_3d_game_guard={}", boolText(config.general.enableBuiltInGameAndCADProtection)),
    };
    // Missing name or home sources become empty strings; an empty name turns off the name step.
    return redactUsername(joined(lines, "\n"), s.userName ? s.userName() : "", s.homeDirectory ? s.homeDirectory() : "");
}

// The home folder is replaced before the name, because it often contains the name. With home
// "/home/ann", "/home/ann/x" becomes "~/x"; replacing the name first would give "/home/<user>/x",
// which no longer matches the home folder.
std::string DiagnosticSnapshotBuilder::redactUsername(std::string_view text, std::string_view username,
                                                      std::string_view homeDirectory) {
    // A home of "/" hides nothing and would turn every slash into "~".
    auto result = LogSanitizer(std::string(homeDirectory), "").sanitize(text);
    const auto name = UnicodeText::trimmed(username);
    // An empty name must stop here: the second pattern would otherwise match empty spots between
    // characters and insert "<user>" there.
    if (name.empty()) return result;
    const auto escaped = escapedForPattern(name);
    // Handles names inside home paths separately, because the next pass skips a name followed by
    // "=". "/home/ann=x" becomes "/home/<user>=x" only through this step.
    result = replacingMatches(result, "(/(?:Users|home)/)" + escaped + "(?=/|[^A-Za-z0-9_]|$)", "$1<user>");
    // The lookarounds demand a whole word: for "ann", "annex" stays and "ann-pc" becomes
    // "<user>-pc". Skipping names before "=" also protects the snapshot's own keys, for instance
    // "os=" when the account is called "os".
    return replacingMatches(result, "(?<![A-Za-z0-9_])" + escaped + "(?![A-Za-z0-9_])(?!\\s*=)", "<user>");
}

// Reads a comma-separated summary in two passes: known tools by key, then "tapfilter:" entries
// with their flags. With both scroll settings off, "tapfilter:Foo(scroll|mouse_click)" gives
// "tools=[Foo] overlap=[mouse_buttons,right_click_menu]".
std::string DiagnosticSnapshotBuilder::mouseToolConflictHint(std::string_view summary, const GeneralSettings& general) {
    const auto lowered = lowercasedASCII(summary);
    if (lowered.empty() || lowered == "none") return "none";
    std::vector<std::string> tools;
    bool mouseOverlap = false;
    bool menuOverlap = false;
    for (const auto& tool : mouseUtilities) {
        // The three-letter key could occur inside a longer word, so it has to be a whole token;
        // the other keys may match anywhere.
        const bool match = tool.key == "mos" ? hasToken(lowered, tool.key) : lowered.find(tool.key) != std::string::npos;
        if (!match) continue;
        tools.emplace_back(tool.label);
        mouseOverlap = true;
    }
    for (const auto& tool : menuUtilities) {
        if (lowered.find(tool.key) == std::string::npos) continue;
        tools.emplace_back(tool.label);
        menuOverlap = true;
    }
    // This pass reads the original summary, not the lowered copy, so that tool names keep their
    // capitals.
    std::string_view rest = summary;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto piece = UnicodeText::trimmed(rest.substr(0, comma));
        // After the last piece `rest` becomes empty, which ends the loop; otherwise it continues
        // behind the comma.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (piece.empty() || !lowercasedASCII(piece).starts_with("tapfilter:")) continue;
        // 10 is the length of "tapfilter:", which was compared in lower case but takes up the same
        // bytes here.
        const std::string_view body = std::string_view(piece).substr(10);
        std::string name(body);
        std::string flags;
        const auto open = body.find('(');
        const auto close = body.rfind(')');
        // Only an opening bracket before the last closing one splits off flags. Without such a
        // pair the whole body is the name, and the entry adds no overlap.
        if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
            name = std::string(body.substr(0, open));
            flags = lowercasedASCII(body.substr(open + 1, close - open - 1));
        }
        name = UnicodeText::trimmed(name);
        // An entry without a name, such as "tapfilter:(scroll)", is dropped together with its
        // flags.
        if (name.empty()) continue;
        tools.push_back(name);
        // Clicks touch both the menu and the mouse buttons, while scroll and side buttons alone
        // count only for the mouse.
        if (flags.find("mouse_click") != std::string::npos) menuOverlap = true;
        if (flags.find("scroll") != std::string::npos || flags.find("side_buttons") != std::string::npos) {
            mouseOverlap = true;
        } else if (flags.find("mouse_click") != std::string::npos) {
            mouseOverlap = true;
        }
    }
    if (tools.empty()) return "none";
    std::vector<std::string> overlaps;
    if (mouseOverlap) {
        overlaps.emplace_back("mouse_buttons");
        // The scroll overlaps are listed only when the user has turned on the matching setting,
        // since a feature that is off cannot collide.
        if (general.enableSmoothMouseScrolling) overlaps.emplace_back("smooth_scroll");
        if (general.invertMouseScrollDirection) overlaps.emplace_back("invert_scroll");
    }
    if (menuOverlap) overlaps.emplace_back("right_click_menu");
    // Removes repeats but keeps the order of first appearance, which puts known tools before
    // tapfilter names.
    std::vector<std::string> unique;
    for (auto& tool : tools) {
        if (std::find(unique.begin(), unique.end(), tool) == unique.end()) unique.push_back(std::move(tool));
    }
    // The overlap list can be empty: "tapfilter:Foo" alone gives "tools=[Foo] overlap=[]".
    return fmt::format("tools=[{}] overlap=[{}]", joined(unique, ","), joined(overlaps, ","));
}

// The order of the checks decides the answer: a release tree of this program under /opt counts as
// updatable, not as a system prefix. `isOwnReleaseTree` may be empty, but `exists` must be set for
// paths that reach the last search.
std::string DiagnosticSnapshotBuilder::installLocation(const std::optional<std::filesystem::path>& executable,
                                                      const std::function<bool(const std::filesystem::path&)>& isOwnReleaseTree,
                                                      const std::function<bool(const std::filesystem::path&)>& exists) {
    if (!executable || executable->empty()) return "unknown";
    const auto folder = executable->parent_path();
    // <tree>/bin/fenro in a tree whose identity is this program's: one the updater replaces.
    if (folder.filename() == "bin" && isOwnReleaseTree && isOwnReleaseTree(folder.parent_path())) return "updatable_tree";
    const std::string text = executable->generic_string();
    // The trailing slashes keep a folder such as "/optional" from counting as "/opt".
    if (text.starts_with("/usr/") || text.starts_with("/opt/")) return "system_prefix";
    // The program sits at most a few folders below its build folder's cache.
    auto up = folder;
    // Looks at the program's folder and up to three above it. For /src/build/a/b/fenro the cache
    // in /src/build is found on the third step. A relative path ends the loop when its parent
    // becomes empty.
    for (int i = 0; i < 4 && !up.empty(); ++i, up = up.parent_path()) {
        if (exists(up / "CMakeCache.txt")) return "build_tree";
        // The root is its own parent, so going on would only test it again.
        if (up == up.root_path()) break;
    }
    return "custom_folder";
}

} // namespace morvane::app
