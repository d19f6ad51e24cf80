/*
 * Keeps the desktop's icon theme name in one State block that the reading thread, askers and
 * observers share. run() subscribes to the change signal, makes one blocking Read call, then pumps
 * the bus until stop is set or the bus fails. The reply and later signals both pass through
 * readText into State::setIconTheme, which stores the value and then calls the observers. The
 * process-wide instance begins without a thread: its first question starts one, unless a watcher
 * claimed it earlier and supplies values through publishIconTheme.
 */
#include "Platform/Host/DesktopSettingsPortal.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include "Platform/Logind/LogindBus.hpp"

#include <systemd/sd-bus.h>
#endif

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace morvane::platform {

// Held by shared_ptr, with a copy given to run(), so it outlives whichever of portal and thread
// ends first. The mutex guards every field but the atomic stop.
struct DesktopSettingsPortal::State {
    mutable std::mutex mutex;
    mutable std::condition_variable readDone;
    // True once the first attempt has ended, even if it failed; it never goes back to false.
    bool read = false;
    std::optional<std::string> iconTheme;
    std::map<std::uint64_t, std::function<void()>> observers;
    std::uint64_t nextToken = 1;
    std::atomic<bool> stop{false};

    void finishReading() {
        {
            // Set under the lock, so a waiter between its check and its sleep cannot miss the
            // notification.
            std::lock_guard lock(mutex);
            read = true;
        }
        readDone.notify_all();
    }
    void setIconTheme(std::optional<std::string> name) {
        // Made none before the comparison, so an empty answer after no answer is no change and
        // calls nobody.
        if (name && name->empty()) name.reset();
        std::vector<std::function<void()>> toCall;
        {
            std::lock_guard lock(mutex);
            if (name == iconTheme) return;
            iconTheme = std::move(name);
            // Copied here and called after the lock is released, so an observer can call
            // iconThemeName() or removeObserver() without deadlocking on the mutex.
            for (const auto& [token, observer] : observers) toCall.push_back(observer);
        }
        for (const auto& observer : toCall) observer();
    }
};

namespace {

#if defined(FENRO_HAVE_SDBUS)
using logind::Bus;

Bus open(const std::string& address) { return logind::openSessionBus(address); }

// The text inside however many variants the portal wraps it in (Read answers a variant in a
// variant, ReadOne and the change signal one variant).
std::optional<std::string> readText(sd_bus_message* message) {
    // Read's string within two variants takes three passes, the signal's takes two; a fourth
    // nested variant ends the loop with no answer.
    for (int depth = 0; depth < 4; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(message, &type, &contents) <= 0) return std::nullopt;
        if (type == SD_BUS_TYPE_VARIANT) {
            if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) return std::nullopt;
            continue;
        }
        const char* text = nullptr;
        if (type != SD_BUS_TYPE_STRING || sd_bus_message_read(message, "s", &text) < 0 || !text) return std::nullopt;
        // The text belongs to the message, so it is copied before the caller lets the message go.
        return std::string(text);
    }
    return std::nullopt;
}

int onSettingChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* state = static_cast<DesktopSettingsPortal::State*>(userdata);
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &space, &key) < 0 || !space || !key) return 0;
    if (std::string_view(space) != DesktopSettingsPortal::iconThemeNamespace || std::string_view(key) != DesktopSettingsPortal::iconThemeKey) {
        return 0;
    }
    // Reading the two strings left the message at its third argument, the value. One that is not a
    // string clears the name.
    state->setIconTheme(readText(message));
    return 0;
}
#endif

} // namespace

namespace {
// The process's reader: made on first use, its thread started on the first question unless a
// watcher of the caller's feeds it by then.
struct SharedReader {
    // fed and started exclude each other: both are decided under this mutex and neither is ever
    // reset.
    std::mutex mutex;
    DesktopSettingsPortal* portal = nullptr;
    bool fed = false;
    bool started = false;
};
SharedReader& sharedReader() {
    static auto* reader = new SharedReader();
    return *reader;
}
} // namespace

