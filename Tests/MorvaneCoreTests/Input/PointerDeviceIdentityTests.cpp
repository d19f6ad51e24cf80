/*
 * Checks how a pointer device service is judged to be an external mouse, and how a cache answers
 * that question by registry id. The classification tests start from one qualifying USB mouse and
 * change it, so each verdict follows from that change. The cache tests replace clock, device list
 * and background executor with values the test controls. A refresh therefore stays queued until
 * the test runs it, which makes the states before, during and after a refresh observable.
 */
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace morvane {
namespace {

using platform::PointerDeviceService;
using platform::PreferenceValue;

// The baseline passes every check, so a case that expects false fails because of its own change
// and nothing else.
PointerDeviceService usbMouse(std::uint64_t registryID = 7) {
    PointerDeviceService s;
    s.registryID = registryID;
    s.usages = {{0x01, 0x02}};
    s.properties = {{"HIDPointerAccelerationType", PreferenceValue::string("HIDMouseAcceleration")},
                    {"Transport", PreferenceValue::string("USB")},
                    {"VendorID", PreferenceValue::integer(0x046D)},
                    {"ProductID", PreferenceValue::integer(0xC077)},
                    {"Product", PreferenceValue::string("Optical Mouse")}};
    return s;
}

// Takes the service by value: the change applies to a private copy, which is then returned.
PointerDeviceService with(PointerDeviceService s, const std::function<void(PointerDeviceService&)>& change) {
    change(s);
    return s;
}

// A service without a readable identity counts as not qualifying, just like one that is read and
// then rejected. The last check of the table test tells the two apart.
bool qualifies(const PointerDeviceService& s) {
    const auto identity = PointerDeviceIdentity::read(s);
    return identity && qualifiesAsExternalMouse(*identity);
}

TEST(PointerDeviceIdentityTest, WhichServicesCountAsExternalMice) {
    struct Case {
        const char* name;
        PointerDeviceService service;
        bool expected;
    };
    const std::vector<Case> cases{
        {"usb mouse", usbMouse(), true},
        {"transport written with capitals and blanks",
         with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Transport", PreferenceValue::string("Bluetooth Low Energy")); }), true},
        {"magic mouse by name, any vendor",
         with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Product", PreferenceValue::string("My MAGIC Mouse 2")); }), false},
        {"maker's vendor over bluetooth",
         with(usbMouse(), [](auto& s) {
             // Vendor and transport decide together here: the same vendor id over USB, with an
             // unlisted product, passes in the next case.
             s.properties.insert_or_assign("VendorID", PreferenceValue::integer(0x05AC));
             s.properties.insert_or_assign("Transport", PreferenceValue::string("Bluetooth"));
         }),
         false},
        {"maker's vendor over usb, unlisted product, no multitouch property",
         with(usbMouse(), [](auto& s) {
             s.properties.insert_or_assign("VendorID", PreferenceValue::integer(0x05AC));
             s.properties.insert_or_assign("ProductID", PreferenceValue::integer(0x1234));
         }),
         true},
        {"maker's listed multitouch product",
         with(usbMouse(), [](auto& s) {
             // A second vendor id is treated as the same maker. Transport stays USB, so it is the
             // listed product id that rejects the device.
             s.properties.insert_or_assign("VendorID", PreferenceValue::integer(0x004C));
             s.properties.insert_or_assign("ProductID", PreferenceValue::integer(0x0269));
         }),
         false},
        {"maker's vendor with a vendor-page usage", with(usbMouse(), [](auto& s) {
             // Adds a usage and keeps the mouse usage. Compared with the accepted USB case of this
             // vendor, the extra vendor-page entry alone turns the verdict, even with no
             // multitouch property present.
             s.properties.insert_or_assign("VendorID", PreferenceValue::integer(0x05AC));
             s.usages.push_back({0xFF00, 0x04});
         }),
         false},
        {"multitouch id of any type", with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Multitouch ID", PreferenceValue::string("x")); }), false},
        {"built-in", with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Built-In", PreferenceValue::integer(1)); }), false},
        {"built-in under the other name", with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("BuiltIn", PreferenceValue::boolean(true)); }), false},
        {"touch pad", with(usbMouse(), [](auto& s) { s.usages.push_back({0x0D, 0x05}); }), false},
        {"touch screen", with(usbMouse(), [](auto& s) { s.usages.push_back({0x0D, 0x04}); }), false},
        {"not a mouse", with(usbMouse(), [](auto& s) { s.usages = {{0x01, 0x06}}; }), false},
        {"other acceleration type",
         with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("HIDPointerAccelerationType", PreferenceValue::string("HIDTrackpadAcceleration")); }), false},
        {"no transport", with(usbMouse(), [](auto& s) { s.properties.erase("Transport"); }), false},
        {"transport of the wrong type", with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Transport", PreferenceValue::integer(1)); }), false},
        {"spi transport", with(usbMouse(), [](auto& s) { s.properties.insert_or_assign("Transport", PreferenceValue::string("SPI")); }), false},
        {"registry id 0", usbMouse(0), false},
        {"no registry id", with(usbMouse(), [](auto& s) { s.registryID.reset(); }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(qualifies(c.service), c.expected) << c.name;
    // A missing registry id already stops the read, so there is no identity to judge.
    EXPECT_FALSE(PointerDeviceIdentity::read(with(usbMouse(), [](auto& s) { s.registryID.reset(); }))) << "no identity at all";
}

// A cache whose background work runs only when the test says so, on a clock the test moves.
struct ManualCache {
    double now = 100;
    std::vector<PointerDeviceIdentity> devices;
    std::vector<std::function<void()>> queued;
    // The three functions capture this, so a ManualCache must stay where it was built; a copy
    // would still read the clock and devices of the first one. The cache is declared last, so the
    // members its functions use exist before it and outlive it here.
    std::shared_ptr<PointerDeviceIdentityCache> cache = PointerDeviceIdentityCache::make(
        [this] { return now; }, [this] { return devices; }, [this](std::function<void()> work) { queued.push_back(std::move(work)); });

    // Empties the queue before running anything. Work that schedules more work then adds to the
    // next round instead of growing the vector being walked.
    void runQueued() {
        auto work = std::move(queued);
        queued.clear();
        for (auto& w : work) w();
    }
};

// Only for services that carry a registry id: the result of read is dereferenced unchecked.
PointerDeviceIdentity identityOf(const PointerDeviceService& s) { return *PointerDeviceIdentity::read(s); }

// The clock starts at 100, where the first refresh completes. At 100.2 an unknown id triggers
// nothing, at 100.6 it queues one refresh, and at 131.6 the map is old enough that even a known id
// queues one.
TEST(PointerDeviceIdentityCacheTest, RefreshesAtMostOnceAndOnlyWhenDue) {
    ManualCache m;
    m.devices = {identityOf(usbMouse(7))};
    m.cache->primeIfNeeded();
    ASSERT_EQ(m.queued.size(), 1u);
    m.runQueued();
    EXPECT_TRUE(m.cache->isMouse(7));

    // An unknown sender right after a refresh: no new refresh.
    m.now += 0.2;
    EXPECT_FALSE(m.cache->isMouse(99));
    EXPECT_TRUE(m.queued.empty());
    // Half a second later: exactly one, and none while it is pending.
    m.now += 0.4;
    EXPECT_FALSE(m.cache->isMouse(99));
    EXPECT_FALSE(m.cache->isMouse(99));
    EXPECT_EQ(m.queued.size(), 1u);
    m.runQueued();

    // A known mouse keeps answering from the stale map while its refresh waits.
    m.now += 31;
    // The answer comes from the old map at once; the caller is never made to wait for the refresh
    // it triggers.
    EXPECT_TRUE(m.cache->isMouse(7));
    EXPECT_EQ(m.queued.size(), 1u);
    EXPECT_TRUE(m.cache->isMouse(7));

    // Zero and a missing id are never a mouse, whatever the map holds.
    EXPECT_FALSE(m.cache->isMouse(0));
    EXPECT_FALSE(m.cache->isMouse(std::nullopt));
}

TEST(PointerDeviceIdentityCacheTest, ARefreshOvertakenByAnInvalidationChangesNothing) {
    ManualCache m;
    m.devices = {identityOf(usbMouse(7))};
    m.cache->primeIfNeeded();
    // The refresh is already queued when the invalidation arrives, so its result describes an
    // outdated state and must be thrown away when it finally runs.
    m.cache->invalidate();
    m.runQueued();
    EXPECT_FALSE(m.cache->isMouse(7)) << "the old refresh must not fill the map";
    // The clock has not moved from 100, so after an invalidation the new refresh does not have to
    // wait half a second.
    EXPECT_EQ(m.queued.size(), 1u) << "the next query schedules a fresh refresh";
    m.runQueued();
    EXPECT_TRUE(m.cache->isMouse(7));
}

TEST(PointerDeviceIdentityCacheTest, ServicesSharingARegistryIDMustAllQualify) {
    const auto good = identityOf(usbMouse(7));
    const auto bad = identityOf(with(usbMouse(7), [](auto& s) { s.usages.push_back({0x0D, 0x05}); }));
    // Both orders are needed: a map that kept only the first or only the last service of an id
    // would still pass one of them.
    for (const auto& order : {std::vector{good, bad}, std::vector{bad, good}}) {
        ManualCache m;
        m.devices = order;
        m.cache->primeIfNeeded();
        m.runQueued();
        EXPECT_FALSE(m.cache->isMouse(7));
    }
}

} // namespace
} // namespace morvane
