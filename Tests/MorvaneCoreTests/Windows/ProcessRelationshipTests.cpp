#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane {
namespace {

namespace PR = ProcessRelationship;

TEST(ProcessRelationshipTest, CanonicalBundleIdentifiers) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"com.google.Chrome.app.abcdef", "com.google.Chrome"},
        {"com.google.Chrome", "com.google.Chrome"},
        {"com.tencent.qq.helper", "com.tencent.qq"},
        {"com.tencent.flue.host", "com.tencent.xinWeChat"},
        {"com.tencent.xinWeChat", "com.tencent.xinWeChat"},
        {"com.tencent.other", "com.tencent.other"},
        {"com.Google.Antigravity", "com.google.antigravity"},
        {"com.google.antigravity-ide.helper", "com.google.antigravity-ide"},
        {"com.microsoft.VSCodeExtra", "com.microsoft.VSCode"},
        {"com.visualstudio.code.oss", "com.microsoft.VSCode"},
        {"com.example.editor.helper.renderer", "com.example.editor"},
        {".helper.x", ".helper.x"},
        {"app.helper", "app.helper"},
        {"com.example.browser.iron", "com.example.browser"},
        {"", ""},
    };
    for (const auto& [id, canonical] : cases) EXPECT_EQ(PR::canonicalBundleId(id), canonical) << id;
    // Asked again, the newest from what is kept, the oldest afresh, each twice in turn.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        EXPECT_EQ(PR::canonicalBundleId(it->first), it->second) << it->first;
        EXPECT_EQ(PR::canonicalBundleId(it->first), it->second) << it->first << ", a second time";
    }
    EXPECT_TRUE(PR::isBundlePathNestedOrEqual("/Applications/Example.app", "/Applications/Example.app/Contents/Library/Agent.app"));
    EXPECT_FALSE(PR::isBundlePathNestedOrEqual("/Applications/Example.app", "/Applications/Example.app2"));
    EXPECT_FALSE(PR::isBundlePathNestedOrEqual("", ""));
}

// A session: systemd --user (100) starts a terminal (200), whose login shell (210) starts an editor
// (220) and a second application (230); we (300) were started by the session too and launched a
// helper (310) through a shell action, and our own helper chain continues to 320.
class FakeProcessTree : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        desktop->install();
        processes = {
            {100, {.parent = 1, .name = "systemd"}},     {200, {.parent = 100, .name = "terminal"}},
            {210, {.parent = 200, .name = "bash", .sessionLeader = true, .loginShell = true}},
            {220, {.parent = 210, .name = "editor"}},    {230, {.parent = 210, .name = "viewer"}},
            {300, {.parent = 100, .name = "fenro"}},     {310, {.parent = 300, .name = "helper"}},
            {320, {.parent = 310, .name = "worker"}},    {400, {.parent = 1, .name = "gdm"}},
            {401, {.parent = 400, .name = "session"}},   {402, {.parent = 401, .name = "app"}},
        };
        // A chain of seven generations below 500.
        for (int i = 501; i <= 507; ++i) processes[i] = {.parent = i - 1, .name = "chain"};
        processes[500] = {.parent = 100, .name = "chain-root"};
        table.facts = [this](platform::ProcessID pid) -> std::optional<PR::ProcessFacts> {
            const auto it = processes.find(pid);
            return it == processes.end() ? std::nullopt : std::optional(it->second);
        };
        table.ownPid = 300;
    }
    void TearDown() override {
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(300);
    std::map<platform::ProcessID, PR::ProcessFacts> processes;
    PR::ProcessTable table;
};

TEST_F(FakeProcessTree, AncestryStopsAtSessionRootsAndNeverCountsOurChildren) {
    EXPECT_TRUE(PR::isRelated(220, 220, table));
    EXPECT_FALSE(PR::isRelated(220, 0, table));
    // Siblings and cousins under a login shell or systemd are unrelated.
    EXPECT_FALSE(PR::isRelated(220, 230, table));
    EXPECT_FALSE(PR::isRelated(220, 200, table)); // through the login shell
    EXPECT_FALSE(PR::isRelated(200, 300, table)); // both children of systemd --user
    EXPECT_FALSE(PR::isRelated(402, 400, table)); // below the display manager
    // What our own shell actions start is not us.
    EXPECT_FALSE(PR::isRelated(310, 300, table));
    EXPECT_FALSE(PR::isRelated(300, 320, table));
    // Descent between other processes still counts, both ways.
    EXPECT_TRUE(PR::isRelated(320, 310, table));
    EXPECT_TRUE(PR::isRelated(310, 320, table));
    // Six generations are walked, the seventh is not.
    EXPECT_TRUE(PR::isProcessDescendant(506, 500, table));
    EXPECT_FALSE(PR::isProcessDescendant(507, 500, table));
    EXPECT_EQ(PR::parentPID(210, table), 200);
    EXPECT_EQ(PR::parentPID(0, table), std::nullopt);
}

