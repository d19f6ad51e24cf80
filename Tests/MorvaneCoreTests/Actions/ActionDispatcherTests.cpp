#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Host/ApplicationLaunchLookup.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace morvane {
namespace {

using Result = ActionExecutionResult;
using platform::Point;
using platform::ProcessID;
using platform::Rect;

// A replaced environment: background work waits in queues the test drains, and every effect is
// recorded.
struct FakeEnvironment {
    std::deque<std::function<void()>> background;
    std::deque<std::function<void()>> volume;
    std::optional<ProcessID> frontmost = 100;
    std::optional<std::string> frontmostBundle = "com.example.browser";
    bool keyPosts = true;
    bool redirect = false;
    ShellRunResult shell;
    AppleScriptRunResult script;
    bool urlAccepted = true;
    std::optional<std::string> installedAt = "/apps/Editor";
    // What the lookup tries for an identifier; unset: nothing told.
    std::function<std::vector<std::string>(const std::string&)> lookedFor;
    std::optional<std::string> launchError;
    Result systemResult = Result::completed();
    Result windowResult = Result::completed();
    Result menuResult = Result::completed();

    std::vector<std::string> calls;
    std::vector<std::optional<Point>> windowPoints;
    std::vector<std::string> openedURLs;
    std::vector<std::optional<ProcessID>> systemPIDs;

    ActionExecutionEnvironment make() {
        ActionExecutionEnvironment io;
        io.key = [this](std::uint16_t code, const std::vector<KeyModifier>&, std::optional<ProcessID>, const ActionPermitPtr& p) {
            calls.push_back("key " + std::to_string(code));
            return keyPosts && p->begin();
        };
        io.system = [this](SystemActionType t, std::optional<ProcessID> pid, const ActionPermitPtr&) {
            calls.push_back("system " + std::string(toString(t)));
            systemPIDs.push_back(pid);
            return systemResult;
        };
        io.window = [this](WindowActionType t, std::optional<Point> point, std::optional<ProcessID>, const ActionPermitPtr&,
                           ActionExecutionEnvironment::ResultHandler done) {
            calls.push_back("window " + std::string(toString(t)));
            windowPoints.push_back(point);
            done(windowResult);
        };
        io.frontmostBundleID = [this] { return frontmostBundle; };
        io.resolve = [](SemanticActionType t, const std::string&) {
            if (t == SemanticActionType::quitApp) return ActionModel::system(SystemActionType::quitActiveApp);
            if (t == SemanticActionType::closeWindow) return ActionModel::window(WindowActionType::closeWindow);
            if (t == SemanticActionType::search) return ActionModel::none(); // a resolver gone wrong
            return ActionModel::shortcut({{KeyModifier::command}, 33, "["});
        };
        io.shell = [this](const std::string& command) {
            calls.push_back("shell " + command);
            return shell;
        };
        io.appleScript = [this](const std::string&) { return script; };
        io.openURL = [this](const std::string& url) {
            openedURLs.push_back(url);
            return urlAccepted;
        };
        io.findApplication = [this](const std::string&) { return installedAt; };
        io.namesLookedForApplication = [this](const std::string& identifier) {
            return lookedFor ? lookedFor(identifier) : std::vector<std::string>{};
        };
        io.openApplication = [this](const std::string& path, std::function<void(std::optional<std::string>)> done) {
            calls.push_back("open " + path);
            done(launchError);
        };
        io.text = [this](const std::string& text, std::optional<ProcessID>, const ActionPermitPtr&) {
            calls.push_back("text " + text);
            return keyPosts ? ActionExecutionResult::submitted() : ActionExecutionResult::failed(std::string(EngineFailureTexts::keyNotPosted));
        };
        io.press = [this](const UIElementAction&, std::optional<ProcessID>, const ActionPermitPtr&) {
            calls.push_back("press");
            return menuResult;
        };
        io.menuPress = [this](const MenuBarCommandAction&, std::optional<ProcessID>, const ActionPermitPtr&) {
            calls.push_back("menu");
            return menuResult;
        };
        io.frontmostPID = [this] { return frontmost; };
        io.bundleIDForPID = [](ProcessID) { return std::optional<std::string>(); };
        io.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        io.cancelFocusRecovery = [this] { calls.push_back("cancelFocusRecovery"); };
        io.volumeBackground = [this](std::function<void()> work) { volume.push_back(std::move(work)); };
        io.shouldRedirectCmdWToWindowClose = [this](Point, std::optional<ProcessID>) { return redirect; };
        io.focusHoveredWindowForTabClose = [this](std::optional<Point>, std::optional<ProcessID>, std::optional<std::uint32_t>) {
            calls.push_back("focusHovered");
            return true;
        };
        return io;
    }
};

class ActionDispatcherTest : public testing::VirtualTimeTest {
protected:
    FakeEnvironment env;
    platform::NotificationCenter notifications;
    std::unique_ptr<ActionDispatcher> dispatcher;

