/*
 * Drives the live action environment against an in-memory desktop, so dispatched actions can be
 * checked by the key events, opened URLs and results they leave behind. The fixture installs that
 * desktop as the platform, grants event posting and makes an editor frontmost; each dispatcher
 * test then sends an action and pumps the loop until its outcome callback fires. Configuration and
 * interface language live in process-wide singletons, so tests that change them save the old value
 * first and put it back at the end. Two plain tests at the end need no desktop: one runs real
 * shell commands, the other compares resolved semantic actions with a table.
 */
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/SemanticActionResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using Result = ActionExecutionResult;

class LiveActionEnvironmentTest : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID editor = 0;
    platform::NotificationCenter notifications;

    // The base class goes first because it sets up the loop that runToEnd pumps. A fatal failure
    // here makes GoogleTest skip the test body but still run TearDown, so no test goes on without
    // a frontmost editor.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop = platform::VirtualDesktop::create();
        desktop->install();
        desktop->virtualPermissions()->grant(platform::PermissionKind::postEvent);
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        ASSERT_TRUE(desktop->activateApplication(editor));
    }
    // Replaces the installed platform before the base class is torn down, in reverse order of
    // SetUp, so the next test does not start on this test's desktop.
    void TearDown() override {
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    // Turns the callback-based dispatch into a plain return value by pumping the loop until the
    // callback has stored a result, with 10.0 as the limit. A time-out records a failure and
    // returns cancelled, a result no test here expects. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    Result runToEnd(ActionDispatcher& dispatcher, const ActionModel& action, std::optional<platform::ProcessID> expected) {
        std::optional<Result> result;
        dispatcher.dispatchWithOutcome(action, {}, {}, expected, nullptr, [&](const Result& r) { result = r; });
        EXPECT_TRUE(loop().runUntil([&] { return result.has_value(); }, 10.0));
        return result.value_or(Result::cancelled());
    }
};

TEST_F(LiveActionEnvironmentTest, AShortcutReachesTheFrontmostApplicationAsTaggedKeyEvents) {
    ActionDispatcher dispatcher(ActionExecutionEnvironment::live(), notifications);
    const ActionModel save = ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 1, "s"});
    EXPECT_EQ(runToEnd(dispatcher, save, editor), Result::submitted());

    // Only keyboard events are kept, so other input the editor receives does not disturb the
    // count. Two events for a chord with two modifiers means the modifiers travel as flags, not as
    // key presses of their own.
    std::vector<InputEvent> keys;
    for (const InputEvent& e : desktop->receivedEvents(editor)) {
        if (e.isKeyboard()) keys.push_back(e);
    }
    // Fatal on purpose: the indexing below is valid only with two entries.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].type, InputEventType::keyDown);
    EXPECT_EQ(keys[1].type, InputEventType::keyUp);
    for (const InputEvent& e : keys) {
        EXPECT_EQ(e.keyCode(), 1);
        // Masking before comparing requires both bits on key down and key up alike, and ignores
        // any other flag the event carries.
        EXPECT_EQ(e.flags & 0x120000u, 0x120000u);
        EXPECT_EQ(e.sourceUserData(), KeySimulation::syntheticEventTag);
    }
}

// The gap set on the window snapping page is what the live window operation leaves around a
// placed window, read when the action runs: a later change counts at once, and a gap outside 0 to
// 32 points is held to it.
TEST_F(LiveActionEnvironmentTest, TheWindowOperationLeavesTheStoredGapAroundTheWindow) {
    // The store is shared by the whole process, so the original configuration is kept and applied
    // again after the loop.
    auto& store = ConfigManager::shared();
    const AppConfig before = store.config();
    struct Case {
        double stored;
        double padding;
    };
    // 12 and 7 pass through unchanged, 50 is cut to 32 and -4 is raised to 0. NaN needs its own
    // case because every ordered comparison with it is false, so a clamp can let it through; it
    // has to come out as 0.
    for (const auto& c : {Case{12, 12}, Case{7, 7}, Case{50, 32}, Case{-4, 0}, Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        AppConfig config = before;
        config.general.windowSnapGap = c.stored;
        ASSERT_TRUE(store.applyEphemeralConfigForTooling(config));
        EXPECT_EQ(ActionExecutionEnvironment::liveWindowPadding(), c.padding) << c.stored;
    }
    ASSERT_TRUE(store.applyEphemeralConfigForTooling(before));
}

TEST_F(LiveActionEnvironmentTest, NothingIsPostedWithoutTheGrantOrForAnotherTarget) {
    ActionDispatcher dispatcher(ActionExecutionEnvironment::live(), notifications);
    const ActionModel chord = ActionModel::shortcut({{}, 0, "a"});
    const platform::ProcessID other = desktop->addApplication({.bundleIdentifier = "com.example.other", .name = "Other"});
    // The grant is still held here, so the refusal comes from the target alone: the editor is
    // frontmost while the action expects the other application.
    EXPECT_TRUE(runToEnd(dispatcher, chord, other).isFailed());

    // Now the target is right and only the grant is gone. Revoking it earlier would leave the
    // first check unable to tell the two reasons apart.
    desktop->virtualPermissions()->revoke(platform::PermissionKind::postEvent);
    EXPECT_TRUE(runToEnd(dispatcher, chord, editor).isFailed());
    for (const InputEvent& e : desktop->receivedEvents(editor)) EXPECT_FALSE(e.isKeyboard());
}

TEST_F(LiveActionEnvironmentTest, OpenAndLaunchGoThroughTheWorkspace) {
    ActionDispatcher dispatcher(ActionExecutionEnvironment::live(), notifications);
    desktop->addApplication({.bundleIdentifier = "com.example.browser", .name = "Browser", .urlSchemes = {"https"}});
    EXPECT_EQ(runToEnd(dispatcher, ActionModel::openURL("https://example.com"), std::nullopt), Result::submitted());
    // The action's URL has no path, yet the desktop records one with a trailing slash, so the
    // address is normalised on its way to the workspace.
    EXPECT_EQ(desktop->openedURLs(), std::vector<std::string>{"https://example.com/"}) << "as libcurl writes it";

    // No application with this bundle identifier was added to the desktop, so the launch fails,
    // and the message carries both the name and the identifier.
    EXPECT_EQ(runToEnd(dispatcher, ActionModel::launchApp("com.example.missing", "Missing"), std::nullopt),
              Result::failed("找不到应用 Missing（com.example.missing）"));
}

TEST_F(LiveActionEnvironmentTest, AScriptForTheOtherSystemIsRefusedInTheInterfacesLanguage) {
    // A rule carried over from the other system keeps its script; running it says, in the person's
    // language, that it does not run here, and names no facility of the other system.
    ActionDispatcher dispatcher(ActionExecutionEnvironment::live(), notifications);
    const AppLanguage previous = LocalizationManager::shared().currentLanguage();
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ja, AppLanguage::zhHans}) {
        // Set before the dispatch, since both the failure text and the L10n lookup it is compared
        // with must come from the same language.
        LocalizationManager::shared().setLanguage(language);
        const Result result = runToEnd(dispatcher, ActionModel::appleScript("beep"), std::nullopt);
        ASSERT_TRUE(result.isFailed());
        const std::string message = result.errorMessage().value_or("");
        EXPECT_EQ(message, L10n::tr("action.system.unsupported"));
        EXPECT_EQ(message.find("AppleScript"), std::string::npos) << message;
    }
    LocalizationManager::shared().setLanguage(previous);
}

