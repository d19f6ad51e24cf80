/*
 * Serves the chosen desktop services on one bus connection and keeps a list of the requests they
 * get. The constructor registers an object and a name for each part switched on in Serves, then
 * starts serve(), whose thread runs the callbacks in Handlers. These pass a line of text to
 * record(), and the test reads the lines through calls() or waits for one with waitFor(). mutex_
 * guards calls_ and overviewActive_, which both threads can reach; the connection itself belongs
 * to the serving thread once that has started.
 */
#include "Support/DesktopShellStandIn.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace morvane::testing {

#if defined(FENRO_HAVE_SDBUS)

// The callbacks get the object as userdata, the `this` given when the vtable was added. As a
// nested struct it may use the private members.
struct DesktopShellStandIn::Handlers {
    static DesktopShellStandIn* self(void* userdata) { return static_cast<DesktopShellStandIn*>(userdata); }
    static int reply(sd_bus_message* message) { return sd_bus_reply_method_return(message, ""); }

    static int getOverview(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
        std::lock_guard lock(self(userdata)->mutex_);
        return sd_bus_message_append(reply, "b", self(userdata)->overviewActive_ ? 1 : 0);
    }
    static int setOverview(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
        int active = 0;
        if (const int r = sd_bus_message_read(value, "b", &active); r < 0) return r;
        {
            // The block ends the lock before record() takes the same mutex, which is not
            // recursive: holding it across that call would deadlock.
            std::lock_guard lock(self(userdata)->mutex_);
            self(userdata)->overviewActive_ = active != 0;
        }
        // Each write is recorded, also one that leaves the value as it was.
        self(userdata)->record(std::string("OverviewActive=") + (active ? "true" : "false"));
        return 0;
    }
    static int showApplications(sd_bus_message* message, void* userdata, sd_bus_error*) {
        self(userdata)->record("ShowApplications");
        return reply(message);
    }
    static int portalVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "u", std::uint32_t(2));
    }
    static int screenshot(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* parent = nullptr;
        if (const int r = sd_bus_message_read(message, "s", &parent); r < 0) return r;
        if (const int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}"); r < 0) return r;
        // Stays -1 when the caller sends no such option, so the record tells "interactive=-1" (not
        // given) from "interactive=0" (given as false).
        int interactive = -1;
        bool token = false;
        // Gives 0 at the end of the array, which ends the loop.
        while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(message, "s", &key);
            if (key && std::strcmp(key, "interactive") == 0) sd_bus_message_read(message, "v", "b", &interactive);
            else if (key && std::strcmp(key, "handle_token") == 0) {
                const char* value = nullptr;
                // An empty token is recorded as if none was given.
                token = sd_bus_message_read(message, "v", "s", &value) >= 0 && value && *value;
            } else sd_bus_message_skip(message, "v");
            // An entry can be left once its contents are read to the end, which is why options of
            // no interest are skipped above and not just ignored.
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        // A request with interactive true and a token gives "Screenshot interactive=1 token";
        // waitFor() compares whole lines, so a test must name the suffix too.
        self(userdata)->record("Screenshot interactive=" + std::to_string(interactive) + (token ? " token" : ""));
        // The same request path is answered each time, whatever token the caller sent.
        return sd_bus_reply_method_return(message, "o", "/org/freedesktop/portal/desktop/request/1_1/fenro");
    }
    static int invokeShortcut(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* name = nullptr;
        if (const int r = sd_bus_message_read(message, "s", &name); r < 0) return r;
        self(userdata)->record(std::string("invokeShortcut ") + name);
        return reply(message);
    }
    static int shortcutNames(sd_bus_message* message, void* userdata, sd_bus_error*) {
        sd_bus_message* out = nullptr;
        if (const int r = sd_bus_message_new_method_return(message, &out); r < 0) return r;
        // Pointers into serves_, which does not change after construction; the list must end in a
        // null for sd_bus_message_append_strv. This call is not recorded.
        std::vector<const char*> names;
        for (const auto& n : self(userdata)->serves_.kwinShortcuts) names.push_back(n.c_str());
        names.push_back(nullptr);
        sd_bus_message_append_strv(out, const_cast<char**>(names.data()));
        const int sent = sd_bus_send(nullptr, out, nullptr);
        sd_bus_message_unref(out);
        return sent;
    }
    static int activateLauncherMenu(sd_bus_message* message, void* userdata, sd_bus_error*) {
        self(userdata)->record("activateLauncherMenu");
        return reply(message);
    }
};