    void SetUp() override {
        VirtualTimeTest::SetUp();
        dispatcher = std::make_unique<ActionDispatcher>(env.make(), notifications);
    }

    // Runs the main loop and the background queues until nothing is left.
    void drain() {
        for (;;) {
            loop().runUntilIdle();
            if (!env.background.empty()) {
                auto work = std::move(env.background.front());
                env.background.pop_front();
                work();
            } else if (!env.volume.empty()) {
                auto work = std::move(env.volume.front());
                env.volume.pop_front();
                work();
            } else {
                return;
            }
        }
    }

    // The single result of running the action through executeEntry.
    Result run(const ActionModel& action, std::vector<Point> points = {}, std::optional<ProcessID> expectedPID = std::nullopt,
               ActionRequestPtr request = nullptr, Rect rect = {}) {
        if (!request) {
            request = ActionExecutionRequest::make();
            request->bind();
        }
        std::vector<Result> results;
        auto completion = ActionCompletion::make([&](const Result& r) { results.push_back(r); });
        dispatcher->executeEntry(action, points, expectedPID, request, completion, rect);
        drain();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? Result::cancelled() : results.front();
    }
};

TEST_F(ActionDispatcherTest, ResultsTheDispatcherMakesItself) {
    env.installedAt.reset();
    const struct {
        ActionModel action;
        Result expected;
    } table[] = {
        {ActionModel::none(), Result::failed("未配置动作")},
        {ActionModel::typeText(""), Result::completed()},
        {ActionModel::ai(AIActionType::customPrompt, "x"), Result::failed("AI 动作处理器尚未就绪")},
        {ActionModel::ai(AIActionType::circleToSearch), Result::cancelled()},
        {ActionModel::launchApp("com.example.editor", "Editor"), Result::failed("找不到应用 Editor（com.example.editor）")},
        {ActionModel::openURL("ftp://example.com/file"),
         Result::failed("出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 ftp://）")},
        {ActionModel::semantic(SemanticActionType::search), Result::failed("无法解析语义动作")},
    };
    for (const auto& row : table) EXPECT_EQ(run(row.action), row.expected) << row.action.caseName();
    EXPECT_TRUE(env.openedURLs.empty());
    for (const std::string& call : env.calls) EXPECT_EQ(call, "cancelFocusRecovery");

    env.frontmostBundle.reset();
    EXPECT_EQ(run(ActionModel::semantic(SemanticActionType::navigateBack)), Result::failed("未找到目标应用"));
}

TEST_F(ActionDispatcherTest, ShellResultMapping) {
    const struct {
        ShellRunResult shell;
        Result expected;
    } table[] = {
        {{"ignored output", 0, std::nullopt}, Result::completed()},
        {{" \n\t", 2, std::nullopt}, Result::failed("脚本退出码 2")},
        {{"word\n", 2, std::nullopt}, Result::failed("脚本失败(2): word")},
        {{"", -1, "no such shell"}, Result::failed("脚本无法启动：no such shell")},
    };
    for (const auto& row : table) {
        env.shell = row.shell;
        EXPECT_EQ(run(ActionModel::shellScript("exit 2")), row.expected);
    }
    env.script = {std::nullopt, "boom"};
    EXPECT_EQ(run(ActionModel::appleScript("x")), Result::failed("boom"));
    env.script = {"ok", std::nullopt};
    EXPECT_EQ(run(ActionModel::appleScript("x")), Result::completed());
}

TEST_F(ActionDispatcherTest, OpenURLValidation) {
    using V = OpenURLValidationResult;
    const struct {
        const char* text;
        V expected;
        const char* loggedScheme;
    } table[] = {
        // What is opened is the address as libcurl read it and checked it.
        {"  https://example.com/a?b=1 \n", V::allowed("https://example.com/a?b=1"), nullptr},
        {"HTTP://Example.com", V::allowed("http://Example.com/"), nullptr},
        {"http:///path", V::allowed("http://path/"), nullptr}, // as libcurl and browsers read it
        {"https://user@evil.example/x", V::allowed("https://user@evil.example/x"), nullptr},
        {"ftp://example.com", V::rejected("出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 ftp://）"), "ftp"},
        {"file:///etc/passwd", V::rejected("出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 file://）"), "file"},
        {"JavaScript:alert(1)", V::rejected("出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 javascript://）"), "javascript"},
        {"https:example.com", V::rejected("无效的网页链接地址"), "https"},
        {"http://example.com:99999/", V::rejected("无效的网页链接地址"), "http"},
        {"https://", V::rejected("无效的网页链接地址"), "https"},
        {"https://exa mple.com", V::rejected("无效的链接地址"), "invalid"},
        {"not a url", V::rejected("无效的链接地址"), "invalid"},
        {"", V::rejected("无效的链接地址"), "invalid"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ActionDispatcher::validatedOpenURL(row.text), row.expected) << row.text;
        if (row.loggedScheme) {
            EXPECT_EQ(OpenURLValidation::schemeForLog(row.text), row.loggedScheme) << row.text;
        }
    }

    FenroLog::clearFlightRecorder();
    EXPECT_EQ(run(ActionModel::openURL("ftp://example.com")).isFailed(), true);
    const auto lines = FenroLog::snapshotFlightRecorder(5);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("已拒绝打开非安全链接 scheme=ftp")) << lines.back();