TEST_F(FakeProcessTree, BundlesRelateApplicationsOfOneFamily) {
    const auto browser = desktop->addApplication({.bundleIdentifier = "com.google.Chrome", .name = "Browser"});
    const auto shim = desktop->addApplication({.bundleIdentifier = "com.google.Chrome.app.mail", .name = "Mail"});
    const auto agent = desktop->addApplication({.bundleIdentifier = "com.example.agent", .name = "Agent",
                                                .bundlePath = "/Applications/Example.app/Contents/Library/Agent.app"});
    const auto example = desktop->addApplication({.bundleIdentifier = "com.example.main", .name = "Example",
                                                  .bundlePath = "/Applications/Example.app"});
    const auto other = desktop->addApplication({.bundleIdentifier = "com.example.other", .name = "Other",
                                                .bundlePath = "/Applications/Example.app2"});
    EXPECT_TRUE(PR::isRelated(shim, browser, table));
    EXPECT_TRUE(PR::isRelated(agent, example, table));
    EXPECT_FALSE(PR::isRelated(other, example, table));
}

// Real processes, read from the system's process table: children of this test that wait to be
// killed, one in a session of its own and one started as a login shell ("-" before its name).
TEST(ProcessRelationshipLiveTest, ReadsParentsLeadersAndLoginShellsFromTheSystem) {
    platform::install({});
    const auto child = [](bool ownSession, const char* argv0) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (ownSession) ::setsid();
            if (argv0) {
                ::execl("/bin/sleep", argv0, "600", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            for (;;) ::pause();
        }
        return pid;
    };
    const pid_t plain = child(false, nullptr), leader = child(true, nullptr), shell = child(false, "-sleep"), sibling = child(false, nullptr);
    ASSERT_GT(plain, 0);
    ASSERT_GT(leader, 0);
    ASSERT_GT(shell, 0);
    ASSERT_GT(sibling, 0);
    // The exec'd child shows its new first argument once it has run that far.
    for (int i = 0; i < 300; ++i) {
        const auto facts = PR::ProcessTable::live().facts(shell);
        if (facts && facts->loginShell) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    struct Case {
        const char* name;
        pid_t pid;
        bool sessionLeader, loginShell;
    };
    for (const Case& c : {Case{"plain", plain, false, false}, Case{"own session", leader, true, false}, Case{"login shell", shell, false, true}}) {
        const auto facts = PR::ProcessTable::live().facts(c.pid);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->parent, ::getpid()) << c.name;
        EXPECT_EQ(facts->sessionLeader, c.sessionLeader) << c.name;
        EXPECT_EQ(facts->loginShell, c.loginShell) << c.name;
        EXPECT_TRUE(PR::isSessionRoot(c.pid, *facts) == (c.sessionLeader || c.loginShell)) << c.name;
    }
    EXPECT_EQ(PR::ProcessTable::live().facts(plain)->name, PR::ProcessTable::live().facts(::getpid())->name) << "a fork keeps its name";
    // Children of one parent descend from it, and not from each other.
    EXPECT_TRUE(PR::isProcessDescendant(plain, ::getpid()));
    EXPECT_FALSE(PR::isRelated(plain, sibling));
    PR::Family family(plain);
    EXPECT_TRUE(family(plain));
    EXPECT_FALSE(family(sibling));
    EXPECT_FALSE(family(sibling)) << "asked once, answered the same";
    for (const pid_t pid : {plain, leader, shell, sibling}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_FALSE(PR::ProcessTable::live().facts(plain)) << "a process that is gone is not found";
}

} // namespace
} // namespace morvane
