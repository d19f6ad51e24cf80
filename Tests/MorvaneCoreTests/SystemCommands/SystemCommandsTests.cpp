/*
 * Checks the system command table from two sides. The plain tests hand runTable an environment
 * made by Recorder, whose callbacks note each request and return prepared answers, and they call
 * the pure helpers and the shell runner directly. The fixture tests install a VirtualDesktop,
 * build a live environment per action and read the effect back from the virtual services. Results
 * are compared exactly: submitted means a request was accepted, completed that its effect was
 * confirmed, and failed carries the user's text.
 */
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualAudioOutput.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"
#include "Platform/Virtual/VirtualWorkspace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace morvane {
namespace {

using Result = ActionExecutionResult;
using A = SystemActionType;
using K = KeyModifier;
using platform::PreferenceValue;

// Records what the table asked for.
struct Recorder {
    // Chords in posting order. Modifiers are compared as a vector, so their order counts too.
    std::vector<std::pair<std::uint16_t, std::vector<KeyModifier>>> keys;
    std::vector<std::int32_t> systemKeys;
    // The answer given for every hotkey identifier. Without a value it stands for an entry that
    // does not exist.
    std::optional<PreferenceValue::Dictionary> hotkey;
    bool muted = false;
    // Kept apart from muted so that a test can let the state read back contradict the request, or
    // be unknown.
    std::optional<bool> mutedReadBack;
    // The callbacks capture this, so the Recorder has to outlive each environment made from it and
    // must not be moved meanwhile.
    SystemCommandEnvironment env() {
        SystemCommandEnvironment e;
        e.key = [this](std::uint16_t k, const std::vector<KeyModifier>& m) {
            keys.emplace_back(k, m);
            return true;
        };
        e.systemKey = [this](std::int32_t k) {
            systemKeys.push_back(k);
            return true;
        };
        e.hotkeyEntry = [this](const std::string&) { return hotkey; };
        e.setMuted = [this](bool m) {
            muted = m;
            return true;
        };
        e.isMuted = [this] { return mutedReadBack; };
        return e;
    }
};

TEST(SystemCommandsTest, KeysAndSystemKeysOfTheTable) {
    struct Case {
        A action;
        std::optional<std::int32_t> systemKey;
    };
    for (const auto& c : {Case{A::volumeUp, 0}, Case{A::volumeDown, 1}, Case{A::volumeMute, 7}, Case{A::brightnessUp, 2},
                          Case{A::brightnessDown, 3}, Case{A::mediaPlayPause, 16}, Case{A::mediaNext, 17}, Case{A::mediaPrev, 18}}) {
        // A new recorder per row: comparing the whole vector then proves that exactly one system
        // key was sent, not merely that the right one was among them.
        Recorder r;
        EXPECT_EQ(SystemCommands::runTable(c.action, r.env()), Result::submitted());
        EXPECT_EQ(r.systemKeys, std::vector<std::int32_t>{*c.systemKey});
    }
    // Both actions post the same chord, so the shared recorder must hold key 48 with option twice.
    Recorder r;
    EXPECT_EQ(SystemCommands::runTable(A::showWindowSwitcher, r.env()), Result::submitted());
    EXPECT_EQ(SystemCommands::runTable(A::switchToPreviousApp, r.env()), Result::submitted());
    EXPECT_EQ(r.keys, (std::vector<std::pair<std::uint16_t, std::vector<KeyModifier>>>{{48, {K::option}}, {48, {K::option}}}));

    // A key that cannot be posted, and the actions this desktop has no counterpart for.
    auto refusing = r.env();
    // Only the key callback is replaced; its false must surface as a failure and not be reported
    // as submitted.
    refusing.key = [](std::uint16_t, const std::vector<KeyModifier>&) { return false; };
    EXPECT_EQ(SystemCommands::runTable(A::showWindowSwitcher, refusing),
              Result::failed("无法投递按键，键盘可能忙碌或缺少辅助功能权限"));
    for (const auto a : {A::missionControl, A::launchpad, A::screenshot, A::lockScreen, A::sleepSystem, A::showDesktop,
                         A::switchSpaceLeft, A::hideActiveApp, A::quitActiveApp}) {
        EXPECT_EQ(SystemCommands::runTable(a, r.env()), Result::failed(L10n::tr("action.system.unsupported"))) << toString(a);
    }
}

// setMuted reports success in every row, so the outcome hangs on the read-back alone: a matching
// state completes the action, a contradicting one is a refusal, and an unreadable one leaves it at
// submitted.
TEST(SystemCommandsTest, MuteIsReadBack) {
    struct Case {
        std::optional<bool> readBack;
        Result expected;
    };
    for (const auto& c : {Case{true, Result::completed()}, Case{false, Result::failed(L10n::tr("action.system.mute_refused"))},
                          Case{std::nullopt, Result::submitted()}}) {
        Recorder r;
        r.mutedReadBack = c.readBack;
        EXPECT_EQ(SystemCommands::runTable(A::volumeMuteOn, r.env()), c.expected);
        // The request goes out in every row, including the one that ends as a refusal.
        EXPECT_TRUE(r.muted);
    }
}

// Builds a stored hotkey entry: "parameters" nested inside "value", with "enabled" beside it. A
// nullopt leaves "enabled" out altogether, which is a different case from storing false.
PreferenceValue::Dictionary hotKey(std::optional<bool> enabled, std::vector<std::int64_t> parameters) {
    PreferenceValue::Array p;
    for (const auto v : parameters) p.push_back(PreferenceValue::integer(v));
    PreferenceValue::Dictionary value{{"parameters", PreferenceValue::array(p)}};
    PreferenceValue::Dictionary entry{{"value", PreferenceValue::dictionary(value)}};
    if (enabled) entry.emplace("enabled", PreferenceValue::boolean(*enabled));
    return entry;
}

// The second parameter is the key and the third the modifier bits. For example {1, 2, 0x180000} is
// key 2 with 0x100000 (command) and 0x80000 (option).
TEST(SystemCommandsTest, SymbolicHotKeysResolve) {
    using SystemCommands::HotKeyChord;
    using SystemCommands::HotKeyDisabled;
    // The default chord, key 50 with command, matches none of the chords stored below, so a result
    // shows whether it came from the entry or from the default.
    const auto resolve = [](std::optional<PreferenceValue::Dictionary> e) {
        return SystemCommands::resolveSymbolicHotKey(e, 50, {K::command});
    };
    EXPECT_EQ(resolve(std::nullopt), SystemCommands::ResolvedHotKey(HotKeyChord{50, {K::command}}));
    EXPECT_EQ(resolve(hotKey(true, {65535, 126, 0x840000})), SystemCommands::ResolvedHotKey(HotKeyChord{126, {K::control}}))
        << "fn is dropped on an arrow key";
    // The same flags as on the arrow key, 0x800000 for fn plus 0x40000 for control. Here fn
    // survives, so dropping it depends on the key and not on the flags.
    EXPECT_EQ(resolve(hotKey(true, {65535, 103, 0x840000})), SystemCommands::ResolvedHotKey(HotKeyChord{103, {K::control, K::fn}}));
    // With the flags missing, the whole entry is set aside; key 126 is not used without modifiers.
    EXPECT_EQ(resolve(hotKey(true, {65535, 126})), SystemCommands::ResolvedHotKey(HotKeyChord{50, {K::command}}));
    // Disabled is an outcome of its own and must not fall back to the default chord, even though
    // the parameters are complete.
    EXPECT_EQ(resolve(hotKey(false, {65535, 126, 0x40000})), SystemCommands::ResolvedHotKey(HotKeyDisabled{}));
    // An entry that does not say whether it is enabled counts as enabled.
    EXPECT_EQ(resolve(hotKey(std::nullopt, {1, 2, 0x180000})), SystemCommands::ResolvedHotKey(HotKeyChord{2, {K::command, K::option}}));
    // 0x1E0000 is 0x100000 + 0x80000 + 0x40000 + 0x20000. The modifiers come out in the fixed
    // order command, option, control, shift, which the chord comparisons above rely on.
    EXPECT_EQ(SystemCommands::modifiersFromHotKeyFlags(0x1E0000, 0), (std::vector<KeyModifier>{K::command, K::option, K::control, K::shift}));

    // The same rule seen through the table: a disabled entry fails the action with its own text.
    Recorder r;
    r.hotkey = hotKey(false, {65535, 50, 0x100000});
    EXPECT_EQ(SystemCommands::runTable(A::switchToPreviousWindow, r.env()), Result::failed("系统快捷键已停用"));
}

TEST(SystemCommandsTest, ShellLimitsAndTexts) {
    // NaN compares false with every number, so a plain "t <= 0" check would let it through; it has
    // to end at the default of 15 like the others.
    for (const double t : {0.0, -1.0, double(INFINITY), double(NAN)}) EXPECT_EQ(SystemCommands::effectiveShellTimeout(t), 15.0) << t;
    EXPECT_EQ(SystemCommands::effectiveShellTimeout(2.5), 2.5);
    EXPECT_EQ(SystemCommands::shellTimeoutText(1), "1 秒");
    // Halves round up here, while a format that rounds halves to even would print 2. Below one
    // second two decimals are kept, so that 0.5 does not turn into a whole number.
    EXPECT_EQ(SystemCommands::shellTimeoutText(2.5), "3 秒");
    EXPECT_EQ(SystemCommands::shellTimeoutText(0.5), "0.50 秒");

    // Stands in for the look at the file system, so the result does not depend on what this
    // machine has installed.
    const auto present = [](const std::string& f) { return f == "/opt/homebrew/bin" || f == "/usr/local/bin"; };
    // Folders that exist go in front of the given path, in a fixed order.
    EXPECT_EQ(SystemCommands::extendedSearchPath("/usr/bin:/bin", present), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(SystemCommands::extendedSearchPath("/x/usr/local/bin/y:/bin", present), "/opt/homebrew/bin:/x/usr/local/bin/y:/bin")
        << "a folder already in the path as text is not added";

    // A character cut at the end is dropped; an invalid byte inside is replaced.
    EXPECT_EQ(SystemCommands::decodeOutput("ab\xE4\xBD"), "ab");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one. EF BF BD is the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(SystemCommands::decodeOutput("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(SystemCommands::decodeOutput("你好"), "你好");
}

TEST(SystemCommandsTest, TheShellRunnerCapsDecodesAndStopsTheWholeGroup) {
    // 3 MiB of a three-byte character: the first 2 MiB, cut at a character.
    const auto big = SystemCommands::runShellWithStatus("head -c 3145728 /dev/zero | tr '\\0' 'x' | sed 's/x/你/g' | head -c 3145728", 20);
    // Status 0 needs the surplus beyond the cap to be read as well: closing the pipe early would
    // make the last head fail on its write.
    EXPECT_EQ(big.status, 0);
    EXPECT_FALSE(big.output.empty());
    EXPECT_LE(big.output.size(), SystemCommands::maxShellOutputBytes);
    // 2 MiB is 2097152 bytes, or 699050 characters of three bytes and 2 left over, so the cut
    // gives 2097150, inside this bound.
    EXPECT_GE(big.output.size(), SystemCommands::maxShellOutputBytes - 3);
    EXPECT_EQ(big.output.size() % 3, 0u);

    const auto merged = SystemCommands::runShellWithStatus("echo one; echo two >&2; echo three", 5);
    EXPECT_EQ(merged.output, "one\ntwo\nthree\n") << "one capture in arrival order";

    // A grandchild that ignores the polite request is killed with the group.
    const auto start = std::chrono::steady_clock::now();
    // The inner shell ignores TERM and its sleep inherits that, so only a kill sent to the whole
    // group ends them. Were just the outer shell stopped, sleep would hold the output pipe open
    // for up to 30 seconds.
    const auto slow = SystemCommands::runShellWithStatus("sh -c 'trap \"\" TERM; echo started; sleep 30' & wait", 0.5);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Far below the sleep of 30 seconds, yet with room above the 0.5 second limit for the polite
    // request and the kill that follows.
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(slow.status, -1);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.launchError, "脚本执行超时（超过 0.50 秒），已自动终止");
    EXPECT_EQ(slow.output, "started\n") << "the output up to the time-out is kept";
}

// Gives each test a fresh virtual desktop with all permissions granted and one active application.
// The main loop is shared by the process, so it is reset both before and after a test.
class SystemCommandsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        desktop_ = platform::VirtualDesktop::create();
        desktop_->virtualPermissions()->grantAll();
        app_ = desktop_->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
        desktop_->activateApplication(app_);
        desktop_->install();
    }
    void TearDown() override { platform::MainLoop::shared().reset(); }
    std::shared_ptr<platform::VirtualDesktop> desktop_;
    platform::ProcessID app_ = 0;
};

TEST_F(SystemCommandsDesktopTest, EachActionHasItsEffectOrItsRefusal) {
    using Cmd = platform::SystemControl::Command;
    // The environment is built for one action, so the action that is run must be the one it was
    // built for.
    const auto live = [&](A a) { return SystemCommands::runTable(a, SystemCommandEnvironment::live(a, std::nullopt, nullptr)); };
    EXPECT_EQ(live(A::lockScreen), Result::submitted());
    EXPECT_EQ(live(A::sleepDisplay), Result::submitted());
    EXPECT_EQ(live(A::showDesktop), Result::submitted());
    EXPECT_EQ(live(A::switchSpaceRight), Result::submitted());
    // The full list is compared, so an extra command or another order fails too.
    EXPECT_EQ(desktop_->virtualSystemControl()->performed(),
              (std::vector<Cmd>{Cmd::lockScreen, Cmd::sleepDisplay, Cmd::showDesktop, Cmd::switchSpaceRight}));
    desktop_->virtualSystemControl()->setSupported(Cmd::sleepSystem, false);
    EXPECT_EQ(live(A::sleepSystem), Result::failed(L10n::tr("action.system.unsupported")));

    // Completed and not just submitted, because the virtual output can be asked for its state
    // afterwards.
    EXPECT_EQ(live(A::volumeMuteOn), Result::completed());
    EXPECT_EQ(desktop_->virtualAudioOutput()->isMuted(), true);
    EXPECT_EQ(live(A::volumeMuteOff), Result::completed());

    // The action names no target; it reaches app_ because SetUp made that the active application.
    EXPECT_EQ(live(A::hideActiveApp), Result::submitted());
    EXPECT_TRUE(desktop_->services().workspace->application(app_)->isHidden);
}

// The overview, the launcher and the area screenshot are the desktop's own: where it has them the
// table hands each to it; where it has none, the action says so with the reason, and nothing runs.
TEST_F(SystemCommandsDesktopTest, TheDesktopsOwnFacilitiesRunWhereItHasThemAndSayWhyNotWhereNot) {
    using Cmd = platform::SystemControl::Command;
    const auto live = [&](A a) { return SystemCommands::runTable(a, SystemCommandEnvironment::live(a, std::nullopt, nullptr)); };
    const auto control = desktop_->virtualSystemControl();
    const struct {
        A action;
        Cmd command;
        const char* reasonKey;
    } facilities[] = {{A::missionControl, Cmd::showOverview, "action.unavailable.overview"},
                      {A::launchpad, Cmd::showApplicationLauncher, "action.unavailable.launcher"},
                      {A::screenshot, Cmd::captureScreenshotArea, "action.unavailable.screenshot_generic"}};
    for (const auto& f : facilities) {
        SCOPED_TRACE(toString(f.action));
        EXPECT_FALSE(SystemCommands::runsOnThisDesktop(f.action)) << "a bare desktop has none";
        EXPECT_EQ(SystemCommands::unavailableReason(f.action), L10n::tr(f.reasonKey));
        // Running the action gives the same text as asking for the reason beforehand.
        EXPECT_EQ(live(f.action), Result::failed(L10n::tr(f.reasonKey)));
    }
    // Each facility was run once above, yet no command may have reached the desktop.
    EXPECT_TRUE(control->performed().empty());
    EXPECT_TRUE(SystemCommands::runsOnThisDesktop(A::showDesktop));
    EXPECT_EQ(SystemCommands::unavailableReason(A::lockScreen), std::nullopt);

    // All three are switched on before the second pass, which then expects the opposite answer to
    // every question of the first.
    for (const auto& f : facilities) control->setSupported(f.command, true);
    for (const auto& f : facilities) {
        SCOPED_TRACE(toString(f.action));
        EXPECT_TRUE(SystemCommands::runsOnThisDesktop(f.action));
        EXPECT_EQ(SystemCommands::unavailableReason(f.action), std::nullopt);
        EXPECT_EQ(live(f.action), Result::submitted());
    }
    EXPECT_EQ(control->performed(), (std::vector<Cmd>{Cmd::showOverview, Cmd::showApplicationLauncher, Cmd::captureScreenshotArea}));
}

// A desktop that offers the facility but does not take the request is a failure, never "done";
// and the screenshot's reason names the tools that would serve this desktop.
TEST_F(SystemCommandsDesktopTest, ARefusedRequestFailsAndTheScreenshotReasonNamesWhatToInstall) {
    // Claims to support the overview but refuses to perform it, which separates "has none" from
    // "did not take it". It suggests a program for the area screenshot only.
    struct Control final : platform::SystemControl {
        bool supports(Command c) const override { return c == Command::showOverview; }
        bool perform(Command) override { return false; }
        bool terminate(platform::ProcessID) override { return false; }
        std::vector<std::string> programsToInstall(Command c) const override {
            return c == Command::captureScreenshotArea ? std::vector<std::string>{"spectacle"} : std::vector<std::string>{};
        }
    };
    auto services = desktop_->services();
    services.systemControl = std::make_shared<Control>();
    // Replaces only the system control; the other services remain those of the virtual desktop.
    platform::install(services);
    EXPECT_EQ(SystemCommands::runTable(A::missionControl, SystemCommandEnvironment::live(A::missionControl, std::nullopt, nullptr)),
              Result::failed(L10n::tr("action.desktop_refused")));
    const auto reason = SystemCommands::unavailableReason(A::screenshot);
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, L10n::tr("action.unavailable.screenshot", "spectacle"));
    // The comparison above would also pass if the localized text ignored its argument, so the
    // program's name is looked for separately.
    EXPECT_NE(reason->find("spectacle"), std::string::npos);
    // Puts the virtual desktop's own services back in place of Control.
    desktop_->install();
}

