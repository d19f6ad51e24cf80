/*
 * Checks how X input devices become pointer services, how their speed is overridden and put back,
 * and how hot-plugging is announced. Most of the tests run X11PointerDevices over a scripted
 * device list and a scripted table of kernel nodes; the speed tests add a pointer manager and a
 * baseline file on top. A change to the script reaches the devices as a hierarchy notice when the
 * test calls announce(), after which it drains the refresh and runs the main loop before looking
 * at observers. The last test swaps the script for the xcb source on a real server.
 */
#include "Platform/X11/X11PointerDevices.hpp"

#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/Input/PointerBaselineStore.hpp"
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"
#include "MorvaneCore/Input/PointerHIDSpeedController.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11XInputDeviceSource.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <xcb/xinput.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace morvane::platform::x11 {
namespace {

using Use = XInputDevice::Use;

// An X server's device list as a test writes it: devices, their properties, what the driver
// refuses, and hierarchy notices when devices come and go.
class ScriptedXInput final : public XInputDeviceSource {
public:
    std::vector<XInputDevice> devices() override {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    // No value for a property the device lacks, which is how a driver without libinput's settings
    // looks to the code under test.
    std::optional<XInputProperty> property(std::uint16_t device, const std::string& name) override {
        std::lock_guard lock(mutex_);
        const auto it = properties_.find({device, name});
        if (it == properties_.end()) return std::nullopt;
        return it->second;
    }
    // Changes an existing property only: an unknown name, another type or a refusing device gives
    // false, and neither the value nor the write count moves.
    bool setProperty(std::uint16_t device, const std::string& name, const XInputProperty& value) override {
        std::lock_guard lock(mutex_);
        const auto it = properties_.find({device, name});
        if (it == properties_.end() || it->second.type != value.type || refusing_.contains(device)) return false;
        // The driver's range check.
        if (name == X11PointerDevices::accelSpeedProperty) {
            // Exactly one float from -1 to 1 passes. A caller that does not clamp a large speed
            // gets a refusal here, not a silently limited value.
            const auto speed = value.floats();
            if (!speed || speed->size() != 1 || std::fabs(speed->front()) > 1.0f) return false;
        }
        it->second = value;
        ++writes_;
        return true;
    }
    void setHierarchyHandler(std::function<void()> handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    // Sends no notice by itself; a test that wants one calls announce() afterwards.
    void add(XInputDevice device, std::map<std::string, XInputProperty> properties = {}) {
        std::lock_guard lock(mutex_);
        devices_.push_back(device);
        for (auto& [name, value] : properties) properties_[{device.id, name}] = value;
    }
    // Takes the device off the list but keeps its properties, so a write by someone holding a
    // stale list would still succeed and be counted.
    void remove(std::uint16_t id) {
        std::lock_guard lock(mutex_);
        std::erase_if(devices_, [id](const auto& d) { return d.id == id; });
    }
    // What the X server's hierarchy notice does.
    void announce() {
        // Copied under the lock and called outside it: a handler that reads the devices on this
        // thread would otherwise lock a mutex that is already held.
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (handler) handler();
    }
    void refuseWrites(std::uint16_t id) {
        std::lock_guard lock(mutex_);
        refusing_.insert(id);
    }
    // For devices scripted with a speed only: at() throws when the property is missing.
    float speed(std::uint16_t id) {
        std::lock_guard lock(mutex_);
        return properties_.at({id, X11PointerDevices::accelSpeedProperty}).floats()->front();
    }
    int writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    // Guards all the members below; each method takes it once and none calls another while holding
    // it.
    std::mutex mutex_;
    std::vector<XInputDevice> devices_;
    // Keyed by device and property name. Two devices may name the same kernel node, as 8 and 14 do
    // in the fixture.
    std::map<std::pair<std::uint16_t, std::string>, XInputProperty> properties_;
    std::set<std::uint16_t> refusing_;
    std::function<void()> handler_;
    // Accepted writes only, so an unchanged count does not rule out a refused attempt.
    int writes_ = 0;
};

// Kernel nodes by path, with no lock: the tests fill `nodes` before the make() or announce() that
// leads to a lookup. An unlisted path gives no value, and touchpads() is empty even though the
// fixture has a touchpad node.
class ScriptedNodes final : public InputNodeDirectory {
public:
    std::optional<InputNodeInfo> node(const std::string& devnode) const override {
        const auto it = nodes.find(devnode);
        if (it == nodes.end()) return std::nullopt;
        return it->second;
    }
    std::vector<InputNodeInfo> touchpads() const override { return {}; }
    std::map<std::string, InputNodeInfo> nodes;
};

// The properties the libinput driver gives a pointer on a kernel node.
std::map<std::string, XInputProperty> libinputPointer(const std::string& node, float speed, bool flat = false, bool custom = false) {
    return {{"Device Node", XInputProperty::ofText(node)},
            {X11PointerDevices::accelSpeedProperty, XInputProperty::ofFloats({speed})},
            {X11PointerDevices::accelProfileProperty,
             XInputProperty::ofIntegers(8, {custom || flat ? 0u : 1u, flat ? 1u : 0u, custom ? 1u : 0u})}};
}

// Name, vendor, product and bus are the same for each mouse made here, so the port path and the
// node are all that tell two of them apart.
InputNodeInfo usbMouse(const std::string& node, const std::string& path) {
    return {.devnode = node, .name = "Logi Mouse", .vendor = 0x046d, .product = 0xc077, .bus = BUS_USB, .path = path, .mouse = true};
}

// Sets up one device for each case the sorting has to tell apart, with the XInput ids 2 to 14 that
// the tests refer to by number. The scripted server and node table are shared pointers, so a test
// can build a second X11PointerDevices over the same hardware and treat it as the next run of the
// program.
class X11PointerDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is shared by the whole process, so work left over from an earlier test must not
        // run in this one.
        MainLoop::shared().reset();
        nodes->nodes["/dev/input/event3"] = usbMouse("/dev/input/event3", "pci-0000:00:14.0-usb-0:2:1.0");
        nodes->nodes["/dev/input/event4"] = {.devnode = "/dev/input/event4", .name = "Travel Mouse", .vendor = 0x046d,
                                              .product = 0xb016, .bus = BUS_BLUETOOTH, .mouse = true};
        nodes->nodes["/dev/input/event5"] = {.devnode = "/dev/input/event5", .name = "SynPS/2 Synaptics TouchPad", .vendor = 2,
                                              .product = 7, .bus = BUS_I8042, .mouse = false, .touchpad = true};
        nodes->nodes["/dev/input/event6"] = usbMouse("/dev/input/event6", "pci-0000:00:14.0-usb-0:3:1.0");
        nodes->nodes["/dev/input/event7"] = usbMouse("/dev/input/event7", "pci-0000:00:14.0-usb-0:4:1.0");
        xinput->add({2, "Virtual core pointer", Use::masterPointer});
        xinput->add({3, "Virtual core keyboard", Use::masterKeyboard});
        // A slave pointer like the mice below; the XTEST Device property set to 1 is what sets it
        // apart.
        xinput->add({4, "Virtual core XTEST pointer", Use::slavePointer}, {{"XTEST Device", XInputProperty::ofIntegers(8, {1})}});
        // A speed that 16.16 cannot hold exactly: 45056 × 1.123 is 50597.888, stored as 50598,
        // which reads back as about 0.1230025.
        xinput->add({8, "Logi Mouse", Use::slavePointer}, libinputPointer("/dev/input/event3", 0.123f));
        // Exact in fixed point, unlike the mouse above: 45056 × 0.5 is 22528.
        xinput->add({9, "Travel Mouse", Use::slavePointer}, libinputPointer("/dev/input/event4", -0.5f, true));
        xinput->add({10, "SynPS/2 Synaptics TouchPad", Use::slavePointer}, libinputPointer("/dev/input/event5", 0.0f));
        // The evdev driver: no acceleration property of libinput's.
        xinput->add({11, "Logi Mouse", Use::slavePointer}, {{"Device Node", XInputProperty::ofText("/dev/input/event6")}});
        // Has a speed property, but with the custom profile selected that speed has no effect, so
        // no acceleration is offered for it.
        xinput->add({12, "Logi Mouse", Use::slavePointer}, libinputPointer("/dev/input/event7", 0.2f, false, true));
        xinput->add({13, "AT Translated Set 2 keyboard", Use::slaveKeyboard});
        // Shares its kernel node with mouse 8, so only its floating state can keep it off the
        // list.
        xinput->add({14, "Spare Mouse", Use::floatingSlave}, libinputPointer("/dev/input/event3", 0.0f));
        devices = X11PointerDevices::make(xinput, nodes, [] { return EvdevMultitouchFunctionsForTests(); });
        // The tests look at the devices right after SetUp, so the refresh has to be finished here.
        devices->drainRefresh();
    }
    void TearDown() override { MainLoop::shared().reset(); }

