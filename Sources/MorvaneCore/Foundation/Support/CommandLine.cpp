#include "MorvaneCore/Foundation/Support/CommandLine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>
#include <vector>

namespace morvane::CommandLine {
namespace {

constexpr std::string_view helpFlag = "--help";

std::string written(const CommandLineFlag& flag) {
    return flag.value.empty() ? std::string(flag.name) : fmt::format("{}={}", flag.name, flag.value);
}

// A value shown as choices ("x11|virtual") must be one of them; any other shown value is free.
bool isChoice(std::string_view value, std::string_view shown) {
    if (shown.find('|') == std::string_view::npos) return true;
    while (true) {
        const auto bar = shown.find('|');
        if (shown.substr(0, bar) == value) return true;
        if (bar == std::string_view::npos) return false;
        shown.remove_prefix(bar + 1);
    }
}

struct Reading {
    const CommandLineFlag* flag = nullptr; // null for --help
    std::string_view value;
};

// The flag an argument names, or what is wrong with it.
std::variant<Reading, std::string> read(std::string_view argument, std::span<const CommandLineFlag> flags) {
    if (argument == helpFlag) return Reading{};
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto flag = std::ranges::find(flags, name, &CommandLineFlag::name);
    if (flag == flags.end() || !name.starts_with("--")) return fmt::format("unknown option '{}'", argument);
    if (flag->value.empty() && equals != std::string_view::npos) {
        return fmt::format("option '{}' takes no value", name);
    }
    if (!flag->value.empty() && (equals == std::string_view::npos || equals + 1 == argument.size())) {
        return fmt::format("option '{}' needs a value: {}", name, written(*flag));
    }
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    if (!flag->value.empty() && !isChoice(value, flag->value)) {
        return fmt::format("option '{}' takes one of {}, not '{}'", name, flag->value, value);
    }
    return Reading{&*flag, value};
}

} // namespace

std::string usage(std::string_view program, std::span<const CommandLineFlag> flags) {
    std::vector<std::pair<std::string, std::string_view>> lines{{std::string(helpFlag), "Show this help and exit."}};
    for (const auto& flag : flags) lines.emplace_back(written(flag), flag.help);
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.first.size());
    std::string text = fmt::format("Usage: {} [option]...\n\nOptions:\n", program);
    for (const auto& [name, help] : lines) text += fmt::format("  {:<{}}  {}\n", name, width, help);
    return text;
}

std::optional<int> run(std::span<char* const> arguments, std::span<const CommandLineFlag> flags, std::FILE* out,
                       std::FILE* err) {
    std::string_view program = arguments.empty() || !arguments.front() ? "fenro" : std::string_view(arguments.front());
    if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
    std::vector<Reading> readings;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        auto reading = read(arguments[i], flags);
        if (const auto* problem = std::get_if<std::string>(&reading)) {
            fmt::print(err, "{}: {}\n{}", program, *problem, usage(program, flags));
            return 2;
        }
        readings.push_back(std::get<Reading>(reading));
    }
    for (const auto& reading : readings) {
        if (!reading.flag) {
            fmt::print(out, "{}", usage(program, flags));
            return 0;
        }
        if (auto status = reading.flag->run(reading.value)) return status;
    }
    return std::nullopt;
}

} // namespace morvane::CommandLine
