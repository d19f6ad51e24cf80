// The real fenro on Xvfb with its answer panel, an AI prompt run by a stroke and an endpoint on
// 127.0.0.1 that streams a 1 MB answer in markdown, one short token an event, some 8,000 a
// second: throughout, the program's main loop runs what it is given within 50 ms, the keys the
// person types into their own window reach it, and no key stays down at the server; a SIGTERM
// while the answer still streams ends the program at once.
#include "FenroOnXvfbFixture.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Support/LocalHttpServer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace morvane {
namespace {

using namespace onxvfb;
using testing::LocalHttpServer;

constexpr std::size_t answerBytes = 1 << 20;

std::string streamEvent(const std::string& content) {
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

// Asks the program's main loop for a piece of work every 20 ms (the test hook's SIGUSR2 of 1 ms,
// which the loop runs after whatever it was given before) and times each until the program's
// log says it ran.
class MainLoopProbe {
public:
    explicit MainLoopProbe(const testing::FenroProcess& fenro) : fenro_(fenro) {
        seen_ = count();
        thread_ = std::thread([this] { run(); });
        floor_ = std::thread([this] { measureFloor(); });
    }
    ~MainLoopProbe() { stop(); }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (floor_.joinable()) floor_.join();
    }
    // The slowest answer so far, and how many asks got none within 10 s.
    double slowestMs() const { return slowest_.load(); }
    // The longest a bare thread of this process waited beyond a 1 ms sleep meanwhile: what the
    // machine itself held any thread back, which an answer's time includes whatever the program does.
    double machineStallMs() const { return stall_.load(); }
    int unanswered() const { return unanswered_.load(); }
    int answered() const { return answered_.load(); }

private:
    std::size_t count() const {
        const auto log = fenro_.log();
        std::size_t n = 0;
        for (auto at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++n;
        return n;
    }
    void run() {
        while (!stopping_) {
            const auto asked = std::chrono::steady_clock::now();
            if (testing::queueSignalToProgram(fenro_.pid(), SIGUSR2, 1) != 0) return;
            bool answered = false;
            while (!answered && std::chrono::steady_clock::now() - asked < 10s) {
                answered = count() > seen_;
                if (!answered) std::this_thread::sleep_for(1ms);
            }
            if (answered) {
                ++seen_;
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
                slowest_.store(std::max(slowest_.load(), ms));
                ++answered_;
            } else {
                ++unanswered_;
                seen_ = count();
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    void measureFloor() {
        while (!stopping_) {
            const auto before = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(1ms);
            const double late = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count() - 1.0;
            stall_.store(std::max(stall_.load(), late));
        }
    }
    static constexpr const char* said = "the main thread is kept busy for 1 ms";
    const testing::FenroProcess& fenro_;
    std::size_t seen_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<double> slowest_{0}, stall_{0};
    std::atomic<int> unanswered_{0}, answered_{0};
    std::thread thread_, floor_;
};

class AIAnswerStreamOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 100, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        server_ = std::make_unique<LocalHttpServer>(
            [this](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
                connection.write(LocalHttpServer::eventStreamHead());
                static const char* const pieces[] = {"The ", "**key** ", "is ", "`Ctrl+C` ", "and ", "[more](https://example.com) ", "here", ".\n"};
                std::string batch;
                for (std::size_t i = 0; sent_ < answerSize() && !connection.stopping(); ++i) {
                    const std::string piece = pieces[i % std::size(pieces)];
                    batch += streamEvent(piece);
                    sent_ += piece.size();
                    if (i % 64 == 63) {
                        if (!connection.write(batch)) return;
                        batch.clear();
                        // About 8,000 tokens a second: the megabyte takes some 16 s.
                        std::this_thread::sleep_for(8ms);
                    }
                }
                if (!connection.write(batch)) return;
                sentAll_ = true;
                // The answer goes on (no end of it yet) until the program goes away.
                (void)connection.waitForPeerClose(120 * testing::slowBuildFactor);
            },
            2, 240 * testing::slowBuildFactor);
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("D", ActionModel::ai(AIActionType::customPrompt, std::string("Explain")))};
        config.profiles = {global};
        config.ai.isEnabled = true;
        config.ai.hasAcknowledgedDataTransfer = true;
        config.ai.endpoint = server_->url("/v1");
        config.ai.modelName = "stand-in-model";
        fenroEnvironment_["FENRO_TEST_BUSY_MAIN_THREAD"] = "1";
        ASSERT_NO_FATAL_FAILURE(startFenro(config, {}, "xcb"));
    }
    void TearDown() override {
        fenro_.reset();
        if (server_) server_->stop();
    }
    virtual std::size_t answerSize() const { return answerBytes; }
    void typeInto(const std::vector<unsigned>& keysyms) {
        for (const unsigned keysym : keysyms) {
            const auto code = session_->keycodeOf(keysym);
            ASSERT_TRUE(code);
            session_->key(*code, true);
            session_->sync();
            std::this_thread::sleep_for(15ms);
            session_->key(*code, false);
            session_->sync();
            std::this_thread::sleep_for(15ms);
        }
    }
    // The program's managed window of that title.
    std::optional<xcb_window_t> windowTitled(const std::string& title) {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::optional<xcb_window_t> found;
        if (!list) return found;
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        const int n = xcb_get_property_value_length(list) / 4;
        for (int i = 0; i < n && !found; ++i) {
            auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, ids[i], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr);
            if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)), std::size_t(xcb_get_property_value_length(name))) == title)
                found = ids[i];
            free(name);
        }
        free(list);
        return found;
    }
    std::size_t keyPresses(unsigned keysym) {
        std::size_t n = 0;
        char sym[32];
        std::snprintf(sym, sizeof sym, " sym=0x%x ", keysym);
        for (const auto& line : X11TestSession::linesStartingWith(client_, "key press ")) n += line.find(sym) != std::string::npos;
        return n;
    }

    std::unique_ptr<LocalHttpServer> server_;
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> sentAll_{false};
};

