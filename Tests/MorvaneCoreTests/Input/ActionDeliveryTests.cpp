/*
 * Delivers actions to the application under a point and checks when they run. A target is captured
 * first and the action submitted with it later; in between, the tests change which application is
 * in front or what covers the point. An unchanged target gets the action, after activation if it
 * was in the background, while a changed one has its request cancelled. Everything runs on virtual
 * time, and the snapshots must be refreshed after each change of the desktop.
 */
#include "DeliveryFixture.hpp"


namespace morvane {
namespace {

using T = platform::InputEventType;

ActionModel shortcut(std::uint16_t key) {
    ShortcutAction s;
    s.keyCode = key;
    s.modifiers = {KeyModifier::command};
    s.keyDisplay = "S";
    return {ActionModel::Shortcut{s}};
}

// The members are public because the rows of a table reach them through a reference to this class,
// which protected access would not allow from a test's body.
class ActionDeliveryTest : public testing::DeliveryFixture {
public:
    void SetUp() override {
        DeliveryFixture::SetUp();
        notes = launch({.bundleIdentifier = "com.example.notes", .name = "Notes"});
        notesWindow = desktop->addWindow({.ownerPid = notes, .title = "Notes", .frame = {{1000, 100}, {400, 400}}});
        // The editor is put in front after the notes application was launched, so notes is the
        // background target. The loop then runs before the snapshots are taken, so that they show
        // the settled desktop.
        desktop->activateApplication(editor);
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().refresh();
        refreshSnapshot();
    }
    std::optional<InputDeliveryTarget> captureAt(platform::Point p) { return InputDeliveryController::shared().capture(p); }
    ActionRequestPtr submit(const ActionModel& action, const InputDeliveryTarget& target, platform::Point p) {
        return InputDeliveryController::shared().submit(InputDeliveryPayload::action(action, {p, {1, 1}}, {p}), target);
    }
    std::vector<platform::InputEvent> keyDowns(platform::ProcessID pid) const {
        std::vector<platform::InputEvent> out;
        for (const auto& e : desktop->receivedEvents(pid)) {
            if (e.type == T::keyDown) out.push_back(e);
        }
        return out;
    }
    // Runs the main loop on the virtual clock until the request is over.
    void runUntilOver(const ActionRequestPtr& request, double limit = 2.0) {
        loop().runUntilIdle();
        // Returns at the limit even if the request is still going, so a caller checks the outcome
        // itself.
        step(limit, true, [&] { return request->isOver(); });
    }
    platform::ProcessID notes = 0;
    platform::WindowID notesWindow = 0;
};

TEST_F(ActionDeliveryTest, AShortcutReachesTheFrontmostCapturedApplicationAtOnce) {
    const auto target = captureAt({400, 300});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->window, editorWindow);
    EXPECT_EQ(target->owner->pid, editor);
    const auto request = submit(shortcut(1), *target, {400, 300});
    runUntilOver(request);
    EXPECT_FALSE(request->isCancelled());
    EXPECT_EQ(keyDowns(editor).size(), 1u);
    EXPECT_EQ(desktop->frontmostPid(), editor);
}

TEST_F(ActionDeliveryTest, ABackgroundTargetIsActivatedFirst) {
    // The point lies in the notes window, which spans x from 1000 to 1400 and y from 100 to 500.
    const auto target = captureAt({1200, 300});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->window, notesWindow);
    EXPECT_TRUE(target->ownerCanActivate);
    const auto request = submit(shortcut(1), *target, {1200, 300});
    runUntilOver(request);
    EXPECT_EQ(desktop->frontmostPid(), notes);
    EXPECT_EQ(keyDowns(notes).size(), 1u);
    // The key must not go to the application that was in front when the action was submitted.
    EXPECT_TRUE(keyDowns(editor).empty());
}

// An activation that never takes effect: the action still runs, after 40 polls of 15 ms.
TEST_F(ActionDeliveryTest, TheWaitForActivationEndsAfterFortyPolls) {
    const auto target = captureAt({1200, 300});
    ASSERT_TRUE(target);
    // The editor takes the front back whenever the notes application is activated.
    desktop->observeChanges([this](const platform::DesktopChange& change) {
        // Only activations of notes are answered; the editor's own, caused here, falls through and
        // starts no endless exchange.
        if (change.kind == platform::DesktopChange::Kind::applicationActivated && change.pid == notes) {
            desktop->activateApplication(editor);
        }
    });
    const double start = clock().uptime();
    const auto request = submit(shortcut(1), *target, {1200, 300});
    loop().runUntilIdle();
    step(0.5, true);
    // 40 polls of 15 ms take 0.6 s, so at 0.5 s the wait must still be on.
    EXPECT_FALSE(request->isOver()) << "still polling at 0.5 s";
    step(0.3, true, [&] { return request->isOver(); });
    EXPECT_TRUE(request->isOver());
    const double waited = clock().uptime() - start;
    // The bounds leave a little room on both sides of 0.6 s.
    EXPECT_GE(waited, 0.58);
    EXPECT_LE(waited, 0.7);
}

TEST_F(ActionDeliveryTest, RefusedWhenTheTargetChanged) {
    struct Row {
        const char* name;
        std::function<void(ActionDeliveryTest&)> change;
    };
    const std::vector<Row> rows{
        {"another application came to the front",
         [](ActionDeliveryTest& t) {
             const auto other = t.launch({.bundleIdentifier = "com.example.other", .name = "Other"});
             t.desktop->activateApplication(other);
         }},
        {"the owner quit and was started again",
         [](ActionDeliveryTest& t) {
             t.desktop->terminateApplication(t.editor);
             // Moves the clock between the quit and the new start, so the two runs do not begin at
             // the same virtual moment.
             t.virtualClock().advance(1);
             // The fixture's fields follow the new process, since the loop activates the editor
             // again after the row.
             t.editor = t.launch({.bundleIdentifier = "com.example.editor", .name = "Editor"});
             t.editorWindow = t.desktop->addWindow({.ownerPid = t.editor, .title = "Draft", .frame = {{100, 100}, {800, 600}}});
             t.desktop->activateApplication(t.editor);
         }},
        {"another window now covers the point",
         [](ActionDeliveryTest& t) {
             // Covers (400, 300) with a window of another application. Nothing removes it
             // afterwards, so this row has to stay last: a row behind it would capture the cover
             // instead of the editor.
             t.desktop->addWindow({.ownerPid = t.notes, .title = "Cover", .frame = {{300, 200}, {300, 300}}});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        refreshSnapshot();
        const auto target = captureAt({400, 300});
        ASSERT_TRUE(target);
        // The number of URLs opened so far serves twice: it makes this row's address its own, and
        // it must be unchanged at the end.
        const auto ran = desktop->openedURLs().size();
        row.change(*this);
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().refresh();
        // The snapshot is renewed after the change, so the submission is judged against the
        // desktop as it is now, while the target still describes the earlier one.
        refreshSnapshot({400, 300});
        const auto request =
            submit({ActionModel::OpenURL{"https://example.com/" + std::to_string(ran)}}, *target, {400, 300});
        runUntilOver(request, 0.2);
        EXPECT_TRUE(request->isCancelled());
        // Being cancelled is not enough; the action must also have left no trace.
        EXPECT_EQ(desktop->openedURLs().size(), ran);
        // Puts the editor back in front for the next row's capture.
        desktop->activateApplication(editor);
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().refresh();
    }
}

} // namespace
} // namespace morvane
