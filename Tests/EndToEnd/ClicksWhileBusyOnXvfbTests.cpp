// Trigger clicks that the real fenro swallows and hands back, made while its main thread is kept
// busy (FENRO_TEST_BUSY_MAIN_THREAD: a SIGUSR2 with a value of N ms keeps it busy that long) and
// made faster than the hand-back's hold: every click reaches the client, in the order made.
#include "Support/ChildProcess.hpp"
#include "FenroOnXvfbFixture.hpp"

#include <csignal>

namespace morvane {
namespace {

using namespace onxvfb;

class ClicksWhileBusyOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        FenroOnXvfbTest::SetUp();
        if (HasFatalFailure()) return;
        fenroEnvironment_["FENRO_TEST_BUSY_MAIN_THREAD"] = "1";
        startFenro([](AppConfig&) {});
    }
    // Keeps the program's main thread busy for `ms` and waits until it is.
    void keepMainThreadBusy(int ms) {
        ASSERT_EQ(testing::queueSignalToProgram(fenro_->pid(), SIGUSR2, ms), 0);
        const std::string said = "the main thread is kept busy for " + std::to_string(ms) + " ms";
        ASSERT_TRUE(testing::eventually([&] { return occurrences(said) > busySeen_[ms]; }, 3s)) << fenro_->log();
        ++busySeen_[ms];
    }
    std::size_t occurrences(const std::string& text) const {
        const auto log = fenro_->log();
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    // The x of each press and each release the client received, in order, from line `from` on.
    std::vector<std::pair<bool, int>> clientButtons(std::size_t from) const {
        std::vector<std::pair<bool, int>> out;
        const auto lines = buttonLines(client_, rightButton);
        for (std::size_t i = from; i < lines.size(); ++i) {
            const auto at = lines[i].find(" x=");
            out.emplace_back(lines[i].starts_with("button press "), at == std::string::npos ? -1 : std::atoi(lines[i].c_str() + at + 3));
        }
        return out;
    }
    // Right clicks at x, x + step, ...: pressed for `hold`, the next `gap` after the release.
    void clicks(int count, int x, int step, std::chrono::microseconds hold, std::chrono::microseconds gap) {
        for (int i = 0; i < count; ++i) {
            session_->moveTo(x + step * i, 300);
            session_->button(rightButton, true);
            session_->sync();
            std::this_thread::sleep_for(hold);
            session_->button(rightButton, false);
            session_->sync();
            std::this_thread::sleep_for(gap);
        }
    }
    // Waits for `count` clicks after line `from` and says what came, in order.
    std::vector<std::pair<bool, int>> waitForClicks(std::size_t from, int count, std::chrono::milliseconds within) const {
        (void)testing::eventually([&] { return clientButtons(from).size() >= 2u * count; }, within);
        std::this_thread::sleep_for(200ms); // and no more
        return clientButtons(from);
    }

    std::map<int, std::size_t> busySeen_;
};

TEST_F(ClicksWhileBusyOnXvfbTest, ClicksMadeWhileTheMainThreadIsBusyAllReachTheClientInOrder) {
    // The longest first, with the session's first clicks among them.
    for (const int busy : {3000, 1000, 2000}) {
        SCOPED_TRACE("main thread busy for " + std::to_string(busy) + " ms");
        const auto before = buttonLines(client_, rightButton).size();
        keepMainThreadBusy(busy);
        // Ten clicks, 6 px apart, all inside the busy time.
        clicks(10, 250, 6, 20ms, 50ms);
        const auto came = waitForClicks(before, 10, std::chrono::milliseconds(busy) + 3s * testing::slowBuildFactor);
        // The client tells places in its window: the first click's is 250 on the screen.
        const int origin = came.empty() ? 0 : came.front().second;
        std::vector<std::pair<bool, int>> expected;
        for (int i = 0; i < 10; ++i) {
            expected.emplace_back(true, origin + 6 * i);
            expected.emplace_back(false, origin + 6 * i);
        }
        EXPECT_EQ(came, expected)
            << "each click once, pressed and released at its place, in the order made\n"
            << fenro_->log().substr(fenro_->log().size() > 20000 ? fenro_->log().size() - 20000 : 0);
        // The next round starts with the main thread free.
        ASSERT_TRUE(testing::eventually([&] { return occurrences("the main thread is free again") >= busySeen_.size(); }, 5s));
    }
}

// The session's first clicks, made while the main thread is busy, with the person moving on
// elsewhere right after them: each is handed back as it is made, as later ones are, and none is
// left behind the others to be given up once the pointer has gone.
TEST_F(ClicksWhileBusyOnXvfbTest, TheSessionsFirstClicksWhileTheMainThreadIsBusyAllReachTheClient) {
    const auto before = buttonLines(client_, rightButton).size();
    keepMainThreadBusy(1500);
    clicks(10, 250, 6, 20ms, 50ms);
    for (int i = 0; i < 100; ++i) {
        session_->moveTo(600 + (i % 20) * 10, 500);
        session_->sync();
        std::this_thread::sleep_for(10ms);
    }
    const auto came = waitForClicks(before, 10, 3s * testing::slowBuildFactor);
    const int origin = came.empty() ? 0 : came.front().second;
    std::vector<std::pair<bool, int>> expected;
    for (int i = 0; i < 10; ++i) {
        expected.emplace_back(true, origin + 6 * i);
        expected.emplace_back(false, origin + 6 * i);
    }
    EXPECT_EQ(came, expected) << "each click once, pressed and released at its place, in the order made\n"
                              << fenro_->log().substr(fenro_->log().size() > 20000 ? fenro_->log().size() - 20000 : 0);
}

TEST_F(ClicksWhileBusyOnXvfbTest, ClicksFasterThanTheHoldAllReachTheClient) {
    // Ten right clicks 6 ms apart, at one place, three rounds: each click is handed back, though
    // the next press comes while the hand-back of the one before still holds its button.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto before = buttonLines(client_, rightButton).size();
        clicks(10, 320, 0, 3ms, 3ms);
        const auto came = waitForClicks(before, 10, 3s * testing::slowBuildFactor);
        std::size_t presses = 0, releases = 0;
        for (const auto& [press, x] : came) (press ? presses : releases) += 1;
        EXPECT_EQ(presses, 10u) << fenro_->log().substr(fenro_->log().size() > 20000 ? fenro_->log().size() - 20000 : 0);
        EXPECT_EQ(releases, 10u);
        std::this_thread::sleep_for(600ms);
    }
}

} // namespace
} // namespace morvane
