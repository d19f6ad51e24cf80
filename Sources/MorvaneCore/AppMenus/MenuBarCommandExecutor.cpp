/*
 * Supplies the platform side of running a menu command by its titles: the callbacks that read and
 * press accessibility elements, and the title and identity rules that the templated walk in the
 * header calls. The three-argument execute builds a fresh liveEnvironment and hands it to that
 * walk, which checks permission, settles the target and host process, descends one path component
 * at a time and presses the last item. When there is no bar or no matching item, the walk turns to
 * postFallbackShortcut if the command carries a chord. Titles are compared exactly first and then
 * in looser forms, ending with toggledTitleVariants for items whose wording flips with their
 * state.
 */
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/AppMenus/MenuBarReader.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <utility>

namespace morvane {

using platform::AccessibilityElement;
using platform::AccessibilityValue;
using platform::ProcessID;

namespace {

// English pairs end in one space, so "show" alone toggles only as a whole title.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> toggledPrefixPairs{{
    {"show ", "hide "}, {"enable ", "disable "}, {"turn on ", "turn off "}, {"mute ", "unmute "},
    {"enter ", "exit "}, {"start ", "stop "}, {"lock ", "unlock "}, {"pin ", "unpin "},
    {"expand ", "collapse "}, {"check ", "uncheck "}, {"connect ", "disconnect "}, {"pause ", "resume "},
    {"显示", "隐藏"}, {"开启", "关闭"}, {"启用", "停用"}, {"启用", "禁用"}, {"打开", "关闭"},
    {"静音", "取消静音"}, {"进入", "退出"}, {"开始", "停止"}, {"锁定", "解锁"}, {"置顶", "取消置顶"},
    {"固定", "取消固定"}, {"展开", "折叠"}, {"展开", "收起"}, {"暂停", "继续"}, {"顯示", "隱藏"},
    {"開啟", "關閉"}, {"啟用", "停用"}, {"靜音", "取消靜音"}, {"進入", "退出"}, {"開始", "停止"},
    {"鎖定", "解鎖"}, {"置頂", "取消置頂"}, {"釘選", "取消釘選"}, {"展開", "摺疊"}, {"展開", "收合"},
    {"暫停", "繼續"},
}};

// These are replaced wherever they occur in a title, not just at its start. In several pairs the
// first wording is contained in the second ("表示" in "非表示", "ロック" in "ロック解除"), so
// toggledTitleVariants has to look for the second before it substitutes the first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> toggledInfixPairs{{
    {"を表示", "を非表示"}, {"を表示する", "を非表示にする"}, {"表示", "非表示"}, {"を有効にする", "を無効にする"},
    {"オン", "オフ"}, {"ミュート", "ミュート解除"}, {"ミュートにする", "ミュートを解除"},
    {"フルスクリーンにする", "フルスクリーンを解除"}, {"ロック", "ロック解除"}, {"ピン留め", "ピン留めを外す"},
    {"ピン留めする", "ピン留めを解除"}, {"開始", "停止"},
}};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not matched again; rescanning it would turn "表示" into "非表示" without end. The searched text must
// not be empty.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Looked up anew on each call rather than captured; callers test the result for null.
std::shared_ptr<platform::Workspace> workspace() { return platform::services()->workspace; }

// The bundle identifier, else the executable's file name, else the display name.
std::optional<std::string> identifierOf(const platform::RunningApplication& app) {
    if (app.bundleIdentifier && !app.bundleIdentifier->empty()) return app.bundleIdentifier;
    if (app.executablePath && !app.executablePath->empty()) {
        return std::filesystem::path(*app.executablePath).filename().string();
    }
    return app.localizedName;
}

std::optional<std::string> stringValue(const AccessibilityValue& value) {
    if (const auto* text = value.asString()) return *text;
    return std::nullopt;
}

// A flag may arrive as a number, where anything but 0 is true. A value of another type gives
// nothing, which leaves the default to the caller.
std::optional<bool> booleanValue(const AccessibilityValue& value) {
    if (auto flag = value.asBoolean()) return flag;
    if (auto number = value.asNumber()) return *number != 0;
    return std::nullopt;
}

// The values are taken by position: role, title, enabled, children. There must be four of them, in
// the order readNode requests. An absent enabled state stays true, so an element that does not
// report one is not refused as disabled.
MenuBarExecutionNode<AccessibilityElement> nodeFrom(const AccessibilityElement& element,
                                                    const std::vector<std::optional<AccessibilityValue>>& values) {
    MenuBarExecutionNode<AccessibilityElement> node{element, {}, {}, true, {}};
    if (values[0]) node.role = stringValue(*values[0]).value_or("");
    if (values[1]) node.title = UnicodeText::trimmed(stringValue(*values[1]).value_or(""));
    if (values[2]) node.isEnabled = booleanValue(*values[2]).value_or(true);
    if (values[3]) node.children = values[3]->asElements().value_or(std::vector<AccessibilityElement>{});
    return node;
}

