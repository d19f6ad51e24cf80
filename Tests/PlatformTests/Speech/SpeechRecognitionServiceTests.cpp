/*
 * Drives the speech recognition service with a fake recogniser and a virtual clock, so that
 * restarts are timed without real waiting. A test starts a session, delivers results or errors
 * through a task's handler, then checks the events noted as text, the number of tasks begun and
 * the log. Each delivery or clock step ends with a query to the service that waits for its work,
 * so the checks that follow see the finished effect.
 */
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/TimerThread.hpp"
#include "Platform/Speech/MachineSpeechRecognizer.hpp"
#include "Platform/Speech/SpeechRecognitionService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace morvane::platform {
namespace {

using Service = SpeechRecognitionService;

// A recogniser the test drives: it keeps every task, and the test delivers results and errors
// as the platform would, from a thread of its own.
class FakeRecognizer final : public SpeechRecognizer {
public:
    // Only records what the service does with it. Cancelling sets a flag and keeps the handler, so
    // a test can still deliver to a cancelled task and check that the service ignores it.
    struct FakeTask final : Task {
        ResultHandler handler;
        std::vector<std::string> strings;
        std::size_t appended = 0;
        int endAudioCalls = 0;
        bool cancelled = false;
        void append(std::span<const float>) override { ++appended; }
        void endAudio() override { ++endAudioCalls; }
        void cancel() override { cancelled = true; }
    };
    // Shared by the fixture and every recogniser it makes, because the service owns the
    // recognisers and may replace them. Task indexes therefore go on counting across sessions and
    // recognisers.
    struct Record {
        std::mutex mutex;
        std::vector<std::shared_ptr<FakeTask>> tasks;
        bool available = true;
    };
    explicit FakeRecognizer(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    bool isAvailable() const override { return record_->available; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<Task> recognitionTask(const std::vector<std::string>& strings, ResultHandler handler) override {
        auto task = std::make_shared<FakeTask>();
        task->handler = std::move(handler);
        task->strings = strings;
        // The task is filled in before it enters the list, where the test's thread can find it.
        std::lock_guard lock(record_->mutex);
        record_->tasks.push_back(task);
        return task;
    }

private:
    std::shared_ptr<Record> record_;
};

class SpeechRecognitionServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is in place before the service exists, so the service never sees the real one.
        installClock(clock_);
        service_ = std::make_unique<Service>(Service::Options{
            .makeRecognizer = [this](const std::string& locale) -> std::unique_ptr<SpeechRecognizer> {
                // The one locale without a recogniser, for the tests of a failed start.
                if (locale == "xx-XX") return nullptr;
                return std::make_unique<FakeRecognizer>(record_);
            },
            .log = [this](Service::LogLevel, const std::string& line) {
                std::lock_guard lock(mutex_);
                log_.push_back(line);
            }});
        service_->setupRecognizer("en-US");
        service_->setHandlers([this](const std::string& t) { note("partial " + t); }, [this](const std::string& t) { note("final " + t); },
                              [this](const SpeechRecognitionError& e) { note("error " + std::to_string(e.code)); }, false);
    }
    void TearDown() override {
        // The service must go before the clock, and before the fixture's members: they are
        // destroyed in reverse order, so mutex_, events_ and log_ would otherwise be gone while a
        // service whose handlers write to them still lives.
        service_.reset();
        installClock(nullptr);
    }
    void note(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Takes the events rather than copying them: each check sees only what came since the last
    // call, and a bare call discards what is there.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    std::size_t taskCount() {
        std::lock_guard lock(record_->mutex);
        return record_->tasks.size();
    }
    std::shared_ptr<FakeRecognizer::FakeTask> task(std::size_t i) {
        std::lock_guard lock(record_->mutex);
        return record_->tasks.at(i);
    }
    // Delivers as the platform does, then waits until the service handled it.
    void deliver(std::size_t i, std::optional<SpeechRecognitionResult> result, std::optional<SpeechRecognitionError> error = std::nullopt) {
        // The task is looked up on the test's thread; only the handler runs on the new one. The
        // join means the handler has returned, and the query after it waits for work the handler
        // passed on.
        std::thread([t = task(i), result, error] { t->handler(result, error); }).join();
        service_->isSessionActive();
    }
    // Advances the virtual clock, lets the timer thread hand over what fell due, and waits
    // until the service ran it.
    void advance(double seconds) {
        // The order matters: a timer is due only once the clock has moved, and its work reaches
        // the service only once the timer thread has settled.
        clock_->advance(seconds);
        TimerThread::shared().settleForTesting();
        service_->isSessionActive();
    }
    // The delay after which a new task begins (to a tenth of a second), none within 2 s.
    std::optional<double> restartDelay() {
        // Uses up the restart it measures. With one due after 0.2 s, the first step leaves the
        // count alone, the second raises it, and 2 / 10.0 is returned, which equals the literal
        // 0.2 exactly; a sum of 0.1 steps might not. An answer of none has moved the clock on by 2
        // s.
        const std::size_t before = taskCount();
        for (int tenth = 1; tenth <= 20; ++tenth) {
            advance(0.1);
            if (taskCount() > before) return tenth / 10.0;
        }
        return std::nullopt;
    }
    // A copy: unlike the events, the log keeps growing through the whole test, starting with the
    // line from SetUp.
    std::vector<std::string> logLines() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeRecognizer::Record> record_ = std::make_shared<FakeRecognizer::Record>();
    std::unique_ptr<Service> service_;
    // Guards events_ and log_, which the service's callbacks fill while the test's thread reads
    // them.
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> log_;
};

TEST_F(SpeechRecognitionServiceTest, AFinalResultRenewsTheRequestAfterAFifthOfASecond) {
    service_->stopSession();
    EXPECT_EQ(logLines().size(), 1u) << "only the recogniser's creation: a stop while inactive logs nothing";
    service_->setContextualStrings({"fenro", "firefox"});
    ASSERT_TRUE(service_->startSession());
    // A second start succeeds but begins no second task.
    ASSERT_TRUE(service_->startSession());
    ASSERT_EQ(taskCount(), 1u);
    EXPECT_EQ(task(0)->strings, (std::vector<std::string>{"fenro", "firefox"}));
    deliver(0, SpeechRecognitionResult{"minimize", false});
    // A final text is reported as a partial first, so this one delivery makes two events.
    deliver(0, SpeechRecognitionResult{"minimize window", true});
    EXPECT_EQ(events(), (std::vector<std::string>{"partial minimize", "partial minimize window", "final minimize window"}));
    EXPECT_EQ(restartDelay(), 0.2);
    // The finished request's late deliveries are stale.
    deliver(0, SpeechRecognitionResult{"late", true});
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(task(0)->cancelled);
}

TEST_F(SpeechRecognitionServiceTest, AFinalResultAskedForEndsListeningUntilAReset) {
    ASSERT_TRUE(service_->startSession());
    service_->endAudioForFinalResult();
    EXPECT_EQ(task(0)->endAudioCalls, 1);
    deliver(0, SpeechRecognitionResult{"volume up", true});
    // The session stays active but begins no new request, so the next start has nothing to do.
    EXPECT_EQ(restartDelay(), std::nullopt);
    ASSERT_TRUE(service_->startSession());
    EXPECT_EQ(taskCount(), 1u) << "still active: a start changes nothing";
    service_->appendAudioBuffer({});
    EXPECT_EQ(task(0)->appended, 1u) << "buffers go to the finished request";
    service_->resetSession();
    ASSERT_EQ(taskCount(), 2u);

    // A reset keeps a suppression no final result has used yet.
    service_->endAudioForFinalResult();
    // Begins task 2. The end was asked for on task 1, yet the final result of task 2 is the one
    // that starts nothing.
    service_->resetSession();
    deliver(2, SpeechRecognitionResult{"close window", true});
    EXPECT_EQ(restartDelay(), std::nullopt);
}

TEST_F(SpeechRecognitionServiceTest, ErrorsAreRetriedQuietlyOrSurfacedByTheirKind) {
    // Surfaced or not, every error here is followed by a new task; the kind decides only the delay
    // and whether the handler hears of it. Domain and code count together: from the same unknown
    // domain, 216 is retried quietly after 0.5 s, while 7 is reported and retried after 1 s.
    const struct {
        SpeechRecognitionError error;
        bool surfaced;
        double delay;
    } cases[] = {
        {{Service::recognizerErrorDomain, Service::noSpeechCode, "No speech detected"}, false, 1.0},
        {{Service::recognizerErrorDomain, 2, "The recognition was interrupted."}, false, 0.5},
        // What a new task cannot mend is told, not retried in silence.
        {{MachineSpeechRecognizer::engineErrorDomain, MachineSpeechRecognizer::modelUnloadableCode, "The speech model cannot be loaded."}, true, 1.0},
        {{"Elsewhere", 216, "busy"}, false, 0.5},
        {{"Elsewhere", 7, "broken"}, true, 1.0},
    };
    ASSERT_TRUE(service_->startSession());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.description);
        // The restart measured at the end of the previous round has begun a task, so the newest
        // one is always the live one.
        const std::size_t current = taskCount() - 1;
        deliver(current, std::nullopt, c.error);
        // A second event while the restart is pending changes nothing.
        deliver(current, SpeechRecognitionResult{"x", true});
        // Neither a partial nor a final "x" may appear here.
        EXPECT_EQ(events(), c.surfaced ? std::vector<std::string>{"error " + std::to_string(c.error.code)} : std::vector<std::string>{});
        EXPECT_EQ(restartDelay(), c.delay);
    }
    // A result with an error: the text, then the error.
    deliver(taskCount() - 1, SpeechRecognitionResult{"max", false}, SpeechRecognitionError{"Elsewhere", 216, "busy"});
    // Code 216 is a quiet error, so only the text leaves an event.
    EXPECT_EQ(events(), std::vector<std::string>{"partial max"});
    // A stop while a restart is pending: it never comes.
    service_->stopSession();
    EXPECT_EQ(restartDelay(), std::nullopt);
    // After an asked-for end an error clears the suppression and restarts as its kind says.
    ASSERT_TRUE(service_->startSession());
    service_->endAudioForFinalResult();
    deliver(taskCount() - 1, std::nullopt, SpeechRecognitionError{"Elsewhere", 216, "busy"});
    EXPECT_EQ(restartDelay(), 0.5);
    // Shows that the suppression is gone: were it still in force, this final result would bring no
    // restart.
    deliver(taskCount() - 1, SpeechRecognitionResult{"y", true});
    EXPECT_EQ(restartDelay(), 0.2);
}

