#include "MorvaneApp/AppDelegate.hpp"
#include "MorvaneApp/AppLaunchGuard.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/DesktopBackendChoice.hpp"
#include "MorvaneApp/DesktopLossAtStart.hpp"
#include "MorvaneApp/FenroSafeApplication.hpp"
#include "MorvaneApp/QtMainLoopDriver.hpp"
#include "MorvaneApp/SessionBusAtStart.hpp"
#include "MorvaneApp/TerminationSignals.hpp"
#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Support/CommandLine.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessMemory.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <variant>
#include <cstdlib>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using morvane::app::DesktopBackendKind;

struct ParsedCommandLine {
    DesktopBackendKind backend = DesktopBackendKind::automatic;
    std::vector<std::string> arguments;
    std::vector<std::string> openURLs;
};

// An exit status when the program ends here (help, version, a bad flag), else the parse. Addresses
// and files to open (anything not starting with "-") and the automation switches are taken out
// first; the rest is the flag table's.
std::variant<int, ParsedCommandLine> parseCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    const auto& automation = morvane::app::AppLaunchGuard::automationSwitches();
    std::vector<char*> flagArguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        parsed.arguments.emplace_back(argument);
        if (std::find(automation.begin(), automation.end(), std::string(argument)) != automation.end()) continue;
        if (!argument.starts_with("-")) {
            parsed.openURLs.emplace_back(argument.find("://") != std::string_view::npos || argument.starts_with('/')
                                             ? std::string(argument)
                                             : std::string(std::filesystem::absolute(std::string(argument))));
            continue;
        }
        flagArguments.push_back(argv[i]);
    }
    // The command line, one row per flag ("--help" comes with it). A row's function answers an exit
    // status to end the program there, or none to go on.
    const morvane::CommandLineFlag flags[] = {
        {"--version", "", "Show the version and build number and exit.",
         [](std::string_view) -> std::optional<int> {
             std::printf("Fenro %s (build %s)\n", morvane::LogIdentity::version().c_str(),
                         morvane::LogIdentity::buildNumber().c_str());
             return 0;
         }},
        {"--backend", "auto|x11|virtual",
         "The desktop to drive: x11 or auto (the default), the X server DISPLAY names; when none answers, Fenro "
         "says so and exits with status 1. virtual: the built-in virtual desktop, which reaches no real window.",
         [&parsed](std::string_view value) -> std::optional<int> {
             parsed.backend = morvane::app::desktopBackendKindFromString(value).value_or(DesktopBackendKind::automatic);
             return std::nullopt;
         }},
    };
    if (auto status = morvane::CommandLine::run(std::span<char* const>(flagArguments), flags, stdout, stderr)) return *status;
    return parsed;
}

// Ctrl+Z in the terminal that runs it: a stopped process must hold no grab, or the next press
// a grab covers freezes that device for the whole desktop until the process goes on, nor a
// button of a click it is handing back, or every click goes to the window that got its press,
// nor a key of a shortcut or a text it is typing, or every key comes with its modifier. It gives
// them up, stops itself once the server has let the grabs go, the hand-back has finished and
// no key of its own is down, and takes the grabs again on SIGCONT, where typing goes on. Of stops and continues in quick turns the
// last one counts (`TerminationSignals::stopIfLatest`).
std::atomic<bool> stopping{false};

void stopForTheTerminal(morvane::app::TerminationSignals::Turn turn) {
    stopping = true;
    morvane::FenroLog::info("Lifecycle", fmt::format("received signal {}, giving up the input grabs and stopping", SIGTSTP));
    // Once all three have let go, on the main thread, where the signals are read.
    const auto waiting = std::make_shared<std::atomic<int>>(3);
    const auto stop = [waiting, turn] {
        if (waiting->fetch_sub(1) != 1) return;
        morvane::platform::MainLoop::shared().post([turn] { (void)morvane::app::TerminationSignals::stopIfLatest(turn); });
    };
    morvane::InputDeliveryNative::settleHandBacksForStop(stop);
    morvane::KeySimulation::settleForStop(stop);
    if (const auto input = morvane::platform::services()->inputEvents) input->suspendGrabs(stop);
    else stop();
}

void continueForTheTerminal() {
    if (!stopping.exchange(false)) return;
    morvane::FenroLog::info("Lifecycle", fmt::format("received signal {}, taking the input grabs again", SIGCONT));
    morvane::InputDeliveryNative::resumeHandBacks();
    // The grabs first: their resumption has the desktop read afresh, and a text that goes on
    // asks at once which window is in front.
    if (const auto input = morvane::platform::services()->inputEvents) {
        input->resumeGrabs([] { morvane::FenroLog::info("Lifecycle", "the input grabs are in place again"); });
    }
    morvane::KeySimulation::resumeAfterStop();
}

