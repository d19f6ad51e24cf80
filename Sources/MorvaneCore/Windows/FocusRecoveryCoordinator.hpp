#pragma once

#include "MorvaneCore/Windows/FocusActivation.hpp"
#include "MorvaneCore/Windows/FocusRecoveryValues.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace morvane {

// The right of one recovery session to act: valid while the service runs under the session's
// epoch, before its deadline, with the user idle since the request and the front process the one
// that was in front (or the target being activated).
class FocusRecoveryLease {
public:
    FocusRecoveryLease(FocusRecoveryProcess origin, std::vector<std::uint32_t> input, double deadline, FocusRecoveryEnvironment io,
                       FocusServiceLifecycle::Epoch epoch, std::shared_ptr<FocusServiceLifecycle> service);

    bool accepts(const std::optional<FocusRecoveryProcess>& process) const;
    bool isValid() const;
    void deactivate();
    void setTarget(const FocusRecoveryProcess& target);
    const FocusRecoveryProcess& origin() const { return origin_; }

private:
    mutable std::mutex lock_;
    bool active_ = true;
    std::optional<FocusRecoveryProcess> target_;
    const FocusRecoveryProcess origin_;
    const std::vector<std::uint32_t> input_;
    const double deadline_;
    const FocusRecoveryEnvironment io_;
    const FocusServiceLifecycle::Epoch epoch_;
    const std::shared_ptr<FocusServiceLifecycle> service_;
};

// Decides whether, when and where keyboard focus moves after it was vacated. Requests and cancels
// come from any thread; every decision is taken on the main thread. At most one session runs: a
// series of attempts at the request's delays, each of which finds focus floating in the same front
// application, searches the next window and activates it. Any user input, another application in
// front, the deadline, a newer request or a cancel ends it.
class FocusRecoveryCoordinator : public std::enable_shared_from_this<FocusRecoveryCoordinator> {
public:
    static constexpr double deadlineSlack = 1.0;
    static constexpr double implicitSpacing = 0.25;
    static constexpr double exclusionLifetime = 2.0;
    static const std::vector<double>& eventDelays();

    static std::shared_ptr<FocusRecoveryCoordinator> create(FocusRecoveryEnvironment io);
    ~FocusRecoveryCoordinator();

    void schedule(bool explicitRequest, std::optional<std::uint32_t> excludingWindowId,
                  std::optional<platform::ProcessID> excludingPid, const std::vector<double>& delays);
    void cancel();
    FocusServiceLifecycle& service() { return *service_; }

    // 1 to 32 finite delays from 0 to 4 s, sorted and without repeats; none when refused.
    static std::optional<std::vector<double>> sanitizedDelays(const std::vector<double>& delays);

    // For tests: whether a session runs.
    bool hasSession() const { return session_ != nullptr; }

private:
    struct Session {
        std::uint64_t id = 0;
        std::shared_ptr<FocusRecoveryLease> lease;
        double deadline = 0;
        std::vector<WindowFocusTimer> timers;
        std::optional<WindowFocusTimer> attempt;
        std::optional<std::uint64_t> ticket;
        bool busy = false;
    };
    struct Request {
        FocusServiceLifecycle::Epoch epoch = 0;
        FocusRecoveryProcess front;
        std::vector<std::uint32_t> input;
        bool explicitRequest = false;
        std::optional<std::uint32_t> window;
        double deadline = 0;
        double now = 0;
        std::optional<platform::ProcessID> pid;
        std::vector<double> delays;
    };

    explicit FocusRecoveryCoordinator(FocusRecoveryEnvironment io);
    std::optional<std::function<void()>> install(FocusServiceLifecycle::Epoch epoch);
    void begin(const Request& request);
    void keepTimer(const std::shared_ptr<Session>& session, double delay, std::function<void()> work);
    void endSession();
    void prune();
    void runAttempt(const std::shared_ptr<Session>& session);
    void receiveCandidate(const std::shared_ptr<Session>& session, std::uint64_t ticket, const FocusRecoveryContext& context,
                          std::optional<FocusRecoveryTarget> target);
    void receiveActivation(const std::shared_ptr<Session>& session, std::uint64_t ticket, bool success);
    void cancelEpoch(FocusServiceLifecycle::Epoch epoch);
    void handle(const FocusRecoveryEvent& event);
    void clearVacancy();

    const FocusRecoveryEnvironment io_;
    std::shared_ptr<FocusServiceLifecycle> service_;
    // Main thread only from here on.
    std::optional<FocusServiceLifecycle::Epoch> installedEpoch_;
    std::shared_ptr<Session> session_;
    std::uint64_t intent_ = 0;
    std::uint64_t nextId_ = 0;
    double lastImplicit_;
    double vacancyAt_;
    std::optional<std::vector<std::uint32_t>> vacancyInput_;
    std::optional<FocusRecoveryProcess> vacatedOrigin_;
    std::map<std::uint32_t, double> windows_;
    std::map<platform::ProcessID, double> pids_;
};

} // namespace morvane
