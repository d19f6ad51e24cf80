#pragma once

#include "MorvaneCore/Actions/CanonicalText.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace morvane {

// Feeds the fields of an action value, in declaration order, into one per-process hash value.
class ActionHasher {
public:
    void combine(std::size_t value) { seed_ ^= value + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2); }
    void text(std::string_view value) { combine(CanonicalText::hash(value)); }
    void raw(std::string_view rawString) { combine(std::hash<std::string_view>{}(rawString)); }
    void presence(bool present) { combine(present ? 1 : 0); }
    std::size_t value() const { return seed_; }

private:
    std::size_t seed_ = 0;
};

} // namespace morvane