    EXPECT_EQ(run(ActionModel::openURL(" https://example.com ")), Result::submitted());
    EXPECT_EQ(env.openedURLs, std::vector<std::string>{"https://example.com/"});
    env.urlAccepted = false;
    EXPECT_EQ(run(ActionModel::openURL("https://example.com")), Result::failed("系统未接受打开链接的请求"));
}

TEST_F(ActionDispatcherTest, LaunchingAnApplication) {
    EXPECT_EQ(run(ActionModel::launchApp("com.example.editor", "Editor")), Result::submitted());
    env.launchError = "damaged";
    EXPECT_EQ(run(ActionModel::launchApp("com.example.editor", "Editor")), Result::failed("启动 Editor 失败：damaged"));
}

// A spoken "open terminal" names the other desktop's identifier; when nothing is found, the message
// says what this desktop was searched for: the desktop entries the launch lookup tried.
TEST_F(ActionDispatcherTest, ALaunchThatFindsNothingNamesWhatWasLookedForHere) {
    struct English {
        English() { LocalizationManager::shared().setLanguage(AppLanguage::en); }
        ~English() { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    } english;
    morvane::testing::TemporaryDirectory empty;
    const platform::ApplicationLaunchLookup lookup{.table = platform::ApplicationIdentityTable::shared(),
                                                   .installed = {},
                                                   .folders = {.mimeappsLists = {empty / "mimeapps.list"}, .applicationDirectories = {empty.path()}},
                                                   .desktops = {}};
    env.installedAt.reset();
    env.lookedFor = [&](const std::string& identifier) { return lookup.candidates(identifier); };
    const VoiceCommandParser parser([](const std::map<std::string, std::string>&) {
        return VoiceApplicationCatalog({}, VoiceCommandParser::defaultAppAliases(), {}, nullptr);
    });
    const auto spoken = parser.parse("open terminal", std::nullopt, {});
    ASSERT_TRUE(spoken);
    const auto result = run(spoken->action);
    ASSERT_TRUE(result.errorMessage());
    const auto shown = EngineFailureTexts::presented(*result.errorMessage());
    const auto entries = lookup.candidates("com.apple.Terminal");
    ASSERT_GE(entries.size(), 2u);
    EXPECT_TRUE(shown.starts_with("Application " + L10n::tr("voice.app.terminal") + " (" + entries[0] + ", " + entries[1] + ", ")) << shown;
    EXPECT_TRUE(shown.ends_with(entries.back() + ") was not found")) << shown;
    EXPECT_NE(shown.find("xterm"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("com.apple.Terminal"), std::string::npos) << shown;

    // An identifier the desktop has no other name for is what was looked for.
    env.lookedFor = nullptr;
    EXPECT_EQ(EngineFailureTexts::presented(*run(ActionModel::launchApp("org.example.Gone", "Gone")).errorMessage()),
              "Application Gone (org.example.Gone) was not found");
}

TEST_F(ActionDispatcherTest, HooksOfTheApplicationState) {
    // Without the switcher hook the environment's system command stands in, with no process id
    // for the all-windows switcher and the expected one for the same-application switcher.
    env.frontmost = 999; // not the expected process: the switcher is not target-checked
    EXPECT_EQ(run(ActionModel::system(SystemActionType::showWindowSwitcher), {}, 7), Result::completed());
    EXPECT_EQ(run(ActionModel::system(SystemActionType::showSameAppWindowSwitcher), {}, 7), Result::completed());
    EXPECT_EQ(env.systemPIDs, (std::vector<std::optional<ProcessID>>{std::nullopt, 7}));

    std::vector<std::pair<WindowSwitcherScope, std::optional<ProcessID>>> switcherCalls;
    dispatcher->onWindowSwitcherTriggered = [&](WindowSwitcherScope scope, std::optional<ProcessID> pid) {
        switcherCalls.emplace_back(scope, pid);
        return Result::submitted();
    };
    EXPECT_EQ(run(ActionModel::system(SystemActionType::showSameAppWindowSwitcher), {}, 7), Result::submitted());
    ASSERT_EQ(switcherCalls.size(), 1u);
    EXPECT_EQ(switcherCalls[0], std::make_pair(WindowSwitcherScope::activeAppWindows, std::optional<ProcessID>(7)));

    std::vector<std::string> prompts;
    dispatcher->onAIActionTriggered = [&](AIActionType, const std::optional<std::string>& prompt, const Rect&,
                                          const std::vector<Point>& points) {
        prompts.push_back(prompt.value_or("-") + " " + std::to_string(points.size()));
    };
    EXPECT_EQ(run(ActionModel::ai(AIActionType::customPrompt, "explain"), {{1, 2}}), Result::submitted());
    EXPECT_EQ(run(ActionModel::ai(AIActionType::circleToSearch)), Result::cancelled());
    EXPECT_EQ(prompts, std::vector<std::string>{"explain 1"});
}

TEST_F(ActionDispatcherTest, CommandWRedirect) {
    const ShortcutAction commandW{{KeyModifier::command}, 13, "w"};
    env.redirect = true;
    EXPECT_EQ(run(ActionModel::shortcut(commandW), {{40, 50}}), Result::completed());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"cancelFocusRecovery", "window closeWindow"}));
    EXPECT_EQ(env.windowPoints.back(), (Point{40, 50}));

    env.calls.clear();
    env.redirect = false;
    EXPECT_EQ(run(ActionModel::shortcut({{KeyModifier::command, KeyModifier::command}, 13, "w"}), {{40, 50}}),
              Result::submitted());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"cancelFocusRecovery", "focusHovered", "key 13"}));

    // No point and no window: the plain chord. Command-shift-W: the plain chord.
    for (const ShortcutAction& chord : {commandW, ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 13, "w"}}) {
        env.calls.clear();
        env.redirect = true;
        EXPECT_EQ(run(ActionModel::shortcut(chord), chord.modifiers.size() == 1 ? std::vector<Point>{} : std::vector<Point>{{1, 1}}),
                  Result::submitted());
        EXPECT_EQ(env.calls, (std::vector<std::string>{"cancelFocusRecovery", "key 13"}));
    }
}

