#include "Platform/Evdev/ContactEventSource.hpp"
#include "Platform/Evdev/EvdevMultitouch.hpp"
#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "Platform/Evdev/MultitouchContactTracker.hpp"
#include "Support/RecordedTouchpad.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace morvane::platform {
namespace {

using morvane::testing::TouchpadRecording;

struct Contact {
    std::int32_t id;
    std::int32_t state;
    float x;
    float y;
    bool operator==(const Contact&) const = default;
};

std::vector<Contact> contacts(const ContactFrame& frame) {
    std::vector<Contact> out;
    for (std::int32_t i = 0; i < frame.count; ++i) {
        const std::uint8_t* r = frame.records.data() + static_cast<std::size_t>(i) * ContactRecord::bytes;
        Contact c{};
        std::memcpy(&c.id, r + ContactRecord::idOffset, 4);
        std::memcpy(&c.state, r + ContactRecord::stateOffset, 4);
        std::memcpy(&c.x, r + ContactRecord::xOffset, 4);
        std::memcpy(&c.y, r + ContactRecord::yOffset, 4);
        out.push_back(c);
    }
    return out;
}

std::vector<ContactFrame> play(const std::vector<input_event>& events, ContactAxes axes = TouchpadRecording::axes()) {
    MultitouchContactTracker tracker(axes);
    std::vector<ContactFrame> frames;
    for (const auto& e : events) {
        if (auto frame = tracker.feed(e)) frames.push_back(std::move(*frame));
    }
    return frames;
}

TEST(MultitouchContactTracker, SlotsBecomeOneFrameAReportWithThePadsAxesScaledAndYUp) {
    TouchpadRecording pad;
    pad.abs(ABS_MT_SLOT, 0);
    pad.abs(ABS_MT_TRACKING_ID, 7);
    pad.abs(ABS_MT_POSITION_X, 250);
    pad.abs(ABS_MT_POSITION_Y, 150);
    pad.abs(ABS_MT_SLOT, 1);
    pad.abs(ABS_MT_TRACKING_ID, 8);
    pad.abs(ABS_MT_POSITION_X, 1000);
    pad.abs(ABS_MT_POSITION_Y, 600);
    pad.report();
    // Only what changed comes: slot 1 moves, slot 0 stays.
    pad.abs(ABS_MT_POSITION_X, 500);
    pad.report();
    // A palm in slot 2 is no finger.
    pad.abs(ABS_MT_SLOT, 2);
    pad.abs(ABS_MT_TRACKING_ID, 9);
    pad.abs(ABS_MT_TOOL_TYPE, MT_TOOL_PALM);
    pad.report();
    pad.abs(ABS_MT_SLOT, 0);
    pad.abs(ABS_MT_TRACKING_ID, -1);
    pad.report();
    pad.abs(ABS_MT_SLOT, 1);
    pad.abs(ABS_MT_TRACKING_ID, -1);
    pad.abs(ABS_MT_SLOT, 2);
    pad.abs(ABS_MT_TRACKING_ID, -1);
    pad.report();

    const auto frames = play(pad.events());
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(contacts(frames[0]), (std::vector<Contact>{{7, ContactRecord::touching, 0.25f, 0.75f}, {8, 4, 1.0f, 0.0f}}));
    EXPECT_DOUBLE_EQ(frames[0].timestamp, 100.0);
    EXPECT_NEAR(frames[1].timestamp, 100.01, 1e-6);
    EXPECT_EQ(contacts(frames[1]), (std::vector<Contact>{{7, 4, 0.25f, 0.75f}, {8, 4, 0.5f, 0.0f}}));
    EXPECT_EQ(contacts(frames[2]), contacts(frames[1])) << "the palm is left out";
    EXPECT_EQ(contacts(frames[3]), (std::vector<Contact>{{8, 4, 0.5f, 0.0f}}));
    EXPECT_EQ(frames[4].count, 0) << "every finger lifted";
    EXPECT_TRUE(frames[4].records.empty());
}

TEST(MultitouchContactTracker, LostEventsForgetTheContactsUntilTheNextReport) {
    TouchpadRecording pad;
    pad.swipe(2, 100, 100, 0, 0, 1);
    auto events = pad.events();
    // The kernel dropped events in the middle of the first report.
    input_event dropped{};
    dropped.type = EV_SYN;
    dropped.code = SYN_DROPPED;
    events.insert(events.begin() + 4, dropped);
    const auto frames = play(events);
    ASSERT_EQ(frames.size(), 2u) << "the report after the drop gives no frame";
    EXPECT_EQ(frames[0].count, 0) << "the first slot's contact came before the drop and was forgotten";
}

TEST(MultitouchContactTracker, APadWithFewerSlotsThanFingersGetsTheRestAtTheirCentre) {
    TouchpadRecording pad;
    pad.swipe(3, 100, 100, 300, 0, 2);
    const auto frames = play(pad.events(), TouchpadRecording::axes(2));
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = contacts(frames[i]);
        ASSERT_EQ(c.size(), 3u) << "three fingers counted, two tracked";
        EXPECT_FLOAT_EQ(c[2].x, (c[0].x + c[1].x) / 2);
        EXPECT_FLOAT_EQ(c[2].y, (c[0].y + c[1].y) / 2);
        EXPECT_EQ(c[2].id, contacts(frames[0])[2].id) << "the same untracked finger from frame to frame";
    }
    EXPECT_EQ(frames[3].count, 0);
}

