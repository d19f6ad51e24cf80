#pragma once

#include <filesystem>

namespace morvane::testing {

// The folder of a test's source file, from its `__FILE__`. The build names source files relative
// to the build folder (so that clones share the compiler cache), and a test executable lies one
// folder below it: the answer holds from whatever folder the executable is run.
inline std::filesystem::path sourceFolderOf(const char* file) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return path.parent_path();
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    return (executable.parent_path().parent_path() / path).lexically_normal().parent_path();
}

} // namespace morvane::testing
