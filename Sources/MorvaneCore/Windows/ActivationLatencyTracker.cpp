/*
 * Collects activation latencies and outcomes per application and turns them into statistics and a
 * one-line summary. Recording cleans the key, updates that application's bucket under the lock and
 * then enforces the limits on samples and applications. Readers copy buckets under the same lock
 * and do the sorting and percentiles after releasing it. A running sequence number, not a clock,
 * decides which application was recorded longest ago.
 */
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace morvane {

std::string toString(ActivationOutcomeKind kind) {
    switch (kind) {
    case ActivationOutcomeKind::completedPrimary: return "completedPrimary";
    case ActivationOutcomeKind::completedGrace: return "completedGrace";
    case ActivationOutcomeKind::timedOut: return "timedOut";
    case ActivationOutcomeKind::failed: return "failed";
    }
    // Reached only for a value outside the enumerators, for example one made by a cast.
    return "failed";
}

// Compares against toString, so the spellings exist in one place. A new kind must also be added to
// this list, or its text will not be recognized.
std::optional<ActivationOutcomeKind> activationOutcomeKindFromString(const std::string& raw) {
    for (auto kind : {ActivationOutcomeKind::completedPrimary, ActivationOutcomeKind::completedGrace, ActivationOutcomeKind::timedOut,
                      ActivationOutcomeKind::failed}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

ActivationLatencyTracker& ActivationLatencyTracker::shared() {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* tracker = new ActivationLatencyTracker(32, 64);
    return *tracker;
}

// Limits below 1 are raised to 1, so the bucket and the sample just recorded always fit.
ActivationLatencyTracker::ActivationLatencyTracker(int maxApps, int maxSamples)
    : maxTrackedApps(std::max(1, maxApps)), maxSamplesPerApp(std::max(1, maxSamples)) {}

// Makes a key fit for the summary line, where a semicolon separates entries: "My App;1" becomes
// "My_App_1". Different names can end up with the same key and then share a bucket.
std::string ActivationLatencyTracker::sanitizedKey(const std::string& key) {
    const auto trimmed = PatternText::trimmingWhitespaceAndNewlines(key);
    if (trimmed.empty()) return {};
    std::string replaced;
    replaced.reserve(trimmed.size());
    for (char c : trimmed) replaced.push_back(c == ' ' || c == ';' || c == '\n' || c == '\r' ? '_' : c);
    const auto characters = PatternText::characters(replaced);
    // The limit of 64 counts the pieces PatternText::characters returns, not bytes, so the cut
    // falls between them.
    if (characters.size() <= 64) return replaced;
    std::string shortened;
    for (std::size_t i = 0; i < 64; ++i) shortened += characters[i];
    return shortened;
}

// Prefers the bundle identifier, then the name, then the process number. A blank text counts as
// absent, so process 512 with two blank texts gives "pid_512".
std::string ActivationLatencyTracker::normalizedAppKey(std::int32_t pid, const std::optional<std::string>& bundleIdentifier,
                                                       const std::optional<std::string>& appName, std::int32_t ownPID) {
    if (pid == ownPID) return "self(Fenro)";
    if (bundleIdentifier && !PatternText::trimmingWhitespaceAndNewlines(*bundleIdentifier).empty())
        return sanitizedKey(*bundleIdentifier);
    if (appName && !PatternText::trimmingWhitespaceAndNewlines(*appName).empty()) return sanitizedKey(*appName);
    return fmt::format("pid_{}", pid);
}

void ActivationLatencyTracker::record(const std::string& appKey, double latencyMs, ActivationOutcomeKind outcome) {
    const auto key = sanitizedKey(appKey);
    if (key.empty()) return;
    // An unusable latency is stored as 0 instead of being dropped, so the attempt and its outcome
    // still count. A NaN among the samples would also break the ordering that sorting needs.
    if (!std::isfinite(latencyMs) || latencyMs < 0) latencyMs = 0;
    std::lock_guard guard(lock_);
    ++sequence_;
    auto& bucket = buckets_[key];
    ++bucket.totalAttempts;
    switch (outcome) {
    case ActivationOutcomeKind::completedPrimary: ++bucket.completedCount; break;
    // A grace completion raises both counters, so completedCount includes it, and completions,
    // timeouts and failures add up to totalAttempts.
    case ActivationOutcomeKind::completedGrace:
        ++bucket.completedCount;
        ++bucket.graceCompletedCount;
        break;
    case ActivationOutcomeKind::timedOut: ++bucket.timeoutCount; break;
    case ActivationOutcomeKind::failed: ++bucket.failureCount; break;
    }
    // Kept apart from the samples, so the maximum can exceed every sample still held.
    bucket.maxMs = std::max(bucket.maxMs, latencyMs);
    bucket.samplesMs.push_back(latencyMs);
    if (bucket.samplesMs.size() > static_cast<std::size_t>(maxSamplesPerApp)) {
        // Drops from the front, where the oldest samples are. With a limit of 64, the 65th sample
        // pushes out the first.
        bucket.samplesMs.erase(bucket.samplesMs.begin(), bucket.samplesMs.end() - maxSamplesPerApp);
    }
    bucket.lastSequence = sequence_;
    // Runs after the update, when the current bucket has the highest sequence number and so cannot
    // be the one removed while others exist. The removed application loses its counts too.
    if (buckets_.size() > static_cast<std::size_t>(maxTrackedApps)) {
        auto oldest = std::min_element(buckets_.begin(), buckets_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastSequence < b.second.lastSequence; });
        buckets_.erase(oldest);
    }
}

double ActivationLatencyTracker::percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    q = std::clamp(q, 0.0, 1.0);
    const auto n = sorted.size();
    const auto p = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * q));
    // With 64 samples and q = 0.95, 60.8 rounds up to 61 and gives index 60. The test for p == 0
    // keeps q = 0 from wrapping the unsigned subtraction.
    const std::size_t index = std::min(p == 0 ? 0 : p - 1, n - 1);
    return sorted[index];
}

