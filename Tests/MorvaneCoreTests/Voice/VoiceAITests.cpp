/*
 * Checks the parts of voice control that ask an AI: matching a misheard wake word, turning free
 * speech into an action, and limiting how long either may take. The fixture runs a local server
 * with one fixed answer, behind a consent gate that tests switch on and off. Answers arrive
 * through callbacks on the shared main loop, so tests pump it with await() and then read the
 * server's record to see what was sent. The tests of answer parsing need no server, and the time
 * limit runs on a virtual clock.
 */
#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Voice/AIVoiceIntentResolver.hpp"
#include "MorvaneCore/Voice/VoiceAIRequest.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Voice/WakeWordMatcher.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/LocalHttpServer.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

namespace morvane {
namespace {

using testing::LocalHttpServer;
using W = WindowActionType;
using S = SystemActionType;

// Builds one server-sent event: a `data:` line with JSON, closed by a blank line. The braces
// around `choice` make a list of one, and the finish reason is left out when empty.
std::string sse(const std::string& content, const std::string& finish = "") {
    nlohmann::json choice{{"delta", {{"content", content}}}};
    if (!finish.empty()) choice["finish_reason"] = finish;
    return "data: " + nlohmann::json{{"choices", {choice}}}.dump() + "\r\n\r\n";
}

// An AI endpoint of the test's own that answers every request with `answer`, and the consent
// gate with voice AI on.
class VoiceAITest : public ::testing::Test {
protected:
    // The loop is shared by the process, so it is cleared before and after a test to keep
    // callbacks from crossing into another one.
    void SetUp() override { platform::MainLoop::shared().reset(); }
    void TearDown() override { platform::MainLoop::shared().reset(); }

    // Has to be called before the gate, the service or requests() is used, since it creates what
    // they need. The order inside matters too: the address comes from the running server, and
    // settings() copies `ai_`, so both must be ready before the gate is made.
    void serve(std::string answer, double delaySeconds = 0) {
        server_ = std::make_unique<LocalHttpServer>([answer, delaySeconds](const LocalHttpServer::Request&, LocalHttpServer::Connection& c) {
            // The delay is spent in the server's handler, which gives a test time to change
            // consent while the request is under way.
            if (delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
            c.write(LocalHttpServer::eventStreamHead() + sse(answer, "stop"));
        });
        ai_.isEnabled = true;
        ai_.endpoint = server_->url("/v1/");
        ai_.modelName = "local-model";
        ai_.apiKey = "sk-local";
        ai_.hasAcknowledgedDataTransfer = true;
        // Work the gate hands over is posted to the main loop, so it runs when a test pumps the
        // loop.
        gate_ = std::make_unique<RuntimePrivacy>(settings(true), [](std::function<void()> work) {
            platform::MainLoop::shared().post(std::move(work));
        });
        service_ = std::make_unique<AIService>(AIService::Options{.privacy = gate_.get()});
    }
    // Differs between calls in the voice switch alone, so updating the gate with `settings(false)`
    // withdraws voice AI while the AI itself stays configured and enabled.
    AppConfig settings(bool voiceAI) const {
        AppConfig config;
        config.ai = ai_;
        config.voice.preferLLMIntent = voiceAI;
        return config;
    }
    // The user text and system prompt of each request the endpoint received.
    std::vector<std::pair<std::string, std::string>> requests() const {
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& r : server_->requests()) {
            const auto body = nlohmann::json::parse(r.body);
            std::string system, user;
            // Messages whose role is not `system` are taken as user text, and a later message of
            // the same kind replaces an earlier one. The pair is stored with the user text first.
            for (const auto& m : body["messages"]) (m["role"] == "system" ? system : user) = m["content"].get<std::string>();
            sent.emplace_back(user, system);
        }
        return sent;
    }
    // The outer optional tells whether the callback has run, the inner one what it answered. It is
    // taken by reference because the callback fills it while the loop runs. After 10 s without a
    // callback the result is empty like a refusal, but the failed expectation tells them apart.
    template <typename T>
    std::optional<T> await(std::optional<std::optional<T>>& answer) {
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return answer.has_value(); }, 10));
        return answer.value_or(std::nullopt);
    }

    // The service holds a plain pointer to the gate. Members are destroyed in reverse order, so
    // the service goes before the gate it points to.
    AIConfig ai_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<RuntimePrivacy> gate_;
    std::unique_ptr<AIService> service_;
};

