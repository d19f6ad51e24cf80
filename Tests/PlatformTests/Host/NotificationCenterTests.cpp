/*
 * Exercises the notification center from one thread and from several: which observers a post
 * reaches and in what order, what an observer may do to the center during its own call, and what
 * removal promises once it returns. The tests record calls in locals captured by reference, so
 * they rely on removal or joined threads to be sure that no call is still running when they check.
 * The last test reads integers out of a notification's user info without a center.
 */
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace morvane::platform;

TEST(NotificationCenterTest, DeliversByNameAndObjectInOrderWithUserInfo) {
    NotificationCenter center;
    int sender = 0;
    std::vector<std::string> calls;
    center.addObserver("FenroConfigChanged", std::nullopt, [&](const Notification& n) {
        // value() gives a pointer, null when the key is missing. The second post carries no user
        // info, so it is recorded as "any:-1".
        const int* revision = n.value<int>("revision");
        calls.push_back("any:" + std::to_string(revision ? *revision : -1));
        EXPECT_EQ(n.value<std::string>("revision"), nullptr) << "a value of another type reads as none";
    });
    // An object narrows delivery to posts with an equal object: this observer hears the post with
    // &sender and not the one with the text, and the next observer the reverse.
    center.addObserver("FenroConfigChanged", NotificationObject(&sender), [&](const Notification&) { calls.push_back("sender"); });
    center.addObserver("FenroConfigChanged", NotificationObject(std::string("com.example.app")),
                       [&](const Notification&) { calls.push_back("app"); });
    center.addObserver("", std::nullopt, [&](const Notification& n) { calls.push_back("all:" + n.name); });

    center.post("FenroConfigChanged", &sender, {{"revision", 7}});
    center.post("FenroConfigChanged", std::string("com.example.app"));
    center.post("Other");
    // Within one post the calls follow the order of registration, and posting is synchronous, so
    // the list is complete as soon as the last post returns.
    EXPECT_EQ(calls, (std::vector<std::string>{"any:7", "sender", "all:FenroConfigChanged", "any:-1", "app",
                                               "all:FenroConfigChanged", "all:Other"}));
}

TEST(NotificationCenterTest, ObserversMayRemoveThemselvesOthersAndPostFromInsideACall) {
    NotificationCenter center;
    int selfCalls = 0, laterCalls = 0, nestedCalls = 0;
    // Declared ahead of the observers because the first lambda uses both tokens. They are captured
    // by reference and filled in before the first post, so the call sees the final values.
    NotificationCenter::Token self, later;
    self = center.addObserver("N", std::nullopt, [&](const Notification&) {
        ++selfCalls;
        center.removeObserver(self);  // must not wait for its own call
        center.removeObserver(later); // a later observer of this same post is not called
        center.post("Nested");        // no lock is held during the call
    });
    later = center.addObserver("N", std::nullopt, [&](const Notification&) { ++laterCalls; });
    center.addObserver("Nested", std::nullopt, [&](const Notification&) { ++nestedCalls; });
    center.post("N");
    center.post("N");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(nestedCalls, 1);
    center.removeObserver(self); // already gone: ignored
}

TEST(NotificationCenterTest, RemovalFromAnotherThreadWaitsForTheRunningCall) {
    NotificationCenter center;
    Semaphore entered;
    std::atomic<bool> finished{false};
    auto token = center.addObserver("Slow", std::nullopt, [&](const Notification&) {
        entered.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        finished = true;
    });
    std::thread poster([&] { center.post("Slow"); });
    // Removal must start while the observer is inside its 30 ms sleep; without this wait it could
    // come before the call and prove nothing.
    ASSERT_TRUE(entered.wait(10.0));
    center.removeObserver(token);
    EXPECT_TRUE(finished.load()) << "removal returned while the observer was still running";
    poster.join();
    center.post("Slow");
    // The wait above used up the one signal of the first call, so a signal found here could only
    // come from a second call.
    EXPECT_FALSE(entered.tryWait());
}

TEST(NotificationCenterTest, ConcurrentPostsAndRemovals) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserver("Busy", std::nullopt, [&](const Notification&) { ++calls; });
                center.post("Busy");
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Each post reaches at least the observer its own thread has just added, which gives 4 * 200 =
    // 800 calls. Observers of the other threads may be registered at that moment too, so the count
    // can be higher.
    EXPECT_GE(calls.load(), 800);
    center.post("Busy");
    int settled = calls.load();
    center.post("Busy");
    EXPECT_EQ(calls.load(), settled);
}

// An integer is read whatever width its poster gave it; a truth value, a fraction or a text is none.
TEST(NotificationUserInfo, AnIntegerOfAnyWidthIsReadAsOne) {
    struct Row {
        const char* name;
        std::any value;
        std::optional<std::int64_t> read;
    };
    const Row rows[] = {
        {"int", 40, 40},
        {"int64", std::int64_t{40}, 40},
        {"negative long", -3L, -3},
        {"unsigned", 7u, 7},
        {"uint64 past the signed range", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"bool", true, std::nullopt},
        {"double", 0.4, std::nullopt},
        {"text", std::string("40"), std::nullopt},
    };
    for (const auto& row : rows) {
        Notification n{"N", {}, {{"level", row.value}}};
        // Going through std::any keeps the exact type of the poster's value, so every row tests a
        // different stored type under the same key.
        EXPECT_EQ(n.integer("level"), row.read) << row.name;
    }
    EXPECT_EQ(Notification{}.integer("level"), std::nullopt) << "missing";
}
