#pragma once

#include "Platform/Permissions.hpp"

#include <array>
#include <mutex>
#include <optional>

namespace morvane::platform {

// Grants held in memory. Every grant starts undetermined; a request records that it was asked
// and, when the test set an answer for the prompt, takes that answer.
class VirtualPermissions final : public Permissions {
public:
    bool isGranted(PermissionKind kind) const override;
    AuthorizationStatus status(PermissionKind kind) const override;
    bool request(PermissionKind kind) override;
    void requestAuthorization(PermissionKind kind, std::function<void(AuthorizationStatus)> completion) override;
    bool resetGrant(PermissionKind kind) override {
        reset(kind);
        return true;
    }

    void grant(PermissionKind kind) { set(kind, AuthorizationStatus::authorized); }
    void revoke(PermissionKind kind) { set(kind, AuthorizationStatus::denied); }
    // Back to undetermined, as resetting the system's privacy records does.
    void reset(PermissionKind kind) { set(kind, AuthorizationStatus::notDetermined); }
    void grantAll();
    void resetAll();
    void set(PermissionKind kind, AuthorizationStatus status);
    // What the user answers when asked while the grant is undetermined; empty: no answer.
    void setPromptAnswer(PermissionKind kind, std::optional<AuthorizationStatus> answer);
    // How many times the grant was requested.
    int requestCount(PermissionKind kind) const;

private:
    static constexpr std::size_t kindCount = 6;
    struct Entry {
        AuthorizationStatus status = AuthorizationStatus::notDetermined;
        std::optional<AuthorizationStatus> promptAnswer;
        int requests = 0;
    };
    AuthorizationStatus ask(PermissionKind kind);

    mutable std::mutex mutex_;
    std::array<Entry, kindCount> entries_{};
};

} // namespace morvane::platform