TEST(InputEventRecording, AFileOfKernelEventsReadsBackAndAPartialRecordIsRefused) {
    morvane::testing::TemporaryDirectory dir;
    TouchpadRecording pad;
    pad.swipe(3, 100, 100, 300, 0);
    pad.write(dir / "swipe.events");
    const auto read = readInputEventRecording(dir / "swipe.events");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), pad.events().size());
    EXPECT_EQ(std::memcmp(read->data(), pad.events().data(), read->size() * sizeof(input_event)), 0);

    std::ofstream(dir / "torn.events", std::ios::binary) << std::string(sizeof(input_event) + 3, 'x');
    EXPECT_FALSE(readInputEventRecording(dir / "torn.events"));
    EXPECT_FALSE(readInputEventRecording(dir / "missing.events"));
}

class ListedPads final : public InputNodeDirectory {
public:
    std::optional<InputNodeInfo> node(const std::string&) const override { return std::nullopt; }
    std::vector<InputNodeInfo> touchpads() const override { return pads; }
    std::vector<InputNodeInfo> pads;
};

TEST(EvdevMultitouch, ATouchpadThatCannotBeReadIsSaidWhyAndNoTouchpadIsNoDevice) {
    ListedPads none;
    const auto empty = EvdevMultitouch::loadSystem(none);
    ASSERT_TRUE(empty) << "no touchpad is no failure of the layer";
    EXPECT_TRUE(empty->createDeviceList().empty());
    EXPECT_EQ(empty->createDefaultDevice(), 0u);

    morvane::testing::TemporaryDirectory dir;
    std::ofstream(dir / "event7") << "not a device";
    ListedPads unreadable;
    unreadable.pads = {{.devnode = (dir / "missing").string(), .name = "Gone Pad", .touchpad = true},
                       {.devnode = (dir / "event7").string(), .name = "Odd Pad", .touchpad = true}};
    const auto refused = EvdevMultitouch::loadSystem(unreadable);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Gone Pad"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("and 1 more touchpad"), std::string::npos) << refused.error();
}

TEST(EvdevMultitouch, StartedDevicesHandTheirFramesToTheCallbackOnTheReaderThread) {
    TouchpadRecording pad;
    pad.swipe(3, 100, 100, 300, 0);
    std::vector<std::unique_ptr<ContactEventSource>> sources;
    sources.push_back(recordedContactSource(TouchpadRecording::axes(), pad.events()));
    sources.push_back(recordedContactSource(TouchpadRecording::axes(), pad.events()));
    auto f = EvdevMultitouch::functions(std::move(sources));
    EXPECT_EQ(f.createDeviceList(), (std::vector<MultitouchDeviceRef>{1, 2}));

    std::mutex mutex;
    std::vector<std::int32_t> counts;
    std::set<std::thread::id> threads;
    f.registerContactFrameCallback(1, [&](const std::uint8_t* records, std::int32_t count, double) {
        std::lock_guard lock(mutex);
        counts.push_back(records ? count : -count);
        threads.insert(std::this_thread::get_id());
    });
    f.startDevice(1, 0);
    const auto frames = [&] {
        std::lock_guard lock(mutex);
        return counts.size();
    };
    EXPECT_TRUE(morvane::testing::eventually([&] { return frames() == 7; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(counts, (std::vector<std::int32_t>{3, 3, 3, 3, 3, 3, 0})) << "the lift is a frame without records";
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    }
    // Device 2 was never started: its recording is not played.
    f.unregisterContactFrameCallback(1);
    f.stopDevice(1, 0);
    std::weak_ptr<void> library = f.library;
    f = {};
    EXPECT_TRUE(library.expired()) << "the layer and its reader end with the last holder";
}

} // namespace
} // namespace morvane::platform
