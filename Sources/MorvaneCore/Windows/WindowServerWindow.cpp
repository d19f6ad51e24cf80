#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

bool isValidWindowFrame(const platform::Rect& frame) {
    return std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) && std::isfinite(frame.size.width) &&
           std::isfinite(frame.size.height) && frame.size.width > 0 && frame.size.height > 0 &&
           std::isfinite(frame.maxX()) && std::isfinite(frame.maxY());
}

bool framesNearlyEqual(const platform::Rect& a, const platform::Rect& b) {
    constexpr double tolerance = 6;
    const double differences[] = {a.minX() - b.minX(), a.minY() - b.minY(), a.size.width - b.size.width,
                                  a.size.height - b.size.height};
    // A difference that is not a number fails the comparison too.
    return std::ranges::all_of(differences, [](double d) { return std::fabs(d) <= tolerance; });
}

namespace WindowRowRead {
namespace {

const platform::WindowRowValue* find(const platform::WindowRow& row, const char* key) {
    auto it = row.find(key);
    return it == row.end() ? nullptr : &it->second;
}

// An integer value: an integer, or a double without a fraction; never a Boolean.
std::optional<std::int64_t> integer(const platform::WindowRowValue* value) {
    if (value == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&value->value)) return *i;
    if (const auto* d = std::get_if<double>(&value->value)) {
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.0e18) return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

} // namespace

std::optional<platform::WindowID> windowNumber(const platform::WindowRow& row) {
    auto n = integer(find(row, platform::WindowRowKey::number));
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<platform::WindowID>(*n);
}

std::optional<platform::ProcessID> ownerPID(const platform::WindowRow& row) {
    auto n = integer(find(row, platform::WindowRowKey::ownerPID));
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<platform::ProcessID>(*n);
}

std::optional<int> layer(const platform::WindowRow& row) {
    auto n = integer(find(row, platform::WindowRowKey::layer));
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<double> layerNumber(const platform::WindowRow& row) {
    const auto* value = find(row, platform::WindowRowKey::layer);
    if (value == nullptr) return std::nullopt;
    return value->asNumber();
}

std::optional<std::string> string(const platform::WindowRow& row, const char* key) {
    const auto* value = find(row, key);
    if (value == nullptr) return std::nullopt;
    return value->asString();
}

} // namespace WindowRowRead

std::optional<WindowServerWindow> WindowServerWindow::fromRow(const platform::WindowRow& row,
                                                              const std::set<platform::WindowID>& excluded,
                                                              platform::ProcessID ownPid) {
    const auto number = WindowRowRead::windowNumber(row);
    if (!number || *number == 0) return std::nullopt;
    auto pid = WindowRowRead::ownerPID(row);
    if (!pid || *pid <= 0) return std::nullopt;
    auto boundsIt = row.find(platform::WindowRowKey::bounds);
    if (boundsIt == row.end()) return std::nullopt;
    const auto frame = boundsIt->second.asRect();
    if (!frame || !isValidWindowFrame(*frame)) return std::nullopt;
    auto alphaIt = row.find(platform::WindowRowKey::alpha);
    if (alphaIt == row.end()) return std::nullopt;
    const auto alpha = alphaIt->second.asNumber();
    if (!alpha || !(*alpha > 0.01 && *alpha <= 1.0)) return std::nullopt;
    auto layerIt = row.find(platform::WindowRowKey::layer);
    if (layerIt != row.end()) {
        const auto layer = layerIt->second.asNumber();
        if (!layer || !std::isfinite(*layer) || *layer < 0) return std::nullopt; // minus zero passes
    }
    if (*pid == ownPid && excluded.contains(*number)) return std::nullopt;
    return WindowServerWindow{.id = *number, .pid = *pid, .frame = *frame, .onScreen = true};
}

} // namespace morvane
