/*
 * Holds one entry per permission kind: its status, an optional scripted answer and a request
 * count. Status reads leave the entry alone, while both request forms go through `ask`, which
 * counts and may settle the status. One mutex guards all entries, and completions are posted to
 * the main loop after it is released.
 */
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Platform/Host/MainLoop.hpp"

namespace morvane::platform {

namespace {
// The enumerator's value is the array index, so it must stay below `kindCount`.
std::size_t indexOf(PermissionKind kind) { return static_cast<std::size_t>(kind); }
} // namespace

bool VirtualPermissions::isGranted(PermissionKind kind) const { return status(kind) == AuthorizationStatus::authorized; }

AuthorizationStatus VirtualPermissions::status(PermissionKind kind) const {
    std::lock_guard lock(mutex_);
    return entries_[indexOf(kind)].status;
}

AuthorizationStatus VirtualPermissions::ask(PermissionKind kind) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[indexOf(kind)];
    ++entry.requests;
    // A settled status wins over the script: a denied kind stays denied even if the prompt answer
    // is authorized.
    if (entry.status == AuthorizationStatus::notDetermined && entry.promptAnswer) {
        entry.status = *entry.promptAnswer;
    }
    return entry.status;
}

bool VirtualPermissions::request(PermissionKind kind) { return ask(kind) == AuthorizationStatus::authorized; }

void VirtualPermissions::requestAuthorization(PermissionKind kind, std::function<void(AuthorizationStatus)> completion) {
    const AuthorizationStatus answer = ask(kind);
    if (completion) {
        // The answer is captured by value, so a later status change does not alter what this
        // completion receives.
        MainLoop::shared().post([completion = std::move(completion), answer] { completion(answer); });
    }
}

void VirtualPermissions::grantAll() {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        entry.status = AuthorizationStatus::authorized;
    }
}

void VirtualPermissions::resetAll() {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        // Prompt answers and request counts survive, so the next request can take the scripted
        // answer again.
        entry.status = AuthorizationStatus::notDetermined;
    }
}

void VirtualPermissions::set(PermissionKind kind, AuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    entries_[indexOf(kind)].status = status;
}

void VirtualPermissions::setPromptAnswer(PermissionKind kind, std::optional<AuthorizationStatus> answer) {
    std::lock_guard lock(mutex_);
    entries_[indexOf(kind)].promptAnswer = answer;
}

int VirtualPermissions::requestCount(PermissionKind kind) const {
    std::lock_guard lock(mutex_);
    return entries_[indexOf(kind)].requests;
}

} // namespace morvane::platform
