#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::platform {

// Whom a notification is about, compared by value: nothing, an object's address, a name or a
// number (a process id, say).
using NotificationObject = std::variant<std::monostate, const void*, std::string, std::int64_t>;
using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    NotificationObject object;
    NotificationUserInfo userInfo;

    // The user-info value under `key` when it holds a T, else null.
    template <class T>
    const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The user-info value under `key` when it holds an integer of any width or signedness (a
    // truth value is none), else none: a poster's int64 and an observer's int meet here. An
    // unsigned value above the signed range is none too.
    std::optional<std::int64_t> integer(const std::string& key) const;
};

// In-process notifications. Posting calls the matching observers on the posting thread, in the
// order they were added, with no lock of the centre held, so an observer may post, add or remove
// observers itself.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    struct Token {
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
        bool operator==(const Token&) const = default;
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes `name` (every name when empty), and only notifications about `object` when one is
    // given. Thread-safe.
    Token addObserver(std::string name, std::optional<NotificationObject> object, Observer observer);
    // Thread-safe, also from inside an observer. After it returns the observer is not called
    // again, and no call of it is still running on another thread (it waits for such a call, so
    // an observer must not wait for the thread that removes it). Unknown tokens are ignored.
    void removeObserver(Token token);

    // How many observers are registered.
    std::size_t observerCount();

    void post(const Notification& notification);
    void post(std::string name, NotificationObject object = {}, NotificationUserInfo userInfo = {});

private:
    struct Registration;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    std::uint64_t nextId_ = 1;
};

} // namespace morvane::platform
