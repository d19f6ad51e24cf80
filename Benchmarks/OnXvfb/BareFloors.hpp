// The floors under the program's figures: bare threads of the benchmark's own that are woken as
// the program is and do nothing, so that what a wake costs this machine by itself shows beside
// what the program spends.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xvfbbench {

// A bare X client: a thread with a connection of its own that reads every pointer move as raw
// motion and does nothing with it. What one move costs it is the least any X client pays here for
// being woken by a move, and so the floor under the program's own figures.
class BareReader {
public:
    explicit BareReader(const std::string& display);
    ~BareReader();
    bool ready() const { return tid_.load() > 0; }
    // The reader thread's CPU so far, in ns.
    long long spent() const;

private:
    void run();
    xcb_connection_t* c_;
    std::thread thread_;
    std::atomic<int> tid_ = 0;
    std::atomic<bool> stop_ = false;
};

// A bare thread woken 60 times a second by a timer, that does nothing when woken: what a wake at
// the trail's frame rate costs on this machine by itself, measured beside the strokes (a wake at
// that rate costs more than one every few milliseconds, as the moves come).
class BareFrameClock {
public:
    BareFrameClock();
    ~BareFrameClock();
    // The CPU of each wake so far, in µs (the first second left out: the thread's start).
    std::vector<double> wakes();

private:
    void run();
    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<double> wakes_;
};

// A bare thread asleep in poll on a pipe, woken once between two clicks after resting as long as
// the program's threads rest between them: one wake's CPU is the least a thread of any program pays
// here for each of the wake-ups a click costs it.
class BareRestingWake {
public:
    BareRestingWake();
    ~BareRestingWake();
    bool ready() const { return tid_.load() > 0; }
    // Wakes the thread once, lets it go back to sleep, and gives the CPU that wake cost, in µs.
    double wakeOnce();

private:
    void run();
    int pipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> tid_ = 0;
    std::atomic<int> woken_ = 0;
    std::atomic<bool> stop_ = false;
};

} // namespace xvfbbench
