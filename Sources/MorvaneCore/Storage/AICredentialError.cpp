/*
 * Maps AI credential errors to interface text.
 */
#include "MorvaneCore/Storage/AICredentialError.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

std::string localizedDescription(AICredentialError error) {
    switch (error) {
    case AICredentialError::unavailable: return L10n::tr("ai.status.credential_save_failed");
    }
    // Reached only for a value outside the enumerators; every path returns text.
    return L10n::tr("ai.status.credential_save_failed");
}

} // namespace morvane
