// Notices through a notification server on a private session bus: a stand-in server that
// answers Notify as a desktop's does and keeps what it was asked to show.
#include "Platform/Host/DesktopNotifications.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane::platform {
namespace {

using namespace std::chrono_literals;

#if defined(FENRO_HAVE_SDBUS)

// One Notify call as it arrived. The timeout starts at 0, so the -1 expected later can only have
// come from the message.
struct Shown {
    std::string application, icon, summary, body;
    std::map<std::string, std::string> hints;
    std::int32_t timeout = 0;
};

// The constructor sets up the connection on the caller's thread, then hands it to a worker that
// serves it until the destructor has joined it. The two sides share only the stop flag and the
// list of notices, which the mutex guards.
class NotificationServerStandIn {
public:
    explicit NotificationServerStandIn(const std::string& address) {
        // The connection is opened by address, so it has to be marked as a bus client for sd-bus
        // to send the Hello a message bus expects. A failure returns early, with ready false and
        // no thread started.
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
            sd_bus_start(bus_) < 0)
            return;
        // Static because sd-bus keeps a pointer to the table instead of copying it. The signature
        // lists application, replaced id, icon, summary, body, actions, hints and timeout, and the
        // reply is the notice's id.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationServerStandIn::onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        // The object is added before the name is requested, so whoever finds the name finds Notify
        // behind it.
        if (sd_bus_add_object_vtable(bus_, nullptr, DesktopNotifications::path, DesktopNotifications::interface, vtable, this) < 0) return;
        if (sd_bus_request_name(bus_, DesktopNotifications::service, 0) < 0) return;
        // Written before the thread starts and not changed afterwards, so it needs no lock.
        ready = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                // A positive result means something was handled and more may be queued, so the
                // wait comes only once the queue is empty. It lasts 20,000 microseconds, so the
                // stop flag is seen within about 20 ms.
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~NotificationServerStandIn() {
        // The worker must be joined before the connection is closed, as an sd-bus connection is
        // not to be used by two threads at once. After a failed setup there is no thread to join.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    std::vector<Shown> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    bool ready = false;

private:
    static int onNotify(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<NotificationServerStandIn*>(userdata);
        Shown s;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        // The fields must be read in the order of the signature. The strings point into the
        // message, so they are copied into the record while it is still alive.
        if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
        s.application = app, s.icon = icon, s.summary = summary, s.body = body;
        if (sd_bus_message_skip(message, "as") < 0) return -EINVAL;
        if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return -EINVAL;
        while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* key = nullptr;
            const char* value = nullptr;
            sd_bus_message_read(message, "s", &key);
            // A hint is kept when its variant holds a string, which is the type of the two hints
            // the test expects.
            if (sd_bus_message_read(message, "v", "s", &value) >= 0 && key && value) s.hints[key] = value;
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        sd_bus_message_read(message, "i", &s.timeout);
        std::uint32_t id = 0;
        {
            std::lock_guard lock(self->mutex_);
            self->shown_.push_back(s);
            // The id is the number of notices so far: the first gets 1, so 0 is not given out.
            id = static_cast<std::uint32_t>(self->shown_.size());
        }
        return sd_bus_reply_method_return(message, "u", id);
    }

    sd_bus* bus_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Shown> shown_;
    std::thread thread_;
};

// Waits for the answer of one post.
std::optional<std::uint32_t> postAndWait(DesktopNotifications& notifications, DesktopNotifications::Notice notice) {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    std::optional<std::uint32_t> id;
    notifications.post(std::move(notice), [&](std::optional<std::uint32_t> given) {
        // Notifying under the lock keeps the waiter from returning, and destroying the condition
        // variable on its stack, before notify_all is done.
        std::lock_guard lock(mutex);
        id = given;
        answered = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers an answer that came before the wait began. An empty id is an answer
    // too, which is why a separate flag is kept.
    EXPECT_TRUE(done.wait_for(lock, 10s, [&] { return answered; }));
    return id;
}

TEST(DesktopNotifications, TheServerIsAskedToShowTheNotice) {
    testing::TemporaryDirectory folder;
    testing::PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon is needed (scripts/setup)";
    NotificationServerStandIn server(bus.address);
    ASSERT_TRUE(server.ready);
    DesktopNotifications notifications(bus.address);
    EXPECT_EQ(postAndWait(notifications, {.summary = "Fenro is ready", .body = "Hold & draw", .soundName = "complete"}), 1u);
    const auto shown = server.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].application, "Fenro");
    EXPECT_EQ(shown[0].icon, "fenro");
    EXPECT_EQ(shown[0].summary, "Fenro is ready");
    EXPECT_EQ(shown[0].body, "Hold & draw");
    // The whole map is compared, so an additional string hint would fail the test as well.
    EXPECT_EQ(shown[0].hints, (std::map<std::string, std::string>{{"desktop-entry", "fenro"}, {"sound-name", "complete"}}));
    EXPECT_EQ(shown[0].timeout, -1) << "the server's own time";
}

TEST(DesktopNotifications, WithoutAServerNothingIsShownAndNothingWaits) {
    testing::TemporaryDirectory folder;
    testing::PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address.empty());
    DesktopNotifications notifications(bus.address);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(postAndWait(notifications, {.summary = "x"}), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "a bus without the server answers at once";
    // Here there is no socket at the path, so the connection itself fails; before, the bus
    // answered but nobody owned the service name.
    DesktopNotifications nowhere("unix:path=" + (folder.path() / "no-such-bus").string());
    EXPECT_EQ(postAndWait(nowhere, {.summary = "x"}), std::nullopt);
}

#endif

} // namespace
} // namespace morvane::platform
