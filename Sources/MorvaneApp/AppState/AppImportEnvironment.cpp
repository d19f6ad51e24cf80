#include "MorvaneApp/AppState/AppImportEnvironment.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane::app {

std::vector<std::string> scriptActionDetails(const AppConfig& config) {
    std::vector<std::string> details;
    auto describe = [&details](const std::string& kind, const std::string& owner, const std::string& command) {
        details.push_back(kind + " · " + owner + ": " + command);
    };
    for (const auto& profile : config.profiles) {
        for (const auto& rule : profile.rules) {
            if (const auto* shell = std::get_if<ActionModel::ShellScript>(&rule.action.value)) {
                describe("Shell", rule.localizedName(), shell->command);
            } else if (const auto* script = std::get_if<ActionModel::AppleScript>(&rule.action.value)) {
                describe("AppleScript", rule.localizedName(), script->script);
            }
        }
    }
    return details;
}

AppImportEnvironment AppImportEnvironment::live() {
    AppImportEnvironment environment;
    environment.previewPack = [](const std::string&, const AppConfig&, bool) -> std::expected<PackMergePreview, ConfigTransferError> {
        return std::unexpected(ConfigTransferError::invalidFormat());
    };
    environment.backupCandidate = [](const std::string& data, const AppConfig& current) -> std::expected<AppConfig, ConfigTransferError> {
        auto input = ConfigurationTransfer::decode(data);
        if (!input) return std::unexpected(input.error());
        auto candidate = ConfigurationTransfer::candidate(*input, current);
        if (!candidate) return std::unexpected(candidate.error());
        return candidate->config;
    };
    environment.readFile = [](const std::filesystem::path& path, std::size_t maxBytes,
                              std::function<void(std::expected<std::string, ConfigTransferError>)> completion) {
        platform::GlobalPool::userInitiated().async([path, maxBytes, completion = std::move(completion)]() mutable {
            auto data = AppState::readFileData(path, maxBytes);
            platform::MainLoop::shared().post([completion = std::move(completion), data = std::move(data)]() mutable {
                completion(std::move(data));
            });
        });
    };
    environment.fetchRemotePack = [](const std::string& url,
                                     std::function<void(std::expected<std::string, RemotePackFetchError>)> completion) {
        fetchRemotePackDataAsync(url, {}, std::move(completion));
    };
    return environment;
}

} // namespace morvane::app