TEST_F(AIAnswerStreamOnXvfbTest, AMegabyteAnswerStreamsWhileTheMainLoopAnswersKeysGoOnAndSigtermEndsTheProgram) {
    stroke(300, 250, 0, 140);
    ASSERT_TRUE(testing::eventually([&] { return server_->requests().size() == 1; }, 10s * testing::slowBuildFactor))
        << "the stroke sends the prompt\n" << fenro_->log();
    std::optional<xcb_window_t> panel;
    ASSERT_TRUE(testing::eventually([&] { return (panel = windowTitled(L10n::tr("ai.hud.custom.title"))).has_value(); }, 10s * testing::slowBuildFactor))
        << "the answer panel is shown\n" << fenro_->log();
    MainLoopProbe probe(*fenro_);

    // A third of the way, the person goes back to their own window and types there.
    ASSERT_TRUE(testing::eventually([&] { return sent_.load() > answerBytes / 3; }, 60s * testing::slowBuildFactor));
    click(130, 500, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 5s * testing::slowBuildFactor))
        << "a click gives the editor the focus";
    ASSERT_NO_FATAL_FAILURE(typeInto({0x61, 0x62, 0x63}));
    EXPECT_TRUE(testing::eventually([&] { return keyPresses(0x61) == 1 && keyPresses(0x62) == 1 && keyPresses(0x63) == 1; },
                                    3s * testing::slowBuildFactor))
        << "the three keys reach the editor\n" << allLines(client_);
    const bool midway = sent_.load() < answerBytes;

    ASSERT_TRUE(testing::eventually([&] { return sentAll_.load(); }, 120s * testing::slowBuildFactor)) << "the program takes the whole answer";
    // What came last is drawn too.
    std::this_thread::sleep_for(1s);
    probe.stop();
    std::printf("%d asks answered while %zu bytes streamed, the slowest in %.1f ms (a bare thread here was held back %.1f ms at most)\n",
                probe.answered(), sent_.load(), probe.slowestMs(), probe.machineStallMs());
    EXPECT_TRUE(midway) << "the keys were typed while the answer streamed";
    EXPECT_GT(probe.answered(), 10);
    EXPECT_EQ(probe.unanswered(), 0);
    // On a machine loaded past its cores every thread waits its turn now and then and gets a share
    // of a core: the bound is the program's, stretched by the share the machine gives, on top of
    // the longest the machine held a bare thread back meanwhile.
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    const double share = std::max(1.0, load / std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_LT(probe.slowestMs(), 50.0 * testing::slowBuildFactor * share + probe.machineStallMs())
        << "the main loop answers within 50 ms throughout (load " << load << ")";
    EXPECT_TRUE(session_->keysHeld().empty()) << "no key stays down at the server";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(keyPresses(0x61) + keyPresses(0x62) + keyPresses(0x63), 3u) << "and none is typed again\n" << allLines(client_);

    // The answer still streams (the endpoint has not ended it): a SIGTERM ends the program now.
    ASSERT_EQ(::kill(fenro_->pid(), SIGTERM), 0);
    const auto stopped = std::chrono::steady_clock::now();
    const auto status = fenro_->waitForExit(3s * testing::slowBuildFactor);
    EXPECT_TRUE(status) << "SIGTERM ends the program\n" << fenro_->log();
    std::printf("the program ended %.0f ms after SIGTERM\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count());
}

// The panel opens and its first-keys hold begins, then the main thread is kept busy for 4 s
// before the hold could end: the person clicks back into their own window and types there, and
// the keys reach it once the hold's deadline passed, while the main thread is still busy.
class FirstKeysWhileBusyOnXvfbTest : public AIAnswerStreamOnXvfbTest {
protected:
    std::size_t answerSize() const override { return 64; }
};

TEST_F(FirstKeysWhileBusyOnXvfbTest, KeysTypedAsThePanelOpensGoOnByTheHoldsDeadlineWhileTheMainThreadIsBusy) {
    stroke(300, 250, 0, 140);
    // The request goes out once the panel is presented, its hold begun.
    ASSERT_TRUE(testing::eventually([&] { return server_->requests().size() == 1; }, 10s * testing::slowBuildFactor)) << fenro_->log();
    ASSERT_EQ(testing::queueSignalToProgram(fenro_->pid(), SIGUSR2, 4000), 0);
    ASSERT_TRUE(fenro_->waitForLog("the main thread is kept busy for 4000 ms", 3s * testing::slowBuildFactor)) << fenro_->log();
    click(130, 500, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the window manager gives the editor the focus";
    ASSERT_NO_FATAL_FAILURE(typeInto({0x61, 0x62, 0x63}));
    EXPECT_TRUE(testing::eventually([&] { return keyPresses(0x61) == 1 && keyPresses(0x62) == 1 && keyPresses(0x63) == 1; }, 3s))
        << "the three keys reach the editor\n" << allLines(client_);
    EXPECT_EQ(fenro_->log().find("the main thread is free again"), std::string::npos) << "while the main thread is still busy";
    ASSERT_TRUE(fenro_->waitForLog("the main thread is free again", 10s * testing::slowBuildFactor));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session_->keysHeld().empty()) << "no key stays down at the server";
    EXPECT_EQ(keyPresses(0x61) + keyPresses(0x62) + keyPresses(0x63), 3u) << allLines(client_);
}

} // namespace
} // namespace morvane
