#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Fenro %s\n", FENRO_VERSION);
            return 0;
        }
    }
    morvane::FenroLog::info("Session", "Fenro " FENRO_VERSION " started");
    morvane::FenroLog::info("Session", "Fenro stopped");
    return 0;
}
