#include "Platform/Host/MainLoop.hpp"
#include "Platform/Logind/LogindSession.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#endif

namespace morvane::platform {
namespace {

#if defined(FENRO_HAVE_SDBUS)

constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";

// A private message bus of the test's own.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) {
        const auto config = folder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << (folder / "bus").string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        const std::string command = "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[512];
            if (std::fgets(line, sizeof line, out)) address = std::string(line, std::strcspn(line, "\n"));
            if (std::fgets(line, sizeof line, out)) pid = std::atoi(line);
            ::pclose(out);
        }
    }
    ~PrivateBus() {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
    std::string address;
    pid_t pid = 0;
};

// The login manager's side, answering on a thread of its own; `run` hands it work.
class FakeLoginManager {
public:
    explicit FakeLoginManager(const std::string& address, bool ownName = true) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        if (sd_bus_start(bus_) < 0) return;
        if (ownName) {
            sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", managerTable, this);
            sd_bus_add_object_vtable(bus_, nullptr, sessionPath, "org.freedesktop.login1.Session", sessionTable, this);
            ok_ = sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
        } else {
            ok_ = true;
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                std::deque<std::function<void()>> work;
                {
                    std::lock_guard lock(mutex_);
                    work.swap(work_);
                }
                for (auto& w : work) w();
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~FakeLoginManager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ok() const { return ok_; }
    void run(std::function<void(sd_bus*)> work) {
        std::lock_guard lock(mutex_);
        work_.push_back([this, work = std::move(work)] {
            work(bus_);
            sd_bus_flush(bus_);
        });
    }
    void prepareForSleep(bool sleeping) {
        run([sleeping](sd_bus* bus) {
            sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                               static_cast<int>(sleeping));
        });
    }
    void sessionSignal(const char* member) {
        run([member](sd_bus* bus) { sd_bus_emit_signal(bus, sessionPath, "org.freedesktop.login1.Session", member, ""); });
    }
    void setProperty(const char* name, bool value) {
        run([this, name, value](sd_bus* bus) {
            (std::string_view(name) == "Active" ? active : locked) = value;
            sd_bus_emit_properties_changed(bus, sessionPath, "org.freedesktop.login1.Session", name, nullptr);
        });
    }

    std::atomic<bool> active{true};
    std::atomic<bool> locked{false};

private:
    static int getSession(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "o", sessionPath); }
    static int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                           sd_bus_error*) {
        auto* self = static_cast<FakeLoginManager*>(userdata);
        const bool value = std::string_view(property) == "Active" ? self->active.load() : self->locked.load();
        return sd_bus_message_append(reply, "b", static_cast<int>(value));
    }
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetSessionByPID", "u", "o", getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable sessionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Active", "b", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("LockedHint", "b", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    std::thread thread_;
};

class LogindSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::shared().reset();
        bus = std::make_unique<PrivateBus>(folder.path());
        ASSERT_FALSE(bus->address.empty()) << "dbus-daemon did not start (scripts/setup installs it)";
        login = std::make_unique<FakeLoginManager>(bus->address);
        ASSERT_TRUE(login->ok());
        login->active = true;
        session = LogindSession::connect(bus->address);
        ASSERT_NE(session, nullptr);
        session->observe([this](const SessionNotice& notice) { notices.push_back(notice.kind); });
    }
    void TearDown() override {
        session.reset();
        login.reset();
        bus.reset();
        MainLoop::shared().reset();
    }
    bool waitForNotices(std::size_t count) {
        return MainLoop::shared().runUntil([&] { return notices.size() >= count; }, 5.0);
    }

    morvane::testing::TemporaryDirectory folder;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeLoginManager> login;
    std::shared_ptr<LogindSession> session;
    std::vector<SessionNotice::Kind> notices;
};

using Kind = SessionNotice::Kind;

TEST_F(LogindSessionTest, SleepLockAndTheActiveFlagBecomeNoticesOnTheMainLoop) {
    EXPECT_EQ(session->sessionPath(), sessionPath);
    EXPECT_EQ(session->state(), (SessionState{.isLocked = false, .isActive = true}));

    login->prepareForSleep(true);
    login->prepareForSleep(false);
    ASSERT_TRUE(waitForNotices(2));
    login->sessionSignal("Lock");
    ASSERT_TRUE(waitForNotices(3));
    EXPECT_TRUE(session->state().isLocked);
    login->setProperty("LockedHint", true); // the hint confirms the lock: no second notice
    login->setProperty("LockedHint", false);
    ASSERT_TRUE(waitForNotices(4));
    EXPECT_FALSE(session->state().isLocked);
    login->setProperty("Active", false);
    ASSERT_TRUE(waitForNotices(5));
    EXPECT_FALSE(session->state().isActive);
    login->setProperty("Active", true);
    ASSERT_TRUE(waitForNotices(6));
    EXPECT_EQ(notices, (std::vector<Kind>{Kind::willSleep, Kind::didWake, Kind::locked, Kind::unlocked, Kind::resignedActive,
                                          Kind::becameActive}));
}

TEST_F(LogindSessionTest, ASignalFromAnyOtherSenderIsIgnored) {
    FakeLoginManager impostor(bus->address, false);
    ASSERT_TRUE(impostor.ok());
    impostor.prepareForSleep(true);
    impostor.run([](sd_bus* b) { sd_bus_emit_signal(b, sessionPath, "org.freedesktop.login1.Session", "Lock", ""); });
    // A real notice afterwards: by the time it arrives the impostor's signals were read too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    login->prepareForSleep(false);
    ASSERT_TRUE(waitForNotices(1));
    MainLoop::shared().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(notices, (std::vector<Kind>{Kind::didWake}));
    EXPECT_FALSE(session->state().isLocked);
}

TEST(LogindSession, NoBusMeansNoSession) {
    EXPECT_EQ(LogindSession::connect("unix:path=/nonexistent/bus"), nullptr);
}

#else

TEST(LogindSession, UnavailableWithoutSdBus) { EXPECT_FALSE(LogindSession::isAvailable()); }

#endif

} // namespace
} // namespace morvane::platform
