#include "Platform/WindowServer.hpp"

namespace morvane::platform {

WindowRowValue WindowRowValue::bounds(const Rect& rect) {
    return {Dictionary{{"X", rect.origin.x}, {"Y", rect.origin.y}, {"Width", rect.size.width}, {"Height", rect.size.height}}};
}

std::optional<double> WindowRowValue::asNumber() const {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    return std::nullopt;
}

std::optional<bool> WindowRowValue::asBoolean() const {
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::string> WindowRowValue::asString() const {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    return std::nullopt;
}

std::optional<Rect> WindowRowValue::asRect() const {
    const auto* dictionary = std::get_if<Dictionary>(&value);
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = dictionary->find(key);
        if (it == dictionary->end()) {
            return std::nullopt;
        }
        if (const auto* i = std::get_if<std::int64_t>(&it->second)) {
            return static_cast<double>(*i);
        }
        if (const auto* d = std::get_if<double>(&it->second)) {
            return *d;
        }
        return std::nullopt;
    };
    auto x = number("X"), y = number("Y"), w = number("Width"), h = number("Height");
    if (!x || !y || !w || !h) {
        return std::nullopt;
    }
    return Rect{{*x, *y}, {*w, *h}};
}

} // namespace morvane::platform
