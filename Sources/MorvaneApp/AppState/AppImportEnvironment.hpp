#pragma once

#include "MorvaneApp/AppState/RemotePackFetch.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What a rule pack would change, as the confirmation shows it.
using PackMergePreview = FenroPackMergePreview;

// The exchange formats the import presentation reads, as replaceable operations.
struct AppImportEnvironment {
    // Decodes a rule pack and previews its merge into the configuration (overwriting conflicts or
    // not). Fails for anything that is not a pack.
    std::function<std::expected<PackMergePreview, ConfigTransferError>(const std::string& data, const AppConfig& current,
                                                                       bool overwriteConflicts)>
        previewPack;
    // The configuration a backup (export, plain configuration, older rule file) would install, and
    // for an older rule file the number of rules it adds to the global profile.
    std::function<std::expected<ConfigurationTransfer::Candidate, ConfigTransferError>(const std::string& data, const AppConfig& current)>
        backupCandidate;
    // Reads a file to import (at most `maxBytes`) away from the main thread; the completion runs
    // once, on the main loop.
    std::function<void(const std::filesystem::path& path, std::size_t maxBytes,
                       std::function<void(std::expected<std::string, ConfigTransferError>)>)>
        readFile;
    // Downloads a remote pack; the completion runs once, on the main loop.
    std::function<void(const std::string& url, std::function<void(std::expected<std::string, RemotePackFetchError>)>)> fetchRemotePack;

    // Backups through the configuration transfer, packs through the pack transfer; files read by
    // AppState::readFileData on the user-initiated pool; downloads through fetchRemotePackDataAsync.
    static AppImportEnvironment live();
};

} // namespace morvane::app