TEST_F(SystemCommandsDesktopTest, QuitAsksTheCheckedApplicationOnlyAndHandsTheFocusOnOnceItQuits) {
    std::vector<std::pair<platform::ProcessID, std::vector<double>>> handOffs;
    // Takes the place of the real focus hand-off and only notes the process and the delays, so
    // nothing is waited for.
    const SystemCommands::QuitFocusHandOff record = [&](platform::ProcessID pid, const std::vector<double>& delays) {
        handOffs.emplace_back(pid, delays);
    };
    desktop_->virtualSystemControl()->setRefusesToQuit(app_, true);
    EXPECT_EQ(SystemCommands::quitFrontApplication(app_, nullptr, record), Result::failed("目标应用拒绝退出请求"));
    // No application has this process ID, so the text differs from that of an application that
    // refuses.
    EXPECT_EQ(SystemCommands::quitFrontApplication(app_ + 1000, nullptr, record), Result::failed("未找到可退出的前台应用"));
    EXPECT_TRUE(handOffs.empty()) << "nothing quit, so the focus stays where it is";
    desktop_->virtualSystemControl()->setRefusesToQuit(app_, false);
    EXPECT_EQ(SystemCommands::quitFrontApplication(app_, nullptr, record), Result::submitted());
    // Either outcome is a quit: the application is gone from the workspace, or still listed but
    // marked terminated.
    const auto after = desktop_->services().workspace->application(app_);
    EXPECT_TRUE(!after || after->isTerminated);
    // Focus goes to another window, never back to the quitting application.
    ASSERT_EQ(handOffs.size(), 1u);
    EXPECT_EQ(handOffs[0].first, app_);
    EXPECT_EQ(handOffs[0].second, (std::vector<double>{0.05, 0.15, 0.3, 0.5, 0.8, 1.2}));
    // The own process is never the target.
    desktop_->activateApplication(desktop_->ownPid());
    // Without a given process the front application is taken, which is now the own process, so
    // there is nothing to quit.
    EXPECT_EQ(SystemCommands::quitFrontApplication(std::nullopt, nullptr, record), Result::failed("未找到可退出的前台应用"));
    EXPECT_EQ(handOffs.size(), 1u);
}

// The refusal sits in execute; the tests above get past it by calling runTable and
// quitFrontApplication directly.
TEST(SystemCommandsTest, ATestProcessRunsNoSystemCommand) {
    EXPECT_EQ(SystemCommands::execute(A::lockScreen, std::nullopt, nullptr), Result::failed("测试宿主禁止系统操作"));
}

} // namespace
} // namespace morvane
