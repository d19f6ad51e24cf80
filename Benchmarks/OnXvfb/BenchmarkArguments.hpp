#pragma once

// The whole-program benchmark's command line: `--flag value` pairs.

#include <string>
#include <vector>

namespace xvfbbench {

int argument(int argc, char** argv, const std::string& flag, int fallback);
// A comma-separated list of numbers (each at least 0); `fallback` alone when the flag is missing.
std::vector<int> listArgument(int argc, char** argv, const std::string& flag, int fallback);
// Empty when the flag is missing.
std::string textArgument(int argc, char** argv, const std::string& flag);

} // namespace xvfbbench
