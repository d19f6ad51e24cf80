/*
 * Drives action requests and completions through their states and checks what each step answers.
 * Fixture brings a request to a starting state in the order bind, claim, begin, with cancel and
 * finish branching off a bound request; the request tests then probe it from there. The validity
 * callback handed to make decides whether a request that has not begun may go on. The completion
 * tests use a main loop that the test runs by hand, so delivery can be observed before and after
 * it is pumped.
 */
#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "Support/CountingOperatorNew.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>
#include <thread>

namespace morvane {
namespace {

using Result = ActionExecutionResult;

// How far Fixture drives a request. The cancelled and finished states are reached from queued
// without a claim, so they come with no permit.
enum class Start { created, queued, claimed, begun, cancelled, finished };

// The validity callback captures this and reads valid, so valid is declared before request and
// outlives it. The permit is set only for claimed and begun and stays null otherwise.
struct Fixture {
    std::atomic<bool> valid{true};
    ActionRequestPtr request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [this] { return valid.load(); });
    ActionPermitPtr permit;

    explicit Fixture(Start start) {
        // The steps build on each other and the constructor returns at the wanted one: begun, for
        // example, runs bind, claim and begin.
        if (start == Start::created) return;
        request->bind();
        if (start == Start::queued) return;
        if (start == Start::cancelled) {
            request->cancel();
            return;
        }
        if (start == Start::finished) {
            // A null callback finishes the request without forwarding the result to anyone.
            request->finishThenForward(Result::completed(), nullptr);
            return;
        }
        permit = request->claim();
        if (start == Start::begun) permit->begin();
    }
};

TEST(ActionExecutionRequest, StateTable) {
    const std::optional<Result> none;
    const std::optional<Result> cancelled = Result::cancelled();
    const struct Row {
        Start start;
        bool bind;
        std::optional<Result> cancellation; // with validity true
        bool claims;
        bool beginsOwn;
        bool cancel;
        bool stopsAfterCancel;
    } table[] = {
        {Start::created, true, none, false, false, true, true},
        {Start::queued, false, none, true, false, true, true},
        {Start::claimed, false, none, false, true, true, true},
        {Start::begun, false, none, false, true, false, true},
        {Start::cancelled, false, cancelled, false, false, true, true},
        {Start::finished, false, cancelled, false, false, false, true},
    };
    for (const Row& row : table) {
        const int label = static_cast<int>(row.start);
        // These calls can change the state, so each probe gets a fresh Fixture. The temporary
        // lives until the end of the full expression, which keeps the callback's this valid.
        EXPECT_EQ(Fixture(row.start).request->bind(), row.bind) << label;
        EXPECT_EQ(Fixture(row.start).request->cancellationResult(), row.cancellation) << label;
        EXPECT_EQ(Fixture(row.start).request->claim() != nullptr, row.claims) << label;
        {
            Fixture f(row.start);
            // For a begun request this is a second begin through the same permit, which still
            // answers true.
            const bool own = f.permit ? f.permit->begin() : false;
            EXPECT_EQ(own, row.beginsOwn) << label;
            if (f.permit) {
                // An id other than the claiming permit's is refused, even when the request has
                // already begun.
                EXPECT_FALSE(f.request->beginClaimed(f.permit->id() + 1000, true)) << label;
            }
        }
        Fixture f(row.start);
        // Cancelling an already cancelled request answers true again; a begun or finished one
        // answers false. shouldStop is true afterwards in all six rows, so a refused cancel still
        // asks begun work to stop.
        EXPECT_EQ(f.request->cancel(), row.cancel) << label;
        EXPECT_EQ(f.request->shouldStop(), row.stopsAfterCancel) << label;
    }
}

// Validity counts up to the begin. A created request can then no longer be bound and a claimed one
// no longer begins, while a begun one goes on.
TEST(ActionExecutionRequest, ValidityTurningFalseCancelsAtTheNextCheck) {
    Fixture created(Start::created);
    created.valid = false;
    EXPECT_EQ(created.request->cancellationResult(), Result::cancelled());
    EXPECT_FALSE(created.request->bind());

    Fixture claimed(Start::claimed);
    claimed.valid = false;
    EXPECT_FALSE(claimed.permit->begin());
    EXPECT_EQ(claimed.request->cancellationResult(), Result::cancelled());
    EXPECT_FALSE(claimed.request->hasBegun());

    Fixture begun(Start::begun);
    begun.valid = false;
    EXPECT_EQ(begun.request->cancellationResult(), std::nullopt); // validity is no longer asked
    EXPECT_TRUE(begun.permit->begin());
}

// The check reads the state without the lock: what happens while the validity runs (a stop, the
// end) still decides its answer.
TEST(ActionExecutionRequest, AChangeWhileTheValidityRunsDecidesTheCheck) {
    const struct Row {
        const char* label;
        bool valid;
        // Runs inside the validity callback, so a row can cancel or finish the request in the
        // middle of its own check.
        std::function<void(ActionExecutionRequest&)> meanwhile;
        std::optional<Result> cancellation;
        bool cancelledAfter;
    } table[] = {
        {"cancelled, valid", true, [](ActionExecutionRequest& r) { r.cancel(); }, Result::cancelled(), true},
        {"finished, valid", true, [](ActionExecutionRequest& r) { r.finishThenForward(Result::completed(), nullptr); },
         Result::cancelled(), false},
        {"nothing, invalid", false, [](ActionExecutionRequest&) {}, Result::cancelled(), true},
        {"nothing, valid", true, [](ActionExecutionRequest&) {}, std::nullopt, false},
    };
    for (const Row& row : table) {
        // The callback needs the request that make has yet to return, so it goes through this
        // pointer. It must be set before the first check, because the callback dereferences it.
        ActionExecutionRequest* self = nullptr;
        auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [&] {
            row.meanwhile(*self);
            return row.valid;
        });
        self = request.get();
        EXPECT_EQ(request->cancellationResult(), row.cancellation) << row.label;
        // A request finished during the check answers cancelled, yet isCancelled stays false: the
        // check does not overwrite the finished state.
        EXPECT_EQ(request->isCancelled(), row.cancelledAfter) << row.label;
        EXPECT_TRUE(request->isOver() || !row.cancellation) << row.label;
    }
}

