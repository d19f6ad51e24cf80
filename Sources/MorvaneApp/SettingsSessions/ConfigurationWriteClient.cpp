/*
 * Queues a call on the configuration manager, takes its return value on the write queue and posts
 * that value to the main loop for the completion. Since the queue is serial and shared, writes and
 * reloads from different clients run one at a time in the order they were submitted.
 */
#include "MorvaneApp/SettingsSessions/ConfigurationWriteClient.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <memory>
#include <string>

namespace morvane::app {
namespace {

// Hands the result to the main loop; posting wakes a host loop that waits for events, and the
// loop runs posted work inside nested (modal) runs too.
template <typename Result>
void deliver(std::function<void(Result)> completion, Result result) {
    // The completion and result are moved through both lambdas, which must be mutable for that. An
    // empty completion is accepted and the result is then dropped.
    platform::MainLoop::shared().post([completion = std::move(completion), result = std::move(result)]() mutable {
        MainActorSafety::perform([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    });
}

} // namespace

platform::SerialQueue& ConfigurationWriteClient::writeQueue() {
    // Held through a pointer that is not deleted, so no destructor runs at exit while work may
    // still be queued.
    static auto* queue = new platform::SerialQueue(std::string(ApplicationIdentity::bundleIdentifier) + ".configuration-writes");
    return *queue;
}

void ConfigurationWriteClient::compareAndSaveLater(const AppConfig& expected, const AppConfig& candidate,
                                                   std::function<void(ConfigurationStoreCommit)> completion) const {
    // Captures the manager pointer and copies of the values, not `this`, so the client and the
    // caller's configurations may go away before the write runs.
    writeQueue().async([manager = manager_, expected, candidate, completion = std::move(completion)]() mutable {
        // The manager takes the candidate first, the reverse of this method's order. Both have the
        // same type, so the compiler would not notice a swap.
        deliver(std::move(completion), manager->commitConfiguration(candidate, expected));
    });
}

void ConfigurationWriteClient::saveAILater(const AIConfig& expected, const AIConfig& candidate, const AICredentialUpdate& credential,
                                           std::function<void(AIConfigurationCommit)> completion) const {
    writeQueue().async([manager = manager_, expected, candidate, credential, completion = std::move(completion)]() mutable {
        deliver(std::move(completion), manager->commitAIConfiguration(candidate, expected, credential));
    });
}

void ConfigurationWriteClient::reloadLater(std::function<void(bool)> completion) const {
    writeQueue().async([manager = manager_, completion = std::move(completion)]() mutable {
        deliver(std::move(completion), manager->reloadFromStore());
    });
}

} // namespace morvane::app