// ---- The wake-word matcher ------------------------------------------------------------------

TEST(WakeWordMatcherTest, AnswersAreReadStrictly) {
    using R = WakeWordMatchResult;
    // An empty expectation means the answer could not be read, which differs from a readable "not
    // detected". `detected` must be a real boolean, so "true" and 1 are refused, while a missing
    // or non-text `command` is read as empty. A plain or json code fence is removed; another fence
    // label, or words before the object, make the answer unreadable.
    const std::vector<std::pair<std::string, std::optional<R>>> cases{
        {R"({"detected": true, "command": "  最小化 \n"})", R{true, "最小化"}},
        {"```json\n{\"detected\": true, \"command\": \"close\"}\n```", R{true, "close"}},
        {"```\n{\"detected\": false, \"command\": \"\"}```", R{false, ""}},
        // Not detected: whatever command came along is dropped.
        {R"({"detected": false, "command": "close"})", R{false, ""}},
        {R"({"detected": true})", R{true, ""}},
        {R"({"detected": true, "command": 5})", R{true, ""}},
        {R"({"detected": "true", "command": "x"})", std::nullopt},
        {R"({"detected": 1, "command": "x"})", std::nullopt},
        {R"({"command": "x"})", std::nullopt},
        {"```python\n{\"detected\": true}\n```", std::nullopt},
        {R"(Sure! {"detected": true, "command": "x"})", std::nullopt},
        {R"({"detected": true}{"detected": false})", std::nullopt},
        {R"({"detected": true, "command": "x")", std::nullopt},
        {R"([{"detected": true}])", std::nullopt},
    };
    for (const auto& [answer, expected] : cases) EXPECT_EQ(WakeWordMatcher::readAnswer(answer), expected) << answer;
}

TEST(WakeWordMatcherTest, TheRequestIsCompactJsonTranscriptFirst) {
    // Pins the exact text: keys in this order, no spaces, quotes and backslashes escaped, Chinese
    // characters left as they are.
    EXPECT_EQ(WakeWordMatcher::requestMessage("say \"hi\" \\ 小风", "小风"), R"({"transcript":"say \"hi\" \\ 小风","wakeWord":"小风"})");
    const std::string& prompt = WakeWordMatcher::systemPrompt();
    // Thirteen line breaks and none at the end make fourteen lines. A change to the prompt's
    // layout has to be matched here.
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 13);
    EXPECT_FALSE(prompt.ends_with("\n"));
    EXPECT_NE(prompt.find("（例如唤醒词为「小风」时，「"), std::string::npos);
    EXPECT_TRUE(prompt.ends_with(R"({"detected": false, "command": ""})"));
}