// Checks on other threads while it is cancelled: every answer after the cancel is cancelled.
TEST(ActionExecutionRequest, ChecksFromManyThreadsAgreeWithACancel) {
    auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [] { return true; });
    std::atomic<bool> cancelled{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t) {
        checkers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Read before asking the request. Read afterwards, a cancel landing between the
                // two would count an honest earlier answer as wrong.
                const bool after = cancelled.load(std::memory_order_acquire);
                const bool answered = request->cancellationResult().has_value();
                if (after && !answered) ++wrong;
            }
        });
    }
    request->cancel();
    // Set only once cancel has returned. The release store pairs with the acquire load, so a
    // checker that sees true also sees the cancel.
    cancelled.store(true, std::memory_order_release);
    for (auto& thread : checkers) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(request->isOver());
}

TEST(ActionExecutionRequest, RepeatedBeginAndCancelAfterBegin) {
    Fixture f(Start::claimed);
    EXPECT_TRUE(f.request->beginClaimed(f.permit->id(), false));
    // With false as the second argument a repeated begin is refused, although the id is right; the
    // permit's own begin below accepts the repetition.
    EXPECT_FALSE(f.request->beginClaimed(f.permit->id(), false));
    EXPECT_TRUE(f.permit->begin());
    EXPECT_TRUE(f.request->hasBegun());
    EXPECT_FALSE(f.request->shouldStop());
    // The cancel comes too late and answers false, but it leaves a stop request behind: shouldStop
    // turns from false to true.
    EXPECT_FALSE(f.request->cancel());
    EXPECT_TRUE(f.request->shouldStop());
    EXPECT_TRUE(f.permit->begin()); // still begun: cancel did not change the state
}

