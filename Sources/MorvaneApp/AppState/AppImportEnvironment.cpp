#include "MorvaneApp/AppState/AppImportEnvironment.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane::app {

AppImportEnvironment AppImportEnvironment::live() {
    AppImportEnvironment environment;
    environment.previewPack = [](const std::string& data, const AppConfig& current,
                                 bool overwriteConflicts) -> std::expected<PackMergePreview, ConfigTransferError> {
        auto document = FenroPackTransfer::decode(data);
        if (!document) return std::unexpected(document.error());
        return FenroPackTransfer::previewMerge(*document, current, overwriteConflicts);
    };
    environment.backupCandidate = [](const std::string& data,
                                     const AppConfig& current) -> std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> {
        auto input = ConfigurationTransfer::decode(data);
        if (!input) return std::unexpected(input.error());
        return ConfigurationTransfer::candidate(*input, current);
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