// The fallback chord goes only to an application that is known to be in front: without an
// expected process (a rule of every application) the frontmost one is the target, and it is
// named in the log so a chord that landed in the wrong place can be traced.
bool postFallbackShortcut(const ShortcutAction& shortcut, std::optional<ProcessID> expectedPID, const ActionPermitPtr& permit) {
    const auto front = KeySimulation::liveFrontmostPID(expectedPID);
    if (!front || *front <= 0) {
        FenroLog::warning("MenuCommand", fmt::format("fallback shortcut not posted: the front process is unknown shortcut={}", shortcut.displayString()));
        return false;
    }
    const ProcessID target = expectedPID.value_or(*front);
    const auto ws = workspace();
    // The lookup serves the log line only; without a workspace or a known application the name
    // becomes "?" and the chord is still posted.
    const auto app = ws ? ws->application(target) : std::nullopt;
    FenroLog::info("MenuCommand", fmt::format("posting the fallback shortcut shortcut={} pid={} app={}", shortcut.displayString(), target,
                                              app ? platform::KnownApplicationNames::ownName(identifierOf(*app).value_or("?")) : std::string("?")));
    return KeySimulation::postKey(shortcut.keyCode, shortcut.modifiers, target, false, permit, nullptr, nullptr, false);
}

} // namespace

namespace MenuBarCommandExecutor {

// The callbacks capture the accessibility service by value, so they stay usable after this
// function returns.
MenuBarExecutionEnvironment<AccessibilityElement> liveEnvironment() {
    MenuBarExecutionEnvironment<AccessibilityElement> env;
    const auto services = platform::services();
    const auto ax = services->accessibility;
    env.isPermitted = [permissions = services->permissions, ax] {
        // Without an accessibility service the answer is false, so the walk ends with the
        // permission message before it resolves a process or reads a menu.
        if (UIElementInspector::isLiveAccessRefused() || !ax) return false;
        return permissions && permissions->isGranted(platform::PermissionKind::accessibility);
    };
    env.frontmostPID = [] { return KeySimulation::liveFrontmostPID(std::nullopt); };
    env.resolveHostPID = [](ProcessID pid, std::optional<std::string> hint) { return MenuBarReader::resolveMenuHostPID(pid, hint); };
    env.bundleIDForPID = [](ProcessID pid) -> std::optional<std::string> {
        if (pid <= 0) return std::nullopt;
        const auto ws = workspace();
        const auto app = ws ? ws->application(pid) : std::nullopt;
        return app ? identifierOf(*app) : std::nullopt;
    };
    // The walk treats nothing and an empty list alike: both mean there is no usable bar and lead
    // to the fallback. The application element and the bar each get their own messaging timeout
    // before they are queried.
    env.menuBarChildren = [ax](ProcessID pid) -> std::optional<std::vector<AccessibilityElement>> {
        if (pid <= 0 || !ax) return std::nullopt;
        const auto app = platform::Accessibility::applicationElement(pid);
        ax->setMessagingTimeout(app, 0.25);
        const auto bar = ax->attributeValue(app, "AXMenuBar");
        if (!bar) return std::nullopt;
        const auto barElement = bar->asElement();
        if (!barElement) return std::nullopt;
        ax->setMessagingTimeout(*barElement, 0.25);
        const auto children = ax->attributeValue(*barElement, "AXChildren");
        if (!children) return std::nullopt;
        return children->asElements();
    };
    env.whyNoMenuBar = [ax](ProcessID pid) -> std::optional<ActionExecutionResult> {
        // If the service gives no reason, the result is nothing and the walk goes on to its
        // ordinary not-found answer. The walk asks only when the command has no fallback chord.
        const auto why = ax ? ax->unavailableReason() : std::optional<std::string>("there is no accessibility service");
        if (!why) return std::nullopt;
        FenroLog::warning("MenuCommand", fmt::format("No menu bar of pid={} could be read: it exports no menus and {}", pid, *why));
        return failedWithKey("menu_picker.exec.accessibility_off");
    };
    env.readNode = [ax](const AccessibilityElement& element) -> std::optional<MenuBarExecutionNode<AccessibilityElement>> {
        if (!ax) return std::nullopt;
        ax->setMessagingTimeout(element, 0.2);
        const std::vector<std::string> names{"AXRole", "AXTitle", "AXEnabled", "AXChildren"};
        std::vector<std::optional<AccessibilityValue>> values(names.size());
        // Null and error values become absent, so nodeFrom applies its defaults to them instead of
        // reading a wrong type.
        auto usable = [](const AccessibilityValue& value) -> std::optional<AccessibilityValue> {
            if (value.isNull() || value.asError()) return std::nullopt;
            return value;
        };
        // One request for all four attributes is tried first. The size check matters because
        // values are matched to names by index; a batch of another length is dropped and each
        // attribute is read singly, where one failure leaves only its own slot empty.
        if (auto batch = ax->attributeValues(element, names, false); batch && batch->size() == names.size()) {
            for (std::size_t i = 0; i < names.size(); ++i) values[i] = usable((*batch)[i]);
        } else {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (auto value = ax->attributeValue(element, names[i])) values[i] = usable(*value);
            }
        }
        // A node comes back even if every read failed. It then has no role, title or children, and
        // collectCandidates passes over it.
        return nodeFrom(element, values);
    };
    env.pressElement = [ax](const AccessibilityElement& element) {
        if (!ax) return UIElementInspector::pressResult(platform::AccessibilityError::apiDisabled);
        ax->setMessagingTimeout(element, 0.25);
        return UIElementInspector::pressResult(ax->performAction(element, "AXPress"));
    };
    env.postShortcut = postFallbackShortcut;
    // Budget of the whole walk, counted from just before the bar is read: a start at 10.00 gives a
    // deadline of 10.25. It is checked between reads and does not interrupt one in progress.
    env.timeout = 0.25;
    return env;
}