TEST_F(ActionDispatcherTest, TargetChecks) {
    const Result changed = Result::failed(L10n::tr("action.target.changed"));
    env.frontmost = 100;
    for (ProcessID pid : {0, -4, 55}) {
        EXPECT_EQ(run(ActionModel::shortcut({{}, 0, "a"}), {}, pid), changed) << pid;
    }
    EXPECT_TRUE(env.calls.empty()); // refused before the focus recovery was cancelled or anything was claimed
    EXPECT_EQ(run(ActionModel::shortcut({{}, 0, "a"}), {}, 100), Result::submitted());

    // The target leaves between the main-thread checks and the background work.
    auto request = ActionExecutionRequest::make();
    request->bind();
    std::vector<Result> results;
    dispatcher->executeEntry(ActionModel::typeText("hi"), {}, 100, request,
                             ActionCompletion::make([&](const Result& r) { results.push_back(r); }), {});
    env.frontmost = 200;
    drain();
    EXPECT_EQ(results, std::vector<Result>{changed});
}

TEST_F(ActionDispatcherTest, WhereWorkRuns) {
    // quit runs on the main thread, also when reached through a semantic action
    EXPECT_EQ(run(ActionModel::semantic(SemanticActionType::quitApp)), Result::completed());
    EXPECT_EQ(env.calls.back(), "system quitActiveApp");
    EXPECT_EQ(run(ActionModel::semantic(SemanticActionType::closeWindow)), Result::completed());
    EXPECT_EQ(env.calls.back(), "window closeWindow");

    auto request = ActionExecutionRequest::make();
    request->bind();
    std::vector<Result> results;
    auto completion = ActionCompletion::make([&](const Result& r) { results.push_back(r); });
    dispatcher->executeEntry(ActionModel::system(SystemActionType::volumeUp), {}, std::nullopt, request, completion, {});
    EXPECT_EQ(env.volume.size(), 1u);
    EXPECT_TRUE(env.background.empty());
    drain();
    EXPECT_EQ(results, std::vector<Result>{Result::completed()});
}

