/*
 * Keeps one optional flag per thread that scopes set on entry and put back on exit; an absent flag
 * reads as not allowed.
 */
#include "MorvaneCore/Storage/KeychainInteractionScope.hpp"

namespace morvane {
namespace {

// The current thread's entry; none outside every scope.
std::optional<bool>& threadEntry() {
    thread_local std::optional<bool> entry;
    return entry;
}

} // namespace

bool KeychainInteractionScope::isUserInteractionAllowed() { return threadEntry().value_or(false); }

std::optional<bool> KeychainInteractionScope::currentEntry() { return threadEntry(); }

// previous_ is copied before the assignment; in the other order the destructor would restore the
// new value.
KeychainInteractionScope::Override::Override(bool allowed) : previous_(threadEntry()) { threadEntry() = allowed; }

KeychainInteractionScope::Override::~Override() { threadEntry() = previous_; }

} // namespace morvane
