#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace morvane::testing {

// The process-wide set-up of every test executable: before the first test runs, the user's
// configuration, data and Desktop folders are pointed at a temporary folder and the standard and
// global user defaults are rebuilt there, so no test reads or writes the user's real files. It is
// registered with GoogleTest from TestEnvironment.cpp, which every test executable links.
class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    // Removes the folder. The variables keep naming it, so anything written after the last test
    // still stays away from the user's files. Removes the process's own FenroTests-<id> folder
    // too, unless a test failed: then it is kept for a look and its path is printed.
    void TearDown() override;

private:
    std::unique_ptr<TemporaryDirectory> folder_;
};

} // namespace morvane::testing
