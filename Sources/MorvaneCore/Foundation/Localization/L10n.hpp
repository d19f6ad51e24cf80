#pragma once

#include "MorvaneCore/Foundation/Localization/LocalizedArgument.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane {

// Every user-visible text is looked up here by its dotted key in the interface language.
struct L10n {
    // The text as shown; a "%%" in it reads as one percent sign. A key found nowhere yields itself.
    static std::string tr(std::string_view key);
    // The text formatted over the arguments; conversions without an argument print literally.
    static std::string tr(std::string_view key, const std::vector<LocalizedArgument>& arguments);

    // The key of a text about `count` things, one rule in every language: "<key>_one" for exactly
    // one where the tables hold such a text, else the key.
    static std::string countKey(std::string_view key, std::int64_t count);
    // The same for a text about two counts: "<key>_one_first" for one of the first and another
    // number of the second, "<key>_one_second" the other way round, "<key>_one_both", where the
    // tables hold such a text.
    static std::string countKey(std::string_view key, std::int64_t first, std::int64_t second);

    template <typename... Args>
        requires(sizeof...(Args) > 0 && (!std::is_same_v<std::decay_t<Args>, std::vector<LocalizedArgument>> && ...))
    static std::string tr(std::string_view key, Args&&... args) {
        std::vector<LocalizedArgument> list;
        list.reserve(sizeof...(Args));
        (list.push_back(toArgument(std::forward<Args>(args))), ...);
        return tr(key, std::as_const(list));
    }

private:
    static LocalizedArgument toArgument(std::string_view s) { return std::string(s); }
    static LocalizedArgument toArgument(const std::string& s) { return s; }
    static LocalizedArgument toArgument(const char* s) { return std::string(s); }
    static LocalizedArgument toArgument(double d) { return d; }
    template <typename T>
        requires std::is_integral_v<std::decay_t<T>>
    static LocalizedArgument toArgument(T v) { return static_cast<std::int64_t>(v); }
};

} // namespace morvane
