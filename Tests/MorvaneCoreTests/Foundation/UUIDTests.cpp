#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

using morvane::UUID;

namespace {

bool isVersion4(const UUID& id) { return (id.bytes[6] & 0xF0) == 0x40 && (id.bytes[8] & 0xC0) == 0x80; }

} // namespace

// Identifiers are made from random bytes read in batches: every one is a version 4 identifier, none
// repeats within a thread, across the batch's end or between threads.
TEST(UUIDTest, RandomIdentifiersNeverRepeatAcrossBatchesAndThreads) {
    std::vector<UUID> made;
    std::vector<std::thread> threads;
    std::vector<std::vector<UUID>> perThread(4);
    for (auto& list : perThread) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 100; ++i) list.push_back(UUID::random());
        });
    }
    for (int i = 0; i < 100; ++i) made.push_back(UUID::random());
    for (auto& thread : threads) thread.join();
    for (const auto& list : perThread) made.insert(made.end(), list.begin(), list.end());
    std::set<UUID> distinct;
    for (const auto& id : made) {
        EXPECT_TRUE(isVersion4(id)) << id.uuidString();
        distinct.insert(id);
    }
    EXPECT_EQ(distinct.size(), made.size());
}

// A forked child does not hand out the bytes its parent was about to use.
TEST(UUIDTest, AForkedChildMakesIdentifiersOfItsOwn) {
    (void)UUID::random(); // the batch is read, most of it still to hand out
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const UUID id = UUID::random();
        const bool written = ::write(pipeEnds[1], id.bytes.data(), id.bytes.size()) == static_cast<ssize_t>(id.bytes.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    UUID fromChild;
    const ssize_t got = ::read(pipeEnds[0], fromChild.bytes.data(), fromChild.bytes.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(fromChild.bytes.size()));
    EXPECT_NE(UUID::random(), fromChild);
}
