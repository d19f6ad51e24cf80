#pragma once

#include <optional>
#include <utility>

namespace morvane {

// Whether keychain calls made on the current thread may ask the user (for access to an unlocked
// store). The switch is per thread: a scope opened on one thread allows nothing on another.
class KeychainInteractionScope {
public:
    KeychainInteractionScope() = delete;

    // True only inside a `withUserInteraction` scope on this thread (and not inside a nested
    // `withoutUserInteraction`).
    static bool isUserInteractionAllowed();

    // Runs `operation` with interaction allowed on this thread and gives its result (an exception
    // passes through). The previous state is restored on every exit; scopes nest.
    template <typename Operation>
    static decltype(auto) withUserInteraction(Operation&& operation) {
        const Override scope(true);
        return std::forward<Operation>(operation)();
    }

    // The same with interaction switched off for the duration.
    template <typename Operation>
    static decltype(auto) withoutUserInteraction(Operation&& operation) {
        const Override scope(false);
        return std::forward<Operation>(operation)();
    }

    // This thread's entry: none outside every scope.
    static std::optional<bool> currentEntry();

private:
    class Override {
    public:
        explicit Override(bool allowed);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::optional<bool> previous_;
    };
};

} // namespace morvane