    static std::expected<MultitouchFunctions, std::string> EvdevMultitouchFunctionsForTests() {
        return std::unexpected(std::string("no touchpad in this test"));
    }
    // Fetches the list anew on each call and returns a copy. Ids that are not listed give nullopt,
    // so the tests dereference the result only for listed ones.
    std::optional<PointerDeviceService> service(std::uint64_t id) const {
        for (auto& s : devices->services()) {
            if (s.serviceID == id) return s;
        }
        return std::nullopt;
    }

    std::shared_ptr<ScriptedXInput> xinput = std::make_shared<ScriptedXInput>();
    std::shared_ptr<ScriptedNodes> nodes = std::make_shared<ScriptedNodes>();
    std::shared_ptr<X11PointerDevices> devices;
};

TEST_F(X11PointerDevicesTest, EnabledSlavePointersBecomeServicesThatTheExternalMouseRuleSorts) {
    std::vector<std::uint64_t> listed;
    for (const auto& s : devices->services()) listed.push_back(s.serviceID);
    // Compares the order as well as the members.
    EXPECT_EQ(listed, (std::vector<std::uint64_t>{8, 9, 10, 11, 12})) << "no master, XTEST, keyboard or floating device";

    // An empty acceleration means that the service must not carry the property at all, which
    // differs from carrying a zero. The touchpad's speed of 0 gives the plain factor: 45056 × (1 +
    // 0).
    const struct {
        std::uint64_t id;
        bool external;
        std::optional<std::int64_t> acceleration;
        const char* why;
    } cases[] = {
        {8, true, 50598, "USB mouse under libinput: 45056 × (1 + 0.123)"},
        {9, true, 22528, "Bluetooth mouse, flat profile at -0.5"},
        {10, false, 45056, "the laptop's own touchpad"},
        {11, true, std::nullopt, "a mouse whose driver has no speed to set"},
        {12, true, std::nullopt, "a custom acceleration curve ignores the speed"},
    };
    for (const auto& c : cases) {
        const auto s = service(c.id);
        ASSERT_TRUE(s) << c.why;
        const auto identity = PointerDeviceIdentity::read(*s);
        ASSERT_TRUE(identity) << c.why;
        EXPECT_EQ(qualifiesAsExternalMouse(*identity), c.external) << c.why;
        const auto it = s->properties.find("HIDMouseAcceleration");
        const std::optional<std::int64_t> acceleration =
            it == s->properties.end() ? std::nullopt : it->second.asInteger();
        EXPECT_EQ(acceleration, c.acceleration) << c.why;
    }
    const auto touchpad = PointerDeviceIdentity::read(*service(10));
    EXPECT_TRUE(touchpad->digitizer);
    EXPECT_TRUE(touchpad->builtIn);
    EXPECT_EQ(PointerDeviceIdentity::read(*service(9))->transport, "Bluetooth");
    EXPECT_EQ(PointerDeviceIdentity::read(*service(8))->vendorID, 0x046d);
}

TEST_F(X11PointerDevicesTest, RegistryIDsStayWithTheDeviceAndEventSendersMapToThem) {
    const auto first = devices->services();
    // A second instance over the same script stands for the next run: an ID that came from a
    // counter or an address in the first would not match.
    auto again = X11PointerDevices::make(xinput, nodes);
    again->drainRefresh();
    const auto second = again->services();
    ASSERT_EQ(first.size(), second.size());
    std::set<std::uint64_t> ids;
    // Pairs the two lists by position, which works because both come in the server's order.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].registryID, second[i].registryID) << "the same device, the same ID in the next run";
        ids.insert(*first[i].registryID);
        // The service ID is the XInput device id, the same number an event carries as its sender.
        EXPECT_EQ(devices->registryIDOfSender(first[i].serviceID), first[i].registryID);
    }
    // Mice 8, 11 and 12 agree in name, vendor and product, so IDs made from those alone would
    // collapse in the set.
    EXPECT_EQ(ids.size(), first.size()) << "three identical mice on three ports are three devices";
    EXPECT_FALSE(devices->registryIDOfSender(4)) << "XTEST input names no device";
    EXPECT_FALSE(devices->registryIDOfSender(13)) << "a keyboard is no pointing device";
    EXPECT_FALSE(devices->registryIDOfSender(99));
}

