/*
 * Reads a flag's value from the word that follows it on the command line; a flag in last place has
 * no value and is passed over.
 */
#include "BenchmarkArguments.hpp"

#include <algorithm>
#include <cstdlib>

namespace xvfbbench {

int argument(int argc, char** argv, const std::string& flag, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == flag) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// A repeated flag adds to the list, whereas argument() and textArgument() take the first one.
std::vector<int> listArgument(int argc, char** argv, const std::string& flag, int fallback) {
    std::vector<int> out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] != flag) continue;
        std::string text = argv[i + 1];
        // "4,,-2," gives 4 and 0: empty items are skipped and -2 is raised to 0.
        for (std::size_t start = 0; start <= text.size();) {
            const auto comma = text.find(',', start);
            const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!item.empty()) out.push_back(std::max(0, std::atoi(item.c_str())));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (out.empty()) out.push_back(fallback);
    return out;
}

std::string textArgument(int argc, char** argv, const std::string& flag) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == flag) return argv[i + 1];
    }
    return {};
}

} // namespace xvfbbench
