#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

// One flag of a program's command line: "--name", or "--name=<value>" when `value` says what it
// takes.
struct CommandLineFlag {
    std::string_view name;  // "--version"
    // Empty for a flag without a value; else how the usage shows it: "<file>" takes any value,
    // choices separated by "|" ("x11|virtual") take only one of them.
    std::string_view value;
    std::string_view help;  // one line of the usage
    // Runs the flag with its value ("" for a flag without one). An exit status ends the program at
    // once (nothing else runs); none goes on with the next flag and then the program.
    std::function<std::optional<int>(std::string_view value)> run;
};

namespace CommandLine {

// "Usage: <program> [option]...", then one line per flag, "--help" first.
std::string usage(std::string_view program, std::span<const CommandLineFlag> flags);

// Reads every argument (after the program's name) as one of `flags` or "--help" before running
// any: an unknown argument, a value given to a flag that takes none, a flag missing its value or
// given a value outside its choices prints what was wrong and the usage to `err` and answers 2. Otherwise runs the flags in order
// ("--help" prints the usage to `out` and answers 0) and answers the first exit status one of them
// gives, or none when the program is to go on.
std::optional<int> run(std::span<char* const> arguments, std::span<const CommandLineFlag> flags, std::FILE* out,
                       std::FILE* err);

} // namespace CommandLine
} // namespace morvane
