/*
 * Keeps typed bytes in memory as a list of type and data pairs, with at most one pair per type,
 * beside a change counter. The text methods convert to and from the byte form, and one mutex
 * guards both the list and the counter.
 */
#include "Platform/Virtual/VirtualPasteboard.hpp"

#include <algorithm>

namespace morvane::platform {

std::int64_t VirtualPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::int64_t VirtualPasteboard::clearContents() {
    std::lock_guard lock(mutex_);
    items_.clear();
    // The counter starts at 0, so the first clear answers 1.
    return ++changeCount_;
}

bool VirtualPasteboard::setData(const Data& data, std::string_view type) {
    if (type.empty()) return false;
    std::lock_guard lock(mutex_);
    auto it = std::ranges::find(items_, type, &std::pair<std::string, Data>::first);
    // Overwriting in place keeps a type's position in `types`. The change count is not moved here.
    if (it != items_.end()) it->second = data;
    else items_.emplace_back(std::string(type), data);
    return true;
}

bool VirtualPasteboard::setString(std::string_view text, std::string_view type) {
    return setData(Data(text.begin(), text.end()), type);
}

std::optional<Pasteboard::Data> VirtualPasteboard::data(std::string_view type) const {
    std::lock_guard lock(mutex_);
    auto it = std::ranges::find(items_, type, &std::pair<std::string, Data>::first);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> VirtualPasteboard::string(std::string_view type) const {
    auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string> VirtualPasteboard::types() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [type, data] : items_) result.push_back(type);
    return result;
}

void VirtualPasteboard::copyString(std::string_view text, std::string_view type) {
    std::lock_guard lock(mutex_);
    // Clearing, filling and counting share one lock, so no reader sees the list empty in between.
    // Calling `clearContents` from here would lock the same non-recursive mutex twice.
    items_.clear();
    items_.emplace_back(std::string(type), Data(text.begin(), text.end()));
    ++changeCount_;
}

} // namespace morvane::platform
