#include "Platform/X11/X11PostLedger.hpp"

#include <gtest/gtest.h>

namespace morvane::platform::x11 {
namespace {

X11PostLedger::Entry post(EchoKind kind, std::uint32_t detail, double at, bool grabEcho = false) {
    X11PostLedger::Entry entry{.kind = kind, .detail = detail, .expectsGrabEcho = grabEcho, .postedAt = at};
    entry.event.timestamp = static_cast<std::uint64_t>(at * 1000) + detail;
    return entry;
}

// Each echo takes the oldest post it matches; a post expires a second after it was made, and only
// the posts that old go, whatever the order the echoes took the others in.
TEST(X11PostLedgerTest, EchoesTakeTheOldestMatchingPostAndOnlyExpiredPostsGo) {
    X11PostLedger ledger;
    ledger.expect(post(EchoKind::buttonPress, 3, 0.0));
    ledger.expect(post(EchoKind::buttonPress, 3, 0.3));
    ledger.expect(post(EchoKind::keyPress, 9, 0.5));
    ledger.expect(post(EchoKind::buttonPress, 3, 0.6, true));
    ledger.expect(post(EchoKind::buttonRelease, 3, 0.8));
    EXPECT_EQ(ledger.pendingCount(), 5u);

    // At 1.2 s the first post is given up; the echo is the second's.
    auto press = ledger.matchRaw(EchoKind::buttonPress, 3, 1.2);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->event.timestamp, 303u);
    EXPECT_EQ(ledger.pendingCount(), 3u);
    // The key's echo leaves the two behind it in their order.
    ASSERT_TRUE(ledger.matchRaw(EchoKind::keyPress, 9, 1.2));
    EXPECT_FALSE(ledger.matchRaw(EchoKind::keyPress, 9, 1.2));
    // A press our grab catches stays until its grab echo too has come.
    press = ledger.matchRaw(EchoKind::buttonPress, 3, 1.3);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->event.timestamp, 603u);
    EXPECT_TRUE(press->expectsGrabEcho);
    EXPECT_TRUE(ledger.awaitsGrabEcho(EchoKind::buttonPress));
    EXPECT_EQ(ledger.pendingCount(), 2u);
    ledger.noteAnswer(EchoKind::buttonPress, 3, 77);
    const auto grab = ledger.matchGrab(EchoKind::buttonPress, 3, 1.3);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->answeredBy, 77u);
    EXPECT_FALSE(ledger.awaitsGrabEcho(EchoKind::buttonPress));
    EXPECT_FALSE(ledger.matchRaw(EchoKind::buttonPress, 3, 1.3));
    EXPECT_EQ(ledger.pendingCount(), 1u);
    // The release, posted at 0.8 s, is still owed at 1.8 s and gone just after.
    const auto release = ledger.matchRaw(EchoKind::buttonRelease, 3, 1.8);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->event.timestamp, 803u);
    ledger.expect(post(EchoKind::buttonRelease, 3, 2.0));
    EXPECT_FALSE(ledger.matchRaw(EchoKind::buttonRelease, 3, 3.01));
    EXPECT_EQ(ledger.pendingCount(), 0u);
}

// A ledger emptied by matches and by expiry answers no echo at once (with no lock), and the next
// post is found again however it was emptied: a raw echo, a grab echo, both, or age.
TEST(X11PostLedgerTest, AnEmptiedLedgerFindsTheNextPostWhicheverWayItWasEmptied) {
    X11PostLedger ledger;
    EXPECT_FALSE(ledger.matchRaw(EchoKind::buttonPress, 3, 0));
    EXPECT_FALSE(ledger.matchGrab(EchoKind::buttonPress, 3, 0));
    double at = 10;
    enum class Emptied { raw, grabThenRaw, rawThenGrab, age };
    for (const Emptied way : {Emptied::raw, Emptied::grabThenRaw, Emptied::rawThenGrab, Emptied::age, Emptied::raw}) {
        const bool grabEcho = way == Emptied::grabThenRaw || way == Emptied::rawThenGrab;
        ledger.expect(post(EchoKind::buttonPress, 3, at, grabEcho));
        switch (way) {
        case Emptied::raw: EXPECT_TRUE(ledger.matchRaw(EchoKind::buttonPress, 3, at)); break;
        case Emptied::grabThenRaw:
            EXPECT_TRUE(ledger.matchGrab(EchoKind::buttonPress, 3, at));
            EXPECT_TRUE(ledger.matchRaw(EchoKind::buttonPress, 3, at));
            break;
        case Emptied::rawThenGrab:
            EXPECT_TRUE(ledger.matchRaw(EchoKind::buttonPress, 3, at));
            EXPECT_TRUE(ledger.matchGrab(EchoKind::buttonPress, 3, at));
            break;
        case Emptied::age: at += X11PostLedger::expiry + 1; break;
        }
        EXPECT_FALSE(ledger.matchRaw(EchoKind::buttonPress, 3, at)) << int(way);
        EXPECT_FALSE(ledger.matchGrab(EchoKind::buttonPress, 3, at)) << int(way);
        EXPECT_EQ(ledger.pendingCount(), 0u) << int(way);
        // The next post, of a kind the last was not.
        at += 0.1;
        ledger.expect(post(EchoKind::keyPress, 9, at, true));
        const auto grab = ledger.matchGrab(EchoKind::keyPress, 9, at);
        ASSERT_TRUE(grab) << int(way);
        EXPECT_EQ(grab->event.timestamp, static_cast<std::uint64_t>(at * 1000) + 9);
        EXPECT_TRUE(ledger.matchRaw(EchoKind::keyPress, 9, at)) << int(way);
        at += 0.1;
    }
}

} // namespace
} // namespace morvane::platform::x11
