// Menu commands of a real application: the GTK fixture's menu bar on the accessibility bus,
// reached through the X11 desktop, read into its commands and run by path.
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"
#include "MorvaneCore/AppMenus/MenuBarReader.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace morvane {
namespace {

using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;

// Each step of SetUp builds on the one before: the X server, the accessibility bus started on it,
// the fixture launched on that bus, then the desktop services opened on the same display.
class LiveMenuCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        MainThreadUISnapshotCache::shared().reset();
        x11_ = X11TestSession::start();
        // A failed assertion leaves SetUp early and googletest skips the test body but still runs
        // TearDown, which therefore has to cope with sessions that were never started.
        ASSERT_TRUE(x11_);
        bus_ = AtSpiTestSession::start(*x11_);
        ASSERT_TRUE(bus_);
        app_ = bus_->launchFixture("Editor", 100, 100);
        ASSERT_NE(app_.window, 0u);
        auto services = platform::x11::openX11Desktop(x11_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        platform::install(*services);
        UIElementInspector::allowLiveAccessInTestProcess(true);
    }
    // Undoes SetUp backwards: the services go before the sessions they talk to, and the bus before
    // the X session it was started on.
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        bus_.reset();
        x11_.reset();
        platform::MainLoop::shared().reset();
    }
    // Compares the whole line, and waits because the fixture writes its log in its own time.
    bool logged(const std::string& line, std::chrono::milliseconds timeout = 3s) {
        return X11TestSession::waitForLine(app_, [&](const std::string& l) { return l == line; }, timeout).has_value();
    }

    std::unique_ptr<X11TestSession> x11_;
    std::unique_ptr<AtSpiTestSession> bus_;
    X11TestSession::Client app_;
};

TEST_F(LiveMenuCommandTest, TheFixturesMenuBarIsCataloguedAndItsCommandRuns) {
    std::vector<AppMenuCommand> commands;
    // The window can exist before its menus are on the bus, so the read is repeated for up to 10 s
    // until at least four commands appear. Each attempt replaces the list, so no partial reads
    // pile up.
    ASSERT_TRUE(testing::eventually(
        [&] {
            commands = MenuBarReader::readMenuBarCommands(app_.pid, "fenro-gtk-fixture", "Editor", "", "unknown");
            return commands.size() >= 4;
        },
        10s));
    const auto catalog = AppMenuCommandCatalog::make("fenro-gtk-fixture", "Editor", "", "unknown", 0, commands);
    // Ctrl stands for the Command bit on this desktop; the reader keeps the item's key as read.
    const auto newItem = catalog.lookupByTitle("New");
    // A unique match is asserted first because the next line indexes the first command.
    ASSERT_EQ(newItem.kind, AppMenuLookupResult::Kind::unique);
    EXPECT_EQ(newItem.commands[0].menuPath, (std::vector<std::string>{"File", "New"}));
    const auto print = catalog.lookupByTitle("Print");
    ASSERT_EQ(print.kind, AppMenuLookupResult::Kind::unique);
    EXPECT_FALSE(print.commands[0].isEnabled);

    // "*" skips the check of the application's identifier, so the process id alone picks the
    // target.
    const auto run = [&](std::vector<std::string> path) {
        return MenuBarCommandExecutor::execute(MenuBarCommandAction::make("*", "Editor", path), app_.pid, nullptr);
    };
    // "Submitted" only says that the press went out; the fixture's log line proves that the
    // command ran.
    EXPECT_EQ(run({"File", "New"}), ActionExecutionResult::submitted());
    EXPECT_TRUE(logged("action new"));
    // The path is written with an ellipsis and still finds "Print", which is then refused because
    // it is disabled.
    EXPECT_EQ(run({"File", "Print…"}).errorMessage(), L10n::tr("menu_picker.exec.disabled_fmt", std::string("Print")));
}

} // namespace
} // namespace morvane
