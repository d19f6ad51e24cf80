// The update helper's tree swap for tests, whose stand-in trees carry no real program: the same
// "--exchange-paths A B" the program answers.
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4 || argv[1] != morvane::app::AppUpdateInstaller::exchangePathsSwitch) return 2;
    if (morvane::app::AppUpdateInstaller::exchangePaths(argv[2], argv[3])) return 0;
    std::perror("fenro-exchange-fixture");
    return 1;
}