TEST_F(VoiceAITest, TheMatcherAsksOnlyUnderACurrentVoiceLease) {
    serve(R"({"detected": true, "command": " minimize window "})");
    WakeWordMatcher matcher(*service_, *gate_);
    std::optional<std::optional<WakeWordMatchResult>> answer;
    // Clears the previous answer first, or await() would return it at once. Without a lease
    // argument the matcher is given none.
    const auto ask = [&](const AIConfig& ai, std::optional<RuntimePrivacy::AILease> lease = std::nullopt) {
        answer.reset();
        matcher.fuzzyMatch("fen row minimize window", "Fenro", ai, lease, [&](auto result) { answer = result; });
        return await(answer);
    };
    EXPECT_EQ(ask(ai_), (WakeWordMatchResult{true, "minimize window"}));
    // The one request of this test. The refusals that follow must leave the count at one, which is
    // checked at the end.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].first, R"({"transcript":"fen row minimize window","wakeWord":"Fenro"})");
    EXPECT_EQ(requests()[0].second, WakeWordMatcher::systemPrompt());
    EXPECT_TRUE(matcher.isAvailable(ai_));

    // None of these sends anything.
    AIConfig off = ai_;
    // Each refusal changes a copy, so `ai_` stays equal to what the gate was given.
    off.isEnabled = false;
    EXPECT_EQ(ask(off), std::nullopt);
    AIConfig broken = ai_;
    broken.modelName = "";
    EXPECT_EQ(ask(broken), std::nullopt);
    EXPECT_EQ(ask(ai_, gate_->authorizeAI(ai_, RuntimePrivacy::Purpose::assistant)), std::nullopt) << "a lease for another purpose";
    // Taken while voice AI is on, then kept while it is switched off and on again. The settings
    // end up the same as before, yet the old lease stays invalid.
    const auto stale = gate_->authorizeAI(ai_, RuntimePrivacy::Purpose::voice);
    gate_->update(settings(false));
    EXPECT_FALSE(matcher.isAvailable(ai_));
    EXPECT_EQ(ask(ai_), std::nullopt) << "voice AI switched off";
    gate_->update(settings(true));
    EXPECT_EQ(ask(ai_, stale), std::nullopt) << "a lease of an earlier consent";
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(VoiceAITest, AnAnswerArrivingAfterConsentChangedIsDropped) {
    serve(R"({"detected": true, "command": "close window"})", 0.3);
    WakeWordMatcher matcher(*service_, *gate_);
    std::optional<std::optional<WakeWordMatchResult>> answer;
    matcher.fuzzyMatch("fen row close window", "Fenro", ai_, std::nullopt, [&](auto result) { answer = result; });
    // Waits until the server has the request, so that consent is withdrawn between sending and
    // answering. Doing it earlier would test a request that was never sent.
    platform::MainLoop::shared().runUntil([&] { return !server_->requests().empty(); }, 5);
    gate_->update(settings(false));
    // The callback still has to come, with nothing in it; await() fails if it does not.
    EXPECT_EQ(await(answer), std::nullopt);
}

// ---- The intent resolver --------------------------------------------------------------------

VoiceApplicationCatalog testCatalog() {
    // Terminal is listed here under one identifier while the built-in names know another, which
    // makes that name ambiguous. Quillnote has a single entry and can be found by name or by
    // identifier.
    return VoiceApplicationCatalog({{"org.gnome.Terminal", "Terminal"}, {"org.example.Quillnote", "Quillnote"}},
                                   VoiceCommandParser::defaultAppAliases(), {}, nullptr);
}

TEST(AIVoiceIntentResolverTest, AnswersMapToTheirActions) {
    // A default gate and a service without one are enough, because readAnswer works on the given
    // text and sends nothing.
    RuntimePrivacy gate(AppConfig{});
    AIService service(AIService::Options{});
    const AIVoiceIntentResolver resolver(service, gate, testCatalog);
    // Action names are matched with their case, so `Maximize` is refused. `volumeMute` asks for
    // mute to be on, while `toggleVolumeMute` maps to the switching action. A launch needs exactly
    // one matching application, and looking it up by identifier fills in its name as well.
    const std::vector<std::pair<std::string, std::optional<ActionModel>>> cases{
        {R"({"action": "maximize"})", ActionModel::window(W::maximize)},
        {"```json\n{\"action\": \"closeTab\"}\n```", ActionModel::semantic(SemanticActionType::closeTab)},
        {R"({"action": "fullscreen"})", ActionModel::window(W::enterFullScreen)},
        {R"({"action": "volumeMute"})", ActionModel::system(S::volumeMuteOn)},
        {R"({"action": "toggleVolumeMute"})", ActionModel::system(S::volumeMute)},
        {R"({"action": "missionControl"})", ActionModel::system(S::missionControl)},
        {R"({"action": "launchApp", "name": "quillnote"})", ActionModel::launchApp("org.example.Quillnote", "Quillnote")},
        {R"({"action": "launchApp", "bundleId": "org.example.Quillnote"})", ActionModel::launchApp("org.example.Quillnote", "Quillnote")},
        // The built-in name and the running one are two applications.
        {R"({"action": "launchApp", "name": "terminal"})", std::nullopt},
        {R"({"action": "launchApp", "name": "no such program"})", std::nullopt},
        {R"({"action": "none"})", std::nullopt},
        {R"({"action": "Maximize"})", std::nullopt},
        {R"({"action": "reboot"})", std::nullopt},
        {R"({"action": 3})", std::nullopt},
        {R"(OK: {"action": "maximize"})", std::nullopt},
    };
    for (const auto& [answer, expected] : cases) EXPECT_EQ(resolver.readAnswer(answer), expected) << answer;
    const std::string& prompt = AIVoiceIntentResolver::systemPrompt();
    // Thirty line breaks are expected, and one entry is compared with its indentation, so edits to
    // the prompt's layout show up here.
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 30);
    EXPECT_NE(prompt.find("\n    exitFullScreen: {\"action\": \"exitFullScreen\"} (退出全屏，未全屏则保持)\n"), std::string::npos);
}

