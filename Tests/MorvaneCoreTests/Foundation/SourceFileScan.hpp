#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvane::testing {

// Calls `visit(path, text)` for every C++ source and header of the program, for the rows that
// read the code itself (what its calls hand the texts and the log).
template <typename Visit> void forEachProgramSource(Visit&& visit) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(FENRO_SOURCE_DIR) / "Sources")) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".hpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        visit(entry.path(), text.str());
    }
}

} // namespace morvane::testing
