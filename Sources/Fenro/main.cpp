#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Support/CommandLine.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

int main(int argc, char** argv) {
    // The command line, one row per flag ("--help" comes with it). A row's function answers an exit
    // status to end the program there, or none to go on.
    const morvane::CommandLineFlag flags[] = {
        {"--version", "", "Show the version and build number and exit.",
         [](std::string_view) -> std::optional<int> {
             std::printf("Fenro %s (build %s)\n", morvane::LogIdentity::version().c_str(),
                         morvane::LogIdentity::buildNumber().c_str());
             return 0;
         }},
    };
    if (auto status = morvane::CommandLine::run(std::span(argv, static_cast<std::size_t>(argc)), flags, stdout, stderr)) {
        return *status;
    }
    // First of all, so that anything that goes wrong from here on leaves a report.
    morvane::FenroCrashGuard::install();
    morvane::FenroLog::beginSession();
    // Load the configuration here, on the main thread, before any other thread asks for it.
    morvane::ConfigManager::prepareAtStartup();
    // The application module runs its event loop here once it exists.
    morvane::FenroLog::endSession();
    return 0;
}
