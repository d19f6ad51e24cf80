/*
 * Feeds scripted raw contact frames through the multitouch bridge on a virtual desktop and checks
 * which gestures come out as delegate calls. A test first sets a device script, then starts the
 * bridge, plays frames and drains the touch queue; recognition is finished at that point, but
 * delivery waits until the main loop is run. That gap lets tests change the modifier flags, rebind
 * or stop between recognition and delivery. The remaining cases cover raw record parsing, device
 * registration and release, and the reasons a start is refused.
 */
#include "MorvaneCore/Input/MultitouchBridge.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPointerDevices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace morvane {
namespace {

using platform::EventFlag::alternate;
using platform::EventFlag::control;
using platform::EventFlag::shift;

// Encodes contacts as raw device records. The 0xAB filler makes bytes outside the four known
// fields non-zero, so a parser reading from a wrong offset gets a visibly wrong value instead of a
// plausible 0. Id, state, x and y take four bytes each at offsets 16, 20, 32 and 36 of a record.
std::vector<std::uint8_t> records(const std::vector<MTPoint>& contacts) {
    std::vector<std::uint8_t> bytes(contacts.size() * contactRecordSize, 0xAB);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        std::uint8_t* r = bytes.data() + i * contactRecordSize;
        std::memcpy(r + 16, &contacts[i].id, 4);
        std::memcpy(r + 20, &contacts[i].state, 4);
        std::memcpy(r + 32, &contacts[i].x, 4);
        std::memcpy(r + 36, &contacts[i].y, 4);
    }
    return bytes;
}

TEST(ContactFrameParserTest, ReadsTheFourFieldsAtTheirOffsetsAndRefusesShortFrames) {
    const std::vector<MTPoint> contacts{{.id = 3, .state = 4, .x = 0.25f, .y = 0.75f}, {.id = -1, .state = 7, .x = -2.5f, .y = 1e6f}};
    const auto bytes = records(contacts);
    const auto parsed = parseContactFrame(bytes, 2, 12.5);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The records carry no timestamp of their own: the parser stamps each contact with the
        // time passed as its third argument, here 12.5.
        auto expected = contacts[i];
        expected.timestamp = 12.5;
        EXPECT_EQ((*parsed)[i], expected);
    }
    // A buffer that has data but too little for the stated count is refused as a whole, not parsed
    // up to the last full record. An empty buffer is different: with a count of 3 it still gives a
    // valid, empty frame.
    EXPECT_FALSE(parseContactFrame(std::span(bytes).first(2 * contactRecordSize - 1), 2, 0)) << "one byte short";
    EXPECT_EQ(parseContactFrame({}, 3, 0)->size(), 0u) << "no records: all fingers lifted";
    EXPECT_EQ(parseContactFrame(bytes, 0, 0)->size(), 0u);
    // A count of zero or below gives an empty frame even though the buffer holds two full records.
    EXPECT_EQ(parseContactFrame(bytes, -4, 0)->size(), 0u);
}

// Turns each callback into one short string, such as "swipe3R" or "twoR", so a test compares both
// the order and the content of the calls in a single check.
struct Recorder final : MultitouchDelegate {
    std::vector<std::string> calls;
    void onTrackpadSwipe(std::int64_t fingers, StrokeDirection d) override {
        calls.push_back("swipe" + std::to_string(fingers) + std::string(d.rawValue()));
    }
    void onTrackpadTwoFingerSwipe(StrokeDirection d) override { calls.push_back("two" + std::string(d.rawValue())); }
    void onTrackpadPinch(GestureType::PinchDirection d) override { calls.push_back(std::string("pinch") + std::string(toString(d))); }
};

class MultitouchBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop is shared by the whole process, so work left by an earlier test has to go
        // before the bridge can post its own.
        platform::MainLoop::shared().reset();
        desktop_ = platform::VirtualDesktop::create();
        desktop_->install();
        devices_ = desktop_->virtualPointerDevices();
        // The bridge gets a function, not a value, for the modifier flags. It therefore sees what
        // flags_ holds when it asks, which lets a test change the keys after a gesture was
        // recognised.
        bridge_ = MultitouchBridge::make([this] { return flags_.load(); });
        bridge_->setDelegate(recorder_);
    }
    void TearDown() override {
        // Also runs after tests that already stopped the bridge or never got it started, so stop
        // has to tolerate both.
        bridge_->stop();
        platform::MainLoop::shared().reset();
    }
    void script(platform::VirtualPointerDevices::MultitouchScript s) { devices_->setMultitouch(std::move(s)); }
    static platform::VirtualPointerDevices::MultitouchScript oneDevice() {
        platform::VirtualPointerDevices::MultitouchScript s;
        s.available = true;
        s.listedDevices = {11};
        return s;
    }
    // A swipe of `fingers` fingers to the right, as two frames of the device.
    void swipe(platform::MultitouchDeviceRef device, int fingers) {
        // With three fingers the first frame has x at 0.2, 0.3 and 0.4 and the second, 0.1 later,
        // at 0.5, 0.6 and 0.7: each finger keeps its id and moves 0.3 to the right. With zero
        // fingers both frames are empty, which tells the bridge that all fingers were lifted.
        std::vector<MTPoint> down, moved;
        for (int i = 0; i < fingers; ++i) {
            down.push_back({.id = i + 1, .state = 4, .x = 0.2f + 0.1f * static_cast<float>(i), .y = 0.5f});
            moved.push_back({.id = i + 1, .state = 4, .x = 0.5f + 0.1f * static_cast<float>(i), .y = 0.5f});
        }
        devices_->playContactFrame(device, records(down), fingers, 1.0);
        devices_->playContactFrame(device, records(moved), fingers, 1.1);
        // Waits for recognition only. The delegate is not called until the main loop runs.
        bridge_->drainTouchQueue();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop_;
    std::shared_ptr<platform::VirtualPointerDevices> devices_;
    std::atomic<std::uint64_t> flags_{control | alternate};
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<MultitouchBridge> bridge_;
};

TEST_F(MultitouchBridgeTest, TwoFingersGoToTheirOwnCallbackAndMoreFingersToTheSwipe) {
    script(oneDevice());
    ASSERT_TRUE(bridge_->start());
    swipe(11, 2);
    // Lifts all fingers, so that the three-finger contact begins a gesture of its own.
    swipe(11, 0);
    swipe(11, 3);
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"twoR", "swipe3R"}));
}