TEST_F(ActionDispatcherTest, ARequestRunTwiceDeliversToBothSubmitters) {
    auto request = ActionExecutionRequest::make();
    request->bind();
    std::vector<Result> first, second;
    dispatcher->executeEntry(ActionModel::typeText("hi"), {}, std::nullopt, request,
                             ActionCompletion::make([&](const Result& r) { first.push_back(r); }), {});
    dispatcher->executeEntry(ActionModel::typeText("hi"), {}, std::nullopt, request,
                             ActionCompletion::make([&](const Result& r) { second.push_back(r); }), {});
    drain();
    EXPECT_EQ(first, std::vector<Result>{Result::submitted()});
    EXPECT_EQ(second, std::vector<Result>{Result::cancelled()});
    EXPECT_EQ(std::count(env.calls.begin(), env.calls.end(), "text hi"), 1);

    // Through the dispatch entry: a used request is refused with a delivery, not silently.
    std::vector<Result> third;
    auto returned = dispatcher->dispatchWithOutcome(ActionModel::typeText("hi"), {}, {}, std::nullopt, request,
                                                    [&](const Result& r) { third.push_back(r); });
    EXPECT_EQ(returned, request);
    drain();
    EXPECT_EQ(third, std::vector<Result>{Result::cancelled()});
}

TEST_F(ActionDispatcherTest, DispatchReportsFailuresWithoutTheirPayloads) {
    std::vector<platform::Notification> posted;
    notifications.addObserver(std::string(ActionDispatcher::failureNotification), std::nullopt,
                              [&](const platform::Notification& n) { posted.push_back(n); });
    FenroLog::clearFlightRecorder();

    env.shell = {"secret-output\n", 3, std::nullopt};
    const ActionModel secret = ActionModel::shellScript("curl -H 'token: hunter2' x");
    dispatcher->dispatch(secret, {}, {});
    drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*posted[0].value<std::string>("error"), "脚本失败(3): secret-output");
    EXPECT_EQ(*posted[0].value<bool>("indeterminate"), false);
    EXPECT_EQ(*posted[0].value<std::string>("action"), secret.displayName()); // the user sees it all
    const auto lines = FenroLog::snapshotFlightRecorder(10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("hunter2"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("secret-output"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("动作失败 action=shellScript(length=26) error=(length="), std::string::npos) << lines[0];

    // Successes are neither logged nor posted; dispatchWithResult hands over only messages.
    env.shell = {"", 0, std::nullopt};
    dispatcher->dispatch(ActionModel::shellScript("true"), {}, {});
    std::vector<std::optional<std::string>> messages;
    dispatcher->dispatchWithResult(ActionModel::none(), {}, {}, [&](const std::optional<std::string>& m) { messages.push_back(m); });
    dispatcher->dispatchWithResult(ActionModel::typeText(""), {}, {}, [&](const std::optional<std::string>& m) { messages.push_back(m); });
    drain();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(FenroLog::snapshotFlightRecorder(10).size(), 1u);
    EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{"未配置动作", std::nullopt}));
}

} // namespace
} // namespace morvane
