/*
 * Keeps a map from device ID to baseline value in a small JSON file. save() writes the whole map
 * under a "baselines" object, load() reads it back and leaves out entries it cannot use, and
 * clear() removes the file.
 */
#include "MorvaneCore/Input/PointerBaselineStore.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Files.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

PointerBaselineStore::PointerBaselineStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path PointerBaselineStore::defaultFile() {
    return RuntimeStorage::stateDirectory() / "pointer-baselines.json";
}

bool PointerBaselineStore::save(const std::map<std::uint64_t, std::int64_t>& baselines) const {
    nlohmann::json devices = nlohmann::json::object();
    // JSON object keys are strings, so the 64-bit ID is written in decimal and parsed back in
    // load().
    for (const auto& [registryID, baseline] : baselines) devices[std::to_string(registryID)] = baseline;
    const nlohmann::json document{{"baselines", devices}};
    if (!platform::Files::createDirectories(file_.parent_path(), 0700)) return false;
    return static_cast<bool>(platform::Files::replaceAtomically(file_, document.dump(), 0600));
}

std::optional<std::map<std::uint64_t, std::int64_t>> PointerBaselineStore::load() const {
    const auto bytes = platform::Files::read(file_, 1u << 20);
    if (!bytes) return std::nullopt;
    // Exceptions are turned off here, so malformed text gives a discarded value, which fails the
    // object test below. A saved empty map still loads as an empty map, not as nothing.
    const auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (!document.is_object() || !document.contains("baselines") || !document["baselines"].is_object()) {
        return std::nullopt;
    }
    std::map<std::uint64_t, std::int64_t> baselines;
    for (const auto& [key, value] : document["baselines"].items()) {
        if (!value.is_number_integer()) continue;
        try {
            std::size_t used = 0;
            const auto id = std::stoull(key, &used);
            // stoull stops at the first non-digit: "12x" yields 12 with 2 of 3 characters used, so
            // the entry is skipped.
            if (used != key.size()) continue;
            baselines[id] = value.get<std::int64_t>();
        } catch (const std::exception&) {
            continue;
        }
    }
    return baselines;
}

void PointerBaselineStore::clear() const { (void)platform::Files::remove(file_); }

} // namespace morvane