TEST_F(VoiceAITest, TheResolverSendsTheAnalysedCommandAndNeverARefusedOne) {
    serve(R"({"action": "maximize"})");
    const AIVoiceIntentResolver resolver(*service_, *gate_, testCatalog);
    std::optional<std::optional<ParsedVoiceCommand>> answer;
    // Empties the last answer before asking, so that await() waits for the new one.
    const auto resolve = [&](const std::string& text) {
        answer.reset();
        resolver.resolve(text, ai_, std::nullopt, [&](auto result) { answer = result; });
        return await(answer);
    };
    // Courtesy and the earlier clause are not sent; the command keeps what was said.
    const auto command = resolve("你好，请帮我把窗口弄大一点");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->action, ActionModel::window(W::maximize));
    EXPECT_EQ(command->rawText, "你好，请帮我把窗口弄大一点");
    // The cleaned text equals what was said, not the shorter text sent to the AI, which is checked
    // below.
    EXPECT_EQ(command->cleanedText, command->rawText);
    EXPECT_EQ(command->description, ActionModel::window(W::maximize).displayName());
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].first, "窗口弄大一点");
    EXPECT_EQ(requests()[0].second, AIVoiceIntentResolver::systemPrompt());

    // A negation in each language, a question and a choice between two actions. Each must answer
    // empty without a request, so the count stays at one.
    for (const char* refused : {"don't minimize window", "不要关闭窗口", "how do I close the window?", "最小化还是最大化"}) {
        EXPECT_EQ(resolve(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(requests().size(), 1u) << "a refused utterance is never sent";

    // A phrase the parser knows runs as the parser read it, whatever the AI said.
    const auto local = resolve("minimize window");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->action, ActionModel::window(W::minimize));
    EXPECT_TRUE(resolver.isAIRuleResolverAvailable(ai_));
    gate_->update(settings(false));
    EXPECT_FALSE(resolver.isAIRuleResolverAvailable(ai_));
    // Nearly the same wording was resolved above with voice AI on, so the empty answer comes from
    // the withdrawn consent.
    EXPECT_EQ(resolve("把窗口弄大一点"), std::nullopt);
}

// ---- The time limit of the AI calls ---------------------------------------------------------

TEST(VoiceAITimeLimitTest, TheFirstOfAnswerAndLimitWinsAndTheRequestIsCancelled) {
    // With a virtual clock the seconds below pass without real waiting.
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    // Never answers by itself.
    auto request = std::make_shared<AICompletionRequest>();
    // Keeps the completion callback so that the test can answer late, after the limit has already
    // decided.
    std::function<void(std::optional<int>)> pending;
    std::vector<std::optional<int>> answers;
    VoiceAIRequest::withinTimeLimit<int>(
        3.5,
        [&](std::function<void(std::optional<int>)> done) {
            pending = done;
            // When the request ends, this reports an empty result of its own. Coming after the
            // limit's answer, it must not add a second entry.
            request->installContinuation([done](std::optional<std::string>) { done(std::nullopt); });
            return request;
        },
        [&](std::optional<int> a) { answers.push_back(a); });
    // At 3.4 s the limit of 3.5 s has not passed; the next 0.2 s bring the time to 3.6 s, and one
    // empty answer arrives.
    loop.runFor(3.4);
    EXPECT_TRUE(answers.empty());
    loop.runFor(0.2);
    EXPECT_EQ(answers, std::vector<std::optional<int>>{std::nullopt});
    pending(7);
    loop.runFor(1);
    EXPECT_EQ(answers.size(), 1u) << "a late answer is dropped";

    answers.clear();
    VoiceAIRequest::withinTimeLimit<int>(
        4.5, [&](std::function<void(std::optional<int>)> done) {
            // Answers at 1 s, well within 4.5 s, and returns no request, so a null one has to be
            // accepted. Running on to 10 s passes the limit and shows that it adds nothing after
            // the answer.
            loop.after(1, [done] { done(5); });
            return nullptr;
        },
        [&](std::optional<int> a) { answers.push_back(a); });
    loop.runFor(10);
    EXPECT_EQ(answers, std::vector<std::optional<int>>{5});
    // Pending work is dropped while the virtual clock is still installed, since the callbacks
    // refer to variables of this test. The clock is then taken out so that later tests do not run
    // on it.
    loop.reset();
    platform::installClock(nullptr);
}

} // namespace
} // namespace morvane
