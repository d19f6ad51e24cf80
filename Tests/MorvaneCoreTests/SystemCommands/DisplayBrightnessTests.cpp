/*
 * Tests brightness stepping and the DDC/CI exchange beneath it without a monitor. Bench gives the
 * controller an environment made of its own fields: adjust() queues work, drain() runs it, and the
 * test then looks at writes and feedback. The clock moves only when a test changes now, which
 * makes ages and cooldowns exact. The DDC tests check message bytes and reply parsing directly,
 * then run an access object over fake buses.
 */
#include <array>
#include "MorvaneCore/SystemCommands/DisplayBrightnessController.hpp"
#include "MorvaneCore/SystemCommands/NativeDisplayBrightness.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace morvane {
namespace {

// A display whose level lives in the test, with scripted read-backs, on a clock the test moves.
struct Bench {
    double now = 100;
    double level = 0.5;
    std::deque<std::optional<double>> scriptedReads; // taken before `level` when present
    std::vector<double> writes;
    bool accessible = true;
    bool writable = true;
    bool allowed = true;
    bool current = true;
    int reads = 0;
    std::vector<std::function<void()>> scheduled;
    std::vector<std::pair<std::string, DisplayBrightnessController::Outcome>> feedback;
    // Runs at the controller's pause between the first and second read-back, so a test can step in
    // after the write.
    std::function<void()> onConfirmDelay;
    std::shared_ptr<DisplayBrightnessController> controller;
    BrightnessDisplay display{1, "uuid-1", "Left"};