ActionExecutionResult execute(const MenuBarCommandAction& command, std::optional<ProcessID> expectedPID,
                              const ActionPermitPtr& permit) {
    return execute(command, expectedPID, permit, liveEnvironment());
}

// The title must already be in matchingKey form, since the English pairs are lower case. Every
// pair is tried without stopping at a hit, because one wording can have several opposites: "启用代理"
// gives both "停用代理" and "禁用代理".
std::set<std::string> toggledTitleVariants(std::string_view matchingTitle) {
    const std::string t(matchingTitle);
    std::set<std::string> out;
    for (const auto& [a, b] : toggledPrefixPairs) {
        // The size test demands some text after the prefix; a title that is nothing but the toggle
        // word is handled by the trimmed comparison below, where "show" gives "hide".
        if (t.starts_with(a) && t.size() > a.size()) out.insert(std::string(b) + t.substr(a.size()));
        if (t.starts_with(b) && t.size() > b.size()) out.insert(std::string(a) + t.substr(b.size()));
        const std::string ta = UnicodeText::trimmed(a);
        const std::string tb = UnicodeText::trimmed(b);
        if (t == ta) {
            out.insert(tb);
        } else if (t == tb) {
            out.insert(ta);
        }
    }
    for (const auto& [x, y] : toggledInfixPairs) {
        const bool hasX = t.find(x) != std::string::npos;
        const bool hasY = t.find(y) != std::string::npos;
        // The first wording is replaced only when the second is absent. For "サイドバーを非表示" the pair
        // "表示"/"非表示" finds both, and replacing the first would give "サイドバーを非非表示"; only the way
        // back to "サイドバーを表示" is taken.
        if (hasX && !hasY) out.insert(replacingAll(t, x, y));
        if (hasY) out.insert(replacingAll(t, y, x));
    }
    // The result holds other wordings only, never the title that was passed in.
    out.erase(t);
    return out;
}

// bestMatch passes both the wanted component and the candidate titles through this one function,
// so the two sides are normalised alike. An empty key ends the matching there.
std::string matchingKey(std::string_view title) { return AppMenuCommandCatalog::cleanButtonTitleForMatching(title); }

ActionExecutionResult notFound(std::string_view title) {
    return ActionExecutionResult::failed(L10n::tr("menu_picker.exec.not_found_fmt", std::string(title)));
}

ActionExecutionResult disabled(std::string_view title) {
    return ActionExecutionResult::failed(L10n::tr("menu_picker.exec.disabled_fmt", std::string(title)));
}

ActionExecutionResult failedWithKey(std::string_view key) { return ActionExecutionResult::failed(L10n::tr(key)); }

ActionExecutionResult keyNotPosted() { return ActionExecutionResult::failed(L10n::tr("menu_picker.exec.key_not_posted")); }

// With an expected process given, the walk answers that the application changed when a different
// process is in front, unless this relation holds between the two.
bool isRelatedProcess(ProcessID a, ProcessID b) { return ProcessRelationship::isRelated(a, b); }

bool identifierMatches(std::string_view actual, std::string_view hint) {
    // An unknown identifier reaches this as an empty string and counts as a match, so a process
    // that cannot be named does not block the command.
    if (actual.empty() || platform::sameApplicationIdentifier(actual, hint)) return true;
    const std::string canonicalActual = ProcessRelationship::canonicalBundleId(actual);
    const std::string canonicalHint = ProcessRelationship::canonicalBundleId(hint);
    // The canonical forms are also compared with the raw ones, so a match is found when only one
    // side changes under canonicalisation.
    return platform::sameApplicationIdentifier(canonicalActual, canonicalHint) || platform::sameApplicationIdentifier(canonicalActual, hint) ||
           platform::sameApplicationIdentifier(canonicalHint, actual);
}

namespace detail {

// This and the next function let the header's templates use the text helpers without including
// their headers.
std::string trimmed(std::string_view text) { return UnicodeText::trimmed(text); }

bool equalIgnoringCase(std::string_view a, std::string_view b) { return ExclusionText::equalsIgnoringCase(a, b); }

} // namespace detail

} // namespace MenuBarCommandExecutor

} // namespace morvane