// However the program is asked to quit, no key or button of its own may outlive it: a key left down
// at the X server stays down, and the server's autorepeat types it into the window in front until
// the person presses it. A chord under way runs to its last release and a text stops between two
// characters (a hand-back's release goes out at once), all within a bound, so that a quit never
// waits long; then whatever the posts still hold down is let go.
void letGoOfOwnInput() {
    using namespace std::chrono_literals;
    const bool keysUp = morvane::KeySimulation::settleForExit(500ms);
    const bool buttonsUp = morvane::InputDeliveryNative::settleHandBacksForExit(250ms);
    const auto input = morvane::platform::services()->inputEvents;
    const std::size_t released = input ? input->releasePosted() : 0;
    if (!keysUp || !buttonsUp || released > 0) {
        morvane::FenroLog::warning("Lifecycle", fmt::format("at the quit, keys {} and buttons {}; {} keys and buttons of ours let go",
                                                            keysUp ? "up" : "still down after 500 ms", buttonsUp ? "up" : "still down after 250 ms",
                                                            released));
    }
}

// A start that does not run (it handed its request over, or found no instance to hand it to that
// answers): says why where the person who started it sees it, and answers its exit status.
int endStartThatDoesNotRun(morvane::app::AppDelegate::LaunchOutcome outcome, const std::string& instanceSocketPath) {
    using Outcome = morvane::app::AppDelegate::LaunchOutcome;
    if (outcome == Outcome::handedOver) {
        std::fprintf(stderr, "fenro: Fenro is already running; this start handed its request to it\n");
    } else if (outcome == Outcome::instanceLockIsALink) {
        std::fprintf(stderr, "fenro: the single-instance lock %s is a link, not a file of Fenro's own; remove it and start Fenro again\n",
                     morvane::app::AppLaunchGuard::instanceLockPath(instanceSocketPath).c_str());
    } else {
        std::fprintf(stderr, "fenro: Fenro is already running for this data folder but does not answer; try again later\n");
    }
    morvane::FenroLog::endSession();
    // The log's writer may have ended its idle wait during the hand-over: joined here, as at the
    // end of a run, not left finished and unjoined at the exit.
    morvane::platform::GlobalPool::joinRetiredWorkers();
    return outcome == Outcome::handedOver ? 0 : 1;
}

// SIGQUIT (Ctrl+\ in the terminal) quits as SIGTERM does, letting go of every key and button of
// its own first, and then ends the program as that signal does. Main thread.
int quitSignal = 0;

// The program's own start: set while the program is loaded, before main runs, on the system's
// steady clock (the platform clock a desktop backend installs may be a virtual one).
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

} // namespace

