#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

enum class ActivationOutcomeKind { completedPrimary, completedGrace, timedOut, failed };
std::string toString(ActivationOutcomeKind kind);
std::optional<ActivationOutcomeKind> activationOutcomeKindFromString(const std::string& raw);

struct AppActivationLatencyStats {
    std::string appKey;
    int totalAttempts = 0;
    int completedCount = 0;
    int graceCompletedCount = 0;
    int timeoutCount = 0;
    int failureCount = 0;
    double p50Ms = 0;
    double p95Ms = 0;
    // Largest latency since the application's bucket was created.
    double maxMs = 0;
    bool operator==(const AppActivationLatencyStats&) const = default;
};

// How long recent activations took per application and how they ended, bounded in applications
// and samples. Thread-safe.
class ActivationLatencyTracker {
public:
    static ActivationLatencyTracker& shared();
    ActivationLatencyTracker(int maxTrackedApps, int maxSamplesPerApp);

    static std::string normalizedAppKey(std::int32_t pid, const std::optional<std::string>& bundleIdentifier,
                                        const std::optional<std::string>& appName, std::int32_t ownPID);
    void record(const std::string& appKey, double latencyMs, ActivationOutcomeKind outcome);
    std::optional<AppActivationLatencyStats> stats(const std::string& appKey) const;
    // Most timeouts first, then the slowest 95th percentile, then by key.
    std::vector<AppActivationLatencyStats> allStats() const;
    std::string diagnosticSummary(int maxApps) const;
    void reset();

    // The percentile q of ascending samples: the sample at ceil(n × q) − 1, 0 without samples.
    static double percentile(const std::vector<double>& sorted, double q);
    static std::string sanitizedKey(const std::string& key);

    const int maxTrackedApps;
    const int maxSamplesPerApp;

private:
    struct AppBucket {
        std::vector<double> samplesMs;
        int totalAttempts = 0;
        int completedCount = 0;
        int graceCompletedCount = 0;
        int timeoutCount = 0;
        int failureCount = 0;
        double maxMs = 0;
        std::uint64_t lastSequence = 0;
    };
    static AppActivationLatencyStats statistics(const std::string& key, const AppBucket& bucket);

    mutable std::mutex lock_;
    std::map<std::string, AppBucket> buckets_;
    std::uint64_t sequence_ = 0;
};

} // namespace morvane
