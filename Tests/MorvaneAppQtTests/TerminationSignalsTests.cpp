#include "MorvaneApp/TerminationSignals.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace morvane::app {
namespace {

// Continues the process that made it after `seconds`, should it have stopped: a stop that was
// not the latest would otherwise leave the row stopped for good.
void continueLater(unsigned seconds) {
    const pid_t parent = ::getpid();
    if (::fork() == 0) {
        ::sleep(seconds);
        ::kill(parent, SIGCONT);
        std::_Exit(0);
    }
}

// 0 when the older of two stops that were read is not carried out and the newer one is; else
// which of the two went wrong.
int stopTwiceAndCarryOutTheOlderFirst() {
    application();
    std::vector<TerminationSignals::Turn> stops;
    TerminationSignals jobControl([](int) {}, [&](TerminationSignals::Turn turn) { stops.push_back(turn); }, [] {});
    if (!jobControl.isInstalled()) return 10;
    // Each read before the next is sent: two stops pending together would be one.
    ::kill(::getpid(), SIGTSTP);
    spinUntil([&] { return stops.size() == 1; });
    ::kill(::getpid(), SIGTSTP);
    spinUntil([&] { return stops.size() == 2; });
    if (stops.size() != 2 || stops[0] == stops[1]) return 11;
    // The older stop lets go of its grabs last (a slow round trip): it lands on nothing.
    continueLater(2);
    if (TerminationSignals::stopIfLatest(stops[0])) return 1;
    // The newer one is carried out (and the process goes on at the continue).
    continueLater(1);
    if (!TerminationSignals::stopIfLatest(stops[1])) return 2;
    return 0;
}

// Of two stops the program has answered, the one whose letting go ends first is not always the
// newer: an older one that lands after a newer was read would stop the program before the newer
// one let go of its grabs, and one that lands after a continue would stop it while the person
// expects it to run. Only the stop of the latest job-control signal is carried out.
TEST(TerminationSignals, OnlyTheStopOfTheLatestSignalIsCarriedOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        ::alarm(20);
        std::_Exit(stopTwiceAndCarryOutTheOlderFirst());
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvane::app
