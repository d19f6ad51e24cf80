/*
 * Turns sync failures, upload states and device names into text, and writes and reads the JSON
 * envelope that carries a whole configuration between machines. A pushed configuration goes
 * through the envelope's encoder. A pulled file goes through decodeCloudPayload, which picks
 * between the envelope form and the import formats and hands back a configuration with metadata
 * only for an envelope. The functions share no state, so they can be called in any order.
 */
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Exchange/FenroPackDocument.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

namespace {

using Json = nlohmann::json;

// Tries the bundle's date format first, then the pack document's. A value that is not a string, or
// that neither parser accepts, comes back as nothing, which the decoder treats as an unreadable
// envelope.
std::optional<double> readDate(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto text = value.get<std::string>();
    if (auto date = FenroConfigBundle::parseDate(text)) return date;
    return FenroPackDocument::parseDate(text);
}

} // namespace

std::string_view localizationKey(CloudSyncError error) {
    switch (error) {
    case CloudSyncError::notSignedIn: return "config.transfer.cloud_not_signed_in";
    case CloudSyncError::iCloudDriveDisabled: return "config.transfer.cloud_drive_disabled";
    case CloudSyncError::permissionDenied: return "config.transfer.cloud_permission_denied";
    case CloudSyncError::downloadingFromCloud: return "config.transfer.cloud_downloading";
    case CloudSyncError::payloadTooLarge: return "config.transfer.cloud_too_large";
    case CloudSyncError::unavailable: return "config.transfer.cloud_unavailable";
    case CloudSyncError::untrustedFile: return "config.transfer.cloud_untrusted_file";
    case CloudSyncError::diskFull: return "config.transfer.cloud_disk_full";
    case CloudSyncError::readOnlyFolder: return "config.transfer.cloud_read_only";
    case CloudSyncError::linkedFolder: return "config.transfer.cloud_linked_folder";
    case CloudSyncError::foreignFolder: return "config.transfer.cloud_foreign_folder";
    case CloudSyncError::folderBusy: return "config.transfer.cloud_folder_busy";
    }
    return "config.transfer.cloud_unavailable";
}

std::string description(CloudSyncError error) { return L10n::tr(std::string(localizationKey(error))); }

// Picks the text by what the variant holds: a sync error, then an import error, and what is left
// can only be a cancellation.
std::string CloudSyncFailure::description() const {
    if (const auto* sync = std::get_if<CloudSyncError>(&value)) {
        switch (*sync) {
        case CloudSyncError::linkedFolder:
        case CloudSyncError::foreignFolder: return L10n::tr(localizationKey(*sync), subject);
        // With a subject, the general error gets a text that names the cause; without one it falls
        // through to its plain text below.
        case CloudSyncError::unavailable:
            if (!subject.empty()) return L10n::tr("config.transfer.cloud_unavailable_cause", subject);
            break;
        default: break;
        }
        // The namespace has to be spelled out, because inside this member the name description
        // finds the member itself and hides the free function.
        return morvane::description(*sync);
    }
    if (const auto* transfer = std::get_if<ConfigTransferError>(&value)) return transfer->description();
    return L10n::tr("general.backup.sync_cancelled");
}

std::string_view toString(CloudUploadState state) {
    switch (state) {
    case CloudUploadState::uploaded: return "uploaded";
    case CloudUploadState::uploading: return "uploading";
    case CloudUploadState::localOnlyUnverified: return "localOnlyUnverified";
    }
    return "localOnlyUnverified";
}

// Compares against toString, so both directions share one spelling. A new state must also join
// this list, or its stored value reads back as nothing.
std::optional<CloudUploadState> cloudUploadStateFromString(std::string_view raw) {
    for (auto state : {CloudUploadState::uploaded, CloudUploadState::uploading, CloudUploadState::localOnlyUnverified}) {
        if (toString(state) == raw) return state;
    }
    return std::nullopt;
}

// An upload error outranks isUploaded: an item with both counts as unverified. An item without an
// error that is not uploaded yet counts as uploading.
CloudUploadState CloudItemUploadInspection::resolvedUploadState() const {
    if (!isUbiquitousItem || uploadingErrorDescription) return CloudUploadState::localOnlyUnverified;
    return isUploaded ? CloudUploadState::uploaded : CloudUploadState::uploading;
}

