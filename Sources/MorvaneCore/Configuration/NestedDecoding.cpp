/*
 * Reads UUIDs, gesture triggers and actions embedded in configuration JSON, translating the error
 * values of the trigger and action readers into a thrown ConfigurationCodingError with the same
 * path and text.
 */
#include "MorvaneCore/Configuration/NestedDecoding.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"

namespace morvane::ConfigurationCoding {

namespace {

// A template because the trigger and action errors each have their own Kind; it relies only on the
// enumerator names they share. Any kind besides the two named ones is reported as dataCorrupted.
template <typename NestedKind>
ConfigurationCodingError::Kind kindOf(NestedKind kind) {
    switch (kind) {
    case NestedKind::typeMismatch: return ConfigurationCodingError::Kind::typeMismatch;
    case NestedKind::keyNotFound: return ConfigurationCodingError::Kind::keyNotFound;
    default: return ConfigurationCodingError::Kind::dataCorrupted;
    }
}

} // namespace

UUID decodeUUID(const nlohmann::json& json) {
    const std::string text = decodeString(json);
    const std::optional<UUID> id = UUID::fromString(text);
    // The dereference below relies on dataCorrupted not returning.
    if (!id) dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

GestureType decodeGestureType(const nlohmann::json& json) {
    auto decoded = GestureType::decode(json);
    if (!decoded) {
        const GestureTypeDecodingError& error = decoded.error();
        throw ConfigurationCodingError(kindOf(error.kind), error.codingPath, error.what());
    }
    return std::move(*decoded);
}

ActionModel decodeAction(const nlohmann::json& json) {
    auto decoded = ActionModel::decode(json);
    if (!decoded) {
        const ActionDecodingError& error = decoded.error();
        throw ConfigurationCodingError(kindOf(error.kind), error.codingPath, error.description);
    }
    return std::move(*decoded);
}

} // namespace morvane::ConfigurationCoding