// A click's hand-back makes, claims and begins a request: once warm, the request's block is the
// only one it costs (the permit comes from a recycled block).
TEST(ActionExecutionRequest, AClaimCostsNoHeapBlockOnceWarm) {
    // Request and permit are both released when the lambda returns, so the next round can reuse
    // the permit's block.
    const auto makeClaimAndBegin = [] {
        auto request = ActionExecutionRequest::make();
        EXPECT_TRUE(request->bind());
        auto permit = request->claim();
        EXPECT_TRUE(permit && permit->begin());
    };
    // Warm-up rounds stay outside the count, as they may allocate the blocks that are recycled
    // later.
    for (int i = 0; i < 3; ++i) makeClaimAndBegin();
    // Ten rounds may cost ten blocks, one per request. A permit allocated from the heap each time
    // would make it twenty.
    EXPECT_EQ(morvane::testing::allocationsDuring([&] {
                  for (int i = 0; i < 10; ++i) makeClaimAndBegin();
              }),
              10u);
}

TEST(ActionExecutionRequest, FinishForwardsTheGivenResultFromAnyState) {
    Fixture f(Start::cancelled);
    std::optional<Result> forwarded;
    // The request was cancelled before, but the callback receives the failure passed in here, not
    // a cancelled result.
    f.request->finishThenForward(Result::failed("x"), [&](const Result& r) { forwarded = r; });
    EXPECT_EQ(forwarded, Result::failed("x"));
    // A cancelled request would answer true here, so false shows that it has moved on to finished.
    EXPECT_FALSE(f.request->cancel());
}

TEST(ActionExecutionResult, DerivedValues) {
    EXPECT_EQ(Result::failed("m").errorMessage(), "m");
    EXPECT_EQ(Result::indeterminate("m").errorMessage(), "m");
    EXPECT_TRUE(Result::indeterminate("m").isIndeterminate());
    for (const Result& r : {Result::completed(), Result::submitted(), Result::cancelled()}) EXPECT_EQ(r.errorMessage(), std::nullopt);
    // The message alone does not make two results equal; their kind counts too.
    EXPECT_NE(Result::failed("m"), Result::indeterminate("m"));
    EXPECT_EQ(Result::failed("m"), Result::failed("m"));
}

class ActionCompletionTest : public testing::VirtualTimeTest {};

TEST_F(ActionCompletionTest, DeliversOnceFromTwoThreadsOnTheMainThread) {
    std::atomic<int> deliveries{0};
    std::atomic<bool> onMain{false};
    auto completion = ActionCompletion::make([&](const Result&) {
        ++deliveries;
        onMain = platform::MainLoop::isMainThread();
    });
    // Holds both workers back until both threads exist, so that their complete calls are likely to
    // overlap.
    std::atomic<bool> go{false};
    auto worker = [&] {
        while (!go) std::this_thread::yield();
        completion->complete(Result::submitted());
    };
    std::thread a(worker), b(worker);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(deliveries, 0); // queued for the main loop, not run on the workers
    loop().runUntilIdle();
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(onMain);
    // A late completion with a different result is dropped as well, even after the loop runs
    // again.
    completion->complete(Result::completed());
    loop().runUntilIdle();
    EXPECT_EQ(deliveries, 1);
}

// The loop is not run here, so the result can only have arrived inside the complete call itself.
TEST_F(ActionCompletionTest, CompletingOnTheMainThreadDeliversBeforeReturning) {
    std::optional<Result> seen;
    auto completion = ActionCompletion::make([&](const Result& r) { seen = r; });
    completion->complete(Result::failed("now"));
    EXPECT_EQ(seen, Result::failed("now"));
}

TEST(MonotonicClock, NeverGoesBackwards) {
    const double first = monotonicNowSeconds();
    EXPECT_GE(first, 0.0);
    // Two readings may be equal when the clock has not ticked in between, so only a decrease
    // fails.
    EXPECT_GE(monotonicNowSeconds(), first);
}

} // namespace
} // namespace morvane
