// The log names an application as this desktop knows it: an xterm is its desktop entry or its
// WM_CLASS there, never the other desktop's terminal identifier the identity table matches it by.
#include "FenroOnXvfbFixture.hpp"

#include "Platform/Host/ProcessRunner.hpp"

#include <sstream>

namespace morvane {
namespace {

using namespace onxvfb;

TEST_F(FenroOnXvfbTest, AnXtermIsLoggedByItsOwnName) {
    if (!platform::ProcessRunner::which("xterm")) GTEST_SKIP() << "xterm is not installed";
    ASSERT_NE(session_->launchProgram({"xterm", "-geometry", "80x24+100+100", "-e", "sh"}), 0);
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session_->activeWindow();
        return active != 0 && active != client_.window && active != excluded_.window;
    }, 10s));
    // Its menus are read once it is in front: the line that names it.
    const auto terminalNamed = [&] {
        std::istringstream lines(fenro_->log());
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("the menus of ");
            if (at == std::string::npos) continue;
            const auto name = line.substr(at + 13, line.find(' ', at + 13) - at - 13);
            if (!name.starts_with("org.example.")) return name;
        }
        return std::string();
    };
    std::string named;
    ASSERT_TRUE(testing::eventually([&] { return !(named = terminalNamed()).empty(); }, 10s)) << fenro_->log();
    EXPECT_TRUE(named == "xterm" || named == "debian-xterm" || named == "XTerm") << named << "\n" << fenro_->log();
    EXPECT_EQ(fenro_->log().find("com.apple.Terminal"), std::string::npos) << fenro_->log();
}

} // namespace
} // namespace morvane