TEST_F(X11PointerDevicesTest, NaturalScrollingIsEachDevicesOwnLibinputSetting) {
    auto naturalMouse = libinputPointer("/dev/input/event3", 0.0f);
    naturalMouse.insert_or_assign(X11PointerDevices::naturalScrollingProperty, XInputProperty::ofIntegers(8, {1}));
    auto traditionalMouse = libinputPointer("/dev/input/event4", 0.0f);
    traditionalMouse.insert_or_assign(X11PointerDevices::naturalScrollingProperty, XInputProperty::ofIntegers(8, {0}));
    // Added without announce(): no notice reaches the devices, and the services() call after the
    // two adds is what has the list read again.
    xinput->add({20, "Natural Mouse", Use::slavePointer}, naturalMouse);
    xinput->add({21, "Traditional Mouse", Use::slavePointer}, traditionalMouse);
    (void)devices->services();
    EXPECT_EQ(devices->naturalScrollingOfSender(20), true);
    EXPECT_EQ(devices->naturalScrollingOfSender(21), false);
    EXPECT_EQ(devices->naturalScrollingOfSender(11), false) << "a driver without the setting scrolls the traditional way";
    EXPECT_EQ(devices->naturalScrollingOfSender(4), false) << "the shared XTest device";
    EXPECT_EQ(devices->naturalScrollingOfSender(99), false) << "a sender not listed";
}

