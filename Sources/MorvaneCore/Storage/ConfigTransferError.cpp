/*
 * Turns the held failure into localized text by visiting the variant with one overload per
 * alternative. An alternative added to the variant without an overload here stops the build, so a
 * new failure cannot go without a text. PersistenceFailed and Conflict take theirs from the
 * config.edit keys, the rest from the transfer and rule pack ones.
 */
#include "MorvaneCore/Storage/ConfigTransferError.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

std::string ConfigTransferError::description() const {
    struct Describe {
        std::string operator()(const UnsupportedSchema& error) const {
            return L10n::tr("config.transfer.unsupported_schema", error.version);
        }
        std::string operator()(const InvalidConfiguration& error) const {
            return L10n::tr("config.transfer.invalid_value", error.path);
        }
        std::string operator()(const NoImportableRules&) const { return L10n::tr("config.transfer.no_rules"); }
        std::string operator()(const NoGlobalProfile&) const { return L10n::tr("config.transfer.no_global"); }
        std::string operator()(const PersistenceFailed&) const { return L10n::tr("config.edit.save_failed"); }
        std::string operator()(const InvalidFormat&) const { return L10n::tr("config.transfer.invalid_format"); }
        // An error made by payloadTooLarge() without an argument carries Document::configuration
        // and so gets config.transfer.too_large.
        std::string operator()(const PayloadTooLarge& error) const {
            return L10n::tr(error.document == Document::rulePack ? "fenropack.import.too_large" : "config.transfer.too_large");
        }
        std::string operator()(const Conflict&) const { return L10n::tr("config.edit.conflict"); }
    };
    return std::visit(Describe{}, value);
}

} // namespace morvane
