#include "MorvaneCore/Storage/ConfigurationCommitCoordinator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvane {
namespace {

AppConfig withTrailWidth(double width) {
    AppConfig config;
    config.general.trailWidth = width;
    return config;
}

TEST(ConfigurationCommitCoordinatorTest, InstallsEachAttemptKindWithItsTokensAndFailureRecord) {
    ConfigurationCommitCoordinator coordinator(withTrailWidth(2));
    const UUID startConfiguration = coordinator.configurationGeneration();
    const UUID startResult = coordinator.resultGeneration();

    auto unchanged = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::unchanged(); });
    EXPECT_TRUE(unchanged.succeeded);
    EXPECT_FALSE(unchanged.published);
    EXPECT_EQ(unchanged.configurationGeneration, startConfiguration);
    EXPECT_EQ(unchanged.resultGeneration, startResult);

    auto failedSave = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::failed("disk full"); });
    EXPECT_FALSE(failedSave.succeeded);
    EXPECT_TRUE(failedSave.firstFailure);
    EXPECT_EQ(failedSave.configurationGeneration, startConfiguration);
    EXPECT_NE(failedSave.resultGeneration, startResult);
    auto secondFailure = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::failed("disk full"); });
    EXPECT_FALSE(secondFailure.firstFailure);

    auto ephemeral = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::ephemeral(withTrailWidth(3)); });
    EXPECT_TRUE(ephemeral.published);
    EXPECT_NE(ephemeral.configurationGeneration, startConfiguration);
    EXPECT_EQ(coordinator.lastError(), "disk full");

    auto committed = coordinator.commit([](const AppConfig& snapshot) {
        EXPECT_EQ(snapshot, withTrailWidth(3));
        return ConfigurationAttempt::committed(withTrailWidth(4));
    });
    EXPECT_TRUE(committed.succeeded && committed.published);
    EXPECT_EQ(coordinator.config(), withTrailWidth(4));
    EXPECT_FALSE(coordinator.lastError());
    auto afterSuccess = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::failed("again", withTrailWidth(5)); });
    EXPECT_TRUE(afterSuccess.firstFailure);
    EXPECT_TRUE(afterSuccess.published);
    EXPECT_EQ(coordinator.config(), withTrailWidth(5));
}

TEST(ConfigurationCommitCoordinatorTest, ANestedCommitOnTheSameThreadIsBusyAndOneOnAnotherThreadWaits) {
    ConfigurationCommitCoordinator coordinator(withTrailWidth(2));
    ConfigurationCommitOutcome nested;
    auto outer = coordinator.commit([&](const AppConfig&) {
        nested = coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::committed(withTrailWidth(9)); });
        return ConfigurationAttempt::committed(withTrailWidth(3));
    });
    EXPECT_TRUE(nested.busy);
    EXPECT_FALSE(nested.succeeded);
    EXPECT_FALSE(nested.firstFailure);
    EXPECT_TRUE(nested.error.has_value());
    EXPECT_TRUE(outer.succeeded);
    EXPECT_EQ(coordinator.config(), withTrailWidth(3));
    EXPECT_FALSE(coordinator.lastError());

    std::atomic<bool> insideFirst{false};
    std::atomic<bool> release{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> running{0};
    auto body = [&](double width) {
        return [&, width](const AppConfig&) {
            if (running.fetch_add(1) > 0) overlaps.fetch_add(1);
            insideFirst = true;
            while (width == 4 && !release) std::this_thread::yield();
            running.fetch_sub(1);
            return ConfigurationAttempt::committed(withTrailWidth(width));
        };
    };
    std::thread first([&] { coordinator.commit(body(4)); });
    while (!insideFirst) std::this_thread::yield();
    std::thread second([&] { EXPECT_FALSE(coordinator.commit(body(5)).busy); });
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(ConfigurationCommitCoordinatorTest, ABodyThatThrowsLeavesTheStateAndDoesNotWedgeWriting) {
    ConfigurationCommitCoordinator coordinator(withTrailWidth(2));
    const UUID generation = coordinator.configurationGeneration();
    EXPECT_THROW(coordinator.commit([](const AppConfig&) -> ConfigurationAttempt { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_EQ(coordinator.configurationGeneration(), generation);
    EXPECT_FALSE(coordinator.commit([](const AppConfig&) { return ConfigurationAttempt::unchanged(); }).busy);
}

} // namespace
} // namespace morvane
