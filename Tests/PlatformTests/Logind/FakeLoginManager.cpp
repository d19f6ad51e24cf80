#include "FakeLoginManager.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace morvane::testing {

FakeLoginManager::FakeLoginManager(const std::string& address, bool ownName) {
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetSessionByPID", "u", "o", getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CanSuspend", "", "s", onCanSuspend, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Suspend", "b", "", onSuspend, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable sessionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Active", "b", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("LockedHint", "b", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_METHOD("Lock", "", "", onLock, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SetBrightness", "ssu", "", onSetBrightness, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    if (ownName) {
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", managerTable, this);
        sd_bus_add_object_vtable(bus_, nullptr, fakeSessionPath, "org.freedesktop.login1.Session", sessionTable, this);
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

FakeLoginManager::~FakeLoginManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
}

void FakeLoginManager::run(std::function<void(sd_bus*)> work) {
    std::lock_guard lock(mutex_);
    work_.push_back([this, work = std::move(work)] {
        work(bus_);
        sd_bus_flush(bus_);
    });
}

void FakeLoginManager::prepareForSleep(bool sleeping) {
    run([sleeping](sd_bus* bus) {
        sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                           static_cast<int>(sleeping));
    });
}

void FakeLoginManager::sessionSignal(const char* member) {
    run([member](sd_bus* bus) { sd_bus_emit_signal(bus, fakeSessionPath, "org.freedesktop.login1.Session", member, ""); });
}

void FakeLoginManager::setProperty(const char* name, bool value) {
    run([this, name, value](sd_bus* bus) {
        (std::string_view(name) == "Active" ? active : locked) = value;
        sd_bus_emit_properties_changed(bus, fakeSessionPath, "org.freedesktop.login1.Session", name, nullptr);
    });
}

void FakeLoginManager::setCanSuspend(std::string answer) {
    std::lock_guard lock(mutex_);
    canSuspend_ = std::move(answer);
}

std::vector<std::string> FakeLoginManager::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FakeLoginManager::getSession(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "o", fakeSessionPath);
}

int FakeLoginManager::getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                  void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeLoginManager*>(userdata);
    const bool value = std::string_view(property) == "Active" ? self->active.load() : self->locked.load();
    return sd_bus_message_append(reply, "b", static_cast<int>(value));
}

int FakeLoginManager::record(sd_bus_message* m, sd_bus_error* error, std::string request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    if (denies) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not allowed");
    return sd_bus_reply_method_return(m, "");
}

int FakeLoginManager::onLock(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return static_cast<FakeLoginManager*>(userdata)->record(m, error, "Lock");
}

int FakeLoginManager::onCanSuspend(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeLoginManager*>(userdata);
    std::string answer;
    {
        std::lock_guard lock(self->mutex_);
        answer = self->canSuspend_;
    }
    return sd_bus_reply_method_return(m, "s", answer.c_str());
}

int FakeLoginManager::onSuspend(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int interactive = -1;
    if (sd_bus_message_read(m, "b", &interactive) < 0) return -EINVAL;
    return static_cast<FakeLoginManager*>(userdata)->record(m, error, "Suspend interactive=" + std::to_string(interactive));
}

int FakeLoginManager::onSetBrightness(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const char* subsystem = nullptr;
    const char* name = nullptr;
    std::uint32_t value = 0;
    if (sd_bus_message_read(m, "ssu", &subsystem, &name, &value) < 0) return -EINVAL;
    return static_cast<FakeLoginManager*>(userdata)->record(
        m, error, std::string("SetBrightness ") + subsystem + " " + name + " " + std::to_string(value));
}

} // namespace morvane::testing

#endif
