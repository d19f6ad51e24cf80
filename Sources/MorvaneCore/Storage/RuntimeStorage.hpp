#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Where the program keeps its files, and whether this process is a test run. Both answers are
// worked out once, on first use, and never change for the life of the process.
class RuntimeStorage {
public:
    RuntimeStorage() = delete;

    // True for a test run: the executable's name is "xctest" or "MorvaneTests", or ends in
    // "PackageTests" (our test executables are named so), or the environment holds
    // "XCTestConfigurationFilePath".
    static bool isTestProcess();

    // The parent of the product folder: every user appends "Fenro" (and its own names) to it.
    // A test process gets a fresh "FenroTests-<UUID>" folder under the temporary directory; a
    // normal run gets the user's data directory ($XDG_DATA_HOME, else ~/.local/share). Nothing is
    // created here.
    static const std::filesystem::path& baseDirectory();

    // The rules behind isTestProcess(), over a given executable name and environment lookup.
    using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
    static bool isTestProcess(std::string_view processName, const EnvironmentLookup& environment);
};

} // namespace morvane
