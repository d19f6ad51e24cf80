// The AI page's decisions apart from its widgets: presets, the rewrite rule, the status line, the
// newest-probe-wins slot and the local model server's answer.
#include "MorvaneApp/AppState/AISettings/AISettingsPageLogic.hpp"
#include "Support/LocalHttpServer.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

TEST(AIProviderPresetsTest, AStoredAddressIsRecognisedByItsSchemeHostAndForTheLocalServerItsPort) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases{
        {"https://api.deepseek.com/chat/completions", 1},
        {"HTTPS://API.DEEPSEEK.COM:8443/anything", 1},
        {"https://api.openai.com/v1/chat/completions", 2},
        {"http://api.openai.com/v1/chat/completions", std::nullopt},
        {"http://127.0.0.1:11434/v1/chat/completions", 3},
        {"https://localhost:11434", 3},
        {"http://[::1]:11434/api", 3},
        {"http://localhost/v1", std::nullopt},
        {"http://127.0.0.1:8080/v1", std::nullopt},
        {"https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions", 4},
        {"http://dashscope.aliyuncs.com/compatible-mode/v1", std::nullopt},
        {"https://proxy.corp.example/v1", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [endpoint, expected] : cases) EXPECT_EQ(presetIndex(endpoint), expected) << endpoint;
    // Every preset's own address is recognised as itself.
    for (int i = 1; i < aiProviderPresetCount; ++i) EXPECT_EQ(presetIndex(providerPreset(i)->endpoint), i);
    EXPECT_FALSE(providerPreset(0));
    EXPECT_FALSE(providerPreset(5));
}

TEST(AIProviderPresetsTest, OnlyAnAddressOfTheUsersOwnIsConfirmedBeforeItIsOverwritten) {
    using P = PresetChoice;
    const auto openAI = providerPreset(2)->endpoint;
    struct Case {
        int index;
        std::string endpoint, model;
        AIWireProtocol mode;
        PresetChoice expected;
    };
    const std::vector<Case> cases{
        {0, "https://mine.example/v1", "m", AIWireProtocol::chatCompletions, P::custom},
        {9, "", "", AIWireProtocol::chatCompletions, P::custom},
        {2, "  " + openAI + "\n", " gpt-4o ", AIWireProtocol::chatCompletions, P::alreadyApplied},
        {2, openAI, "gpt-4o", AIWireProtocol::responses, P::apply},
        {2, providerPreset(1)->endpoint, "my-own-model", AIWireProtocol::chatCompletions, P::apply},
        {2, "", "", AIWireProtocol::chatCompletions, P::apply},
        {2, "https://proxy.corp.example/v1", "m", AIWireProtocol::chatCompletions, P::confirmFirst},
        {3, "garbage", "", AIWireProtocol::chatCompletions, P::confirmFirst},
    };
    for (const auto& c : cases) EXPECT_EQ(choosePreset(c.index, c.endpoint, c.model, c.mode), c.expected) << c.endpoint;
}

TEST(AISettingsRenderingTest, AFieldIsRewrittenOnlyWhileItStillShowsWhatWasRenderedIntoIt) {
    EXPECT_TRUE(shouldRewriteField("", "https://a", std::nullopt, false));      // first rendering
    EXPECT_TRUE(shouldRewriteField("https://a", "https://b", "https://a", true)); // untouched since
    EXPECT_FALSE(shouldRewriteField("https://typ", "https://b", "https://a", true)); // typing kept
    EXPECT_FALSE(shouldRewriteField("same", "same", "other", true));
}