// An early return at any step leaves ready_ false and no thread running, so a test should look at
// ready() first.
DesktopShellStandIn::DesktopShellStandIn(const std::string& address, Serves serves) : serves_(std::move(serves)) {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
        return;
    using H = Handlers;
    // The tables are static because sd-bus keeps using them after this constructor returns.
    // Objects can share them, as nothing in them belongs to one instance.
    static const sd_bus_vtable shell[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_WRITABLE_PROPERTY("OverviewActive", "b", &H::getOverview, &H::setOverview, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_METHOD("ShowApplications", "", "", &H::showApplications, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static const sd_bus_vtable portal[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("version", "u", &H::portalVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("Screenshot", "sa{sv}", "o", &H::screenshot, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static const sd_bus_vtable kwin[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("invokeShortcut", "s", "", &H::invokeShortcut, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("shortcutNames", "", "as", &H::shortcutNames, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static const sd_bus_vtable plasma[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("activateLauncherMenu", "", "", &H::activateLauncherMenu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    struct Part {
        bool on;
        const char *name, *path, *interface;
        const sd_bus_vtable* vtable;
    };
    const Part parts[] = {
        {serves_.gnomeShell, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", shell},
        {serves_.portalScreenshot, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot", portal},
        {serves_.kwin, "org.kde.kglobalaccel", "/component/kwin", "org.kde.kglobalaccel.Component", kwin},
        {serves_.plasmaShell, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", plasma},
    };
    // One part that fails ends the whole setup, even when earlier parts already have their names.
    // With no part switched on the loop does nothing and the object still becomes ready.
    for (const auto& part : parts) {
        if (!part.on) continue;
        if (sd_bus_add_object_vtable(bus_, nullptr, part.path, part.interface, part.vtable, this) < 0) return;
        // Flags of 0 make this fail when the name already has an owner on the bus.
        if (sd_bus_request_name(bus_, part.name, 0) < 0) return;
    }
    ready_ = true;
    // Started last: the constructor itself uses the connection up to here, and two threads must
    // not use it at once.
    thread_ = std::thread([this] { serve(); });
}

DesktopShellStandIn::~DesktopShellStandIn() {
    stop_ = true;
    // The thread must be gone before bus_ is closed; its wait of at most 20 ms keeps this short.
    if (thread_.joinable()) thread_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
}

void DesktopShellStandIn::serve() {
    while (!stop_) {
        // A positive result means something was handled and more may be queued, so it goes round
        // again without waiting.
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 20'000);
    }
}

#else

struct DesktopShellStandIn::Handlers {};
DesktopShellStandIn::DesktopShellStandIn(const std::string&, Serves serves) : serves_(std::move(serves)) {}
DesktopShellStandIn::~DesktopShellStandIn() = default;
void DesktopShellStandIn::serve() {}

#endif

// Built with or without sd-bus. Without it no callback calls this, calls_ stays empty and
// waitFor() runs to its timeout.
void DesktopShellStandIn::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> DesktopShellStandIn::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Looks at a fresh copy of the list every 20 ms. The list is never emptied, so a call recorded
// before the wait began counts too.
bool DesktopShellStandIn::waitFor(const std::string& call, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto now = calls();
        if (std::ranges::find(now, call) != now.end()) return true;
        // Checked after the search, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace morvane::testing