TEST_F(X11PointerDevicesTest, HotPlugIsAnnouncedOnTheMainLoopOnceTheNewSenderIsKnown) {
    // Holds what the lookup gave inside each callback, so the entries show whether the sender was
    // known at that moment and their number shows how often observers ran.
    std::vector<std::optional<std::uint64_t>> seen;
    const auto observer = devices->addTopologyObserver([&] { seen.push_back(devices->registryIDOfSender(20)); });
    nodes->nodes["/dev/input/event9"] = usbMouse("/dev/input/event9", "pci-0000:00:14.0-usb-0:5:1.0");
    xinput->add({20, "Logi Mouse", Use::slavePointer}, libinputPointer("/dev/input/event9", 0.0f));
    xinput->announce();
    // Finishes the refresh but not the callback, which waits for the main loop; the next check
    // relies on that gap.
    devices->drainRefresh();
    EXPECT_TRUE(seen.empty()) << "handlers run on the main loop";
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0]) << "the sender is known when the observer hears of it";

    xinput->remove(20);
    xinput->announce();
    devices->drainRefresh();
    MainLoop::shared().runUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    // By the time the observer hears of the removal, the sender must already be forgotten.
    EXPECT_FALSE(seen[1]);

    devices->removeTopologyObserver(observer);
    xinput->announce();
    devices->drainRefresh();
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);
}

// Puts a real MousePointerManager and a baseline file over the scripted devices. Managers made in
// one test share the store, so a later one finds what an earlier one left on disk.
class X11PointerSpeedTest : public X11PointerDevicesTest {
protected:
    // Without an argument the manager drives the fixture's devices; a test passes others to play a
    // restarted process.
    std::shared_ptr<MousePointerManager> manager(std::shared_ptr<X11PointerDevices> over = nullptr) {
        MousePointerManager::Options options;
        options.isExternalMouse = [](const InputEvent&) { return false; };
        options.hidController = std::make_shared<LivePointerHIDSpeedController>(over ? over : devices);
        // Device writes happen within the call, so the tests can check speeds on the next line
        // without waiting.
        options.runHIDInline = true;
        options.baselineStore = store;
        return MousePointerManager::make(std::move(options));
    }
    static GeneralSettings speed(double multiplier) {
        GeneralSettings general;
        general.externalMousePointerSpeed = multiplier;
        return general;
    }
    // Needs a listed device that has a registry ID, as both are dereferenced unchecked.
    std::uint64_t registryOf(std::uint64_t id) const { return *service(id)->registryID; }

