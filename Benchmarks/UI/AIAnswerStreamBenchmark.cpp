// What one token of a streamed answer costs the main thread in the answer panel: the token taken
// into the answer, the frame that draws it into the transcript, the layout of the document and the
// paint of what the transcript shows, with 1, 100 and 10,000 tokens before it (an answer of about
// 10 bytes, 800 bytes and 80 KB, as models write it: one short token an event, markdown in it).
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneAppTests/AIAnswer/AIAnswerTestSupport.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace morvane;
using namespace morvane::app;

// The tokens of an answer written in the markdown models use, a few bytes each.
std::string tokenAt(std::size_t i) {
    static const char* const pieces[] = {"The ", "**key** ", "is ", "`Ctrl+C` ", "and ", "[more](https://example.com) ", "here", ".\n"};
    return pieces[i % std::size(pieces)];
}

void BM_AIAnswerTokenInThePanel(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    auto& loop = platform::MainLoop::shared();
    platform::NotificationCenter center;
    const AIConfig config = testing::readyAIConfig();
    AIStreamClient::Callback onToken;
    AIAnswerEnvironment environment;
    environment.configuration = {[&] { return config; }, &center, nullptr};
    environment.streamClient.start = [&](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                         AIStreamClient::Callback token, AIStreamClient::Callback, AIStreamClient::Callback) {
        onToken = std::move(token);
        return std::make_shared<AIStreamTask>();
    };
    environment.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    environment.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    environment.after = [](double seconds, std::function<void()> work) { platform::MainLoop::shared().after(seconds, std::move(work)); };
    auto conversation = QtAIResponseHUDWindow::make(nullptr, std::move(environment));
    auto* window = QtAIResponseHUDWindow::of(*conversation);
    window->placement = [](QSizeF size, QRectF) { return QRectF(QPointF(100, 100), size); };
    conversation->present({.title = "T", .content = AIModelContent::text("Q"), .nearRect = {}, .config = config});
    auto& view = window->transcriptView();
    QImage backing(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t sent = 0;
    const bool paints = state.range(1) == 1;
    // One token and its frame: a frame apart, so that each token is drawn on its own (the most a
    // token costs), then laid out and painted as the panel's next paint would.
    auto oneToken = [&] {
        clock->advance(AIAnswerConversation::frameSeconds);
        onToken(tokenAt(sent++));
        loop.runUntilIdle();
        benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        if (paints) view.viewport()->render(&backing);
    };
    while (sent < std::size_t(state.range(0))) oneToken();
    for (auto _ : state) oneToken();
    state.counters["answer_bytes"] = double(conversation->accumulatedText().size());
    conversation.reset();
    loop.reset();
    platform::installClock(nullptr);
}
// 200 tokens measured from each starting length: the answer grows by at most 2 % of the longest.
// The second argument: 1 with the paint of the transcript's view, 0 without.
BENCHMARK(BM_AIAnswerTokenInThePanel)->ArgsProduct({{1, 100, 10000}, {0, 1}})->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
