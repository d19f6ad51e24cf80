/*
 * Runs a PulseAudio daemon as a child process, with its state in a temporary directory. start()
 * spawns it and waits for its socket, play() and other clients reach it through address(), and
 * stop() kills it and clears the socket so that start() can be used again. pid_ is 0 whenever no
 * child is held.
 */
#pragma once

#include "Platform/Host/ProcessRunner.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace morvane::testing {

namespace ProcessRunner = platform::ProcessRunner;

// A sound server of the test's own: a private runtime folder and home, one null sink, reached at
// its socket; ended with the test.
class PulseTestServer {
    using Clock = std::chrono::steady_clock;

public:
    static std::optional<std::filesystem::path> binary() { return ProcessRunner::which("pulseaudio"); }

    PulseTestServer() {
        std::filesystem::create_directories(directory_ / "run");
        std::filesystem::create_directories(directory_ / "home");
        ::chmod((directory_ / "run").c_str(), 0700);
    }
    ~PulseTestServer() { stop(); }

    bool start() {
        const auto program = binary();
        if (!program) return false;
        // With -n the default startup script is skipped, so the modules named here are the ones
        // loaded at startup. The idle time of -1 keeps the server up while no client is connected.
        pid_ = spawnLogged({program->string(), "--daemonize=no", "-n", "--disallow-exit", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--log-target=stderr", "--load=module-null-sink",
                                     "--load=module-native-protocol-unix"},
                                    {"XDG_RUNTIME_DIR=" + (directory_ / "run").string(), "HOME=" + (directory_ / "home").string(),
                                     std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")},
                                    directory_ / "log");
        if (pid_ == 0) return false;
        // The socket's appearance is the sign of readiness. On a timeout pid_ stays set, so stop()
        // still ends the child.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            if (std::filesystem::exists(socket())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        // SIGKILL gives the server no chance to remove its socket, and a leftover one would make
        // the next start() report success too early.
        std::filesystem::remove(socket());
    }
    // Plays a recording into the server's default sink (whose monitor is the default source the
    // capture tests record) and waits until it has been played.
    bool play(const std::filesystem::path& recording) const {
        const std::string command = "paplay --server='" + address() + "' '" + recording.string() + "'";
        return std::system(command.c_str()) == 0;
    }
    // Needs a started server. While it is stopped, its socket and connections remain but nothing
    // answers.
    void freeze(bool frozen) { ::kill(pid_, frozen ? SIGSTOP : SIGCONT); }
    std::string address() const { return "unix:" + socket().string(); }
    std::filesystem::path socket() const { return directory_ / "run" / "pulse" / "native"; }

private:
    TemporaryDirectory directory_;
    pid_t pid_ = 0;
};

} // namespace morvane::testing
