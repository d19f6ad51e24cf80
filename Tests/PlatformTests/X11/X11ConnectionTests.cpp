#include "Platform/X11/X11Connection.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;

// The kernel function a thread of this process sleeps in ("do_sys_poll", "futex_wait_queue"...).
std::string waitChannel(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string channel;
    std::getline(in, channel);
    return channel;
}

// One thread waiting for the answer to a request of its own.
struct Waiter {
    std::atomic<long> tid{0};
    std::atomic<bool> done{false};
    std::thread thread;

    void start(xcb_connection_t* c, xcb_get_input_focus_cookie_t cookie) {
        thread = std::thread([this, c, cookie] {
            tid = static_cast<long>(::syscall(SYS_gettid));
            std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
            done = true;
        });
    }
};

// The server goes while two threads wait for answers on one connection, the one that reads the
// socket having asked last. Both waits end: neither thread may be left behind, holding the
// connection, with the program unable to end (as a program whose start still read the windows on
// several threads was when its server went).
TEST(X11ConnectionTest, EveryThreadWaitingForAnAnswerReturnsWhenTheServerGoes) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto opened = x11::X11Connection::open(session->display());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    std::shared_ptr<x11::X11Connection> connection = *opened;
    xcb_connection_t* c = connection->get();

    // A server that answers nothing for now: both requests wait.
    ASSERT_EQ(::kill(session->serverPid(), SIGSTOP), 0);
    const auto asksFirst = xcb_get_input_focus(c);
    const auto asksLast = xcb_get_input_focus(c);
    Waiter last, first;
    last.start(c, asksLast);
    // The thread that asked last is the one that reads the socket...
    ASSERT_TRUE(testing::eventually([&] { return last.tid && waitChannel(last.tid).find("poll") != std::string::npos; }, 10s));
    // ...and the one that asked first waits behind it.
    first.start(c, asksFirst);
    ASSERT_TRUE(testing::eventually([&] { return first.tid && waitChannel(first.tid).find("futex") != std::string::npos; }, 10s));

    ::kill(session->serverPid(), SIGKILL);
    session->killServer();
    const bool bothReturned = testing::eventually([&] { return first.done && last.done; }, 10s);
    EXPECT_TRUE(last.done) << "the thread that read the socket is still in the connection";
    EXPECT_TRUE(first.done) << "the thread that waited behind it is still in the connection";
    if (!bothReturned) {
        // A thread still inside the connection holds it: it is left to the process's exit.
        for (auto* waiter : {&first, &last}) waiter->thread.detach();
        new std::shared_ptr<x11::X11Connection>(std::move(connection));
        return;
    }
    first.thread.join();
    last.thread.join();
    EXPECT_FALSE(connection->isAlive());
}

} // namespace
} // namespace morvane::platform