int main(int argc, char** argv) {
    // The running program's update check asks a child of its own for the release manifest: it
    // fetches, answers on standard output and ends, touching nothing else.
    if (argc == 3 && argv[1] == morvane::app::UpdateManifestFetcher::commandLineSwitch) {
        return morvane::app::UpdateManifestFetcher::runChild(argv[2]);
    }
    // The update helper swaps the installed tree and the new one in one step through this.
    if (argc == 4 && argv[1] == morvane::app::AppUpdateInstaller::exchangePathsSwitch) {
        if (morvane::app::AppUpdateInstaller::exchangePaths(argv[2], argv[3])) return 0;
        std::perror("fenro: cannot exchange the two paths");
        return 1;
    }
    // Before any thread starts: threads that come and go share a few allocator arenas.
    morvane::platform::ProcessMemory::boundAllocatorArenas();
    auto parsed = parseCommandLine(argc, argv);
    if (auto* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    auto& commandLine = std::get<ParsedCommandLine>(parsed);
    // A SIGTERM while the program starts (a session that ends as it starts) ends it as one later
    // does, once the loop runs, not by the default action.
    morvane::app::TerminationSignals::takeEarly();

    // First of all, so that anything that goes wrong from here on leaves a report.
    morvane::FenroCrashGuard::install();
    // A write to a socket whose peer is gone (the X server, the sound server, D-Bus) must fail with
    // EPIPE where it is made, not end the whole program. Children get the default back when they
    // are started.
    ::signal(SIGPIPE, SIG_IGN);

    // The desktop, before the application object: without a reachable X server Qt runs offscreen.
    // When the X server goes away there is nothing left to act on: the program ends, saying why.
    static std::atomic<bool> desktopLost{false};
    const auto onDesktopLost = [](const std::string& reason) {
        morvane::FenroLog::error("Lifecycle", fmt::format("the X server connection was lost, quitting: {}", reason));
        desktopLost = true;
        morvane::platform::MainLoop::shared().post([] { QCoreApplication::exit(1); });
    };
    // A session bus that takes connections and never answers holds no part of the start.
    morvane::app::SessionBusAtStart::check();
    // The server may go at any moment of the start: from here to the first turn of the loop, that
    // ends the program as a start that found no server does, whatever Qt makes of it.
    using morvane::app::DesktopLossAtStart;
    if (const char* display = std::getenv("DISPLAY");
        display && *display && commandLine.backend != DesktopBackendKind::virtualDesktop) {
        (void)DesktopLossAtStart::watch(display, morvane::app::noXServerError(commandLine.backend, display));
    }
    auto backend = morvane::app::installDesktopBackend(commandLine.backend,
                                                       morvane::app::DesktopBackendEnvironment::live(onDesktopLost));
    if (!backend) {
        // A server that went while the backend read it (its keyboard map, say) ends the start as
        // one that found none, with those words.
        if (DesktopLossAtStart::serverGone(std::chrono::milliseconds(500))) DesktopLossAtStart::endAsNoServer();
        std::fprintf(stderr, "fenro: %s\n", backend.error().c_str());
        DesktopLossAtStart::end();
        morvane::platform::GlobalPool::joinRetiredWorkers();
        return 1;
    }
    if (backend->kind == DesktopBackendKind::virtualDesktop && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The configuration is loaded by the delegate once this start knows it is the one that runs:
    // a start that hands its request to a running instance never reads or writes the store.

    DesktopLossAtStart::beginPlatformSetup();
    morvane::app::FenroSafeApplication application(argc, argv);
    DesktopLossAtStart::endPlatformSetup();
    if (DesktopLossAtStart::serverGone()) DesktopLossAtStart::endAsNoServer();
    morvane::app::SessionBusAtStart::connectQt();
    // A menu-bar program: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    morvane::app::QtMainLoopDriver driver;
    morvane::app::TerminationSignals terminationSignals(
        [](const morvane::app::TerminationSignals::Received& received) {
            if (received.number == SIGQUIT) quitSignal = SIGQUIT;
            morvane::app::FenroSafeApplication::quitFor(morvane::app::TerminationSignals::describe(received));
        },
        stopForTheTerminal, continueForTheTerminal);

    const std::string instanceSocketPath = morvane::app::AppLaunchGuard::instanceSocketPath(morvane::RuntimeStorage::dataDirectory().string());
    morvane::app::AppDelegate delegate({
        .arguments = commandLine.arguments,
        .openURLs = commandLine.openURLs,
        .instanceSocketPath = instanceSocketPath,
        .quit = [] { morvane::app::FenroSafeApplication::quitWhateverIsOpen(); },
    });
    const auto outcome = delegate.applicationDidFinishLaunching();
    // A start that hands its request over ends here, whatever the server does.
    if (outcome != morvane::app::AppDelegate::LaunchOutcome::running) {
        DesktopLossAtStart::end();
        return endStartThatDoesNotRun(outcome, instanceSocketPath);
    }
    morvane::FenroLog::info("Lifecycle", fmt::format("desktop backend={} reason={}", morvane::app::toString(backend->kind),
                                                     backend->reason));
    // Once each, where the person who started the program sees it, and in the log.
    for (const auto& notice : backend->notices) {
        std::fprintf(stderr, "fenro: %s\n", notice.c_str());
        morvane::FenroLog::warning("Lifecycle", notice);
    }
    {
        const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - programStart).count();
        const auto& state = delegate.appState();
        morvane::FenroLog::info("Lifecycle", fmt::format("cold start done listening={} cold_start_ms={:.0f}",
                                                         state && state->isGestureTapRunning, milliseconds));
    }
    // A server that went away during the start has posted its exit already; it only runs inside
    // the event loop, so that loop is not entered at all then, and the start ends as one that
    // found no server.
    // With the server gone nothing is left to put back, and the other threads may still be inside
    // calls to it: the log is closed and the process ends without its teardown.
    const auto endWithoutTheServer = [] {
        morvane::FenroLog::endSession();
        std::fflush(nullptr);
        morvane::platform::GlobalPool::joinRetiredWorkers();
        ::_exit(1);
    };
    if (desktopLost || DesktopLossAtStart::serverGone()) {
        DesktopLossAtStart::sayNoServer();
        endWithoutTheServer();
    }
    QTimer::singleShot(0, [] {
        const char* display = std::getenv("DISPLAY");
        DesktopLossAtStart::keepWatchingWhileRunning(fmt::format("the X server at {} went away, so Fenro has ended", display ? display : ""));
    });
    // A quit read during the start (by a loop it ran for a moment) ends the program here.
    const int status = morvane::app::FenroSafeApplication::quitRequested() ? 0 : QApplication::exec();
    // The backend may see the server go before Qt or the watch do: the same words, all the same.
    if (desktopLost) {
        DesktopLossAtStart::sayNoServer();
        endWithoutTheServer();
    }
    letGoOfOwnInput();
    DesktopLossAtStart::end();
    delegate.applicationWillTerminate();
    morvane::platform::GlobalPool::joinRetiredWorkers();
    morvane::app::TerminationSignals::endAsAsked(quitSignal);
    return desktopLost ? 1 : status;
}
