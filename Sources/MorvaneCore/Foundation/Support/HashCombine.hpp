#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace morvane {

// Feeds values in order into one hash, for the std::hash specialisations of value records.
struct HashCombine {
    std::size_t value = 0x84222325u;

    template <typename T>
    HashCombine& add(const T& field) {
        mix(std::hash<T>{}(field));
        return *this;
    }

    // A list as its length followed by its elements in order.
    template <typename T>
    HashCombine& add(const std::vector<T>& list) {
        mix(list.size());
        for (const T& element : list) add(element);
        return *this;
    }

    // A map in key order, so equal maps hash alike.
    template <typename K, typename V>
    HashCombine& add(const std::map<K, V>& map) {
        mix(map.size());
        for (const auto& [key, element] : map) add(key).add(element);
        return *this;
    }

private:
    void mix(std::size_t h) { value ^= h + 0x9E3779B97F4A7C15ULL + (value << 6) + (value >> 2); }
};

} // namespace morvane
