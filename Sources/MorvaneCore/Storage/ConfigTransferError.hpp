#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace morvane {

// Why a configuration could not be imported or exported.
struct ConfigTransferError {
    // The bundle was written in a format version this build does not read.
    struct UnsupportedSchema {
        std::int64_t version = 0;
        bool operator==(const UnsupportedSchema&) const = default;
    };
    // The dotted path of the first field that failed validation.
    struct InvalidConfiguration {
        std::string path;
        bool operator==(const InvalidConfiguration&) const = default;
    };
    struct NoImportableRules {
        bool operator==(const NoImportableRules&) const = default;
    };
    struct NoGlobalProfile {
        bool operator==(const NoGlobalProfile&) const = default;
    };
    struct PersistenceFailed {
        bool operator==(const PersistenceFailed&) const = default;
    };
    struct InvalidFormat {
        bool operator==(const InvalidFormat&) const = default;
    };
    // The document whose size limit was passed: a rule pack's is smaller than a configuration's,
    // and the message names the limit that applies.
    enum class Document { configuration, rulePack };
    struct PayloadTooLarge {
        Document document = Document::configuration;
        bool operator==(const PayloadTooLarge&) const = default;
    };
    struct Conflict {
        bool operator==(const Conflict&) const = default;
    };

    std::variant<UnsupportedSchema, InvalidConfiguration, NoImportableRules, NoGlobalProfile, PersistenceFailed,
                 InvalidFormat, PayloadTooLarge, Conflict>
        value;

    static ConfigTransferError unsupportedSchema(std::int64_t version) { return {UnsupportedSchema{version}}; }
    static ConfigTransferError invalidConfiguration(std::string path) { return {InvalidConfiguration{std::move(path)}}; }
    static ConfigTransferError noImportableRules() { return {NoImportableRules{}}; }
    static ConfigTransferError noGlobalProfile() { return {NoGlobalProfile{}}; }
    static ConfigTransferError persistenceFailed() { return {PersistenceFailed{}}; }
    static ConfigTransferError invalidFormat() { return {InvalidFormat{}}; }
    static ConfigTransferError payloadTooLarge(Document document = Document::configuration) { return {PayloadTooLarge{document}}; }
    static ConfigTransferError conflict() { return {Conflict{}}; }

    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    // The localized text shown to the user.
    std::string description() const;

    bool operator==(const ConfigTransferError&) const = default;
};

} // namespace morvane
