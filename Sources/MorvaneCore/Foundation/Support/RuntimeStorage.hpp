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

    // The product's folders, each "fenro" in its XDG base directory:
    // - data ($XDG_DATA_HOME, else ~/.local/share): the database and its backup;
    // - state ($XDG_STATE_HOME, else ~/.local/state): logs, crash reports, flight-recorder dumps;
    // - cache ($XDG_CACHE_HOME, else ~/.cache): what can be rebuilt.
    // A test process keeps them as "data", "state" and "cache" in its testDirectory(). Nothing is
    // created here. (User defaults live in $XDG_CONFIG_HOME/fenro, see UserDefaults.)
    static const std::filesystem::path& dataDirectory();
    static const std::filesystem::path& stateDirectory();
    static const std::filesystem::path& cacheDirectory();

    // A test process's own fresh "FenroTests-<UUID>" folder under the temporary directory; empty
    // for a normal run.
    static const std::filesystem::path& testDirectory();

    // The rules behind isTestProcess(), over a given executable name and environment lookup.
    using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
    static bool isTestProcess(std::string_view processName, const EnvironmentLookup& environment);
};

} // namespace morvane