TEST(SystemCommands, ShellRunsTheCommandInItsOwnGroupWithATimeOut) {
    // Writes to both streams and exits non-zero: the output holds both in the order written, and
    // status 3 is the command's own result, which leaves launchError empty.
    const ShellRunResult ok = SystemCommands::runShellWithStatus("echo out; echo err >&2; exit 3", 5);
    EXPECT_EQ(ok.status, 3);
    EXPECT_EQ(ok.output, "out\nerr\n");
    EXPECT_EQ(ok.launchError, std::nullopt);

    // The child the shell starts belongs to the group, so the time-out ends it too.
    const ShellRunResult slow = SystemCommands::runShellWithStatus("sleep 30 & wait", 0.3);
    // The shell's wait would last as long as the 30 second sleep, so the 0.3 second limit strikes
    // first. A time-out is told from an ordinary exit by status -1 together with a launchError.
    EXPECT_EQ(slow.status, -1);
    ASSERT_TRUE(slow.launchError.has_value());
    EXPECT_TRUE(slow.launchError->starts_with("脚本执行超时（超过 ")) << *slow.launchError;

    EXPECT_TRUE(SystemCommands::runAppleScriptWithError("beep").error.has_value());
}

TEST(SemanticActionResolver, FamiliesAndCommonIntentions) {
    using K = KeyModifier;
    const struct {
        SemanticActionType action;
        const char* bundle;
        ActionModel expected;
    } table[] = {
        // Back and forward as this desktop has them: Alt+Up in the file manager, Alt+Left and
        // Alt+Right elsewhere, Ctrl+Alt+- and Ctrl+Shift+- in every code editor of the family.
        {SemanticActionType::navigateBack, "com.apple.finder", ActionModel::shortcut({{K::option}, 126, "\u2191"})},
        {SemanticActionType::navigateBack, "org.mozilla.firefox", ActionModel::shortcut({{K::option}, 123, "\u2190"})},
        {SemanticActionType::navigateForward, "org.mozilla.firefox", ActionModel::shortcut({{K::option}, 124, "\u2192"})},
        {SemanticActionType::navigateBack, "com.apple.Finder", ActionModel::shortcut({{K::option}, 123, "\u2190"})},
        {SemanticActionType::navigateForward, "com.microsoft.VSCode", ActionModel::shortcut({{K::command, K::shift}, 27, "-"})},
        {SemanticActionType::navigateBack, "com.microsoft.VSCode.helper.renderer", ActionModel::shortcut({{K::command, K::option}, 27, "-"})},
        {SemanticActionType::navigateBack, "com.vscodium", ActionModel::shortcut({{K::command, K::option}, 27, "-"})},
        {SemanticActionType::navigateForward, "com.apple.dt.Xcode", ActionModel::shortcut({{K::control, K::command}, 124, "\u2192"})},
        {SemanticActionType::search, "", ActionModel::shortcut({{K::command}, 3, "f"})},
        {SemanticActionType::closeTab, "x", ActionModel::shortcut({{K::command}, 13, "w"})},
        {SemanticActionType::closeWindow, "", ActionModel::window(WindowActionType::closeWindow)},
        {SemanticActionType::closeAllAppWindows, "", ActionModel::window(WindowActionType::closeAll)},
        {SemanticActionType::quitApp, "", ActionModel::system(SystemActionType::quitActiveApp)},
    };
    // Identifiers match by case: com.apple.finder gives key 126, while com.apple.Finder falls to
    // the general key 123. Longer identifiers of a family count too, as the helper.renderer row
    // shows. An empty or unknown bundle still resolves, and closing windows or quitting yields
    // window and system actions instead of shortcuts.
    for (const auto& row : table) {
        EXPECT_EQ(SemanticActionResolver::resolve(row.action, row.bundle), row.expected) << toString(row.action) << " " << row.bundle;
    }
}

} // namespace
} // namespace morvane
