// For the end-to-end rows only: with FENRO_TEST_BUSY_MAIN_THREAD=1 in the environment, a SIGUSR2
// sent with sigqueue and a value of N (1 to 10,000) keeps the main thread busy for N ms, as a
// slow script, a modal panel or a loaded machine would. Without the variable nothing is installed.
#include "MorvaneCore/Input/BusyMainThreadHook.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace morvane {
namespace {

int hookPipe[2] = {-1, -1};

void handleSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    const int milliseconds = info ? info->si_value.sival_int : 0;
    [[maybe_unused]] auto written = ::write(hookPipe[1], &milliseconds, sizeof milliseconds);
    errno = saved;
}

} // namespace

void installBusyMainThreadHookForTests() {
    const char* enabled = std::getenv("FENRO_TEST_BUSY_MAIN_THREAD");
    if (!enabled || std::strcmp(enabled, "1") != 0 || hookPipe[0] >= 0) return;
    if (::pipe(hookPipe) != 0) return;
    std::thread([] {
        for (;;) {
            int milliseconds = 0;
            const auto count = ::read(hookPipe[0], &milliseconds, sizeof milliseconds);
            if (count < 0 && errno == EINTR) continue;
            if (count != sizeof milliseconds) return;
            if (milliseconds < 1 || milliseconds > 10'000) continue;
            platform::MainLoop::shared().post([milliseconds] {
                FenroLog::info("Test", fmt::format("the main thread is kept busy for {} ms", milliseconds));
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                FenroLog::info("Test", "the main thread is free again");
            });
        }
    }).detach();
    struct sigaction action {};
    action.sa_sigaction = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(SIGUSR2, &action, nullptr);
}

} // namespace morvane