std::expected<std::string, ConfigurationCodingError> CloudSyncEnvelope::encode() const {
    auto config = this->config.encode();
    // The inner error is placed under "config", so its path starts at the envelope and not at the
    // configuration.
    if (!config) return std::unexpected(config.error().inside("config"));
    Json object{{"schemaVersion", schemaVersion},
                {"deviceName", deviceName},
                {"syncedAt", FenroConfigBundle::formatDate(syncedAt)},
                {"config", std::move(*config)}};
    // The key is left out when there is no export date; the decoder accepts it missing or null.
    if (exportedAt) object["exportedAt"] = FenroConfigBundle::formatDate(*exportedAt);
    // dump throws when a string, such as the device name, is not valid UTF-8. The catch turns that
    // into an ordinary error result.
    try {
        // Object keys are kept sorted; no indentation.
        return object.dump();
    } catch (const Json::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

// Checks run from cheap to costly: size, nesting, shape, fields, configuration, version,
// validation. Each failure ends the read, so a caller gets either a validated configuration or one
// error.
std::expected<std::pair<AppConfig, std::optional<CloudSyncMetadata>>, CloudSyncFailure> decodeCloudPayload(std::string_view data) {
    if (data.size() > ConfigurationTransfer::maxPayloadBytes) return std::unexpected(CloudSyncError::payloadTooLarge);
    // Nesting is measured on the raw text before the parser sees it. Too deep gives null and
    // broken JSON gives a discarded value; neither is an object, so both go on to the import
    // decoder below.
    Json json = ConfigurationTransfer::isTooDeeplyNested(data) ? Json(nullptr) : Json::parse(data, nullptr, false);
    // schemaVersion is not among the keys that mark an envelope. A file with the other three but
    // no version is therefore refused as invalid, not tried as a bare configuration.
    const bool isEnvelope = json.is_object() && json.contains("deviceName") && json.contains("syncedAt") && json.contains("config");
    if (isEnvelope) {
        const auto version = json.find("schemaVersion");
        const auto& device = json.at("deviceName");
        const auto syncedAt = readDate(json.at("syncedAt"));
        bool readable = version != json.end() && version->is_number_integer() && device.is_string() && syncedAt;
        // A present exportedAt must be readable even though its value is not returned.
        if (const auto exported = json.find("exportedAt"); exported != json.end() && !exported->is_null() && !readDate(*exported)) {
            readable = false;
        }
        if (!readable) return std::unexpected(ConfigTransferError::invalidFormat());
        auto config = AppConfig::decode(json.at("config"));
        if (!config) return std::unexpected(ConfigTransferError::invalidFormat());
        const auto schemaVersion = version->get<std::int64_t>();
        if (schemaVersion != CloudSyncMetadata::currentSchemaVersion) return std::unexpected(ConfigTransferError::unsupportedSchema(schemaVersion));
        auto checked = ConfigurationTransfer::validated(*config);
        if (!checked) return std::unexpected(checked.error());
        // The literal 1 is the version that was just compared with currentSchemaVersion; the two
        // must change together.
        return std::pair{std::move(*checked), std::optional<CloudSyncMetadata>(CloudSyncMetadata{device.get<std::string>(), *syncedAt, 1})};
    }
    auto input = ConfigurationTransfer::decode(data);
    if (!input) return std::unexpected(input.error());
    const auto* replacement = input->as<ConfigurationTransfer::Input::Replacement>();
    // An older rule list is never taken from the sync folder.
    if (!replacement) return std::unexpected(ConfigTransferError::invalidFormat());
    return std::pair{replacement->config, std::optional<CloudSyncMetadata>()};
}

// A name of only white space counts as missing, so the next source is tried.
std::string deviceNameFrom(std::optional<std::string> prettyName, std::optional<std::string> hostName) {
    if (prettyName) {
        if (auto trimmed = UnicodeText::trimmed(*prettyName); !trimmed.empty()) return trimmed;
    }
    if (hostName) {
        // Trimming comes first so that white space after the suffix cannot hide it: "box.local "
        // becomes "box.local" and then, less 6 characters, "box".
        std::string trimmed = UnicodeText::trimmed(*hostName);
        if (!trimmed.empty()) {
            // The mDNS suffix goes; a ".local" inside a name ("box.localdomain") is part of it.
            if (trimmed.ends_with(".local")) trimmed.erase(trimmed.size() - 6);
            return trimmed;
        }
    }
    return "Linux";
}

std::string currentDeviceName() {
    // The pretty name a person gives the machine lives in /etc/machine-info.
    std::optional<std::string> pretty;
    if (auto info = platform::Files::read("/etc/machine-info", 64 * 1024)) {
        std::string_view text = *info;
        for (std::size_t start = 0; start < text.size();) {
            // A last line without a newline makes find return npos; the minimum then ends the line
            // at the end of the text.
            const auto end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            if (line.starts_with("PRETTY_HOSTNAME=")) {
                // 16 is the length of "PRETTY_HOSTNAME=".
                std::string value(line.substr(16));
                // Quotes go only as a matching pair. The size check keeps a value that is a single
                // quote character from matching itself as both ends.
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                // The loop goes on after a match, so the last such line in the file wins.
                pretty = value;
            }
            start = end + 1;
        }
    }
    return deviceNameFrom(pretty, platform::SystemInfo::hostName());
}

} // namespace morvane
