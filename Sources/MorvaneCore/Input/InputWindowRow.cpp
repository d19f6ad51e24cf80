#include "MorvaneCore/Input/InputWindowRow.hpp"

namespace morvane {

std::optional<InputWindowRow> InputWindowRow::of(const platform::WindowRow& row) {
    auto number = row.find(platform::WindowRowKey::number);
    auto owner = row.find(platform::WindowRowKey::ownerPID);
    auto bounds = row.find(platform::WindowRowKey::bounds);
    if (number == row.end() || owner == row.end() || bounds == row.end()) return std::nullopt;
    const auto id = number->second.asNumber();
    const auto pid = owner->second.asNumber();
    const auto frame = bounds->second.asRect();
    if (!id || !pid || !frame || *id < 0 || *id > 4294967295.0) return std::nullopt;
    InputWindowRow parsed{static_cast<std::uint32_t>(*id), static_cast<std::int64_t>(*pid), *frame, std::nullopt};
    if (auto layer = row.find(platform::WindowRowKey::layer); layer != row.end()) {
        if (auto value = layer->second.asNumber()) parsed.layer = static_cast<int>(*value);
    }
    return parsed;
}

} // namespace morvane
