#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("Fenro %s (build %s)\n", morvane::LogIdentity::version().c_str(),
                        morvane::LogIdentity::buildNumber().c_str());
            return 0;
        }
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
