/*
 * Delivers notifications synchronously on the posting thread. A post copies the matching
 * registrations under the centre's mutex, then calls their observers with that mutex released.
 * Each registration has a mutex of its own for an active flag and a count of running calls;
 * removal clears the flag and waits for the count to fall, and a per-thread list of calls in
 * progress keeps a thread from waiting for itself.
 */
#include "Platform/Host/NotificationCenter.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace morvane::platform {

namespace {
// True means the held type is T, not that a value came out: an unsigned 2^63 returns true with
// `out` left empty, which ends the caller's chain of tries.
template <class T>
bool readInteger(const std::any& value, std::optional<std::int64_t>& out) {
    const auto* held = std::any_cast<T>(&value);
    if (!held) return false;
    if constexpr (std::is_unsigned_v<T>) {
        if (*held > static_cast<std::make_unsigned_t<std::int64_t>>(std::numeric_limits<std::int64_t>::max())) return true;
    }
    out = static_cast<std::int64_t>(*held);
    return true;
}
} // namespace

// any_cast matches the exact type only, so the integer types are tried in turn; a bool or plain
// char matches none of them.
std::optional<std::int64_t> Notification::integer(const std::string& key) const {
    const auto it = userInfo.find(key);
    if (it == userInfo.end()) return std::nullopt;
    std::optional<std::int64_t> out;
    const auto& v = it->second;
    (void)(readInteger<int>(v, out) || readInteger<long>(v, out) || readInteger<long long>(v, out) || readInteger<short>(v, out) ||
           readInteger<signed char>(v, out) || readInteger<unsigned>(v, out) || readInteger<unsigned long>(v, out) ||
           readInteger<unsigned long long>(v, out) || readInteger<unsigned short>(v, out) || readInteger<unsigned char>(v, out));
    return out;
}

struct NotificationCenter::Registration {
    std::uint64_t id;
    std::string name;
    std::optional<NotificationObject> object;
    Observer observer;
    // Guard `active` and the count of calls running now.
    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    int running = 0;

    // An unset `object` accepts every notification, while one set to monostate accepts only those
    // about nothing.
    bool matches(const Notification& n) const { return (name.empty() || name == n.name) && (!object || *object == n.object); }
};

namespace {
// The registrations whose observers this thread is inside of, innermost last.
thread_local std::vector<const void*> callsOnThisThread;
} // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // lives to process end
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, std::optional<NotificationObject> object,
                                                          Observer observer) {
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->object = std::move(object);
    registration->observer = std::move(observer);
    std::lock_guard lock(mutex_);
    // Numbered under the same lock as the append, so list order and id order agree.
    registration->id = nextId_++;
    registrations_.push_back(registration);
    return Token{registration->id};
}

std::size_t NotificationCenter::observerCount() {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Registration> registration;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) { return r->id == token.id; });
        if (it == registrations_.end()) return;
        registration = *it;
        registrations_.erase(it);
    }
    // Calls of this observer on the removing thread itself (removal from inside the observer)
    // cannot be waited for; every other one is.
    int ownCalls = static_cast<int>(std::count(callsOnThisThread.begin(), callsOnThisThread.end(), registration.get()));
    std::unique_lock lock(registration->mutex);
    // Cleared before the wait, so a post that already copied this registration skips it and the
    // count cannot rise any more.
    registration->active = false;
    registration->idle.wait(lock, [&] { return registration->running <= ownCalls; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_) {
            if (registration->matches(notification)) matching.push_back(registration);
        }
    }
    for (const auto& registration : matching) {
        {
            std::lock_guard lock(registration->mutex);
            if (!registration->active) continue; // removed by an earlier observer of this post
            // Counted under the lock that checked `active`: a removal is either seen above or sees
            // this call and waits for it.
            ++registration->running;
        }
        // Ends the call's bookkeeping however the observer returns.
        struct CallScope {
            Registration& registration;
            explicit CallScope(Registration& r) : registration(r) { callsOnThisThread.push_back(&r); }
            ~CallScope() {
                callsOnThisThread.pop_back();
                {
                    std::lock_guard lock(registration.mutex);
                    --registration.running;
                }
                // The remover may drop its reference as soon as the count falls; `matching` still
                // keeps the registration alive here.
                registration.idle.notify_all();
            }
        } scope(*registration);
        registration->observer(notification);
    }
}

void NotificationCenter::post(std::string name, NotificationObject object, NotificationUserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

} // namespace morvane::platform
