// What the real program starts: a link opened by a stroke, with an empty element in PATH and a
// program of the same name planted in the folder the program was started from.
#include "FenroOnXvfbFixture.hpp"
#include "Platform/Host/Files.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(FenroOnXvfbTest, ALinkOpensWithTheOpenerThePathNamesAndDefaultSignals) {
    testing::TemporaryDirectory installed, planted, marks;
    // The opener records who it is and its signal state; the planted one only who it is.
    const auto opener = [&](const std::string& who) {
        return "#!/bin/sh\nexec grep -E '^Sig(Ign|Blk)' /proc/self/status > '" + (marks / who).string() + "'\n";
    };
    ASSERT_TRUE(platform::Files::replaceAtomically(installed / "xdg-open", opener("installed"), 0755));
    ASSERT_TRUE(platform::Files::replaceAtomically(planted / "xdg-open", opener("planted"), 0755));
    const char* path = std::getenv("PATH");
    fenroEnvironment_["PATH"] = ":" + installed.path().string() + ":" + (path ? path : "/usr/bin:/bin");
    const fs::path before = fs::current_path();
    fs::current_path(planted.path());
    fenro_.reset();
    startFenro([](AppConfig& config) {
        for (auto& rule : config.profiles.front().rules) {
            if (rule.pattern == "L") rule.action = ActionModel::openURL("https://example.org/");
        }
    });
    fs::current_path(before);
    stroke(500, 300, -200, 0);
    ASSERT_TRUE(testing::eventually([&] { return fileText(marks / "installed").ends_with("\n"); }, 10s))
        << "the opener on the PATH opens the link\n" << fenro_->log();
    EXPECT_FALSE(fs::exists(marks / "planted")) << "the program in the start folder is never run";
    const std::string state = fileText(marks / "installed");
    const auto mask = [&](const std::string& field) {
        const auto at = state.find(field + ":");
        return at == std::string::npos ? ~0ULL : std::stoull(state.substr(at + field.size() + 1), nullptr, 16);
    };
    // Signals 1 to 31 (the C library keeps two real-time signals of its own, which no child is given).
    constexpr unsigned long long standardSignals = 0x7FFF'FFFFULL;
    EXPECT_EQ(mask("SigIgn") & standardSignals, 0u) << state << "the opener starts with no signal ignored (SIGPIPE included)";
    EXPECT_EQ(mask("SigBlk") & standardSignals, 0u) << state;
}

} // namespace
} // namespace morvane