TEST_F(SpeechRecognitionServiceTest, ReplacedRequestsAreStaleAndTheFeedIsCountedPerRequest) {
    ASSERT_TRUE(service_->startSession());
    // Beats fall on each hundredth buffer of a request. After the reset the count begins anew, so
    // 100 more buffers log beat 100; a count running on from 250 would log 300 instead.
    for (int i = 0; i < 250; ++i) service_->appendAudioBuffer({});
    service_->resetSession();
    deliver(0, SpeechRecognitionResult{"old", true});
    EXPECT_TRUE(events().empty());
    for (int i = 0; i < 100; ++i) service_->appendAudioBuffer({});
    EXPECT_EQ(task(0)->appended, 250u);
    EXPECT_EQ(task(1)->appended, 100u);
    std::vector<std::string> beats;
    for (const auto& line : logLines()) {
        // The prefix is 37 characters long, so the rest begins with the number.
        if (line.starts_with("SpeechRecognitionService: feed beat #")) beats.push_back(line.substr(37));
    }
    EXPECT_EQ(beats, (std::vector<std::string>{"100 to recognitionRequest.", "200 to recognitionRequest.", "100 to recognitionRequest."}));
    // Every line says how long a transcript was, never what it said.
    deliver(1, SpeechRecognitionResult{"secret words", false});
    for (const auto& line : logLines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_TRUE(logLines().back().ends_with("(isFinal=false, length=12)")) << logLines().back();
    service_->stopSession();
    deliver(1, SpeechRecognitionResult{"after stop", true});
    // Holds everything since the check after the reset: the partial from before the stop, and
    // nothing from the delivery after it.
    EXPECT_EQ(events(), std::vector<std::string>{"partial secret words"});
}

TEST_F(SpeechRecognitionServiceTest, ALocaleWithoutARecognizerCannotStart) {
    service_->setupRecognizer("xx-XX");
    EXPECT_FALSE(service_->isRecognizerInitializedForTesting());
    EXPECT_FALSE(service_->isAvailable());
    const auto started = service_->startSession();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), (SpeechRecognitionError{Service::serviceErrorDomain, 1, "Speech recognizer is not available for xx-XX."}));
    EXPECT_FALSE(service_->isSessionActive());
    service_->setupRecognizer("en-US");
    // Here a recogniser exists but reports itself unavailable, which refuses a start just the
    // same.
    record_->available = false;
    EXPECT_FALSE(service_->startSession());
    record_->available = true;
    EXPECT_TRUE(service_->startSession());
    // Index 0 also shows that the refused starts made no task.
    EXPECT_TRUE(task(0)->strings.empty());
    // A restart that cannot begin stops the session and reports why.
    service_->setupRecognizer("xx-XX");
    // Replacing the recogniser leaves the running request alive: its final result is still handled
    // and schedules a restart, which then finds no recogniser.
    deliver(0, SpeechRecognitionResult{"z", true});
    // Drops the partial and final "z", so that the error stands alone below.
    events();
    advance(0.3);
    EXPECT_FALSE(service_->isSessionActive());
    EXPECT_EQ(events(), std::vector<std::string>{"error 1"});
}

} // namespace
} // namespace morvane::platform
