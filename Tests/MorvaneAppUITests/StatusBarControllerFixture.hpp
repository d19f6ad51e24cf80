#pragma once

// The status-bar controller built for real offscreen over a real application state, with every
// service it reaches recorded: shared by the status item's test files.
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app::testing {

// A left click in the middle of a control.
inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

class StatusBarControllerTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
        env.accessibilityGranted = [] { return true; };
        env.weeklySuccessTotal = [this] { return weekly; };
        // `warnings` as they are, else each line of `warning` as a competing tool's.
        env.warnings = [this] {
            if (!warnings.empty() || !warning) return warnings;
            std::vector<StatusWarning> lines;
            // Splits at line breaks: "a\nb" gives "a" at 0 and "b" at 2, then at becomes 4 and the
            // loop ends. The <= makes an empty text, or the rest after a final break, one empty
            // line.
            for (std::size_t at = 0; at <= warning->size();) {
                const auto end = std::min(warning->find('\n', at), warning->size());
                lines.push_back({StatusWarningKind::competingTool, warning->substr(at, end - at)});
                at = end + 1;
            }
            return lines;
        };
        env.isClickTeachArmed = [] { return false; };
        env.beginClickTeach = note("beginClickTeach");
        env.exportLogs = [this] {
            ops.emplace_back("exportLogs");
            return exported;
        };
        env.logDirectory = [] { return std::filesystem::path(std::getenv("HOME")) / ".local/state/fenro"; };
        env.revealFile = [this](const std::filesystem::path& p) { ops.push_back("reveal " + p.filename().string()); };
        env.openFolder = [this](const std::filesystem::path& p) { ops.push_back("openFolder " + p.string()); };
        env.openURL = [this](const std::string& u) -> std::optional<std::string> {
            // An empty result means the link was opened; a value is the link that was copied
            // because nothing could open it.
            ops.push_back("openURL " + u);
            return copiedInsteadOfOpened;
        };
        env.copyText = [this](const std::string& s) { ops.push_back("copy " + s); };
        env.copyEfficiencyReport = [this] {
            ops.emplace_back("copyReport");
            return true;
        };
        env.diagnosticSnapshot = [] { return std::string("snapshot"); };
        env.checkForUpdates = note("checkForUpdates");
        env.isUpdateBusy = [this] { return updateBusy; };
        env.isUpdating = [this] { return updating; };
        env.lprojName = [] { return std::string("en"); };
        env.trayAvailable = [] { return false; };
        env.relaunch = note("relaunch");
        env.quit = note("quit");
    }
    void TearDown() override {
        // The controller goes before the base class tears down the state it was built over.
        controller.reset();
        AppStateTest::TearDown();
    }
    std::function<void()> note(const char* name) {
        // The lambda keeps the pointer, not the text, so name has to outlive it; string literals
        // do.
        return [this, name] { ops.emplace_back(name); };
    }
    StatusBarController& make() {
        // On a second call the new controller is built before the assignment destroys the old one,
        // so both exist for a moment. Reset controller first where that matters.
        controller = std::make_unique<StatusBarController>(state, env);
        return *controller;
    }
    void settle() {
        // Handling one event can post another, hence several passes before the application's own
        // loop is drained.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        loop().runUntilIdle();
    }
    void clickCard(const char* name) {
        auto* w = controller->card()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        click(w);
        settle();
    }
    std::vector<std::string> calls(const std::string& window, const std::string& operation) const {
        std::vector<std::string> out;
        for (const auto& c : windows.log->calls(window, operation)) out.push_back(c.detail);
        return out;
    }
    QAction* menuAction(const char* name) {
        auto* a = controller->statusMenu()->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    StatusBarController::Environment env;
    std::unique_ptr<StatusBarController> controller;
    std::vector<std::string> ops;
    std::int64_t weekly = 0;
    bool updateBusy = false, updating = false;
    std::optional<std::string> warning;
    std::vector<StatusWarning> warnings;
    // Left empty, the log export counts as failed.
    std::optional<std::filesystem::path> exported;
    std::optional<std::string> copiedInsteadOfOpened;
};

} // namespace morvane::app::testing