    // Declared before the store, whose initializer takes its path from it; members are initialised
    // in the order they are declared.
    morvane::testing::TemporaryDirectory home;
    std::shared_ptr<PointerBaselineStore> store = std::make_shared<PointerBaselineStore>(home / "pointer-baselines.json");
};

TEST_F(X11PointerSpeedTest, TheSpeedIsWrittenWithTheBaselineOnDiskAndPutBackExactly) {
    auto m = manager();
    m->syncRuntimePointerSpeed(speed(1.5), true, false);
    EXPECT_TRUE(m->hasActiveHIDOverrides());
    // 45056 × 1.123 × 1.5 in the fixed-point value, as a speed.
    EXPECT_FLOAT_EQ(xinput->speed(8), X11PointerDevices::speedForFixed(MousePointerManager::targetAccelerationFixed(50598, 1.5)));
    // Traced through the fixed-point value: 22528 × 1.5 is 33792, which is 0.75 of 45056, and 0.75
    // - 1 is -0.25.
    EXPECT_FLOAT_EQ(xinput->speed(9), -0.25f) << "-0.5 is half the factor of 0: one and a half times that";
    EXPECT_FLOAT_EQ(xinput->speed(10), 0.0f) << "the touchpad is left alone";
    // Mice 11 and 12 are recorded too, although their speed cannot be set: with no acceleration to
    // read, their baseline is 45056, the value for speed 0. The touchpad has no entry.
    EXPECT_EQ(store->load(), (std::map<std::uint64_t, std::int64_t>{{registryOf(8), 50598}, {registryOf(9), 22528},
                                                                    {registryOf(11), 45056}, {registryOf(12), 45056}}));

    m->syncRuntimePointerSpeed(speed(3.0), true, false);
    // Unclamped this would be 50598 × 3 / 45056 - 1, about 2.37, which the scripted driver
    // refuses; the old speed would then still be there.
    EXPECT_FLOAT_EQ(xinput->speed(8), 1.0f) << "as fast as the driver goes";

    m->restoreSystemPointerSpeedSynchronously();
    // Compared exactly on purpose: going back through 50598 would give about 0.1230025, so the
    // original float has to be remembered beside the fixed-point baseline.
    EXPECT_EQ(xinput->speed(8), 0.123f) << "the very speed that was there, not one rounded through 16.16";
    EXPECT_EQ(xinput->speed(9), -0.5f);
    EXPECT_FALSE(store->load()) << "nothing changed is left to undo";
    EXPECT_FALSE(m->hasActiveHIDOverrides());
}

TEST_F(X11PointerSpeedTest, MiceWithoutASpeedToSetTakeTheFallbackPath) {
    // Only the two mice whose speed cannot be set.
    xinput->remove(8);
    xinput->remove(9);
    xinput->refuseWrites(12);
    auto m = manager();
    const int before = xinput->writes();
    m->syncRuntimePointerSpeed(speed(2.0), true, false);
    // The removed mice still have their properties in the script, so a write to 8 or 9 from an
    // outdated list would be counted here.
    EXPECT_EQ(xinput->writes(), before);
    EXPECT_FALSE(m->hasActiveHIDOverrides()) << "no device took a value: the event tap scales instead";
    EXPECT_TRUE(m->needsTopologyRefresh());

    // A driver that refuses the write is the same.
    xinput->remove(11);
    // On the node that mouse 11 had, but with a libinput speed, so it looks adjustable and only
    // the driver's refusal keeps an override from becoming active.
    xinput->add({15, "Logi Mouse", Use::slavePointer}, libinputPointer("/dev/input/event6", 0.0f));
    xinput->refuseWrites(15);
    m->handlePointerTopologyChange();
    EXPECT_FALSE(m->hasActiveHIDOverrides());
    EXPECT_FLOAT_EQ(xinput->speed(15), 0.0f);
}

