#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// One argument of a printf-style localized format: "%@" takes text, "%d"/"%ld" take integers.
using LocalizedArgument = std::variant<std::string, std::int64_t, double>;

// Every user-visible text is looked up here by its dotted key in the interface language.
struct L10n {
    static std::string tr(std::string_view key);
    static std::string tr(std::string_view key, const std::vector<LocalizedArgument>& arguments);

    template <typename... Args>
        requires(sizeof...(Args) > 0)
    static std::string tr(std::string_view key, Args&&... args) {
        std::vector<LocalizedArgument> list;
        list.reserve(sizeof...(Args));
        (list.push_back(toArgument(std::forward<Args>(args))), ...);
        return tr(key, list);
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