    // The hooks capture this, so a Bench has to stay where it was built; a copy's controller would
    // still work on the original's fields.
    Bench() {
        DisplayBrightnessController::Environment e;
        e.access = [this](const BrightnessDisplay&) -> std::optional<DisplayBrightnessAccess> {
            // No access at all is reported as unsupported, whereas a display that is reachable but
            // fails a read or write counts as a communication error.
            if (!accessible) return std::nullopt;
            DisplayBrightnessAccess a;
            a.read = [this]() -> std::optional<double> {
                ++reads;
                // Each read uses up one scripted entry, and an empty entry plays a failed read.
                // Once they run out, reads return the level last written.
                if (!scriptedReads.empty()) {
                    const auto r = scriptedReads.front();
                    scriptedReads.pop_front();
                    return r;
                }
                return level;
            };
            a.write = [this](double v) {
                if (!writable) return false;
                writes.push_back(v);
                level = v;
                return true;
            };
            return a;
        };
        e.current = [this](const BrightnessDisplay&) { return current; };
        e.allowed = [this] { return allowed; };
        e.schedule = [this](std::function<void()> w) { scheduled.push_back(std::move(w)); };
        e.feedback = [this](const BrightnessDisplay& d, const DisplayBrightnessController::Outcome& o) { feedback.emplace_back(d.name, o); };
        e.now = [this] { return now; };
        e.confirmDelay = [this] {
            if (onConfirmDelay) onConfirmDelay();
        };
        controller = DisplayBrightnessController::make(std::move(e));
    }
    void drain() {
        // The queue is moved out before it runs, so work that schedules more does not disturb the
        // loop and waits for the next drain.
        auto work = std::move(scheduled);
        scheduled.clear();
        for (auto& w : work) w();
    }
};

TEST(DisplayBrightnessControllerTest, StepsMergeAndClampPerDisplay) {
    struct Case {
        std::vector<int> adjustments;
        double start;
        std::optional<double> written;
    };
    // A step is one sixteenth, 0.0625. Steps of 5 and -3 merge to 2, so 0.5 becomes 0.625. Two
    // steps from 0.95 would give 1.075 and are held at 1.0; twenty down from 0.3 stop at 0.0.
    for (const auto& c : {Case{{40}, 0.0, 1.0}, Case{{10, 10}, 0.0, 1.0}, Case{{5, -3}, 0.5, 0.625}, Case{{3}, 0.5, 0.6875},
                          Case{{2}, 0.95, 1.0}, Case{{-20}, 0.3, 0.0}}) {
        Bench b;
        b.level = c.start;
        for (const int steps : c.adjustments) b.controller->adjust(b.display, steps);
        ASSERT_EQ(b.scheduled.size(), 1u) << "one drain however many notches";
        b.drain();
        ASSERT_EQ(b.writes.size(), 1u);
        EXPECT_DOUBLE_EQ(b.writes[0], *c.written);
    }
    Bench zero;
    // Zero steps do not even schedule a drain.
    zero.controller->adjust(zero.display, 0);
    EXPECT_TRUE(zero.scheduled.empty());
}

TEST(DisplayBrightnessControllerTest, AlreadyAtTheTopWritesNothingAndReportsSuccess) {
    Bench b;
    b.level = 1.0;
    // The step up is clamped back to 1.0, which equals the level read, so there is nothing to
    // write. The user still gets feedback with the level.
    b.controller->adjust(b.display, 1);
    b.drain();
    EXPECT_TRUE(b.writes.empty());
    ASSERT_EQ(b.feedback.size(), 1u);
    EXPECT_EQ(std::get<double>(b.feedback[0].second), 1.0);
}

TEST(DisplayBrightnessControllerTest, ReadBackConfirmsWithinTolerance) {
    Bench ok;
    // The first entry is the level before the step, the second the read-back. The report carries
    // the 0.62 that was read, not the 0.625 that was asked for.
    ok.scriptedReads = {0.5, 0.62};
    ok.controller->adjust(ok.display, 2); // target 0.625... written 0.625; read-back 0.62 is within 0.025
    ok.drain();
    ASSERT_EQ(ok.feedback.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<double>(ok.feedback[0].second), 0.62);

    Bench off;
    // 0.66 is 0.035 away from the target of 0.625, outside the tolerance, both right away and
    // after the delay.
    off.scriptedReads = {0.5, 0.66, 0.66};
    off.controller->adjust(off.display, 2);
    off.drain();
    ASSERT_EQ(off.feedback.size(), 1u);
    EXPECT_EQ(std::get<DisplayBrightnessError>(off.feedback[0].second), DisplayBrightnessError::unconfirmed);
    EXPECT_EQ(off.reads, 3) << "one read-back right away and one after the delay";
}

TEST(DisplayBrightnessControllerTest, AFailedDisplayIsLeftAloneForThreeSeconds) {
    Bench b;
    // A level above 1 cannot be right, so the read counts as a failure and starts the cooldown.
    b.scriptedReads = {1.2};
    b.controller->adjust(b.display, 1);
    b.drain();
    ASSERT_EQ(b.feedback.size(), 1u);
    EXPECT_EQ(std::get<DisplayBrightnessError>(b.feedback[0].second), DisplayBrightnessError::communication);
    b.now += 2.9;
    b.controller->adjust(b.display, 1);
    b.drain();
    EXPECT_EQ(b.feedback.size(), 1u) << "dropped silently during the cooldown";
    // Now 3.1 s after the failure. The scripted entries are used up, so this step reads the plain
    // level and is reported again.
    b.now += 0.2;
    b.controller->adjust(b.display, 1);
    b.drain();
    EXPECT_EQ(b.feedback.size(), 2u);

    Bench unsupported;
    unsupported.accessible = false;
    unsupported.controller->adjust(unsupported.display, 1);
    unsupported.drain();
    EXPECT_EQ(std::get<DisplayBrightnessError>(unsupported.feedback.at(0).second), DisplayBrightnessError::unsupported);

    Bench refused;
    refused.writable = false;
    refused.controller->adjust(refused.display, 1);
    refused.drain();
    EXPECT_EQ(std::get<DisplayBrightnessError>(refused.feedback.at(0).second), DisplayBrightnessError::communication);
}

TEST(DisplayBrightnessControllerTest, WhatIsDroppedWithoutAReport) {
    // Too old by the time the drain runs.
    Bench old;
    old.controller->adjust(old.display, 1);
    // The age counts from adjust() to the drain, and 1.5 s is past what the controller still
    // carries out.
    old.now += 1.5;
    old.drain();
    // Not allowed, gone.
    Bench notAllowed;
    notAllowed.allowed = false;
    notAllowed.controller->adjust(notAllowed.display, 1);
    notAllowed.drain();
    Bench gone;
    gone.current = false;
    gone.controller->adjust(gone.display, 1);
    gone.drain();
    // Cancelled after the write, before the report.
    Bench cancelled;
    // One step from 0.5 aims at 0.5625, so a read-back of 0.9 fails the first check and leads to
    // the delay, where the hook cancels. The write has already happened by then; only the report
    // is withheld.
    cancelled.scriptedReads = {0.5, 0.9};
    cancelled.onConfirmDelay = [&] { cancelled.controller->cancelPending(); };
    cancelled.controller->adjust(cancelled.display, 1);
    cancelled.drain();
    EXPECT_EQ(cancelled.writes.size(), 1u);
    for (auto* b : {&old, &notAllowed, &gone, &cancelled}) EXPECT_TRUE(b->feedback.empty());
}

TEST(DisplayBrightnessControllerTest, TwoDisplaysAreServedOldestFirst) {
    Bench b;
    const BrightnessDisplay right{2, "uuid-2", "Right"};
    // Right has the higher id but was asked first, so being served first shows that the order
    // follows age and not id. The small clock step keeps the two times apart.
    b.controller->adjust(right, 1);
    b.now += 0.01;
    b.controller->adjust(b.display, 1);
    b.drain();
    ASSERT_EQ(b.feedback.size(), 2u);
    EXPECT_EQ(b.feedback[0].first, "Right");
    EXPECT_EQ(b.feedback[1].first, "Left");
}

// ---- DDC/CI -------------------------------------------------------------------------------------

TEST(DDCTest, MessagesAndReplies) {
    EXPECT_EQ(NativeDisplayBrightness::ddcMessage(std::nullopt), (std::vector<std::uint8_t>{0x51, 0x82, 0x01, 0x10, 0xAC}));
    EXPECT_EQ(NativeDisplayBrightness::ddcMessage(50), (std::vector<std::uint8_t>{0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
    const std::vector<std::uint8_t> reply{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2};
    EXPECT_EQ(NativeDisplayBrightness::parseVCPReply(reply), (std::pair<std::uint16_t, std::uint16_t>{100, 50}));
    auto badChecksum = reply;
    // One flipped bit in the last byte leaves the rest of the reply valid, so only the checksum
    // can reject it.
    badChecksum[10] ^= 1;
    EXPECT_FALSE(NativeDisplayBrightness::parseVCPReply(badChecksum));
    // Correct checksums but a refused result, a zero maximum, a current value above the maximum.
    const auto fixChecksum = [](std::vector<std::uint8_t> r) {
        // Recomputes the last byte as the XOR of the ten before it, starting from 0x50. Without
        // this the altered replies below would fail on their checksum and the checks on their
        // fields would go untested.
        std::uint8_t c = 0x50;
        for (std::size_t i = 0; i < 10; ++i) c ^= r[i];
        r[10] = c;
        return r;
    };
    auto refused = reply;
    refused[3] = 0x01;
    EXPECT_FALSE(NativeDisplayBrightness::parseVCPReply(fixChecksum(refused)));
    auto zeroMax = reply;
    zeroMax[7] = 0;
    EXPECT_FALSE(NativeDisplayBrightness::parseVCPReply(fixChecksum(zeroMax)));
    auto above = reply;
    // 0x65 is 101, one above the reply's maximum of 100.
    above[9] = 0x65;
    EXPECT_FALSE(NativeDisplayBrightness::parseVCPReply(fixChecksum(above)));
    EXPECT_FALSE(NativeDisplayBrightness::parseVCPReply(std::vector<std::uint8_t>(reply.begin(), reply.end() - 1)));
}

// A bus that either fails both ways or accepts any message and gives one fixed reply, a current
// value of 50 out of 100. Writes do not change that reply.
class FakeBus final : public DDCBus {
public:
    bool answers = true;
    std::vector<std::vector<std::uint8_t>> written;
    // Built from an array: GCC 12 takes the initializer list's temporary for uninitialised.
    static constexpr std::array<std::uint8_t, 11> answer{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2};
    std::vector<std::uint8_t> reply{answer.begin(), answer.end()};
    bool write(std::span<const std::uint8_t> m) override {
        if (!answers) return false;
        // The span only borrows the caller's bytes, so they are copied for later comparison.
        written.emplace_back(m.begin(), m.end());
        return true;
    }
    std::optional<std::vector<std::uint8_t>> read(std::size_t) override {
        if (!answers) return std::nullopt;
        return reply;
    }
};

TEST(DDCTest, FindsTheAnsweringBusReadsThenWrites) {
    auto silent = std::make_shared<FakeBus>();
    silent->answers = false;
    auto monitor = std::make_shared<FakeBus>();
    bool current = true;
    const BrightnessDisplay display{3, "uuid-3", "Monitor"};
    auto access = NativeDisplayBrightness::ddcAccess(display, {silent, monitor}, [](int) {}, [&] { return current; });
    ASSERT_TRUE(access);
    // Writing needs the monitor's maximum to turn a fraction into a raw value, and that comes from
    // a read. The empty record also shows that creating the access sent nothing to the monitor.
    EXPECT_FALSE(access->write(0.5)) << "no write before a read learned the maximum";
    EXPECT_TRUE(monitor->written.empty());
    // The silent bus comes first in the list and has to be passed over. The monitor's 50 of 100
    // gives 0.5.
    EXPECT_EQ(access->read(), 0.5);
    EXPECT_TRUE(access->write(0.5));
    // 0.5 of the learned maximum of 100 is 50, hence the same bytes as ddcMessage(50) in the test
    // above.
    EXPECT_EQ(monitor->written.back(), (std::vector<std::uint8_t>{0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
    // Another monitor on the same id: nothing is read or written.
    current = false;
    EXPECT_EQ(access->read(), std::nullopt);
    EXPECT_FALSE(access->write(0.4));
    EXPECT_FALSE(NativeDisplayBrightness::ddcAccess(display, {}));
    // Seventeen buses are refused as a whole, even though each would answer; an empty list gives
    // no access either.
    EXPECT_FALSE(NativeDisplayBrightness::ddcAccess(display, std::vector<std::shared_ptr<DDCBus>>(17, monitor)));
}

} // namespace
} // namespace morvane