AppActivationLatencyStats ActivationLatencyTracker::statistics(const std::string& key, const AppBucket& bucket) {
    // Sorts a copy, because record relies on the bucket keeping arrival order. The percentiles
    // cover just the retained samples, while the counters cover the bucket's whole life.
    auto sorted = bucket.samplesMs;
    std::sort(sorted.begin(), sorted.end());
    return {key,
            bucket.totalAttempts,
            bucket.completedCount,
            bucket.graceCompletedCount,
            bucket.timeoutCount,
            bucket.failureCount,
            percentile(sorted, 0.5),
            percentile(sorted, 0.95),
            bucket.maxMs};
}

std::optional<AppActivationLatencyStats> ActivationLatencyTracker::stats(const std::string& appKey) const {
    const auto key = sanitizedKey(appKey);
    AppBucket copy;
    {
        // The lock is held only for the copy, so the sorting does not hold up record.
        std::lock_guard guard(lock_);
        const auto it = buckets_.find(key);
        if (it == buckets_.end()) return std::nullopt;
        copy = it->second;
    }
    return statistics(key, copy);
}

std::vector<AppActivationLatencyStats> ActivationLatencyTracker::allStats() const {
    std::map<std::string, AppBucket> copy;
    {
        std::lock_guard guard(lock_);
        copy = buckets_;
    }
    std::vector<AppActivationLatencyStats> all;
    all.reserve(copy.size());
    for (const auto& [key, bucket] : copy) all.push_back(statistics(key, bucket));
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        if (a.timeoutCount != b.timeoutCount) return a.timeoutCount > b.timeoutCount;
        if (a.p95Ms != b.p95Ms) return a.p95Ms > b.p95Ms;
        // Keys are unique in the map, so this last comparison makes the order fully determined.
        return a.appKey < b.appKey;
    });
    return all;
}

std::string ActivationLatencyTracker::diagnosticSummary(int maxApps) const {
    auto all = allStats();
    // A limit below 1 still shows one application. The cut comes after sorting, so the entries
    // with the most timeouts remain.
    if (all.size() > static_cast<std::size_t>(std::max(1, maxApps))) all.resize(std::max(1, maxApps));
    if (all.empty()) return "none";
    std::string summary;
    for (const auto& s : all) {
        if (!summary.empty()) summary += ';';
        // One entry looks like "app[n=3,p50=120ms,p95=300ms,grace=1,to=0,fail=0]", with the
        // percentiles rounded to whole milliseconds.
        summary += fmt::format("{}[n={},p50={}ms,p95={}ms,grace={},to={},fail={}]", s.appKey, s.totalAttempts,
                               static_cast<long long>(std::round(s.p50Ms)), static_cast<long long>(std::round(s.p95Ms)),
                               s.graceCompletedCount, s.timeoutCount, s.failureCount);
    }
    return summary;
}

void ActivationLatencyTracker::reset() {
    std::lock_guard guard(lock_);
    buckets_.clear();
    // The sequence can restart at 0 only because the buckets holding older numbers are cleared
    // under the same lock.
    sequence_ = 0;
}

} // namespace morvane
