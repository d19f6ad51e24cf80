/*
 * Looks up a dictionary value's member by key; the pointer answered aims into that value and lives
 * no longer.
 */
#include "Platform/PreferenceValue.hpp"

namespace morvane::platform {

const PreferenceValue* PreferenceValue::member(const std::string& key) const {
    const Dictionary* members = asDictionary();
    if (!members) return nullptr;
    const auto it = members->find(key);
    return it == members->end() ? nullptr : &it->second;
}

} // namespace morvane::platform
