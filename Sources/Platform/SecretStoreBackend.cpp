/*
 * Counts the live waiting scopes of each thread, so that a secret-store call can ask whether to
 * wait for a late answer, and gives status codes their names.
 */
#include "Platform/SecretStoreBackend.hpp"

#include "Platform/Host/MainLoop.hpp"

namespace morvane::platform {
namespace {

// A count rather than a flag: when an inner scope ends, 2 falls to 1 and the outer one still
// holds.
thread_local int waitingScopes = 0;

} // namespace

SecretStoreWaitsForAnswer::SecretStoreWaitsForAnswer() { ++waitingScopes; }
SecretStoreWaitsForAnswer::~SecretStoreWaitsForAnswer() { --waitingScopes; }

bool SecretStoreWaitsForAnswer::onThisThread() { return waitingScopes > 0 && !MainLoop::isMainThread(); }

std::string_view toString(SecretStatus status) {
    switch (status) {
    case SecretStatus::success: return "success";
    case SecretStatus::itemNotFound: return "itemNotFound";
    case SecretStatus::duplicateItem: return "duplicateItem";
    case SecretStatus::authFailed: return "authFailed";
    case SecretStatus::interactionNotAllowed: return "interactionNotAllowed";
    case SecretStatus::invalidOwnerEdit: return "invalidOwnerEdit";
    case SecretStatus::notAvailable: return "notAvailable";
    case SecretStatus::timedOut: return "timedOut";
    case SecretStatus::invalidParameter: return "invalidParameter";
    }
    // Reached by a value cast from a number that has no enumerator.
    return "unknown";
}

} // namespace morvane::platform
