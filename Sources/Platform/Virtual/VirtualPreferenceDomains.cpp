/*
 * Writes go to the stored map and reads come from the visible one, so a change stays unseen until
 * its domain is copied across. One mutex guards both maps and the synchronize counts.
 */
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"

namespace morvane::platform {

void VirtualPreferenceDomains::synchronize(std::string_view domain) {
    std::lock_guard lock(mutex_);
    const auto stored = stored_.find(domain);
    // Replaces the whole copy, so removed keys vanish for readers too. A domain never stored
    // becomes an empty copy.
    visible_.insert_or_assign(std::string(domain), stored == stored_.end() ? Domain{} : stored->second);
    ++synchronized_[std::string(domain)];
}

std::optional<PreferenceValue> VirtualPreferenceDomains::value(std::string_view domain, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto visible = visible_.find(domain);
    // The first read takes a copy without counting as a synchronize. Even an empty copy is kept,
    // so a value stored afterwards shows only once the domain is synchronized.
    if (visible == visible_.end()) {
        const auto stored = stored_.find(domain);
        visible = visible_.emplace(std::string(domain), stored == stored_.end() ? Domain{} : stored->second).first;
    }
    const auto it = visible->second.find(key);
    if (it == visible->second.end()) return std::nullopt;
    return it->second;
}

void VirtualPreferenceDomains::setValue(const std::string& domain, const std::string& key, PreferenceValue value) {
    std::lock_guard lock(mutex_);
    stored_[domain].insert_or_assign(key, std::move(value));
}

void VirtualPreferenceDomains::removeValue(const std::string& domain, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.find(domain); it != stored_.end()) it->second.erase(key);
}

void VirtualPreferenceDomains::setDomain(const std::string& domain, std::map<std::string, PreferenceValue> values) {
    std::lock_guard lock(mutex_);
    // Replaces the domain outright: keys absent from `values` are gone.
    stored_[domain] = Domain(values.begin(), values.end());
}

int VirtualPreferenceDomains::synchronizeCount(const std::string& domain) const {
    std::lock_guard lock(mutex_);
    const auto it = synchronized_.find(domain);
    return it == synchronized_.end() ? 0 : it->second;
}

} // namespace morvane::platform
