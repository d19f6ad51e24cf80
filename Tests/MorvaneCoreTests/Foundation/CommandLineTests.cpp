#include "MorvaneCore/Foundation/Support/CommandLine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using morvane::CommandLineFlag;
namespace CommandLine = morvane::CommandLine;

namespace {

// Runs the command line over `arguments` and keeps what it printed.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

Outcome runWith(std::vector<std::string> arguments, std::span<const CommandLineFlag> flags) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = ::open_memstream(&outText, &outSize);
    std::FILE* err = ::open_memstream(&errText, &errSize);
    Outcome outcome;
    outcome.status = CommandLine::run(argv, flags, out, err);
    std::fclose(out);
    std::fclose(err);
    outcome.out.assign(outText, outSize);
    outcome.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return outcome;
}

} // namespace

TEST(CommandLineTest, FlagsRunInOrderAndUnknownOnesEndWithTheUsageAndStatusTwo) {
    std::vector<std::string> ran;
    const CommandLineFlag flags[] = {
        {"--version", "", "Show the version and exit.",
         [&](std::string_view) -> std::optional<int> {
             ran.push_back("version");
             return 0;
         }},
        {"--backend", "x11|virtual", "Pick the desktop backend.",
         [&](std::string_view value) -> std::optional<int> {
             ran.push_back("backend " + std::string(value));
             return std::nullopt;
         }},
    };
    const std::string usage = "Usage: fenro [option]...\n\n"
                              "Options:\n"
                              "  --help                 Show this help and exit.\n"
                              "  --version              Show the version and exit.\n"
                              "  --backend=x11|virtual  Pick the desktop backend.\n";
    EXPECT_EQ(CommandLine::usage("fenro", flags), usage);

    const struct {
        std::vector<std::string> arguments;
        std::optional<int> status;
        std::string out, err;
        std::vector<std::string> ran;
    } cases[] = {
        {{"/usr/bin/fenro"}, std::nullopt, "", "", {}},
        {{"fenro", "--help"}, 0, usage, "", {}},
        {{"fenro", "--backend=x11", "--version"}, 0, "", "", {"backend x11", "version"}},
        {{"fenro", "--backend=virtual"}, std::nullopt, "", "", {"backend virtual"}},
        {{"fenro", "--version", "--help"}, 0, "", "", {"version"}},
        // Nothing runs when any argument is wrong.
        {{"fenro", "--version", "--frobnicate"}, 2, "", "fenro: unknown option '--frobnicate'\n" + usage, {}},
        {{"fenro", "version"}, 2, "", "fenro: unknown option 'version'\n" + usage, {}},
        {{"fenro", "--version=2"}, 2, "", "fenro: option '--version' takes no value\n" + usage, {}},
        {{"fenro", "--backend"}, 2, "", "fenro: option '--backend' needs a value: --backend=x11|virtual\n" + usage, {}},
        {{"fenro", "--backend="}, 2, "", "fenro: option '--backend' needs a value: --backend=x11|virtual\n" + usage, {}},
        {{"fenro", "--backend=wayland"}, 2, "", "fenro: option '--backend' takes one of x11|virtual, not 'wayland'\n" + usage, {}},
        {{"fenro", "--backend=x11=1"}, 2, "", "fenro: option '--backend' takes one of x11|virtual, not 'x11=1'\n" + usage, {}},
    };
    for (const auto& c : cases) {
        ran.clear();
        const Outcome outcome = runWith(c.arguments, flags);
        const std::string line = c.arguments.size() > 1 ? c.arguments[1] : "(none)";
        EXPECT_EQ(outcome.status, c.status) << line;
        EXPECT_EQ(outcome.out, c.out) << line;
        EXPECT_EQ(outcome.err, c.err) << line;
        EXPECT_EQ(ran, c.ran) << line;
    }
}
