/*
 * Runs the PulseAudio output against a private server process: levels and mute are set and read
 * back, four threads share one output, and a frozen, stopped, restarted or absent server must not
 * hold a call much beyond its time-out. The fixture's tests share one server and skip where the
 * binary is absent. The test that freezes and stops a server starts its own, so the shared one
 * stays usable. Channel scaling is checked on plain numbers, without a server.
 */
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Pulse/PulseAudioOutput.hpp"
#include "Support/PulseTestServer.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace morvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t normal = 0x10000;

using testing::PulseTestServer;

class PulseAudioOutputTest : public ::testing::Test {
protected:
    // One server for the whole program: starting one per test only costs time.
    static void SetUpTestSuite() {
        if (!PulseTestServer::binary()) return;
        server_ = new PulseTestServer;
        // A server that does not start leaves the pointer null, which SetUp turns into a failure
        // of each test.
        if (!server_->start()) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // Asked first, because an absent binary leaves server_ null too and must skip the test,
        // not fail it.
        if (!PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
        ASSERT_NE(server_, nullptr) << "the private pulseaudio server did not start";
    }
    static PulseTestServer* server_;
};

PulseTestServer* PulseAudioOutputTest::server_ = nullptr;

TEST_F(PulseAudioOutputTest, VolumeAndMuteRoundTripOnTheDefaultSink) {
    PulseAudioOutput output({.server = server_->address(), .timeoutSeconds = 2});
    const struct {
        double set;
        double read;
    } volumes[] = {{0.25, 0.25}, {1.0, 1.0}, {0.0, 0.0}, {0.6, 0.6}, {1.7, 1.0}, {-0.3, 0.0}};
    // Values outside 0 to 1 are accepted and clamped: 1.7 reads as 1.0. The last one, -0.3, leaves
    // the sink at 0.0, which the checks after the loop rely on.
    for (const auto& v : volumes) {
        ASSERT_TRUE(output.setVolume(v.set)) << v.set;
        const auto read = output.volume();
        ASSERT_TRUE(read) << v.set;
        EXPECT_NEAR(*read, v.read, 1.0 / normal) << v.set;
    }
    // Not a number is refused and leaves the level as it was. An unanswered read gives -1, which
    // can't pass for 0.0.
    EXPECT_FALSE(output.setVolume(std::nan("")));
    EXPECT_NEAR(output.volume().value_or(-1), 0.0, 1.0 / normal);

    for (const bool muted : {true, false, true}) {
        ASSERT_TRUE(output.setMuted(muted));
        EXPECT_EQ(output.isMuted(), muted);
    }
    // The mute switch leaves the level alone.
    EXPECT_NEAR(output.volume().value_or(-1), 0.0, 1.0 / normal);
}

TEST_F(PulseAudioOutputTest, CallsFromSeveralThreadsAreAllAnswered) {
    PulseAudioOutput output({.server = server_->address(), .timeoutSeconds = 5});
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Only whether a call was answered counts, not the level: the threads overwrite
                // each other's. A level of 0.0 still counts, since the optional holds a value.
                answered += output.setVolume(0.1 * t) ? 1 : 0;
                answered += output.volume() ? 1 : 0;
                answered += output.setMuted(i % 2 == 0) ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 4 * 15 * 3);
}

TEST(PulseAudioOutputScaling, ChannelsKeepTheirBalanceAndStayWithinTheNormalLevel) {
    // The volume is the mean of the channels, and one factor scales them all. At 1.0 the pair 1
    // and 1/2 has the mean 0.75, so the factor is 4/3: the first channel is capped at normal, the
    // second becomes 43690.67, rounded to 43691. Silent channels have no balance to keep and all
    // take the volume itself.
    const struct {
        std::vector<std::uint32_t> channels;
        double volume;
        std::vector<std::uint32_t> scaled;
    } cases[] = {
        {{normal, normal / 2}, 0.375, {normal / 2, normal / 4}},
        {{normal / 2, normal / 2}, 0.8, {52429, 52429}},
        // The louder channel stops at the normal level.
        {{normal, normal / 2}, 1.0, {normal, 43691}},
        {{0, 0}, 0.5, {normal / 2, normal / 2}},
        {{normal / 4, 0}, 0.0, {0, 0}},
        {{normal, normal}, 3.0, {normal, normal}},
        {{}, 0.5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(PulseAudioOutput::scaledChannels(c.channels, c.volume), c.scaled) << c.volume;
}

TEST_F(PulseAudioOutputTest, AServerThatHangsOrGoesAwayAnswersNothingWithinTheTimeOut) {
    PulseTestServer own;
    ASSERT_TRUE(own.start());
    constexpr double timeout = 0.3;
    PulseAudioOutput output({.server = own.address(), .timeoutSeconds = timeout});
    // Its socket is there before the server answers: on a loaded machine (or under the thread
    // sanitizer) the first answer can take longer than one time-out.
    const auto ready = Clock::now() + std::chrono::seconds(5);
    bool set = false;
    while (!(set = output.setVolume(0.5)) && Clock::now() < ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(set);

    // The extra 0.25 s is room for scheduling on top of the time-out.
    const auto quickly = [&](auto call) {
        const auto started = Clock::now();
        const auto answer = call();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), timeout + 0.25);
        return answer;
    };
    own.freeze(true);
    EXPECT_FALSE(quickly([&] { return output.volume(); }));
    EXPECT_FALSE(quickly([&] { return output.setMuted(true); }));
    own.freeze(false);
    // The same output object recovers after its time-outs, and the level set before the freeze is
    // still there.
    EXPECT_NEAR(output.volume().value_or(-1), 0.5, 1.0 / normal);

    own.stop();
    EXPECT_FALSE(quickly([&] { return output.volume(); }));
    EXPECT_FALSE(quickly([&] { return output.isMuted(); }));
    EXPECT_FALSE(quickly([&] { return output.setVolume(0.2); }));

    // A server that comes back is reached again (once it is ready: a loaded machine may take longer
    // than one time-out to bring it up).
    ASSERT_TRUE(own.start());
    // The output keeps the address it was made with, so the restarted server has to listen at the
    // same one.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool muted = false;
    while (!(muted = output.setMuted(true)) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(muted);
    EXPECT_EQ(output.isMuted(), true);

    // Never reached at all.
    PulseAudioOutput nowhere({.server = "unix:/nonexistent/pulse/native", .timeoutSeconds = timeout});
    EXPECT_FALSE(quickly([&] { return nowhere.volume(); }));
    EXPECT_FALSE(quickly([&] { return nowhere.setMuted(false); }));
}

} // namespace
} // namespace morvane::platform