TEST_F(X11PointerSpeedTest, BaselinesARunLeftBehindArePutBackAtTheNextStart) {
    {
        // The block ends the manager's life without a restore call, leaving both the changed
        // speeds and the baseline file behind.
        auto crashed = manager(devices);
        crashed->syncRuntimePointerSpeed(speed(2.0), true, false);
        // Makes sure there is something to undo; otherwise the checks after the restart could pass
        // without any restore.
        ASSERT_NE(xinput->speed(8), 0.123f);
        // The process dies here: nothing restores.
    }
    ASSERT_TRUE(store->load());
    // The next process reads the devices afresh.
    auto fresh = X11PointerDevices::make(xinput, nodes);
    // This instance finds the speeds as the first run left them, so the right ones can come only
    // from the file.
    fresh->drainRefresh();
    auto next = manager(fresh);
    // The file holds four baselines, but those of mice 11 and 12 have no speed to go to and are
    // not counted.
    EXPECT_EQ(next->restorePersistedBaselines(), 2u) << "the two mice whose speed can be set";
    // Only the fixed-point baseline outlives the process, so this mouse returns to about
    // 0.1230025, not to 0.123 itself. The next one is exact, as 22528 is just half of 45056.
    EXPECT_FLOAT_EQ(xinput->speed(8), X11PointerDevices::speedForFixed(50598));
    EXPECT_FLOAT_EQ(xinput->speed(9), -0.5f);
    // Cleared as a whole, including the entries that could not be applied, so a further start has
    // nothing to restore.
    EXPECT_FALSE(store->load());
}

// The xcb layer on a real server: Xvfb has only its virtual core devices and their XTEST
// slaves; a new master device is a hierarchy change.
TEST(X11XInputDeviceSource, ReadsTheServersDevicesAndHearsOfNewOnes) {
    auto session = morvane::testing::X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto backend = X11Backend::open(session->display());
    ASSERT_TRUE(backend) << backend.error();
    auto source = X11XInputDeviceSource::make(**backend);

    const auto list = source->devices();
    const auto xtest = std::ranges::find(list, std::string("Virtual core XTEST pointer"), &XInputDevice::name);
    ASSERT_NE(xtest, list.end());
    EXPECT_EQ(xtest->use, Use::slavePointer);
    const auto flag = source->property(xtest->id, "XTEST Device");
    ASSERT_TRUE(flag);
    // The same property and value that the fixture's scripted XTEST pointer carries, checked here
    // against a real server.
    EXPECT_EQ(flag->items, std::vector<std::uint32_t>{1});
    EXPECT_FALSE(source->property(xtest->id, X11PointerDevices::accelSpeedProperty));

    // A plain TEST has no fixture to empty the shared loop, so it is reset here and again at the
    // end.
    MainLoop::shared().reset();
    auto devices = X11PointerDevices::make(source, InputNodeDirectory::system());
    devices->drainRefresh();
    int changes = 0;
    devices->addTopologyObserver([&] { ++changes; });
    // Xvfb's own pointer has no kernel node: a pointing device, but no mouse of any kind.
    const auto services = devices->services();
    // The XTEST pointer found above is on the server's list but must not become a service.
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(*services[0].properties.at("Product").asString(), "Xvfb mouse");
    EXPECT_FALSE(qualifiesAsExternalMouse(*PointerDeviceIdentity::read(services[0])));

    // A second master pointer comes with XTEST slaves of its own.
    const auto& connection = (*backend)->connection();
    const std::string name = "probe";
    // The request as it goes over the wire: a fixed 8-byte head with the name right behind it,
    // padded to a multiple of four bytes. The zeroed array supplies the padding.
    struct {
        xcb_input_add_master_t add;
        char name[8];
    } change{};
    change.add.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    // Counted in 4-byte units, name and padding included: 16 / 4 is 4. The name length below is
    // the 5 bytes of "probe" without padding.
    change.add.len = sizeof(change) / 4;
    change.add.name_len = static_cast<std::uint16_t>(name.size());
    change.add.send_core = 1;
    change.add.enable = 1;
    std::memcpy(change.name, name.data(), name.size());
    xcb_input_xi_change_hierarchy(connection->get(), 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&change));
    xcb_flush(connection->get());
    // The loop has to be run inside the condition, since observers are called only from there and
    // the server's notice may arrive after any number of tries.
    EXPECT_TRUE(morvane::testing::eventually([&] {
        MainLoop::shared().runUntilIdle();
        return changes > 0;
    }));
    // The request was sent unchecked, so a malformed one would not fail at the call; the
    // connection's error count is where it is looked for.
    EXPECT_EQ(connection->errorCount(), 0u);
    EXPECT_EQ(devices->services().size(), 1u) << "the new master's XTEST pointer is nobody's mouse";
    MainLoop::shared().reset();
}

} // namespace
} // namespace morvane::platform::x11