TEST(AISettingsRenderingTest, TheProxyFieldNeverShowsCredentialsAndKeepsTheDraftsOwn) {
    struct Case {
        const char* field;
        const char* draft;
        const char* address; // what the field stands for
    };
    const Case cases[] = {
        // Typed credentials are taken as typed.
        {"http://ann:s3cret@proxy.test:8080", "http://proxy.test:8080", "http://ann:s3cret@proxy.test:8080"},
        // The field shows the draft's address without them: the draft's credentials are kept.
        {"http://proxy.test:8080", "http://ann:s3cret@proxy.test:8080", "http://ann:s3cret@proxy.test:8080"},
        // Another address: the old credentials do not follow it.
        {"http://other.test:8080", "http://ann:s3cret@proxy.test:8080", "http://other.test:8080"},
        {"", "http://ann:s3cret@proxy.test:8080", ""},
        {"http://proxy.test:8080", "http://proxy.test:8080", "http://proxy.test:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(proxyURLFromField(c.field, c.draft), c.address);
        EXPECT_EQ(proxyFieldText(c.address).find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(proxyFieldText("socks5://ann:s3cret@127.0.0.1:1080"), "socks5://127.0.0.1:1080");
}

TEST(AISettingsRenderingTest, TheStatusLinePicksTheFirstMatchingRow) {
    using T = AIStatusTone;
    struct Case {
        std::string name;
        AIStatusLineInputs in;
        std::optional<std::string> key;
        T tone;
    };
    auto with = [](auto change) {
        AIStatusLineInputs in;
        change(in);
        return in;
    };
    const std::vector<Case> cases{
        {"ready", {}, "ai.status.test_ready", T::secondary},
        {"reload wins", with([](auto& i) { i.reloadInFlight = i.busy = true; }), "ai.status.reloading", T::secondary},
        {"busy over a failure", with([](auto& i) { i.busy = i.failedFlagWrite = true; }), "settings.save.working", T::secondary},
        {"awaiting save", with([](auto& i) { i.awaitingSave = true; }), "settings.save.working", T::secondary},
        {"consent review", with([](auto& i) { i.failedFlagWrite = i.consentNeedsReview = true; }), "ai.status.consent_changed", T::red},
        {"paused failed", with([](auto& i) { i.failedFlagWrite = i.runtimePaused = true; }), "ai.status.runtime_paused", T::red},
        {"toggle failed", with([](auto& i) { i.failedFlagWrite = true; }), "ai.status.toggle_save_failed", T::red},
        {"paused", with([](auto& i) { i.runtimePaused = true; }), "ai.status.runtime_paused", T::orange},
        {"key unavailable", with([](auto& i) { i.credentialUnavailable = i.fieldDraft = true; }), "ai.status.credential_unavailable", T::orange},
        {"draft", with([](auto& i) { i.fieldDraft = true; }), "ai.status.draft_pending", T::secondary},
        {"probe keeps its text", with([](auto& i) { i.fieldDraft = i.probePending = true; }), std::nullopt, T::secondary},
        {"reload failed", with([](auto& i) { i.fieldError = AIConfigurationSaveResult::conflict, i.failedReload = true; }),
         "ai.status.reload_failed", T::red},
        {"conflict", with([](auto& i) { i.fieldError = AIConfigurationSaveResult::conflict; }), "ai.status.conflict", T::red},
        {"credential", with([](auto& i) { i.fieldError = AIConfigurationSaveResult::credentialUnavailable; }),
         "ai.status.credential_save_failed", T::red},
        {"other", with([](auto& i) { i.fieldError = AIConfigurationSaveResult::persistenceFailed; }), "ai.status.config_save_failed", T::red},
    };
    for (const auto& c : cases) {
        const auto line = statusLine(c.in);
        EXPECT_EQ(line.key, c.key) << c.name;
        EXPECT_EQ(line.tone, c.tone) << c.name;
    }
    // An unreadable stored key shows "Reload saved" without any edit.
    EXPECT_TRUE(recoveryButtons(with([](auto& i) { i.credentialUnavailable = true; })).reloadVisible);
    EXPECT_FALSE(recoveryButtons({}).reloadVisible);
    EXPECT_TRUE(recoveryButtons(with([](auto& i) { i.busy = true; })).retryVisible);
}

// A probe the test answers by hand.
struct HeldProbe {
    std::vector<std::function<void(ProbeResult)>> answers;
    int abandoned = 0;
    ProbeStart start() {
        return [this](std::function<void(ProbeResult)> done) -> std::function<void()> {
            answers.push_back(std::move(done));
            return [this] { ++abandoned; };
        };
    }
};

TEST(LatestRequestTest, TheNewestProbeWinsAndACancelledOneAnswersNothing) {
    HeldProbe probe;
    LatestRequest request;
    std::vector<std::string> delivered;
    int stale = 0;
    bool fresh = true;
    auto run = [&] {
        request.start(
            probe.start(), [&] { return fresh; }, [&] { ++stale; }, [&](ProbeResult r) { delivered.push_back(r.value_or("error:" + r.error())); });
    };
    run();
    run(); // supersedes the first
    EXPECT_EQ(probe.abandoned, 1);
    EXPECT_TRUE(request.isActive());
    probe.answers[0]("old");
    EXPECT_TRUE(delivered.empty());
    probe.answers[1]("new");
    EXPECT_EQ(delivered, std::vector<std::string>{"new"});
    EXPECT_FALSE(request.isActive());

    // A current answer whose inputs changed meanwhile goes to the stale action.
    run();
    fresh = false;
    probe.answers[2](std::unexpected(std::string("x")));
    EXPECT_EQ(stale, 1);

    run();
    request.cancel();
    EXPECT_FALSE(request.isActive());
    probe.answers[3]("late");
    EXPECT_EQ(delivered.size(), 1u);

    // A probe that answers while it starts.
    request.start([](std::function<void(ProbeResult)> done) -> std::function<void()> {
        done("at once");
        return [] {};
    }, [] { return true; }, [] {}, [&](ProbeResult r) { delivered.push_back(*r); });
    EXPECT_EQ(delivered.back(), "at once");
    EXPECT_FALSE(request.isActive());
}

TEST(LocalModelProbeTest, TheFirstNonBlankNameOfATagsAnswerIsTheModel) {
    struct Case {
        long status;
        std::string body;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {200, R"({"models":[{"name":"llama3.2:latest"},{"name":"qwen"}]})", "llama3.2:latest"},
        {200, R"({"models":[{"name":"   "},{"model":"x"},{"name":7},{"name":" mistral "}]})", " mistral "},
        {200, R"({"models":[]})", std::nullopt},
        {200, R"([{"name":"a"}])", std::nullopt},
        {200, "not json", std::nullopt},
        {200, R"({"models":{"name":"a"}})", std::nullopt},
        {404, R"({"models":[{"name":"a"}]})", std::nullopt},
        {500, "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(firstLocalModelName(c.status, c.body), c.expected) << c.body;
}

class LocalModelServerTest : public morvane::testing::VirtualTimeTest {};

TEST_F(LocalModelServerTest, TheProbeAsksTheLoopbackServerForItsTagsAndNamesTheFirstModel) {
    using morvane::testing::LocalHttpServer;
    LocalHttpServer server([](const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) {
        const bool tags = request.method == "GET" && request.target == "/api/tags";
        const std::string body = R"({"models":[{"name":"llama3.2"}]})";
        connection.write(LocalHttpServer::responseHead(tags ? 200 : 404, {{"Content-Type", "application/json"}}, body.size()) + body);
    });
    std::optional<ProbeResult> answer;
    auto abandon = localModelProbe(server.port())([&](ProbeResult r) { answer = std::move(r); });
    ASSERT_TRUE(loop().runUntil([&] { return answer.has_value(); }, 10));
    EXPECT_EQ(answer->value_or(""), "llama3.2");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].body, "");
    server.stop();

    // Nothing listening: a failure, well inside the time limit.
    answer.reset();
    auto refused = localModelProbe(server.port())([&](ProbeResult r) { answer = std::move(r); });
    ASSERT_TRUE(loop().runUntil([&] { return answer.has_value(); }, 10));
    EXPECT_FALSE(answer->has_value());
}

TEST(BlockingSettingTest, TheCardIsSentToTheFirstSettingThatKeepsAIFromWorking) {
    AIConfig config;
    EXPECT_EQ(firstBlockingSetting(config).anchor, "ai.assistants");
    config.isEnabled = true;
    EXPECT_EQ(firstBlockingSetting(config).anchor, "ai.dataTransfer");
    config.hasAcknowledgedDataTransfer = true;
    config.endpoint = "https://ai.example.test/v1";
    config.modelName = "m";
    EXPECT_EQ(firstBlockingSetting(config).anchor, "ai.apiKey");
    config.apiKey = "k";
    EXPECT_EQ(firstBlockingSetting(config).anchor, "ai.endpoint");
}

} // namespace
} // namespace morvane::app::testing
