/*
 * Reads a commit's outcome either as a plain enum value or as a pointer to the settings it saved.
 */
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"

namespace morvane {

AIConfigurationSaveResult AIConfigurationCommit::result() const {
    // One overload per alternative and no catch-all, so a new alternative does not compile until
    // it is mapped here.
    struct Visitor {
        AIConfigurationSaveResult operator()(const Saved&) const { return AIConfigurationSaveResult::saved; }
        AIConfigurationSaveResult operator()(const Conflict&) const { return AIConfigurationSaveResult::conflict; }
        AIConfigurationSaveResult operator()(const PersistenceFailed&) const {
            return AIConfigurationSaveResult::persistenceFailed;
        }
        AIConfigurationSaveResult operator()(const CredentialUnavailable&) const {
            return AIConfigurationSaveResult::credentialUnavailable;
        }
    };
    return std::visit(Visitor{}, value);
}

const AIConfig* AIConfigurationCommit::savedConfig() const {
    const auto* saved = std::get_if<Saved>(&value);
    // The pointer refers into this commit and must not outlive it.
    return saved ? &saved->config : nullptr;
}

} // namespace morvane