TEST_F(MultitouchBridgeTest, DeliveryNeedsExactlyControlAndOptionWhenItReachesTheMainLoop) {
    script(oneDevice());
    ASSERT_TRUE(bridge_->start());
    swipe(11, 3);
    // The swipe was recognised while control and option were held. Adding shift before the main
    // loop runs is enough to suppress it, so the flags are checked at delivery and must match
    // exactly.
    flags_ = control | alternate | shift;
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(MultitouchBridgeTest, AGestureRecognisedJustBeforeAStopOrRebindIsNotDelivered) {
    script(oneDevice());
    ASSERT_TRUE(bridge_->start());
    swipe(11, 3);
    // Rebinding leaves the bridge running, yet the swipe already waiting for the main loop belongs
    // to the earlier binding and must be dropped.
    bridge_->rebindDevicesIfRunning();
    EXPECT_TRUE(bridge_->isRunning());
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(recorder_->calls.empty());
    swipe(11, 0);
    swipe(11, 4);
    bridge_->stop();
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(MultitouchBridgeTest, StartsOnceAndRegistersEachDeviceOnce) {
    auto s = oneDevice();
    // The list repeats 11 and also holds a 0, and start is called twice. A count of 1 for device
    // 11 shows that neither the repeat nor the second start registers it again.
    s.listedDevices = {11, 12, 11, 0};
    script(s);
    ASSERT_TRUE(bridge_->start());
    ASSERT_TRUE(bridge_->start());
    EXPECT_EQ(devices_->registrationCount(11), 1u);
    EXPECT_EQ(devices_->registrationCount(12), 1u);
    EXPECT_TRUE(devices_->isStarted(11));
    bridge_->stop();
    EXPECT_EQ(devices_->registrationCount(11), 0u);
    EXPECT_FALSE(devices_->isStarted(12));
    EXPECT_FALSE(devices_->isMultitouchLoaded());
}

TEST_F(MultitouchBridgeTest, TheDefaultDeviceIsUsedAndReleasedWhenTheListIsEmpty) {
    auto s = oneDevice();
    s.listedDevices = {};
    s.defaultDevice = 21;
    script(s);
    ASSERT_TRUE(bridge_->start());
    EXPECT_EQ(devices_->registrationCount(21), 1u);
    bridge_->stop();
    // A device obtained as the default has to be released by the bridge when it stops.
    EXPECT_TRUE(devices_->isReleased(21));
}

TEST_F(MultitouchBridgeTest, RefusesToStartWithoutTheLayerItsFunctionsOrADevice) {
    // A default script offers no multitouch layer at all. The next two offer the layer without its
    // required functions, then with functions but neither a listed nor a default device. A refused
    // start must not leave the layer loaded.
    platform::VirtualPointerDevices::MultitouchScript missing;
    script(missing);
    EXPECT_FALSE(bridge_->start());
    auto noFunctions = oneDevice();
    noFunctions.missingRequired = true;
    script(noFunctions);
    EXPECT_FALSE(bridge_->start());
    auto noDevice = oneDevice();
    noDevice.listedDevices = {};
    script(noDevice);
    EXPECT_FALSE(bridge_->start());
    EXPECT_FALSE(bridge_->isRunning());
    EXPECT_FALSE(devices_->isMultitouchLoaded());
    EXPECT_EQ(bridge_->unavailableReason(), "无可用多点触控设备（如仅外接普通鼠标系统）");
}

// Listening starts the bridge over and over: one reason is said once, until a start succeeds.
TEST_F(MultitouchBridgeTest, AReasonNotToRunIsSaidOnceUntilAStartSucceeds) {
    // The flight recorder is shared by the process, so lines from other tests would otherwise be
    // counted.
    FenroLog::clearFlightRecorder();
    const auto said = [] {
        std::size_t n = 0;
        for (const auto& line : FenroLog::snapshotFlightRecorder(100)) n += line.find("无可用多点触控设备") != std::string::npos;
        return n;
    };
    auto noDevice = oneDevice();
    noDevice.listedDevices = {};
    script(noDevice);
    EXPECT_FALSE(bridge_->start());
    EXPECT_FALSE(bridge_->start());
    EXPECT_EQ(said(), 1u);
    script(oneDevice());
    ASSERT_TRUE(bridge_->start());
    // A successful start clears the stored reason, and the same reason may then be logged again:
    // the count goes from 1 to 2.
    EXPECT_FALSE(bridge_->unavailableReason());
    bridge_->stop();
    script(noDevice);
    EXPECT_FALSE(bridge_->start());
    EXPECT_EQ(said(), 2u) << "said again after it had run";
}

// Without an unregister call a late frame may still arrive after stop: nothing it could reach is
// unloaded, and the frame is dropped.
TEST_F(MultitouchBridgeTest, WithoutUnregisterTheLayerStaysLoadedAndLateFramesAreDropped) {
    auto s = oneDevice();
    s.hasUnregister = false;
    script(s);
    ASSERT_TRUE(bridge_->start());
    bridge_->stop();
    EXPECT_TRUE(devices_->isMultitouchLoaded());
    swipe(11, 3);
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(recorder_->calls.empty());
}

} // namespace
} // namespace morvane