DesktopSettingsPortal& DesktopSettingsPortal::shared() {
    SharedReader& reader = sharedReader();
    std::lock_guard lock(reader.mutex);
    if (!reader.portal) reader.portal = new DesktopSettingsPortal(Fed{});
    return *reader.portal;
}

void DesktopSettingsPortal::startSharedIfUnfed() const {
    SharedReader& reader = sharedReader();
    std::lock_guard lock(reader.mutex);
    // Portals with an address of their own already have a thread. observeIconTheme does not come
    // here, so registering alone starts no reading.
    if (reader.portal != this || reader.fed || reader.started) return;
    reader.started = true;
    // The process's own reader lives as long as the process: its thread holds the state it uses
    // and is never joined.
    std::thread(&DesktopSettingsPortal::run, state_, std::string()).detach();
}

bool DesktopSettingsPortal::feedSharedFromWatcher() {
    SharedReader& reader = sharedReader();
    std::lock_guard lock(reader.mutex);
    if (reader.started) return false;
    reader.fed = true;
    return true;
}

void DesktopSettingsPortal::publishIconTheme(std::optional<std::string> name) {
    // The name is stored before the reading is declared finished, so whoever waitUntilRead wakes
    // finds it in place.
    state_->setIconTheme(std::move(name));
    state_->finishReading();
}

DesktopSettingsPortal::DesktopSettingsPortal(Fed) : state_(std::make_shared<State>()) {}

DesktopSettingsPortal::DesktopSettingsPortal(std::string address) : state_(std::make_shared<State>()) {
    thread_ = std::thread(&DesktopSettingsPortal::run, state_, std::move(address));
}

DesktopSettingsPortal::~DesktopSettingsPortal() {
    // Setting stop wakes nobody: an idle thread sees it when its 250 ms wait ends, one inside the
    // Read call only after that returns. A fed reader has no thread to join.
    state_->stop = true;
    if (thread_.joinable()) thread_.join();
}

std::optional<std::string> DesktopSettingsPortal::iconThemeName() const {
    startSharedIfUnfed();
    std::lock_guard lock(state_->mutex);
    return state_->iconTheme;
}

std::uint64_t DesktopSettingsPortal::observeIconTheme(std::function<void()> changed) {
    std::lock_guard lock(state_->mutex);
    const std::uint64_t token = state_->nextToken++;
    state_->observers.emplace(token, std::move(changed));
    return token;
}

void DesktopSettingsPortal::removeObserver(std::uint64_t token) {
    std::lock_guard lock(state_->mutex);
    state_->observers.erase(token);
}

bool DesktopSettingsPortal::waitUntilRead(std::chrono::milliseconds timeout) const {
    startSharedIfUnfed();
    std::unique_lock lock(state_->mutex);
    return state_->readDone.wait_for(lock, timeout, [&] { return state_->read; });
}

void DesktopSettingsPortal::run(std::shared_ptr<State> state, std::string address) {
#if defined(FENRO_HAVE_SDBUS)
    const Bus bus = open(address);
    if (!bus) return state->finishReading();
    // Watched before the reading, so that a change between the two is not lost.
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus.get(), &slot, nullptr, path, interface, "SettingChanged", onSettingChanged, state.get()) < 0) slot = nullptr;
    // A portal started on demand may take a moment; this thread is the only one that waits.
    (void)sd_bus_set_method_call_timeout(bus.get(), 5'000'000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A change signalled during this call is queued and handled by sd_bus_process below, after the
    // older reply was stored.
    if (sd_bus_call_method(bus.get(), service, path, interface, "Read", &error, &reply, "ss", iconThemeNamespace, iconThemeKey) >= 0) {
        state->setIconTheme(readText(reply));
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    state->finishReading();
    if (!slot) return;
    while (!state->stop) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) break; // the bus went: the last answer stays
        // Something was handled and more may be queued, so the wait comes only once the queue is
        // empty.
        if (processed > 0) continue;
        if (const int waited = sd_bus_wait(bus.get(), 250'000); waited < 0 && waited != -EINTR) break;
    }
    sd_bus_slot_unref(slot);
#else
    (void)address;
    state->finishReading();
#endif
}

} // namespace morvane::platform
