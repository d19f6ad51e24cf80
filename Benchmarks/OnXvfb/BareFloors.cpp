/*
 * Runs threads that do nothing when woken and measures the CPU time their wakes take: one woken by
 * X raw motion, one by a 60 Hz timer, one by a byte in a pipe. The first and last publish their
 * thread id before their constructors return, because their CPU time is read from the kernel by
 * that id; the timer thread reads its own CPU clock instead. Each destructor sets the stop flag
 * and joins the thread before it closes what the thread polls.
 */
#include "BareFloors.hpp"

#include "Support/X11TestSession.hpp"

#include <xcb/xinput.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace xvfbbench {

using namespace std::chrono_literals;

namespace {

// The first field of schedstat is the time the thread has spent on the CPU, in ns. A file that
// can't be opened gives 0.
long long threadSpent(int tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    stat >> ns;
    return ns;
}

} // namespace

BareReader::BareReader(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    // Without a connection no thread starts and the id stays 0, so ready() is false; the
    // destructor still has to release the connection object.
    if (xcb_connection_has_error(c_)) return;
    morvane::testing::X11TestSession::selectOnRoot(c_, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    thread_ = std::thread([this] { run(); });
    while (tid_.load() == 0) std::this_thread::sleep_for(1ms);
}

BareReader::~BareReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(c_);
}

long long BareReader::spent() const { return threadSpent(tid_.load()); }

void BareReader::run() {
    tid_ = static_cast<int>(gettid());
    pollfd watch{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (!stop_) {
        // A timeout only to see the end; moves wake it as they would any client.
        if (poll(&watch, 1, 100) <= 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
    }
}

BareFrameClock::BareFrameClock() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    if (fd_ < 0) return;
    const itimerspec every{{0, 1'000'000'000 / 60}, {0, 1'000'000'000 / 60}};
    timerfd_settime(fd_, 0, &every, nullptr);
    thread_ = std::thread([this] { run(); });
}

BareFrameClock::~BareFrameClock() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

std::vector<double> BareFrameClock::wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
}

void BareFrameClock::run() {
    timespec last{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &last);
    int seen = 0;
    while (!stop_) {
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, 100) <= 0) continue;
        std::uint64_t expirations = 0;
        if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) continue;
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // The nanosecond part turns negative across a second: from 1 s 999,900,000 ns to 2 s
        // 100,000 ns this gives 1,000,000 - 999,800 = 200 µs.
        const double us = static_cast<double>(now.tv_sec - last.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec - last.tv_nsec) / 1e3;
        last = now;
        if (++seen > 60) {
            std::lock_guard lock(mutex_);
            wakes_.push_back(us);
        }
    }
}

BareRestingWake::BareRestingWake() {
    // Close-on-exec: a program started meanwhile must not hold the pipe open.
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
    while (tid_.load() == 0) std::this_thread::sleep_for(1ms);
}

BareRestingWake::~BareRestingWake() {
    // Set before the byte is written: the thread sleeps without a timeout and looks at the flag
    // only after reading a byte.
    stop_ = true;
    const char byte = 0;
    if (pipe_[1] >= 0 && write(pipe_[1], &byte, 1) != 1) {
        // Nothing to wake: the thread was never started.
    }
    if (thread_.joinable()) thread_.join();
    if (pipe_[1] >= 0) close(pipe_[1]);
    if (pipe_[0] >= 0) close(pipe_[0]);
}

double BareRestingWake::wakeOnce() {
    if (!ready()) return 0;
    const long long before = threadSpent(tid_.load());
    // Taken before the write; otherwise a quick wake could already be counted and the wait below
    // would never end.
    const int seen = woken_.load();
    const char byte = 1;
    if (write(pipe_[1], &byte, 1) != 1) return 0;
    while (woken_.load() == seen) std::this_thread::sleep_for(100us);
    // Back in poll by now: what the thread spent is all in its count.
    std::this_thread::sleep_for(2ms);
    return static_cast<double>(threadSpent(tid_.load()) - before) / 1e3;
}

void BareRestingWake::run() {
    tid_ = static_cast<int>(gettid());
    while (true) {
        pollfd watch{pipe_[0], POLLIN, 0};
        if (poll(&watch, 1, -1) <= 0) continue;
        char byte = 0;
        if (read(pipe_[0], &byte, 1) != 1 || stop_) return;
        ++woken_;
    }
}

} // namespace xvfbbench
